#pragma once

#include "foundation/euler.h"
#include "foundation/matrix.h"
#include "foundation/string.h"
#include "foundation/vector.h"
#include "world/hud_feed.h"
#include "world/sound_params.h"

#include <deque>
#include <list>
#include <memory>
#include <vector>

class aggregate_c;
class camera_c;
class command_c;
class font_c;
class game_object_c;
class level_services_c;
class light_c;
class null_object_c;
class renderer_c;
class scene_c;

// A layer that shows a fraction by the frame of its animation: at level
// time t it stands at start + (end − start) × fraction.
struct hud_anim_layer_t {
  null_object_c* object = nullptr;
  float start_time = 0.0f;
  float end_time = 0.0f;
};

struct hud_message_t {
  string_c text;
  // Fractions of the screen; x below 0 centres the text.
  float x = 0.0f;
  float y = 0.0f;
  vector3_c colour;
  float duration = 0.0f;
  float start_time = 0.0f;
};

// A charging sound and the charge from which it plays.
struct hud_weapon_sound_t {
  sound_params_with_file_c sound;
  float threshold = 0.0f;
};

// The charging sounds of one weapon and the stage it stands at (−1 none).
struct hud_weapon_sounds_t {
  std::vector<hud_weapon_sound_t> sounds;
  int stage = -1;
};

// The level's head-up display: a scene of its own drawn over the world with
// its own camera, plus messages and a debug console drawn as text. A HUD
// definition file (Load) fills the scene with layers and names which of
// them show the gauges, compass, altitude, sights, weapons and target
// markers. Values are shown by an anim layer's frame, by moving, turning
// and scaling layers and by showing and hiding them.
//
// Slots: 0 … 9 hold sights; 10 + 10k + p part p of the marker of target
// kind k (0 the frame and 1 the off-screen arrow in the HUD scene, 2 the
// marker on a visible target and 3, 4 spare parts in the world scene).
// Markers are clones of the slot's layer kept in a pool per slot and reused
// frame after frame.
//
// The level state owns it for one level and drives it every frame:
// BeginFrame before the mission and objects run, ShowTargetMarkers after
// them, Tick once they have moved, Render after the world. Everything of
// the level (time, camera, world scene, input actions, objects) comes
// through the level services it is given, which must outlive it; what it
// adds to the world scene it takes out again when it goes.
//
// Files: hud.cpp (frame, gauges, text), hud_file.cpp (definition files),
// hud_markers.cpp (target markers and arrows).
class hud_c : public hud_feed_c {
public:
  // Gauges, slots and sights beyond this many are refused in definition
  // files (the file's own slots end at 64).
  static constexpr int max_slots = 256;
  static constexpr int max_weapons = 256;
  static constexpr int min_slots = 65;
  static constexpr int marker_kinds = 6;
  static constexpr size_t max_console_lines = 15;
  // Ordinary targets get at most this many off-screen arrows a frame.
  static constexpr int max_arrows = 5;

  hud_c(renderer_c* _renderer, level_services_c* _level);
  ~hud_c() override;
  hud_c(const hud_c&) = delete;
  hud_c& operator=(const hud_c&) = delete;

  // Reads a HUD definition file. Errors of the file and its commands
  // (file_error_c, command_error_c, std::runtime_error) propagate, with what
  // was read before them kept; a command's error names the file and the
  // line (the command reader's RunCommand).
  void Load(const char* _path);
  // A definition file has been read whole: the marker pools exist.
  bool IsLoaded() const { return !pools.empty(); }

  void BeginFrame();
  void Tick(float _time);
  void Render();

