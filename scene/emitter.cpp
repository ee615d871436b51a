/*
 * Emits particles as quads whose vertices carry the state at birth, so a particle costs work here
 * only when it is born. Animate advances the clock; Cull then builds the mesh if emitter_rebuild
 * is set, tests the box and lets Erupt or Explode respawn particles; Draw hands the mesh and the
 * clock to the renderer. Birth times in the vertices, last_eruption and the clock therefore have
 * to share one time base. The mesh is not saved, only rebuilt.
 */
#include "scene/emitter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/random.h"
#include "foundation/string.h"
#include "scene/camera.h"
#include "scene/chunk.h"
#include "scene/primitive_set.h"
#include "scene/renderer.h"
#include "scene/texture_def.h"

namespace {

constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;

float NotBelowZero(float _value)
{
  return _value > 0.0f ? _value : 0.0f;
}

bool EqualWithoutCase(const char* _a, const char* _b)
{
  return _a != nullptr && string_c(_a) == string_c(_b);
}

bool IsZero(const vector3_c& _v)
{
  return _v.x == 0.0f && _v.y == 0.0f && _v.z == 0.0f;
}

// The period a frequency gives, the frequency clamped first.
float PeriodOf(float _frequency)
{
  // The negated comparison also sends a NaN to the lower limit, so a zero, negative or NaN
  // frequency gives the longest period, 8388608, the reciprocal of FLT_EPSILON.
  if (!(_frequency > FLT_EPSILON)) _frequency = FLT_EPSILON;
  if (_frequency >= emitter_c::max_eruption_frequency) _frequency = emitter_c::max_eruption_frequency;
  return 1.0f / _frequency;
}

const vector2_c particle_corners[4] = {vector2_c(0.0f, 0.0f), vector2_c(1.0f, 0.0f), vector2_c(1.0f, 1.0f),
                                       vector2_c(0.0f, 1.0f)};

} // namespace

emitter_c::emitter_c(const char* _name, renderer_c* _renderer) : null_object_c(_name), renderer(_renderer)
{
  null_object_c::SetFlags(initial_flags);
}

// The clock and last_eruption go along with the copied mesh, since the birth times in its vertices
// mean nothing against another clock. The renderer pointer is shared and not owned.
emitter_c::emitter_c(const emitter_c& _other)
    : null_object_c(_other), particle_rotation(_other.particle_rotation), birth_color(_other.birth_color),
      death_color(_other.death_color), velocity_min(_other.velocity_min), velocity_max(_other.velocity_max),
      spin_min(_other.spin_min), spin_max(_other.spin_max), angle_min(_other.angle_min), angle_max(_other.angle_max),
      lifetime_min(_other.lifetime_min), lifetime_max(_other.lifetime_max), gravity(_other.gravity),
      bounding_box(_other.bounding_box),
      mesh(_other.mesh != nullptr ? std::make_unique<mesh_c>(*_other.mesh) : nullptr),
      particle_count(_other.particle_count), birth_size(_other.birth_size), death_size(_other.death_size),
      emission_radius(_other.emission_radius), color_map(CloneEffectMap(_other.color_map)),
      renderer(_other.renderer), clock(_other.clock), eruption_period(_other.eruption_period),
      last_eruption(_other.last_eruption)
{
}

emitter_c::~emitter_c() = default;

null_object_c* emitter_c::Clone() const
{
  return new emitter_c(*this);
}

// Controllers run on the local time in the base call, but the caller gets the emitter's own clock,
// which does not rewind. A step back sets last_eruption to -FLT_MAX, so the next Cull that passes
// its tests erupts or explodes at once.
float emitter_c::Animate(float _time)
{
  if (!clock.Advance(null_object_c::Animate(_time))) last_eruption = -FLT_MAX;
  return clock.time;
}

void emitter_c::SetRenderer(renderer_c* _renderer)
{
  if (mesh != nullptr) mesh->SetRenderer(_renderer);
  if (color_map != nullptr) color_map->SetRenderer(_renderer);
  renderer = _renderer;
}

void emitter_c::SetFlags(uint _mask)
{
  null_object_c::SetFlags(_mask);
  ApplyPairRules(false);
}

void emitter_c::ClearFlags(uint _mask)
{
  null_object_c::ClearFlags(_mask);
  ApplyPairRules(true);
}

