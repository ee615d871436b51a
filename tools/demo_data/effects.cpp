#include "tools/demo_data/demo_data.h"

#include <algorithm>

#include <memory>
#include <vector>

#include "image/flare.h"
#include "scene/aggregate.h"
#include "scene/anim_sprite.h"
#include "scene/emitter.h"
#include "scene/flare.h"
#include "scene/geom_object.h"
#include "scene/sprite.h"
#include "scene/trail.h"
#include "scenefiles/lightwave_readers.h"
#include "tools/demo_data/paint.h"

// The animation effects of the demo in the engine's own format: explosions,
// impacts and muzzle flashes that the type files name, the rocket with its
// smoke trail, the sun's lens flare that the missions put into the sky, and
// the pattern in which the screen dissolves to black as the game quits.
// Particle counts stay small: a dogfight starts many of these at once.
namespace demo {

namespace {

constexpr float two_pi = 6.2831855f;

struct burst_t {
  const char* name;
  const char* texture;
  uint32 count;
  float size_birth, size_death;
  vector3_c color_birth, color_death;
  float velocity_min, velocity_max;
  float lifetime_min, lifetime_max;
  vector3_c gravity;
  bool additive;
};

// An emitter that throws all its particles out at once, in every direction.
emitter_c* Burst(const burst_t& _burst)
{
  auto* emitter = new emitter_c(_burst.name, nullptr);
  emitter->SetParticleCount(_burst.count);
  emitter->SetMode(0x4000u);
  emitter->SetParticleSize(_burst.size_birth, _burst.size_death);
  emitter->SetParticleColor(_burst.color_birth, _burst.color_death);
  emitter->velocity_min = _burst.velocity_min;
  emitter->velocity_max = _burst.velocity_max;
  emitter->angle_min = 0.0f;
  emitter->angle_max = two_pi;
  emitter->lifetime_min = _burst.lifetime_min;
  emitter->lifetime_max = _burst.lifetime_max;
  emitter->gravity = _burst.gravity;
  emitter->SetColorMap(_burst.texture);
  emitter->SetFlag(0x1000u, _burst.additive);
  return emitter;
}

sprite_c* Flash(const char* _name, float _size)
{
  auto* flash = new sprite_c(_name, nullptr);
  flash->SetColorMap("data\\textures\\explosion.png");
  flash->SetFlag(0x1000u, true);
  flash->scale = vector3_c(_size, _size, _size);
  return flash;
}

// A glowing square that flickers between two images, looping.
anim_sprite_c* Flicker(const char* _name, const char* _first, const char* _second, float _rate, float _size)
{
  auto* flicker = new anim_sprite_c(_name, nullptr);
  flicker->SetColorMap({string_c(_first), string_c(_second)}, 0, _rate, true, false);
  flicker->SetFlag(0x1000u, true);
  flicker->scale = vector3_c(_size, _size, _size);
  return flicker;
}

// Fire, smoke and sparks thrown out together: the death of anything big.
// An exploding emitter bursts again after its longest particle life, so all
// three share that life and the type files end the effect before it.
void MakeExplosion(const std::string& _objects)
{
  aggregate_c explosion("explosion", nullptr);
  explosion.AddObject(Burst({"fire", "data\\textures\\explosion.png", 24, 5.0f, 14.0f, vector3_c(1.0f, 0.9f, 0.55f),
                             vector3_c(1.0f, 0.35f, 0.05f), 4.0f, 12.0f, 0.7f, 1.6f, vector3_c(0.0f, 2.0f, 0.0f), true}));
  explosion.AddObject(Burst({"smoke", "data\\textures\\smoke.png", 12, 6.0f, 18.0f, vector3_c(0.35f, 0.33f, 0.3f),
                             vector3_c(0.25f, 0.25f, 0.25f), 3.0f, 8.0f, 1.2f, 1.6f, vector3_c(0.0f, 4.0f, 0.0f), false}));
  explosion.AddObject(Burst({"sparks", "data\\textures\\spark.png", 16, 1.0f, 0.3f, vector3_c(1.0f, 0.95f, 0.7f),
                             vector3_c(1.0f, 0.5f, 0.1f), 18.0f, 36.0f, 0.6f, 1.6f, vector3_c(0.0f, -15.0f, 0.0f),
                             true}));
  // The first glare, flickering between the fire and the spark.
  explosion.AddObject(Flicker("glare", "data\\textures\\explosion.png", "data\\textures\\spark.png", 12.0f, 8.0f));
  explosion.Save((_objects + "explosion.k7s").c_str());
}

// A shot striking something: a few sparks and a small flash.
void MakeImpact(const std::string& _objects)
{
  aggregate_c impact("impact", nullptr);
  impact.AddObject(Burst({"sparks", "data\\textures\\spark.png", 8, 0.6f, 0.2f, vector3_c(1.0f, 1.0f, 0.8f),
                          vector3_c(1.0f, 0.5f, 0.1f), 8.0f, 18.0f, 0.3f, 0.6f, vector3_c(0.0f, -10.0f, 0.0f), true}));
  impact.AddObject(Flash("flash", 1.5f));
  impact.Save((_objects + "impact.k7s").c_str());
}

// The flash at a gun's muzzle, flickering between two images.
void MakeMuzzleFlash(const std::string& _objects)
{
  aggregate_c muzzle("muzzle_flash", nullptr);
  muzzle.AddObject(Flicker("flash", "data\\textures\\spark.png", "data\\textures\\explosion.png", 30.0f, 1.2f));
  muzzle.Save((_objects + "muzzle_flash.k7s").c_str());
}

// The rocket model with a smoke trail and a glowing exhaust behind its tail.
void MakeRocket(const std::string& _objects)
{
  aggregate_c rocket("rocket", nullptr);
  geom_object_c* body = geom_object_c::Load((_objects + "rocket.lwo").c_str(), nullptr, 0);
  body->name = "body";
  rocket.AddObject(body);
  auto* trail = new trail_c("trail", nullptr);
  trail->SetSegmentCount(24);
  trail->SetSegmentSize(1.6f);
  trail->SetMeasurement(6.0f);
  trail->SetLifetime(1.6f);
  trail->SetColorMap("data\\textures\\smoke_trail.png");
  trail->position = vector3_c(0.0f, 0.0f, -1.6f);
  rocket.AddObject(trail);
  auto* exhaust = new emitter_c("exhaust", nullptr);
  exhaust->SetParticleCount(12);
  exhaust->SetEruptionFrequency(20.0f);
  exhaust->SetParticleSize(0.9f, 0.2f);
  exhaust->SetParticleColor(vector3_c(1.0f, 0.85f, 0.5f), vector3_c(1.0f, 0.3f, 0.05f));
  exhaust->velocity_min = 2.0f;
  exhaust->velocity_max = 5.0f;
  exhaust->angle_max = 0.6f;
  exhaust->lifetime_min = 0.2f;
  exhaust->lifetime_max = 0.4f;
  exhaust->SetColorMap("data\\textures\\spark.png");
  exhaust->SetFlag(0x1000u, true);
  exhaust->position = vector3_c(0.0f, 0.0f, -1.6f);
  // The cone opens along the emitter's z axis: turned to blow backwards.
  exhaust->rotation = euler_c(3.1415927f, 0.0f, 0.0f);
  rocket.AddObject(exhaust);
  rocket.Save((_objects + "rocket.k7s").c_str());
}

// The sun: a flare painted by the flare generator when the game loads it,
// with two secondaries on the line through the screen centre.
void MakeSun(const std::string& _sky)
{
  flare_def_c sun_def;
  sun_def.color = vector3_c(1.0f, 0.95f, 0.8f);
  sun_def.glow_color = vector3_c(1.0f, 0.8f, 0.5f);
  sun_def.glow_size = 0.8f;
  sun_def.glow_power = 3.0f;
  sun_def.dot_color = vector3_c(1.0f, 1.0f, 0.9f);
  sun_def.dot_size = 0.15f;
  sun_def.ring_color = vector3_c(0.3f, 0.15f, 0.05f);
  sun_def.primary_rays = 6;
  sun_def.primary_ray_brightness = 0.35f;
  sun_def.secondary_rays = 12;
  sun_def.streaks = 10;
  flare_c sun("sun", nullptr);
  sun.SetFlareMap(sun_def, 128);
  sun.SetNominalDistance(0.3f);
  sun.SetDistortionFactor(1.0f);
  sun.SetFlag(0x10000u, true);

  flare_def_c ghost_def;
  ghost_def.disc_color = vector3_c(0.35f, 0.25f, 0.1f);
  ghost_def.disc_size = 0.9f;
  ghost_def.disc_rim = 0.3f;
  ghost_def.ring_color = vector3_c(0.2f, 0.3f, 0.4f);
  ghost_def.ring_size = 0.8f;
  ghost_def.ring_thickness = 0.05f;
  struct ghost_t {
    const char* name;
    float offset;
    float nominal_distance;
  };
  for (const ghost_t& ghost : {ghost_t{"sun ghost 1", 0.4f, 0.06f}, ghost_t{"sun ghost 2", -0.6f, 0.1f}}) {
    flare_c* secondary = sun.AddSecondary(ghost.name);
    secondary->SetFlareMap(ghost_def, 64);
    secondary->offset = ghost.offset;
    secondary->SetNominalDistance(ghost.nominal_distance);
    secondary->SetDistortionFactor(1.0f);
  }
  sun.Save((_sky + "sun.k7s").c_str());
}

// Black, with clouds of alpha: the quit's dissolve covers the screen where
// the alpha is highest first. The alpha is the noise's rank rather than its
// value, so that the covered share grows evenly with the dissolve's
// threshold; no pixel is quite transparent, so the last step leaves the
// whole screen black.
void MakeQuitDissolve(const std::string& _textures)
{
  constexpr int width = 128, height = 96;
  const auto cloud = [](float _u, float _v) { return Fbm(_u * 6.0f, _v * 4.5f, 4); };
  std::vector<float> sorted;
  sorted.reserve(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      sorted.push_back(cloud((float(x) + 0.5f) / float(width), (float(y) + 0.5f) / float(height)));
  std::sort(sorted.begin(), sorted.end());
  Paint(_textures + "dissolve.png", width, height, [&](float _u, float _v) {
    const auto rank = std::upper_bound(sorted.begin(), sorted.end(), cloud(_u, _v)) - sorted.begin();
    return rgba_t{0.0f, 0.0f, 0.0f, float(rank) / float(sorted.size())};
  });
}

} // namespace

void MakeEffects(const std::string& _data)
{
  RegisterLightWaveReaders();
  const std::string objects = _data + "/objects/";
  MakeExplosion(objects);
  MakeImpact(objects);
  MakeMuzzleFlash(objects);
  MakeRocket(objects);
  MakeSun(_data + "/sky/");
  MakeQuitDissolve(_data + "/menu/textures/");
}

} // namespace demo
