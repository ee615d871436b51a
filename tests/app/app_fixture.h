/*
 * Gives application tests a fresh application and states that record their calls. A test calls
 * MakeApplication first and then AddState, because a state registers with the application as it is
 * constructed. States share one log, whose order shows how the application enters and leaves them.
 */
#pragma once

// An application over a headless window, the recording renderer, no sound
// and the fake input devices, with a temporary settings store.

#include "app/app_state.h"
#include "app/application.h"
#include "headless_backends.h"
#include "support/temporary_registry.h"
#include "support/test_window.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora_test {

// A state that writes down what happens to it.
class recording_state_c : public app_state_c {
public:
  recording_state_c(const char* _name, std::vector<std::string>& _log) : app_state_c(MakeClassId(_name)), label(_name), log(_log) {}

  void Enter(const char* _argument) override
  {
    app_state_c::Enter(_argument);
    // Logged before the hook and the throw, so a failed entry still shows in the log.
    log.push_back("Enter " + label + " " + (_argument ? _argument : "(null)"));
    if (during_enter)
      during_enter();
    if (fail_enter)
      throw std::runtime_error("enter failed");
  }
  void Leave() override
  {
    app_state_c::Leave();
    log.push_back("Leave " + label);
  }
  void Tick(float _time) override
  {
    app_state_c::Tick(_time);
    ++ticks;
    // Read during the tick, because the application empties the queue before its own Tick returns.
    key_downs_seen = GetOwner()->GetKeyDownCount();
  }

  std::string label;
  std::vector<std::string>& log;
  bool fail_enter = false;
  std::function<void()> during_enter;
  int ticks = 0;
  int key_downs_seen = -1;
};

class app_fixture : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_NE(window, nullptr);
    backends = MakeHeadlessBackends(renderer);
  }

  void TearDown() override
  {
    // States go first: deleting the current one makes the application leave it, so the application
    // must still exist.
    states.clear();
    application.reset();
  }

  application_c& MakeApplication(bool _paused = false)
  {
    application_creation_t creation;
    creation.window = window;
    creation.initially_paused = _paused;
    creation.backends = &backends;
    creation.clock = application_clock;
    application = std::make_unique<application_c>(creation);
    return *application;
  }

  recording_state_c& AddState(const char* _name)
  {
    states.push_back(std::make_unique<recording_state_c>(_name, log));
    // Each state has its own allocation, so returned references survive the vector's growth.
    return *states.back();
  }

  temporary_registry_c registry;
  test_window_c test_window{"App Test", 320, 200};
  window_t window = test_window.Get();
  engine_backends_t backends;
  recording_renderer_c* renderer = nullptr;
  // The counters the next application's clock reads; null: the system's.
  clock_c* application_clock = nullptr;
  std::unique_ptr<application_c> application;
  std::vector<std::unique_ptr<recording_state_c>> states;
  std::vector<std::string> log;
};

} // namespace velmora_test
