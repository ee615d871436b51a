#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "actor_fixtures.h"
#include "actors/plane_ai.h"
#include "world/object_desc.h"

namespace actors_test {

inline constexpr float tolerance = 1e-3f;

inline void ExpectNear(const vector3_c& _actual, const vector3_c& _expected, float _tolerance = tolerance)
{
  EXPECT_NEAR(_actual.x, _expected.x, _tolerance);
  EXPECT_NEAR(_actual.y, _expected.y, _tolerance);
  EXPECT_NEAR(_actual.z, _expected.z, _tolerance);
}

// A level large enough for the AI's scans (an octree of ±5000) whose AI
// plane type "models\aiplane.k7s" has a body of half size 2 and a gun node
// "gun" looking along +z.
class ai_plane_fixture_c : public actor_fixture_c {
protected:
  ai_plane_fixture_c()
  {
    level->collisions.reset();
    level->objects.CreateOctree(vector3_c(-5000.0f, -5000.0f, -5000.0f), vector3_c(5000.0f, 5000.0f, 5000.0f), 6);
    level->collisions = std::make_unique<collision_manager_c>(level->objects.GetOctree());
    level->manager = level->collision_manager = level->collisions.get();

    auto* model = new aggregate_c("aiplane", nullptr);
    std::unique_ptr<geom_object_c> body = world_test::CubeObject(2.0f);
    body->name = "body";
    model->AddObject(body.release());
    model->AddObject(new null_object_c("gun"));
    level->AddModel("models\\aiplane.k7s", model);
    level->AddModel("models\\aiplane_col.k7s", world_test::CubeObject(2.0f).release());
    level->AddModel("models\\aiwreck.k7s", world_test::CubeObject(1.0f).release());

    DefineBullet("bull", "lbul", "", 250.0f, 5.0f, 1.0f);
    files->AddFile("data\\laser.txt", "charging_stage 0.1 lbul\nrange 600\n");
    files->AddFile("data\\charged.txt", "charging_stage 0.1 lbul\ncharging_stage 0.5 lbul\nrange 600\n");
    Set("lsrg", "lone").AddString(param_id_scr, "data\\laser.txt");
    Set("lsrg", "chrg").AddString(param_id_scr, "data\\charged.txt");
  }

  // Each call defines a new AI plane type with the text as its parameter
  // file, flying the fixture's model or the one given.
  class_id_t DefineType(const std::string& _text, const char* _model = "models\\aiplane.k7s")
  {
    type = "ai" + std::to_string(++type_count);
    param_set_c& set = Set("aipl", type.c_str());
    set.AddString(param_id_geom, _model);
    const std::string file = "data\\" + type + ".txt";
    set.AddString(param_id_scr, file.c_str());
    set.AddFloat(MakeClassId("mass"), 10.0f);
    files->AddFile(file, _text);
    return MakeClassId(type.c_str());
  }

  // An AI plane made by the game-object manager from a new type.
  game_object_plane_ai2_c& Make(const std::string& _text = "", const vector3_c& _position = {0, 500, 0},
                                const euler_c& _orientation = {}, const char* _model = "models\\aiplane.k7s")
  {
    object_desc_t desc;
    desc.class_id = MakeClassId("aipl");
    desc.param_id = DefineType(_text, _model);
    desc.position = _position;
    desc.orientation = _orientation;
    const int id = level->objects.AddGameObject(desc, 0);
    auto* plane = dynamic_cast<game_object_plane_ai2_c*>(level->objects.GetGameObject(id));
    EXPECT_NE(plane, nullptr);
    return *plane;
  }

  // A steerable body of class 'aipl' or any other, at the place, moving.
  world_test::collider_c* AddMover(const char* _class, const vector3_c& _position, const vector3_c& _velocity,
                                   int _team)
  {
    world_test::collider_c* mover = AddTarget(MakeClassId(_class), 900 + int(targets.size()), _position);
    mover->SetVelocity(_velocity);
    mover->SetTeam(_team);
    mover->SetOrientation(euler_c(_velocity));
    matrix34_c placed;
    mover->GetTransformation(placed);
    mover->GetCollisionBody()->ResetTransformation(placed);
    return mover;
  }

  std::string type;
  int type_count = 0;
};

} // namespace actors_test
