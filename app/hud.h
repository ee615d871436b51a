#pragma once

#include "foundation/string.h"
#include "foundation/vector.h"

#include <vector>

class game_object_c;
class renderer_c;

// The level's head-up display as the level state drives it: one per level,
// made while the level loads, begun and ticked every level frame and drawn
// after the world. The definition file of the mission ("HUD") fills its
// layers.
//
// This is the level's side of the display: what it is told (definition
// files, talk faces, messages, target markers) is kept, and drawing is left
// to the display's own elements as they come.
class hud_c {
public:
  explicit hud_c(renderer_c* _renderer);
  ~hud_c();
  hud_c(const hud_c&) = delete;
  hud_c& operator=(const hud_c&) = delete;

  // The definition file's layers join the display.
  void Load(const char* _file);
  int GetLayerCount() const { return int(definitions.size()); }
  void SelectSightLayer(int _layer) { sight_layer = _layer; }
  int GetSightLayer() const { return sight_layer; }

  void BeginFrame();
  void ShowTargetMarkers(const std::vector<game_object_c*>& _targets);
  // Face index from 0; the value is the talk's own.
  void ShowTalkFace(int _face, float _value);
  void ShowMessage(const char* _text, const vector2_c& _position, const vector3_c& _color, float _duration);
  void Tick(float _time);
  void Render();

  int GetTalkFace() const { return talk_face; }
  const std::vector<string_c>& GetMessages() const { return messages; }
  size_t GetTargetMarkerCount() const { return target_markers; }

private:
  renderer_c* renderer;
  std::vector<string_c> definitions;
  int sight_layer = 0;
  int talk_face = -1;
  float talk_value = 0.0f;
  std::vector<string_c> messages;
  size_t target_markers = 0;
  float time = 0.0f;
};
