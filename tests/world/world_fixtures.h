/*
 * Stands in for the level while game objects are tested, so that a test can set what objects read
 * from it and check afterwards what they asked of it. Queries answer from public fields that the
 * test fills in, and requests are appended to vectors or overwrite a field, without acting on a
 * real scene, sound device or timer. The probe supplies the other side: an object whose lifecycle
 * calls go to a log owned by the test. Several probes can share one log and be told apart by
 * label, which shows the order of calls between them.
 */
#pragma once

#include <cfloat>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "scene/light.h"
#include "world/collision_body.h"
#include "world/game_object.h"
#include "world/level_services.h"
#include "world/object_factory.h"

namespace world_test {

// Records what the game objects ask of the level, and installs itself as
// the level's services while it exists.
class fake_level_services_c : public level_services_c {
public:
  fake_level_services_c() { SetLevelServices(this); }
  // This installs null, not whatever was installed before, so the lifetimes of two fixtures should
  // not overlap. It runs before the members are destroyed, so the collision bodies still held go
  // away with no services installed.
  ~fake_level_services_c() override { SetLevelServices(nullptr); }

  light_c* CreateLight(const char* _name) override
  {
    // The list holds plain pointers, and neither RemoveLight nor the destructor deletes a light;
    // that is left to whoever received it. The name must not be null, since it is appended to a
    // std::string.
    auto* light = new light_c(_name);
    lights.push_back(light);
    calls.push_back(std::string("light ") + _name);
    return light;
  }
  void RemoveLight(light_c* _light) override
  {
    // A light that is not in the list changes nothing here, yet the call is still logged.
    std::erase(lights, _light);
    calls.push_back("remove light");
  }
  void AddObject(null_object_c* _object) override
  {
    calls.push_back("add object");
    // Duplicates are kept: an object added twice has two entries, and a single RemoveObject erases
    // both.
    scene_objects.push_back(_object);
  }
  void RemoveObject(null_object_c* _object) override
  {
    calls.push_back("remove object");
    std::erase(scene_objects, _object);
  }
  void SetObjectParent(null_object_c* _child, null_object_c* _parent) override
  {
    calls.push_back("parent object");
    // A later call for the same child replaces its parent, and a null parent is stored as an
    // entry. RemoveObject leaves this map alone, so a link outlives the child's removal from the
    // scene list.
    parents[_child] = _parent;
  }
  void GetViewport(int& _width, int& _height, float& _aspect) const override
  {
    _width = width;
    _height = height;
    // Nothing derives the aspect from the size: the defaults report 640, 480 and 1.0. A test that
    // changes the width sets the aspect itself if it matters.
    _aspect = aspect;
  }
  float GetLevelTime() const override { return level_time; }
  camera_c* GetCameraObject() const override { return camera; }
  game_camera_c* GetGameCamera() const override { return game_camera; }
  void PlaySound(const sound_params_with_file_c& _params, const vector3_c&, const vector3_c&) override
  {
    calls.push_back("sound " + _params.file.GetStdString());
  }
  effect_c* PlayEffect(const anim_params_c& _params, const vector3_c&, const vector3_c&) override
  {
    calls.push_back("effect " + _params.file.GetStdString());
    return nullptr;
  }
  void DetachEffect(effect_c* _effect) override { detached.push_back(_effect); }
  collision_body_c* CreateCollisionBody(game_object_c* _owner, geom_object_c*, const void*) override
  {
    // A bare body, in no context: the game object only hands it back.
    bodies.push_back(std::make_unique<collision_body_c>(_owner));
    // The vector owns the body through a unique_ptr, so this pointer stays valid when later bodies
    // make the vector grow.
    return bodies.back().get();
  }
  // Only noted, because the body belongs to the vector of bodies; deleting it here would free it
  // twice. It lives on until the fixture goes, so tests can still look at it.
  void DeleteCollisionBody(collision_body_c* _body) override { deleted_bodies.push_back(_body); }
  gom_c* GetGameObjectManager() const override { return gom; }
  collision_manager_c* GetCollisionManager() const override { return collision_manager; }
  int FindNearestIntersection(intersection_t&, const ray_t&, float, bool) override { return 0; }
  bool HasPlanet() const override { return has_planet; }
  null_object_c* FindNearestVisibleObject(intersection_t&, const ray_t&, float) override { return nullptr; }
  void ScheduleEvent(game_object_c* _object, float _delay, float _value) override
  {
    // Nothing fires these events, and RemoveEvents records its request without erasing entries
    // here. A test of cancelling checks both lists.
    scheduled.push_back({_object, _delay, _value});
  }
  void RemoveEvents(game_object_c* _object) override { removed_events.push_back(_object); }
  void ShowTargetMarkers(const std::vector<game_object_c*>& _objects, float) override { markers = _objects; }
  void SetCannonFlag(bool _set) override { cannon_flag = _set; }
  bool GetCannonFlag() const override { return cannon_flag; }
  void SetLoadingProgressWeapon(weapon_c* _weapon) override { loading_weapon = _weapon; }
  weapon_c* GetLoadingProgressWeapon() const override { return loading_weapon; }
  hud_feed_c* GetHudFeed() const override { return hud_feed; }
  bool IsDebugKeyDown(int _key) const override
  {
    for (int key : debug_keys) {
      if (key == _key)
        return true;
    }
    return false;
  }
  int FindInputAction(const char* _name) const override
  {
    for (size_t i = 0; i < actions.size(); ++i) {
      // Names are compared by string_c's equality, not std::string's, and the first match wins.
      // With actions {"fire", 1.0} and {"roll", 0.5}, "roll" gives index 1 and so the value 0.5;
      // an unknown name gives -1, which GetInputActionValue reads as 0.0.
      if (string_c(actions[i].first.c_str()) == _name)
        return static_cast<int>(i);
    }
    return -1;
  }
  float GetInputActionValue(int _index) const override
  {
    return _index >= 0 && static_cast<size_t>(_index) < actions.size() ? actions[size_t(_index)].second : 0.0f;
  }
  int GetInputActionCount() const override { return static_cast<int>(actions.size()); }
  const char* GetInputActionName(int _index) const override
  {
    // The pointer refers to the stored string, so it holds only until the list of actions is
    // changed.
    return _index >= 0 && static_cast<size_t>(_index) < actions.size() ? actions[size_t(_index)].first.c_str()
                                                                        : nullptr;
  }
  bool IsInvertY() const override { return invert_y; }
  float GetGraphicDetail() const override { return graphic_detail; }
  bool IsInGameMenuOpen() const override { return in_game_menu; }
  game_object_c* GetPlayerPlane() const override { return player_plane; }
  float GetDispersion(float _distance) const override
  {
    // Each query leaves an entry, which is why the vector is mutable in this const method. The
    // distance does not affect the answer.
    dispersion_distances.push_back(_distance);
    return dispersion;
  }
  bool IsAiDebugVisible() const override { return ai_debug_visible; }
  void GetInnerGameArea(vector3_c& _low, vector3_c& _high) const override
  {
    _low = inner_area_low;
    _high = inner_area_high;
  }

