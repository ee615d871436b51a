/*
 * Supplies the plane tests with a ready level, a HUD that records what it is sent, and a factory
 * call that turns parameter text into a player plane. The constructor registers models, weapons,
 * camera and actions; a test then calls Make, sets actions and steps time with Frame or Fly.
 * Level, plane and HUD are joined by raw pointers into the fixture, so the fixture must outlive
 * every use of them and undo the links in its destructor.
 */
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "actor_fixtures.h"
#include "actors/plane_user.h"
#include "scene/camera.h"
#include "world/game_camera.h"
#include "world/hud_feed.h"
#include "world/object_factory.h"

namespace actors_test {

// What the player's plane hands the HUD, kept for the test.
class recording_hud_c : public hud_feed_c {
public:
  void SetEnergy(float _value) override { energy = _value; }
  void SetShield(float _value) override { shield = _value; }
  void SetSpeed(float _value) override { speed = _value; }
  void SetBoost(float _value) override { boost = _value; }
  void SetPlaneVectors(const vector3_c& _position, const euler_c& _rotation) override
  {
    plane_position = _position;
    plane_rotation = _rotation;
  }
  // Appends where the other setters overwrite, so tests can check how often and in what order the
  // sight changed.
  void SetSightLayer(int _slot) override { sight_layers.push_back(_slot); }
  void UpdateChargingLayers(float _time, float _ammo, float _charge, int _weapon) override
  {
    charging_time = _time;
    charging_ammo = _ammo;
    charging_charge = _charge;
    charging_weapon = _weapon;
    ++charging_updates;
  }
  void SetWeaponStateLayer(int, float) override {}
  void ResetChargingLayers(float _time) override
  {
    charging_time = _time;
    ++charging_resets;
  }
  // The list is copied, so it still shows what was sent when the plane later refreshes its own
  // targets.
  void ShowTargetMarkers(const std::vector<game_object_c*>& _objects, float) override { markers = _objects; }
  void ShowWeaponTargetMarkers(const std::vector<game_object_c*>& _objects, int _slot) override
  {
    weapon_markers = _objects;
    weapon_marker_slot = _slot;
  }

  // The gauges start at -1, a value outside 0 to 1, so one that was never sent cannot pass for an
  // empty one.
  float energy = -1.0f;
  float shield = -1.0f;
  float speed = -1.0f;
  float boost = -1.0f;
  vector3_c plane_position;
  euler_c plane_rotation;
  std::vector<int> sight_layers;
  float charging_time = -1.0f;
  float charging_ammo = -1.0f;
  float charging_charge = -1.0f;
  int charging_weapon = -1;
  int charging_updates = 0;
  int charging_resets = 0;
  std::vector<game_object_c*> markers;
  std::vector<game_object_c*> weapon_markers;
  int weapon_marker_slot = -1;
};

// A level with a game camera looking along +z from the origin, the
// player's input actions (named in mixed case, as bindings may spell them)
// and a factory-made player plane.
class user_plane_fixture_c : public actor_fixture_c {
protected:
  user_plane_fixture_c()
  {
    auto* model = new aggregate_c("plane", nullptr);
    std::unique_ptr<geom_object_c> body = world_test::CubeObject(2.0f);
    body->name = "body";
    model->AddObject(body.release());
    // The weapon_slot lines of the tests refer to this node by name.
    model->AddObject(new null_object_c("gun"));
    level->AddModel("models\\user.k7s", model);
    level->AddModel("models\\user_col.k7s", world_test::CubeObject(2.0f).release());

    DefineBullet("bull", "lbul", "", 250.0f, 5.0f, 1.0f);
    // One charging stage makes a weapon that the change-secondary key passes over; the two stages
    // of the next file make one it can select.
    files->AddFile("data\\laser.txt", "charging_stage 0.1 lbul\n");
    files->AddFile("data\\charged.txt", "charging_stage 0.1 lbul\ncharging_stage 0.5 lbul\n");
    Set("lsrg", "lone").AddString(param_id_scr, "data\\laser.txt");
    Set("lsrg", "chrg").AddString(param_id_scr, "data\\charged.txt");

    camera = std::make_unique<camera_c>("game_camera");
    camera->CalculateWorldTransformation(nullptr);
    level->camera = camera.get();
    level->game_camera = &rig;
    level->hud_feed = &hud;
    // Tests check these places by index, from 0 for UP to 4 for thrust UP, so new actions belong
    // at the end.
    level->actions = {{"UP", 0.0f}, {"Left", 0.0f}, {"FIRE", 0.0f}, {"Fire Secondary", 0.0f}, {"thrust UP", 0.0f}};
  }
  ~user_plane_fixture_c() override
  {
    // The level's pointers are cleared before the plane goes, and the plane goes while the camera,
    // the rig and the HUD still exist.
    level->player_plane = nullptr;
    level->hud_feed = nullptr;
    plane.reset();
  }

  // A new player-plane type with the text as its parameter file, made by
  // the factory at the place.
  game_object_plane_user_c& Make(const std::string& _text, const vector3_c& _position = {0, 50, 0},
                                 const euler_c& _orientation = {}, float _mass = 10.0f)
  {
    // A fresh name for each call, up1, then up2, keeps the parameter sets and files of several
    // planes in one test apart.
    const std::string type = "up" + std::to_string(++type_count);
    param_set_c& set = Set("usrp", type.c_str());
    set.AddString(param_id_geom, "models\\user.k7s");
    const std::string file = "data\\" + type + ".txt";
    set.AddString(param_id_scr, file.c_str());
    set.AddFloat(MakeClassId("mass"), _mass);
    files->AddFile(file, _text);

    creation_params_t params;
    params.class_id = MakeClassId("usrplane");
    params.param_id = MakeClassId(type.c_str());
    params.scale = 1.0f;
    params.position = _position;
    params.orientation = _orientation;
    basic_game_object_c* made = object_factory_c::GetInstance().CreateInstance(params.class_id, params);
    // The new plane is made before the old one is destroyed here, and references returned by
    // earlier calls are dead afterwards.
    plane.reset(dynamic_cast<game_object_plane_user_c*>(made));
    if (plane == nullptr)
      delete made;
    level->player_plane = plane.get();
    return *plane;
  }

  // Sets every action of that name, ignoring case. A name that is not bound changes nothing and
  // gives no error, and the plane sees the value at its next frame.
  void SetAction(const char* _name, float _value)
  {
    for (std::pair<std::string, float>& action : level->actions) {
      if (string_c(action.first.c_str()) == _name)
        action.second = _value;
    }
  }
  // Removing an action moves the later ones down a place, so do it before Make unless it is the
  // last.
  void Unbind(const char* _name)
  {
    std::erase_if(level->actions, [_name](const std::pair<std::string, float>& _action) {
      return string_c(_action.first.c_str()) == _name;
    });
  }

  // A frame of the level at the time.
  void Frame(float _time)
  {
    // The level's clock is set first so that it agrees with the time passed to the update.
    level->level_time = _time;
    plane->Update(_time);
  }
  // Frames of _dt from the current level time for the duration.
  void Fly(float _seconds, float _dt = 0.05f)
  {
    // Rounded, because a quotient such as 3 / 0.1 may fall just short of 30 and would lose a frame
    // if cut off.
    const int frames = int(std::lround(_seconds / _dt));
    for (int i = 0; i < frames; ++i)
      Frame(level->level_time + _dt);
  }

  std::unique_ptr<camera_c> camera;
  game_camera_c rig;
  recording_hud_c hud;
  std::unique_ptr<game_object_plane_user_c> plane;
  int type_count = 0;
};

} // namespace actors_test