// Two set flags of a pair lose the second one; two clear flags get the first one back. Setting
// emitter_explosion while emitter_eruption is set thus changes nothing. The self-target and
// face-camera pair has no default, so both may stay clear. The base-class calls avoid recursion
// through the overrides.
void emitter_c::ApplyPairRules(bool _after_clear)
{
  const uint flags = GetFlags();
  if (!_after_clear) {
    uint drop = 0;
    if ((flags & emitter_eruption) != 0) drop |= emitter_explosion;
    if ((flags & emitter_disc) != 0) drop |= emitter_circle;
    if ((flags & emitter_self_target) != 0) drop |= emitter_face_camera;
    if ((flags & emitter_world) != 0) drop |= emitter_local;
    if (drop != 0) null_object_c::ClearFlags(drop);
    return;
  }
  uint add = 0;
  if ((flags & (emitter_eruption | emitter_explosion)) == 0) add |= emitter_eruption;
  if ((flags & (emitter_disc | emitter_circle)) == 0) add |= emitter_disc;
  if ((flags & (emitter_world | emitter_local)) == 0) add |= emitter_world;
  if (add != 0) null_object_c::SetFlags(add);
}

const bounding_box_c& emitter_c::GetBoundingBox() const
{
  UpdateBoundingBox();
  return bounding_box;
}

void emitter_c::UpdateBoundingBox() const
{
  // The strongest pull along any axis, whichever its sign: a box sized by
  // the largest signed component would leave falling particles outside.
  const float pull = std::max({std::fabs(gravity.x), std::fabs(gravity.y), std::fabs(gravity.z)});
  // Distance under constant acceleration plus half the larger size. With a lifetime of 2, a speed
  // of 3, a pull of 10 and sizes 1 and 0.5 this is 2 * (3 + 10) + 0.5 = 26.5.
  const float reach = lifetime_max * (velocity_max + 0.5f * pull * lifetime_max) + 0.5f * std::max(birth_size, death_size);
  bounding_box.Set(vector3_c(-reach, -reach, -reach), vector3_c(reach, reach, reach));
}

// Births come after every visibility test, so a hidden emitter spawns nothing and catches up when
// next seen. The clip flags are zeroed first, which leaves them zero on each early return.
bool emitter_c::Cull(std::vector<null_object_c*>&, std::vector<null_object_c*>& _translucent, scene_c*,
                     const camera_c& _camera, uint _clip_flags, int)
{
  SetClipFlags(0);
  if ((GetFlags() & object_visible) == 0 || !(dissolve < 1.0f)) return false;
  RebuildParticles();
  if (mesh == nullptr) return false;
  null_object_c::CalculateViewTransformation(_camera);
  if (!(GetTotalDissolve() < 1.0f)) return false;
  UpdateBoundingBox();
  const uint clip_flags = _camera.ClipBox(bounding_box, GetViewTransformation(), static_cast<uint8>(_clip_flags));
  if (clip_flags == 0) return false;
  if ((GetFlags() & emitter_explosion) != 0)
    Explode();
  else
    Erupt();
  _translucent.push_back(this);
  SetClipFlags(clip_flags);
  return true;
}

void emitter_c::Draw(int)
{
  if (renderer != nullptr) renderer->DrawEmitter(*this, mesh.get(), clock.time);
}

void emitter_c::DrawBoundingBox()
{
  if (renderer != nullptr)
    renderer->DrawBox(GetBoundingBox(), vector3_c(0.5f, 0.75f, 0.75f), 0.75f, GetViewTransformation());
}

// Several count changes between two frames cost one rebuild. A count of zero leaves no mesh, which
// the callers test for.
void emitter_c::RebuildParticles()
{
  if ((GetFlags() & emitter_rebuild) == 0) return;
  mesh.reset();
  if (particle_count > 0) {
    geometry_def_c geometry = MakeEffectGeometry(name.GetData(), 3);
    auto& set = static_cast<triangle_set_c&>(*geometry.primitive_sets.front());
    // At the limit of 16383 particles this makes 65532 vertices, so the last index, 65531, still
    // fits in 16 bits.
    set.vertices.resize(4 * static_cast<size_t>(particle_count));
    set.triangles.resize(2 * static_cast<size_t>(particle_count));
    for (uint32 particle = 0; particle < particle_count; ++particle) {
      const uint32 first = 4 * particle;
      for (uint32 corner = 0; corner < 4; ++corner)
        set.vertices[first + corner].texture_coordinates[0] = particle_corners[corner];
      set.triangles[2 * particle] = triangle_t{first, first + 1, first + 2};
      set.triangles[2 * particle + 1] = triangle_t{first + 2, first + 3, first};
    }
    mesh = std::make_unique<mesh_c>(name.GetData(), geometry, renderer);
  }
  null_object_c::ClearFlags(emitter_rebuild);
}

