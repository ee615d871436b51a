/*
 * Builds the small world the collision tests run in: registered classes, cube geometry, level
 * services and an object that records what happens to it. A collider's request for a body goes
 * through collision_services_c to the manager, and the responses later call back into the
 * collider, whose overrides store the arguments for a test to compare. The services hold the
 * manager by plain pointer and use it unchecked, so it has to be set before the first body is
 * created and has to outlive that use.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scene/geom_object.h"
#include "scene/mesh.h"
#include "scene/null_object.h"
#include "scene/primitive_set.h"
#include "world/collision_body.h"
#include "world/collision_manager.h"
#include "world/game_object.h"
#include "support/triangle_sets.h"
#include "world_fixtures.h"

namespace world_test {

inline const class_id_t user_plane_id = MakeClassId("usrp");
inline const class_id_t ai_plane_id = MakeClassId("aipl");
inline const class_id_t meteor_id = MakeClassId("mete");
inline const class_id_t building_id = MakeClassId("buil");
inline const class_id_t robot_id = MakeClassId("robo");
inline const class_id_t cannon_id = MakeClassId("ucan");

// The classes the collision tables know, registered once before any context
// or table is made in this process.
inline void RegisterCollisionClasses()
{
  object_factory_c& factory = object_factory_c::GetInstance();
  for (class_id_t id : {user_plane_id, ai_plane_id, meteor_id, building_id, robot_id, cannon_id}) {
    // An id that is already known is skipped, so the setup of each test can call this again in the
    // same process.
    if (factory.FindClass(id) == nullptr)
      factory.RegisterClass(id, {0, nullptr, generation_never});
  }
}

inline primitive_set_ptr_c TriangleSet(const std::vector<vector3_c>& _positions, const std::vector<triangle_t>& _triangles)
{
  return velmora_test::MakeTriangleSet(_positions, _triangles);
}

inline geometry_def_c Geometry(std::vector<primitive_set_ptr_c> _sets)
{
  geometry_def_c definition("collision");
  definition.format = render_op_t(true, 0, 0, false, false, 0);
  definition.primitive_sets = std::move(_sets);
  return definition;
}

// The closed cube of this half size around the origin, twelve triangles.
inline primitive_set_ptr_c CubeSet(float _half)
{
  // The bits of the index choose the signs: bit 0 for x, bit 1 for y, bit 2 for z. With a half
  // size of 1, corner 5 (binary 101) is (1, -1, 1).
  std::vector<vector3_c> corners;
  for (int i = 0; i < 8; ++i)
    corners.push_back({i & 1 ? _half : -_half, i & 2 ? _half : -_half, i & 4 ? _half : -_half});
  // All twelve triangles share one winding: for a triangle a, b, c the product (b - a) x (c - a)
  // points into the cube. For {0, 1, 3} at half size 1 it is (0, 0, 4) on the face z = -1. Keep
  // this order when changing indices, or the faces stop agreeing on their side.
  return TriangleSet(corners, {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                               {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}});
}

inline std::unique_ptr<geom_object_c> CubeObject(float _half)
{
  auto object = std::make_unique<geom_object_c>("cube", nullptr);
  object->CreateMesh("m", Geometry({CubeSet(_half)}));
  return object;
}

// The level side of the collision system as the game objects reach it:
// bodies come from the manager, the debug cube is a plain node.
class collision_services_c : public fake_level_services_c {
public:
  collision_body_c* CreateCollisionBody(game_object_c* _owner, geom_object_c* _geometry, const void* _key) override
  {
    return manager->CreateCollisionBody(_owner, _geometry, _key);
  }
  void DeleteCollisionBody(collision_body_c* _body) override { delete _body; }
  bool IsDebugCubesVisible() const override { return debug_cubes; }
  // The node belongs to the caller until it comes back through ReleaseObject, which deletes it.
  // Comparing the size of loaded with released tells whether each load was paired with a release.
  null_object_c* LoadObject(const char* _file) override
  {
    loaded.push_back(_file);
    return new null_object_c(_file);
  }
  void ReleaseObject(null_object_c* _object) override
  {
    ++released;
    delete _object;
  }

  collision_manager_c* manager = nullptr;
  bool debug_cubes = false;
  std::vector<std::string> loaded;
  int released = 0;
};

// A game object of any class and uid that records what the collision
// responses do to it.
class collider_c : public game_object_c, public collision_spin_receiver_c {
public:
  // The box spans the same -1 to 1 as CubeObject(1.0f), so bounds and mesh agree; a bigger cube
  // needs a bigger box here.
  collider_c(class_id_t _class, int _uid, float _mass)
  {
    creation_params_t params;
    params.class_id = _class;
    Init(params);
    target_number = _uid;
    mass = _mass;
    SetBoundingBox(bounding_box_c({-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}));
  }

  // The base class is not called, so the damage is only recorded. The list grows with each hit,
  // while point and source keep the latest one.
  void Hit(const vector3_c& _point, float _damage, game_object_c* _source) override
  {
    hits.push_back(_damage);
    hit_point = _point;
    hit_source = _source;
  }
  void RestorePosition() override
  {
    ++restores;
    SetPosition(restore_to);
  }
  // Unlike the other overrides, this one runs the base behaviour first and then records the
  // duration.
  void LoseControl(float _duration) override
  {
    game_object_c::LoseControl(_duration);
    control_losses.push_back(_duration);
  }
  void SetCollisionSpin(float _heading_rate, float _pitch_rate) override
  {
    spins.push_back({_heading_rate, _pitch_rate});
  }

  void SetUid(int _uid) { target_number = _uid; }
  void SetMass(float _mass) { mass = _mass; }
  void SetEffects(const char* _sound, const char* _anim)
  {
    collision_sound.file = _sound;
    collision_anim.file = _anim;
  }
  void SetTerrainEffects(const char* _sound, const char* _anim)
  {
    terrain_collision_sound.file = _sound;
    terrain_collision_anim.file = _anim;
  }

  std::vector<float> hits;
  vector3_c hit_point;
  std::optional<game_object_c*> hit_source;  // empty until the first hit
  int restores = 0;
  vector3_c restore_to;
  std::vector<float> control_losses;
  std::vector<std::pair<float, float>> spins;
};

} // namespace world_test
