#pragma once

#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actors/class_table.h"
#include "actors/weapons/weapon.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "support/memory_access.h"
#include "world/collision_body.h"
#include "world/collision_fixtures.h"
#include "world/collision_manager.h"
#include "world/effects_manager.h"
#include "world/engine_services.h"
#include "world/gom.h"
#include "world/octree.h"
#include "world/parameter_registry.h"

namespace actors_test {

// The running level as the actors reach it: a real game-object manager with
// its octree, a collision manager, an effects manager and engine services
// whose cache holds the test models; ground or water as a level plane, and
// a sight that sees what the test puts there.
class actor_level_c : public world_test::collision_services_c {
public:
  actor_level_c()
  {
    engine = std::make_unique<engine_services_c>(nullptr, nullptr);
    SetEngineServices(engine.get());
    objects.CreateOctree(vector3_c(-1000.0f, -1000.0f, -1000.0f), vector3_c(1000.0f, 1000.0f, 1000.0f), 6);
    collisions = std::make_unique<collision_manager_c>(objects.GetOctree());
    manager = collision_manager = collisions.get();
    gom = &objects;
    effects = std::make_unique<effects_manager_c>();
  }
  ~actor_level_c() override
  {
    objects.RemoveAllGameObjects();
    effects.reset();
    collisions.reset();
    SetEngineServices(nullptr);
    engine.reset();
  }

  effect_c* PlayEffect(const anim_params_c& _params, const vector3_c& _position, const vector3_c& _velocity) override
  {
    if (_params.file.GetLength() == 0)
      return nullptr;
    fake_level_services_c::PlayEffect(_params, _position, _velocity);
    effect_positions.push_back(_position);
    return effects->PlayEffect(_params, _position, _velocity);
  }
  int FindNearestIntersection(intersection_t& _hit, const ray_t& _ray, float _range, bool _include_water) override
  {
    ++surface_tests;
    if (surface_kind == 0 || (surface_kind == 2 && !_include_water) || _ray.direction.y >= 0.0f)
      return 0;
    const float distance = (_ray.origin.y - surface_height) / -_ray.direction.y;
    if (distance < 0.0f || distance > _range)
      return 0;
    _hit.distance = distance;
    _hit.normal = surface_normal;
    return surface_kind;
  }
  null_object_c* FindNearestVisibleObject(intersection_t& _hit, const ray_t& _ray, float _max_distance) override
  {
    sight_rays.push_back(_ray);
    if (sight_object == nullptr || sight_distance > _max_distance)
      return nullptr;
    _hit.distance = sight_distance;
    return sight_object;
  }

  // The cache hands out copies of the node under the name.
  void AddModel(const char* _name, null_object_c* _model) { engine->GetResourceCache().AddResource(_name, _model); }

  std::unique_ptr<engine_services_c> engine;
  gom_c objects;
  std::unique_ptr<collision_manager_c> collisions;
  std::unique_ptr<effects_manager_c> effects;
  std::vector<vector3_c> effect_positions;
  int surface_kind = 0; // 1 ground, 2 water at the height
  float surface_height = 0.0f;
  vector3_c surface_normal{0.0f, 1.0f, 0.0f};
  int surface_tests = 0;
  null_object_c* sight_object = nullptr;
  float sight_distance = 0.0f;
  std::vector<ray_t> sight_rays;
};

// A geometry object whose box runs from _min to _max, closed by twelve
// triangles.
inline geom_object_c* BoxObject(const char* _name, const vector3_c& _min, const vector3_c& _max)
{
  std::vector<vector3_c> corners;
  for (int i = 0; i < 8; ++i)
    corners.push_back({i & 1 ? _max.x : _min.x, i & 2 ? _max.y : _min.y, i & 4 ? _max.z : _min.z});
  auto* object = new geom_object_c(_name, nullptr);
  object->CreateMesh("m", world_test::Geometry({world_test::TriangleSet(
                              corners, {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                                        {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}})}));
  return object;
}

// The height at which a ray straight down from 10 units above (x, 0, z)
// first meets the body within 20 units; false when it meets nothing.
inline bool HeightFromAbove(collision_body_c& _body, float _x, float _z, float& _height)
{
  collision_ray_t ray;
  ray.mode = collision_ray_t::mode_nearest;
  ray.origin = vector3_c(_x, 10.0f, _z);
  ray.direction = vector3_c(0.0f, -1.0f, 0.0f);
  ray.max_distance = 20.0f;
  collision_hit_t hit;
  if (!_body.RayCollision(ray, hit))
    return false;
  _height = hit.point.y;
  return true;
}

// A collider that also keeps the codes of the events it receives.
class listener_c : public world_test::collider_c {
public:
  using collider_c::collider_c;
  void OnEvent(const game_event_t* _event) override { codes.push_back(_event->code); }
  std::vector<int> codes;
};

// A target in the octree with a cube body of half size 1 at its position.
inline std::unique_ptr<world_test::collider_c> PlaceTarget(actor_level_c& _level, geom_object_c& _cube,
                                                           class_id_t _class, int _uid, const vector3_c& _position)
{
  auto target = std::make_unique<world_test::collider_c>(_class, _uid, 1.0f);
  target->SetPosition(_position);
  target->CreateCollisionBody(&_cube, &_cube);
  _level.collisions->AddBody(target->GetCollisionBody());
  _level.objects.GetOctree()->AddGameObject(target.get(), nullptr);
  return target;
}

// A carrier whose model holds two gun nodes, at x = −1 and x = +1, both
// looking along +z.
class carrier_c : public game_object_c {
public:
  carrier_c() : model("carrier", nullptr)
  {
    left = model.AddObject(new null_object_c("gun_left"));
    right = model.AddObject(new null_object_c("gun_right"));
    left->position = vector3_c(-1.0f, 0.0f, 0.0f);
    right->position = vector3_c(1.0f, 0.0f, 0.0f);
    model.CalculateWorldTransformation(nullptr);
    for (null_object_c* node : {left, right})
      node->CalculateWorldTransformation(&model);
  }
  null_object_c* GetModel() override { return &model; }
  std::vector<weapon_slot_t> Slots(int _type)
  {
    std::vector<weapon_slot_t> slots;
    weapon_c::CollectWeaponSlots(&model, _type, string_c("gun"), slots);
    return slots;
  }

