#pragma once

#include "app/app_state.h"

class scene_c;

// The state named "hidden": registered with the others, switched to by
// nothing. While entered it shows its scene and quits the program on a
// released Escape.
class hidden_state_c : public app_state_c {
public:
  static constexpr const char* hidden_scene_path = "data\\hidden\\hidden.lws";

  using app_state_c::app_state_c;
  ~hidden_state_c() override;

  // Loads the scene; file errors pass through.
  void Enter(const char* _argument) override;
  void Leave() override;
  void Tick(float _time) override;

private:
  scene_c* scene = nullptr;
};
