#pragma once

#include "app/app_state.h"

// The state named "hidden": registered with the others, switched to by
// nothing. While entered it presents a frame each tick and quits the
// program on a released Escape.
class hidden_state_c : public app_state_c {
public:
  using app_state_c::app_state_c;

  void Enter(const char* _argument) override;
  void Leave() override;
  void Tick(float _time) override;
};