// In world mode position and velocity are fixed in world space at birth, so a moving emitter
// leaves its particles behind; in local mode they stay relative to the emitter.
emitter_c::particle_t emitter_c::Spawn() const
{
  const bool world = (GetFlags() & emitter_world) != 0;
  const matrix34_c& transformation = GetWorldTransformation();
  particle_t particle;
  if (emission_radius > 0.0f) {
    vector3_c point(1.0f, 0.0f, 0.0f);
    point.Rotate(2, RandomFloat(0.0f, two_pi));
    if (world) point *= GetWorldRotation();
    const float length =
        (GetFlags() & emitter_circle) != 0 ? emission_radius : RandomFloat(0.0f, emission_radius);
    // The length is set after the rotation, so a matrix that also scales does not alter the
    // radius. The guard avoids a division by zero.
    const float current = point.Length();
    if (current > 0.0f) point *= length / current;
    if (world) point += transformation.GetTranslation();
    particle.position = point;
  } else {
    particle.position = world ? transformation.GetTranslation() : vector3_c(0.0f, 0.0f, 0.0f);
  }
  vector3_c direction(0.0f, 0.0f, 1.0f);
  // The limits are full opening angles in radians, so half of each is the tilt away from the axis;
  // the second turn spreads the directions around it.
  direction.Rotate(0, RandomFloat(angle_min * 0.5f, angle_max * 0.5f));
  direction.Rotate(2, RandomFloat(0.0f, two_pi));
  if (world) direction *= GetWorldRotation();
  particle.velocity = direction * RandomFloat(velocity_min, velocity_max);
  particle.lifetime = RandomFloat(lifetime_min, lifetime_max);
  if (!IsZero(spin_min) || !IsZero(spin_max)) {
    particle.spin[0] = RandomFloat(spin_min.x, spin_max.x);
    particle.spin[1] = RandomFloat(spin_min.y, spin_max.y);
  }
  return particle;
}

// All four corners get the same values; only texture set 0, written by RebuildParticles, tells
// them apart. The normal carries the velocity, set 1 the birth time and lifetime that Erupt reads
// back, and set 2 the spin, second component first. Callers must follow with UpdateGeometry.
void emitter_c::WriteParticle(uint32 _index, const particle_t& _particle, float _birth)
{
  auto& vertices = mesh->GetGeometry().primitive_sets.front()->vertices;
  for (uint32 corner = 0; corner < 4; ++corner) {
    vertex_t& vertex = vertices[4 * _index + corner];
    vertex.position = _particle.position;
    vertex.normal = _particle.velocity;
    vertex.texture_coordinates[1] = vector2_c(_birth, _particle.lifetime);
    vertex.texture_coordinates[2] = vector2_c(_particle.spin[1], _particle.spin[0]);
  }
}

// Recycles only particles whose life is over, at most once per eruption_period. One born at 1 with
// lifetime 0.5 stays at time 1.25 and can be replaced from 1.5 on.
void emitter_c::Erupt()
{
  RebuildParticles();
  if (mesh == nullptr) return;
  const float time = clock.time;
  const float elapsed = time - last_eruption;
  if (elapsed < eruption_period) return;
  const bool long_idle = elapsed >= lifetime_max;
  // Snaps to whole periods after the last eruption, so uneven frame times do not shift the rhythm:
  // last_eruption 1, period 0.25 and time 1.6 give 1.5. A negative last_eruption offers no grid,
  // so the current time is taken.
  const float eruption = last_eruption < 0.0f ? time : time - std::fmod(elapsed, eruption_period);
  last_eruption = eruption;
  const auto& vertices = mesh->GetGeometry().primitive_sets.front()->vertices;
  bool reborn = false;
  for (uint32 index = 0; index < particle_count; ++index) {
    const vector2_c life = vertices[4 * index].texture_coordinates[1];
    if (!(time - life.x >= life.y) && !(life.x > time)) continue;
    const particle_t particle = Spawn();
    // After a long gap births are spread back over each particle's own lifetime, as if the stream
    // had never stopped: eruption 10 and lifetime 2 give a birth between 8 and 10. Otherwise they
    // fall within the one period before the eruption.
    const float birth = long_idle ? RandomFloat(eruption - particle.lifetime, eruption)
                                  : RandomFloat(eruption - eruption_period, eruption);
    WriteParticle(index, particle, birth);
    reborn = true;
  }
  if (reborn) mesh->UpdateGeometry();
}