  // Start is the level's current time; the text fades in and out over
  // 0.25 s. The HUD keeps the first 1024 characters of a text and the 128
  // newest messages: a new one beyond them makes the oldest leave.
  void ShowMessage(const char* _text, const vector2_c& _position, const vector3_c& _colour, float _duration);
  // 1 (invisible) … 0 (fully shown): the message fades in over its first
  // 0.25 s and out over its last 0.25 s.
  static float GetMessageDissolve(const hud_message_t& _message, float _time);
  // Keeps the last 15 lines.
  void AddConsoleMessage(const char* _text);
  // Shows head _index (from 0) for _time seconds from the next Tick; an
  // index beyond the heads does nothing.
  void ShowTalkingHead(int _index, float _time);
  // The sight stays in the screen centre while set (a user cannon aims).
  void SetCentreSight(bool _set) { centre_sight = _set; }

  // --- Feed of the player's plane.
  void SetEnergy(float _value) override { energy = _value; }
  void SetShield(float _value) override { shield = _value; }
  void SetSpeed(float _value) override { speed = _value; }
  void SetBoost(float _value) override { boost = _value; }
  void SetPlaneVectors(const vector3_c& _position, const euler_c& _rotation) override;
  void SetSightLayer(int _slot) override;
  void UpdateChargingLayers(float _time, float _ammo, float _charge, int _weapon) override;
  void SetWeaponStateLayer(int _weapon, float _charge) override;
  void ResetChargingLayers(float _time) override;
  void ShowTargetMarkers(const std::vector<game_object_c*>& _objects, float _time) override;
  void ShowWeaponTargetMarkers(const std::vector<game_object_c*>& _objects, int _slot) override;

  // The object of the HUD scene of that name (case ignored): its direct
  // objects first, then inside each nested group in turn, depth first; or
  // null.
  null_object_c* FindLayer(const char* _name) const;

  // --- Queries.
  scene_c* GetScene() const { return scene.get(); }
  camera_c* GetCamera() const;
  light_c* GetLight() const { return light; }
  const std::vector<null_object_c*>& GetSlots() const { return slots; }
  const std::vector<std::vector<null_object_c*>>& GetPools() const { return pools; }
  const std::vector<hud_weapon_sounds_t>& GetWeaponSounds() const { return weapon_sounds; }
  const std::vector<null_object_c*>& GetWeaponLayers() const { return weapon_layers; }
  const std::list<hud_message_t>& GetMessages() const { return messages; }
  const std::deque<string_c>& GetConsoleLines() const { return console_lines; }
  bool IsConsoleVisible() const { return console_visible; }
  int GetTalkingHeadCount() const { return int(talking_heads.size()); }
  int GetCurrentTalkingHead() const { return current_talking_head; }
  int GetCurrentSight() const { return current_sight; }
  int GetArrowsShown() const { return arrows_shown; }
  bool IsCentreSight() const { return centre_sight; }
  font_c* GetMessageFont() const { return message_font.get(); }

private:
  struct off_screen_t {
    game_object_c* object = nullptr;
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
    float distance = 0.0f;
  };
  // What ShowTargetMarkers computes once for all its markers.
  struct view_t {
    matrix44_c view_projection;
    vector3_c position;
    vector3_c forward;
    euler_c rotation;
  };

  // --- Definition files (hud_file.cpp).
  void ReadCommand(command_c& _command);
  void AddHudLayer(const char* _file, const char* _name);
  void AddAnimLayer(std::vector<hud_anim_layer_t>& _layers, const command_c& _command, bool _times);
  void AddWeaponLayer(const command_c& _command);
  void AddTalkingHead(const command_c& _command);
  void AddSight(const command_c& _command);
  void AddFrame(const command_c& _command);
  void AddWeaponSound(const command_c& _command);
  void AddLight(const command_c& _command);
  // The whole file with flags 4 and 16 cleared (on a group's direct
  // objects too), or with _object_number the object of that number, or
  // null when the file names none.
  null_object_c* LoadLayerObject(const char* _file, int _object_number);
  void StoreInSlot(int _slot, null_object_c* _object);
  void MakePools(const char* _path);
  null_object_c* CloneSlot(int _slot, const char* _path) const;
  void AddToWorld(null_object_c* _object);

