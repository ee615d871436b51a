#include "entry_fixture.h"

#include "app/entry.h"
#include "platform/window/window_events.h"
#include "platform/window/x11_display.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// Last: Xlib's names are macros.
#include <X11/X.h>

namespace {

using lost_window_test = velmora_test::entry_fixture;

// Another program destroyed the game's window (xdotool's windowclose): the
// next frame drawn to it is an X error, which Xlib alone answers by ending
// the program with status 1. It ends as a close does instead.
TEST_F(lost_window_test, AWindowAnotherProgramDestroyedEndsTheGameAsAClose)
{
  constexpr unsigned long id = 0x5c00006;
  int last_frame = 0;
  bool taken = false;
  hooks.after_frame = [&](window_t _window, int _frame) {
    last_frame = _frame;
    if (_frame == 3) {
      SDL_Window* sdl_window = GetSdlWindow(_window);
      SetSystemIdReader([=](SDL_Window* _other) { return _other == sdl_window ? id : 0ul; });
      taken = TakeX11Error(BadDrawable, id);
    }
  };
  EXPECT_EQ(WinMain("", hooks), 0);
  SetSystemIdReader(nullptr);
  EXPECT_TRUE(taken);
  EXPECT_EQ(last_frame, 3);
  EXPECT_EQ(application_c::GetInstance(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(debug_file_name));
}

// The display server went or closed the game's connection (xkill): nothing
// of the window can be used or closed, and Xlib's own end runs the exit
// handlers under the threads that still play sound (an abort in OpenAL).
// The game ends with its critical-error line and status 1, at once.
TEST_F(lost_window_test, ALostDisplayEndsTheGameWithACriticalErrorLine)
{
  const std::string line = "Velmora critical error: The connection to the display \":93\" is lost";
  EXPECT_EXIT(
      {
        hooks.after_frame = [](window_t, int _frame) {
          if (_frame == 2)
            EndForLostDisplay(":93");
        };
        WinMain("", hooks);
        std::_Exit(3);
      },
      testing::ExitedWithCode(1), line);
  std::ifstream file(debug_file_name, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str().rfind(line, 0), 0u) << text.str();
}

} // namespace