  struct scheduled_event_t {
    game_object_c* object;
    float delay;
    float value;
  };

  // One list for lights, scene objects, parenting, sounds and effects, so their relative order can
  // be checked. Other requests have their own fields and leave no trace of when they came between
  // these.
  std::vector<std::string> calls;
  std::vector<light_c*> lights; // those still in the scene
  std::vector<null_object_c*> scene_objects; // nodes in the world scene
  std::map<null_object_c*, null_object_c*> parents; // world-scene links
  std::vector<effect_c*> detached;
  std::vector<std::unique_ptr<collision_body_c>> bodies;
  std::vector<collision_body_c*> deleted_bodies;
  float level_time = 0.0f;
  camera_c* camera = nullptr;
  game_camera_c* game_camera = nullptr;
  gom_c* gom = nullptr;
  collision_manager_c* collision_manager = nullptr;
  std::vector<scheduled_event_t> scheduled;
  std::vector<game_object_c*> removed_events;
  std::vector<game_object_c*> markers;
  bool cannon_flag = false;
  weapon_c* loading_weapon = nullptr;
  hud_feed_c* hud_feed = nullptr;
  std::vector<int> debug_keys; // the frame's key-down queue in debug mode
  // The input library's actions by name, with their current values.
  std::vector<std::pair<std::string, float>> actions;
  bool invert_y = false;
  float graphic_detail = 0.7f;
  // The mission has set its planet.
  bool has_planet = true;
  bool in_game_menu = false;
  game_object_c* player_plane = nullptr;
  float dispersion = 0.0f;
  mutable std::vector<float> dispersion_distances;
  bool ai_debug_visible = false;
  // By default every finite position lies inside. The extent, high minus low, overflows a float to
  // infinity, so a test that needs a size sets both corners.
  vector3_c inner_area_low{-FLT_MAX, -FLT_MAX, -FLT_MAX};
  vector3_c inner_area_high{FLT_MAX, FLT_MAX, FLT_MAX};
  int width = 640;
  int height = 480;
  float aspect = 1.0f;
};

// A game object that writes every lifecycle call into a shared log and can
// be told to remove itself, to fail its initialisation or to spawn another
// object while it updates.
class probe_object_c : public game_object_c {
public:
  // The log is not owned and may be null, which turns logging off. Otherwise it must outlive the
  // probe, whose destructor still writes "delete" to it.
  explicit probe_object_c(std::vector<std::string>* _log) : log(_log) {}
  ~probe_object_c() override { Note("delete"); }