  // --- Frame (hud.cpp).
  void ShowFraction(const hud_anim_layer_t& _layer, float _time, float _fraction) const;
  void ShowFractions(const std::vector<hud_anim_layer_t>& _layers, float _time, float _fraction) const;
  void ToggleConsole();
  void UpdateTalkingHead(float _time);
  void UpdateSight();
  // Half the width the HUD camera sees at the depth of the sight and the
  // arrows: 12 on a 4:3 display and on a narrower one, where the HUD keeps
  // to a 4:3 band across the middle; on a wider one, where it sees 9 up and
  // down, as much more as the display is wider.
  float GetHalfWidth() const;
  // The HUD scene's viewport: the whole display, or that 4:3 band.
  void FitView();
  // Width over height of the display as the HUD scene's camera takes it; 0
  // when the display has no size.
  float GetDisplayShape() const;
  void UpdateNamedLayers(float _time, float _step);
  void DrawMessages();
  void DrawConsole();
  void EnsureMessageFont();
  float GetLevelTime() const;

  // --- Markers (hud_markers.cpp).
  bool GetView(view_t& _view) const;
  void PlaceMarker(game_object_c* _object, const view_t& _view, int _weapon_slot);
  void PlaceArrow(const off_screen_t& _entry);
  // The next free instance of the slot's pool, cloned from the slot's layer
  // when the pool has none left; null when the slot has no layer.
  null_object_c* TakeInstance(int _slot, bool _arrow);
  void HidePool(int _slot);

  renderer_c* renderer;
  level_services_c* level;

  bool centre_sight = false;
  string_c load_layer;
  float load_scale = 0.0f;
  string_c timer_layer;
  float timer_accumulator = 0.0f;
  float timer_period = 1.0f;
  float timer_scale = 0.0f;
  string_c life_layer;
  game_object_c* life_object = nullptr;
  float life_scale = 0.0f;
  string_c distance_layer;
  float distance_near = 0.0f;
  float distance_far = 0.0f;
  float distance_scale = 0.0f;
  float energy = 1.0f;
  float shield = 1.0f;
  float speed = 0.0f;
  float boost = 0.0f;
  std::unique_ptr<scene_c> scene;
  light_c* light = nullptr;
  vector3_c light_direction;
  std::vector<hud_anim_layer_t> energy_layers;
  std::vector<hud_anim_layer_t> compass_layers;
  std::vector<hud_anim_layer_t> altitude_layers;
  std::vector<hud_anim_layer_t> shield_layers;
  std::vector<hud_anim_layer_t> speed_layers;
  std::vector<hud_anim_layer_t> boost_layers;
  std::vector<std::unique_ptr<scene_c>> talking_heads;
  int current_talking_head = -1;
  float talking_head_start = 0.0f;
  float talking_head_duration = 0.0f;
  int current_sight = -1;
  int up_action = -1;
  int left_action = -1;
  vector3_c plane_position;
  euler_c plane_rotation;
  std::unique_ptr<font_c> message_font;
  std::list<hud_message_t> messages;
  std::vector<hud_anim_layer_t> ammo_layers;
  std::vector<hud_anim_layer_t> charging_layers;
  std::vector<null_object_c*> weapon_layers;
  std::vector<hud_anim_layer_t> weapon_charging_layers;
  std::vector<hud_weapon_sounds_t> weapon_sounds;
  std::vector<null_object_c*> slots;
  std::vector<std::vector<null_object_c*>> pools;
  std::vector<int> next_free;
  std::deque<string_c> console_lines;
  std::unique_ptr<font_c> console_font;
  bool console_visible = false;
  std::vector<off_screen_t> off_screen;
  int arrows_shown = 0;

  // The level time of the last Tick, and the layers this HUD put into the
  // world scene (taken out and deleted with the HUD).
  float time = 0.0f;
  std::vector<null_object_c*> world_objects;
};
