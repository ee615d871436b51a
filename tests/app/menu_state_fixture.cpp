/*
 * Drives the menu state through a real application_c, one tick at a time. SetUp prepares a working
 * folder linked to the checkout's data, a window and the back ends, then Start builds the
 * application and enters the menu. From there time moves only through Frame, which advances the
 * fake clock before ticking, and the input helpers are built on it. TearDown also has to cope with
 * a SetUp that stopped early.
 */
#include "menu_state_fixture.h"

#include "app/input/controllers.h"
#include "platform/input/fake_input.h"

#include <stdexcept>

namespace velmora_test {

namespace {

constexpr const char* window_class = "Menu Test";

window_result_t TestWindowProc(window_t _window, uint _message, uintptr_t _wparam, intptr_t _lparam)
{
  return DefWindowProc(_window, _message, _wparam, _lparam);
}

} // namespace

void menu_state_fixture::SetUp()
{
  const std::filesystem::path top = CheckoutFolder();
  if (!std::filesystem::is_directory(top / "data" / "menu"))
    GTEST_SKIP() << "no data tree in the checkout";
  previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.Path());
  // The link's name is relative, so the working folder must already be the temporary one.
  std::filesystem::create_directory_symlink(top / "data", "data");
  if (std::filesystem::exists(top / "actions.accfg"))
    std::filesystem::create_symlink(top / "actions.accfg", "actions.accfg");

  ASSERT_TRUE(RegisterWindowClass({window_class, TestWindowProc}));
  window = CreateScreenWindow(window_class, window_class, true);
  ASSERT_NE(window, nullptr);

  backends.create_renderer = CreateFullScreenRenderer;
  backends.create_sound_system = [](window_t, const settings_c&) -> sound_system_c* { return nullptr; };
  // The raw device pointers stay usable only while the input system handed to controllers_c lives.
  backends.create_controllers = [this](window_t) {
    auto input = std::make_unique<fake_input_system_c>();
    keyboard = &input->AddKeyboard();
    mouse = &input->AddMouse();
    return new controllers_c(nullptr, std::move(input));
  };
  // Comes after the defaults above, so an override can replace any back end before Start uses
  // them.
  Configure();
  Start();
}

void menu_state_fixture::TearDown()
{
  menu.reset();
  level.reset();
  application.reset();
  if (window) {
    DestroyWindow(window);
    window_message_t message;
    while (PeekMessage(message)) {
    }
    UnregisterWindowClass(window_class);
  }
  // Empty when SetUp skipped before it changed the folder.
  if (!previous.empty())
    std::filesystem::current_path(previous);
}

void menu_state_fixture::Start()
{
  application_creation_t creation;
  creation.window = window;
  creation.initially_paused = false;
  creation.backends = &backends;
  creation.clock = &clock;
  try {
    application = std::make_unique<application_c>(creation);
  } catch (const std::exception& error) {
    // Leaves level and menu null; the skip returns from Start alone, so SetUp calls it last.
    GTEST_SKIP() << "no OpenGL renderer: " << error.what();
  }
  level = std::make_unique<recording_state_c>("level", log);
  menu = std::make_unique<state_menu_c>(MakeClassId("menu"));
  application->SwitchState(MakeClassId("menu"), "");
  // The main page fades in.
  Run(1.0f);
}

void menu_state_fixture::Frame(float _dt)
{
  clock.Advance(_dt);
  application->Tick();
}

void menu_state_fixture::Run(float _seconds)
{
  // Rounds up to whole frames: 0.12 s at 0.05 s a frame runs three.
  for (float passed = 0.0f; passed < _seconds; passed += frame_time)
    Frame();
}

void menu_state_fixture::Click(float _x, float _y)
{
  application->OnMouseMove(_x, _y);
  Frame();
  application->OnLeftButton(true);
  Frame();
  application->OnLeftButton(false);
  Frame();
  // The button plays its action, reports the click, and the page acts on it
  // in the frame after.
  Run(0.4f);
}

void menu_state_fixture::PressKey(int _offset)
{
  keyboard->SetButton(uint(_offset), true);
  // A frame between down and up lets a tick see the key held.
  Frame();
  keyboard->SetButton(uint(_offset), false);
  Frame();
}

std::string menu_state_fixture::CurrentMenu() const
{
  any_menu_c* current = menu->GetMenuManager() ? menu->GetMenuManager()->GetCurrentMenu() : nullptr;
  return current ? current->GetName().GetStdString() : std::string();
}

} // namespace velmora_test