  aggregate_c model;
  null_object_c* left;
  null_object_c* right;
};

// A parameter text that creating an object refuses, and the error it raises.
struct creation_error_t {
  const char* text;
  const char* error;
};

// Classes, a level and parameter files held in memory, for each test anew.
class actor_fixture_c : public ::testing::Test {
protected:
  actor_fixture_c()
  {
    RegisterGameObjectClasses();
    world_test::RegisterCollisionClasses();
    param_registry_c::GetInstance().Clear();
    files = std::make_unique<velmora_test::memory_reader_c>();
    level = std::make_unique<actor_level_c>();
    cube = world_test::CubeObject(1.0f);
  }
  // An object of the class and type added through the level's object
  // manager, as the level adds it; null when the class made something else.
  template <class T>
  T* MakeObject(class_id_t _class, const char* _type, const vector3_c& _position,
                const euler_c& _orientation = euler_c(), float _scale = 1.0f)
  {
    object_desc_t desc;
    desc.class_id = _class;
    desc.param_id = MakeClassId(_type);
    desc.position = _position;
    desc.orientation = _orientation;
    desc.scale = _scale;
    return dynamic_cast<T*>(level->objects.GetGameObject(level->objects.AddGameObject(desc, 0)));
  }
  ~actor_fixture_c() override
  {
    targets.clear();
    level.reset();
    files.reset();
    param_registry_c::GetInstance().Clear();
  }

  // A bullet type: model "models\bolt.k7s" (a plain node), the text as its
  // parameter file, and the flight values.
  void DefineBullet(const char* _class, const char* _type, const std::string& _text, float _speed, float _life,
                    float _power)
  {
    param_set_c& set = param_registry_c::GetInstance().GetParamSet(MakeClassId(_class), MakeClassId(_type));
    const std::string file = std::string("data\\") + _type + ".txt";
    set.AddString(param_id_geom, "models\\bolt.k7s");
    set.AddString(param_id_scr, file.c_str());
    set.AddVector(MakeClassId("scal"), vector3_c(1.0f, 2.0f, 3.0f));
    set.AddFloat(MakeClassId("spee"), _speed);
    set.AddFloat(MakeClassId("life"), _life);
    set.AddFloat(MakeClassId("powr"), _power);
    files->AddFile(file, _text);
    if (level->engine->GetResourceCache().FindResource("models\\bolt.k7s") == nullptr)
      level->AddModel("models\\bolt.k7s", new null_object_c("bolt"));
  }
  // The laser type "flsh", whose shots start a flash ("fx\flash.k7s", a
  // plain node) at the muzzle, living two seconds.
  void DefineFlashingLaser()
  {
    DefineBullet("bull", "flbu", "add_shoot_effect fx\\flash.k7s\n", 250.0f, 5.0f, 1.0f);
    files->AddFile("data\\flasher.txt", "charging_stage 0.1 flbu\nrange 600\n");
    Set("lsrg", "flsh").AddString(param_id_scr, "data\\flasher.txt");
    level->AddModel("fx\\flash.k7s", new null_object_c("flash"));
  }
  param_set_c& Set(const char* _class, const char* _type)
  {
    return param_registry_c::GetInstance().GetParamSet(MakeClassId(_class), MakeClassId(_type));
  }
  world_test::collider_c* AddTarget(class_id_t _class, int _uid, const vector3_c& _position)
  {
    targets.push_back(PlaceTarget(*level, *cube, _class, _uid, _position));
    return targets.back().get();
  }
  // For each case a type of its own ("bad0", "bad1", ...) that _define
  // (type, text) gives the case's parameter text; creating an object of the
  // class and type must raise the case's error.
  template <typename define_t>
  void ExpectCreationErrors(const char* _class, std::initializer_list<creation_error_t> _cases, define_t&& _define)
  {
    int index = 0;
    for (const creation_error_t& entry : _cases) {
      const std::string type = "bad" + std::to_string(index++);
      _define(type.c_str(), std::string(entry.text));
      object_desc_t desc;
      desc.class_id = MakeClassId(_class);
      desc.param_id = MakeClassId(type.c_str());
      try {
        level->objects.AddGameObject(desc, 0);
        ADD_FAILURE() << _class << " created from: " << entry.text;
      } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), entry.error) << entry.text;
      }
    }
  }

  std::unique_ptr<velmora_test::memory_reader_c> files;
  std::unique_ptr<actor_level_c> level;
  std::unique_ptr<geom_object_c> cube;
  std::vector<std::unique_ptr<world_test::collider_c>> targets;
};

} // namespace actors_test
