// A window shown in a display mode covers the display in it: the size read
// back from the window, which the pointer's position is mapped with and the
// picture is presented into, follows each mode the adapter switches to and
// the desktop's once the mode is given back.
#include "platform/graphics/gl_adapter.h"
#include "platform/window/window.h"
#include "platform/window/window_events.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<window_message_t> received;

window_result_t RecordingProc(window_t _window, uint _message, uintptr_t _wparam, intptr_t _lparam)
{
  received.push_back({_window, _message, _wparam, _lparam});
  return DefWindowProc(_window, _message, _wparam, _lparam);
}

class display_mode_window_test : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(RegisterWindowClass({"Display Mode Test", RecordingProc}));
    window_create_t create;
    create.class_name = "Display Mode Test";
    create.width = small_width;
    create.height = small_height;
    create.opengl = true;
    window = CreateWindow(create);
    ASSERT_NE(window, nullptr);
    adapter = std::make_unique<gl_adapter_c>();
    ASSERT_EQ(adapter->GetAdapterDisplayMode(desktop), gfx_result_e::ok);
    // The test needs a window that does not cover the display already.
    ASSERT_NE(desktop.width, uint(small_width));
  }

  void TearDown() override
  {
    adapter.reset();
    DestroyWindow(window);
    Drain();
    EXPECT_TRUE(UnregisterWindowClass("Display Mode Test"));
  }

  void Drain()
  {
    window_message_t message;
    while (PeekMessage(message))
      DispatchMessage(message);
  }

  // The window's size as SDL reads it back through the window layer.
  std::pair<int, int> ClientSize() const
  {
    int width = 0, height = 0;
    EXPECT_TRUE(GetClientSize(window, width, height));
    return {width, height};
  }

  // Where a pointer at the client area's bottom-right pixel arrives.
  std::pair<int, int> PointerAtBottomRight(int _width, int _height)
  {
    Drain();
    received.clear();
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = SDL_GetWindowID(GetSdlWindow(window));
    event.motion.x = _width - 1;
    event.motion.y = _height - 1;
    std::vector<window_message_t> messages;
    TranslateSdlEvent(event, messages);
    if (messages.size() != 1 || messages[0].message != wm_mousemove)
      return {-1, -1};
    const auto lparam = uintptr_t(messages[0].lparam);
    return {int(lparam & 0xFFFF), int((lparam >> 16) & 0xFFFF)};
  }

  static constexpr int small_width = 320;
  static constexpr int small_height = 200;
  window_t window = nullptr;
  std::unique_ptr<gl_adapter_c> adapter;
  gfx_display_mode_t desktop;
};

TEST_F(display_mode_window_test, TheWindowFollowsEveryModeAndTheDesktopAfterIt)
{
  const uint count = adapter->GetAdapterModeCount(gfx_format_e::x8r8g8b8);
  ASSERT_GE(count, 1u);
  for (uint i = 0; i < count; ++i) {
    gfx_display_mode_t mode;
    ASSERT_EQ(adapter->EnumAdapterModes(gfx_format_e::x8r8g8b8, i, mode), gfx_result_e::ok);
    SCOPED_TRACE(testing::Message() << mode.width << " x " << mode.height);
    // Left smaller than the display by someone else.
    MoveWindow(window, 40, 30, small_width, small_height);
    ASSERT_EQ(ClientSize(), std::make_pair(small_width, small_height));

    ASSERT_EQ(adapter->ChangeDisplayMode(GetSdlWindow(window), mode), gfx_result_e::ok);
    const int width = int(mode.width), height = int(mode.height);
    EXPECT_EQ(ClientSize(), std::make_pair(width, height));
    int x = -1, y = -1;
    SDL_GetWindowPosition(GetSdlWindow(window), &x, &y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(0, 0));
    int drawable_width = 0, drawable_height = 0;
    SDL_GL_GetDrawableSize(GetSdlWindow(window), &drawable_width, &drawable_height);
    EXPECT_EQ(std::make_pair(drawable_width, drawable_height), std::make_pair(width, height));
    // The pointer reaches the display's last pixel, not the old window's.
    EXPECT_EQ(PointerAtBottomRight(width, height), std::make_pair(width - 1, height - 1));

    ASSERT_EQ(adapter->RestoreDisplayMode(), gfx_result_e::ok);
    EXPECT_EQ(ClientSize(), std::make_pair(int(desktop.width), int(desktop.height)));
  }
}

} // namespace