// Respawns every particle with one shared birth time, once lifetime_max has passed since the last
// explosion. With last_eruption 1, lifetime_max 2 and time 5.5 the new explosion is dated 5.
void emitter_c::Explode()
{
  RebuildParticles();
  if (mesh == nullptr) return;
  const float time = clock.time;
  const float elapsed = time - last_eruption;
  if (elapsed < lifetime_max) return;
  // Without a positive lifetime every update explodes on the spot; the grid
  // of whole lifetimes would have no step.
  const float explosion =
      last_eruption < 0.0f || !(lifetime_max > 0.0f) ? time : time - std::fmod(elapsed, lifetime_max);
  last_eruption = explosion;
  for (uint32 index = 0; index < particle_count; ++index) WriteParticle(index, Spawn(), explosion);
  mesh->UpdateGeometry();
}

void emitter_c::SetParticleCount(uint32 _count)
{
  _count = std::min(_count, max_effect_elements);
  if (_count == particle_count) return;
  particle_count = _count;
  null_object_c::SetFlags(emitter_rebuild);
}

// Both flags are cleared through the base class because the override would put emitter_eruption
// back at once, and SetFlags would then drop a requested emitter_explosion. The last call restores
// eruption when _flags names neither mode.
void emitter_c::SetMode(uint32 _flags)
{
  null_object_c::ClearFlags(emitter_eruption | emitter_explosion);
  SetFlags(_flags & (emitter_eruption | emitter_explosion));
  ApplyPairRules(true);
}

void emitter_c::SetType(uint32 _flags)
{
  null_object_c::ClearFlags(emitter_disc | emitter_circle);
  SetFlags(_flags & (emitter_disc | emitter_circle));
  ApplyPairRules(true);
}

void emitter_c::SetCoordinateSystem(uint32 _flags)
{
  null_object_c::ClearFlags(emitter_world | emitter_local);
  SetFlags(_flags & (emitter_world | emitter_local));
  ApplyPairRules(true);
}

void emitter_c::SetMode(const char* _mode)
{
  if (EqualWithoutCase(_mode, "eruption")) SetMode(emitter_eruption);
  else if (EqualWithoutCase(_mode, "explosion")) SetMode(emitter_explosion);
}

void emitter_c::SetType(const char* _type)
{
  if (EqualWithoutCase(_type, "disc")) SetType(emitter_disc);
  else if (EqualWithoutCase(_type, "circle")) SetType(emitter_circle);
}

void emitter_c::SetCoordinateSystem(const char* _system)
{
  if (EqualWithoutCase(_system, "world")) SetCoordinateSystem(emitter_world);
  else if (EqualWithoutCase(_system, "local")) SetCoordinateSystem(emitter_local);
}

const char* emitter_c::GetMode() const
{
  return (GetFlags() & emitter_explosion) != 0 ? "explosion" : "eruption";
}

const char* emitter_c::GetType() const
{
  return (GetFlags() & emitter_circle) != 0 ? "circle" : "disc";
}

const char* emitter_c::GetCoordinateSystem() const
{
  return (GetFlags() & emitter_local) != 0 ? "local" : "world";
}

void emitter_c::SetEruptionFrequency(float _frequency)
{
  eruption_period = PeriodOf(_frequency);
}

void emitter_c::SetParticleSize(float _birth, float _death)
{
  birth_size = NotBelowZero(_birth);
  death_size = NotBelowZero(_death);
}