  void Initialize(const creation_params_t& _params) override
  {
    game_object_c::Initialize(_params);
    Note("init");
    // A refused initialisation has already run the base's and logged "init", but leaves the count,
    // last parameters and placement untouched. The flag is cleared before the throw, so the next
    // attempt succeeds.
    if (fail_next_init) {
      fail_next_init = false;
      throw std::runtime_error("initialisation refused");
    }
    ++init_count;
    last_params = _params;
    SetPosition(_params.position);
    SetOrientation(_params.orientation);
  }
  void Update(float _time) override
  {
    Note("update");
    last_time = _time;
    // An empty std::function would throw when called. The time is stored first, so the callback
    // can read it from the probe it is given.
    if (on_update)
      on_update(*this);
  }
  void Deactivate() override { Note("deactivate"); }
  void Preload(int _count) override
  {
    Note("preload " + std::to_string(_count));
  }
  void ReadParameter(script_loader_c&, const string_c& _keyword) override
  {
    // Takes nothing from the loader; just the keyword is kept, in order of arrival.
    keywords.push_back(_keyword.GetStdString());
  }
  void RegainControl() override
  {
    game_object_c::RegainControl();
    ++regain_count;
  }

  void Note(const std::string& _what)
  {
    // With the default label, an update is logged as "object update".
    if (log != nullptr)
      log->push_back(label + " " + _what);
  }

  // Lets a test set what the base keeps protected.
  void SetLocalBox(const vector3_c& _min, const vector3_c& _max) { bounding_box.Set(_min, _max); }
  void AddAttachmentPoint(const char* _name, const vector3_c& _position)
  {
    attachment_points.push_back({string_c(_name), _position, euler_c()});
  }
  bool HasLightEnabled() const { return has_light; }
  const vector3_c& GetLightColor() const { return light_color; }
  float GetLightFalloff() const { return light_falloff_nominal_distance; }
  float GetLightIntensity() const { return light_intensity; }
  const vector3_c& GetLightOffset() const { return light_offset; }
  bool GetLightAffectsDiffuse() const { return light_affects_diffuse; }
  const sound_params_with_file_c& GetCollisionSound() const { return collision_sound; }
  const anim_params_c& GetTerrainCollisionAnim() const { return terrain_collision_anim; }
  void SetHasLight(bool _on) { has_light = _on; }

  std::vector<std::string>* log;
  std::string label = "object";
  bool fail_next_init = false;
  int init_count = 0;
  int regain_count = 0;
  // Stays negative until the first Update, so a step of 0 can be told from no update at all.
  float last_time = -1.0f;
  creation_params_t last_params;
  std::vector<std::string> keywords;
  std::function<void(probe_object_c&)> on_update;
};

} // namespace world_test
