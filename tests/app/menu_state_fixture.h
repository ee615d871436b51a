#pragma once

// The menu state on the real renderer (headless OpenGL) in a full-screen
// OpenGL window, over the checkout's data tree, with the fake input devices
// (system keyboard and mouse), no sound, a clock that moves only when told
// to and a temporary settings store. A recording state stands in for the
// level.

#include "app_fixture.h"

#include "app/application.h"
#include "app/engine_backends.h"
#include "app/state_menu.h"
#include "menu/any_menu.h"
#include "menu/menu_manager.h"
#include "support/fake_clock.h"
#include "support/test_data.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace velmora_test {

class menu_state_fixture : public ::testing::Test {
protected:
  static constexpr float frame_time = 0.05f;

  // Configure, then the application and the states, and the menu entered
  // with its main page shown.
  void SetUp() override;
  void TearDown() override;
  // Runs before the application is made: tests change the back ends or
  // the stored settings here.
  virtual void Configure() {}
  void Start();
  // One application frame after the clock moved on by _dt.
  void Frame(float _dt = frame_time);
  // Frames until _seconds have passed.
  void Run(float _seconds);
  // Moves the mouse there, presses and releases the left button, and runs
  // the frames the button's action animation takes.
  void Click(float _x, float _y);
  // A key of the fake system keyboard goes down and up again.
  void PressKey(int _offset);

  any_menu_c* Menu(const char* _name) const { return menu->GetMenuManager()->GetMenu(_name); }
  // The name of the menu the manager shows, or "".
  std::string CurrentMenu() const;

  temp_folder_c folder;
  std::filesystem::path previous;
  temporary_registry_c registry;
  fake_clock_c clock;
  window_t window = nullptr;
  engine_backends_t backends;
  fake_input_hardware_c* keyboard = nullptr;
  fake_input_hardware_c* mouse = nullptr;
  std::unique_ptr<application_c> application;
  std::vector<std::string> log;
  std::unique_ptr<recording_state_c> level;
  std::unique_ptr<state_menu_c> menu;
};

} // namespace velmora_test