void emitter_c::SetParticleColor(const vector3_c& _birth, const vector3_c& _death)
{
  birth_color = _birth;
  death_color = _death;
}

void emitter_c::SetEmissionRadius(float _radius)
{
  emission_radius = NotBelowZero(_radius);
}

void emitter_c::SetColorMap(const char* _path)
{
  color_map = MakeEffectMap(_path, renderer);
}

void emitter_c::SetColorMapSequence(const std::vector<string_c>& _paths, int _first_frame, float _rate,
                                    bool _looping, bool _alternating)
{
  color_map.reset();
  if (_paths.empty()) return;
  std::vector<texture_def_c> frames;
  frames.reserve(_paths.size());
  for (const string_c& path : _paths) frames.emplace_back(path.GetData(), true, false);
  color_map = std::make_unique<sequent_map_c>(frames, _first_frame, _rate, _looping, _alternating, renderer);
  color_map->wrap = false;
}

void emitter_c::Write(ofs_file_c& _file) const
{
  ofs_file_c body;
  WriteBody(body);
  WriteChunk(_file, emitter_chunk, body);
}

// The field order is the file format: ReadBody must read the same sequence, and a change needs a
// new version in emitter_chunk, because OpenChunk refuses any other.
void emitter_c::WriteBody(ofs_file_c& _body) const
{
  WriteNullObjectPart(_body);
  _body << particle_count << particle_rotation.x << particle_rotation.y << particle_rotation.z;
  _body << birth_size << death_size;
  _body << birth_color.x << birth_color.y << birth_color.z << death_color.x << death_color.y << death_color.z;
  _body << velocity_min << velocity_max;
  _body << spin_min.x << spin_min.y << spin_min.z << spin_max.x << spin_max.y << spin_max.z;
  _body << angle_min << angle_max << lifetime_min << lifetime_max;
  _body << gravity.x << gravity.y << gravity.z << emission_radius << eruption_period;
  WriteEffectMap(_body, color_map.get());
}

void emitter_c::ReadBody(ifs_file_c& _body)
{
  ReadNullObjectPart(_body);
  particle_count = ReadEffectElementCount(_body, particle_count);
  _body >> particle_rotation.x >> particle_rotation.y >> particle_rotation.z;
  float birth = birth_size, death = death_size;
  _body >> birth >> death;
  SetParticleSize(birth, death);
  _body >> birth_color.x >> birth_color.y >> birth_color.z >> death_color.x >> death_color.y >> death_color.z;
  _body >> velocity_min >> velocity_max;
  _body >> spin_min.x >> spin_min.y >> spin_min.z >> spin_max.x >> spin_max.y >> spin_max.z;
  _body >> angle_min >> angle_max >> lifetime_min >> lifetime_max;
  _body >> gravity.x >> gravity.y >> gravity.z;
  // A stored period of 0 becomes an infinite frequency and ends as the shortest period, while a
  // negative or NaN one ends as the longest.
  float radius = emission_radius, period = eruption_period;
  _body >> radius >> period;
  SetEmissionRadius(radius);
  // A stored period outside what the frequency allows (0, negative, not a
  // number) would stall or flood the eruptions: it is taken as a frequency
  // and clamped.
  if (period >= 1.0f / max_eruption_frequency && period <= 1.0f / FLT_EPSILON)
    eruption_period = period;
  else
    eruption_period = PeriodOf(1.0f / period);
  // Has to follow the last fixed field, since it consumes the rest of the body as tagged items.
  ReadEffectSubChunks(_body, color_map, renderer);
  // The count was assigned above without SetParticleCount, so the rebuild has to be requested
  // here.
  null_object_c::SetFlags(emitter_rebuild);
}

emitter_c* emitter_c::Read(ifs_file_c& _file, renderer_c* _renderer)
{
  ifs_file_c body;
  if (OpenChunk(_file, emitter_chunk, body) != chunk_open_e::opened) return nullptr;
  auto emitter = std::make_unique<emitter_c>(unnamed_object_name, _renderer);
  emitter->ReadBody(body);
  return emitter.release();
}

// A null from Read becomes the unknown-format error, so the caller never receives null.
emitter_c* emitter_c::Load(const char* _path, renderer_c* _renderer)
{
  return LoadChunkFile(_path, [_renderer](ifs_file_c& _file) { return Read(_file, _renderer); });
}
