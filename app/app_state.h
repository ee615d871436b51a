#pragma once

#include "world/class_id.h"

class application_c;

// An application state: the program runs one at a time, switched by name.
// A state registers itself with the application singleton when made and
// unregisters when deleted. Derived states call the base operations first.
class app_state_c {
public:
  // The application singleton must exist.
  explicit app_state_c(class_id_t _name);
  virtual ~app_state_c();
  app_state_c(const app_state_c&) = delete;
  app_state_c& operator=(const app_state_c&) = delete;

  virtual void Enter(const char* _argument);
  virtual void Leave();
  // Counts the state's first 100 frames.
  virtual void Tick(float _time);

  class_id_t GetName() const { return name; }
  application_c* GetOwner() const { return owner; }
  // -1 while not entered, then 0 up to 100.
  int GetFramesSinceEnter() const { return frames_since_enter; }

private:
  class_id_t name;
  application_c* owner;
  int frames_since_enter = -1;
};
