/*
 * Feeds made-up SDL events, X errors and direct calls to the window layer and checks which
 * messages come out. The window_test fixture registers one class and creates a 200 x 100 window
 * whose procedure, RecordingProc, notes its calls in received. Push puts an event in SDL's queue,
 * and Drain takes the translated messages out and dispatches them, so a typical test clears
 * received, pushes, drains and compares. Some translators are called directly instead, with a
 * vector to fill. The tests share received and create_answer, so SetUp resets both, and the class
 * name must be free again when a test ends.
 */
#include "platform/window/window.h"

#include "platform/input/keyboard_keys.h"
#include "platform/window/window_events.h"
#include "platform/window/x11_display.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

// Last: Xlib's names are macros.
#include <SDL2/SDL_syswm.h>

namespace {

// RecordingProc is a plain function with no object behind it, so what it records and what it
// answers live at file level.
std::vector<window_message_t> received;
window_result_t create_answer = 0;

// Notes the message before handling it, so received keeps the order of arrival even when the
// default handling sends another: wm_close goes to DefWindowProc, which destroys the window, and
// wm_destroy is recorded second.
window_result_t RecordingProc(window_t _window, uint _message, uintptr_t _wparam, intptr_t _lparam)
{
  received.push_back({_window, _message, _wparam, _lparam});
  if (_message == wm_create)
    return create_answer;
  return DefWindowProc(_window, _message, _wparam, _lparam);
}

class window_test : public ::testing::Test {
protected:
  void SetUp() override
  {
    received.clear();
    create_answer = 0;
    ASSERT_TRUE(RegisterWindowClass({"Test Window", RecordingProc}));
    window_create_t create;
    create.class_name = "test window";  // classes are found whatever the case
    create.title = "test";
    create.width = 200;
    create.height = 100;
    window = CreateWindow(create);
    ASSERT_NE(window, nullptr);
    // Creation may leave messages of its own; they are dispatched and forgotten here, so a test
    // starts from an empty queue and an empty record.
    Drain();
    received.clear();
  }

  void TearDown() override
  {
    // The reader set by GiveSystemId compares against this window's SDL_Window, so it goes before
    // the window does.
    SetSystemIdReader(nullptr);
    // Some tests have destroyed the window already; a second DestroyWindow just answers false. The
    // class can't be unregistered while a window of it exists, so this must come before
    // UnregisterWindowClass.
    DestroyWindow(window);
    Drain();
    EXPECT_TRUE(UnregisterWindowClass("Test Window"));
  }

  // Dispatches everything queued, as a message loop would.
  void Drain()
  {
    window_message_t message;
    while (PeekMessage(message))
      DispatchMessage(message);
  }

  Uint32 Id() const { return SDL_GetWindowID(GetSdlWindow(window)); }

  // The headless window stands for an X window of that id until the test
  // ends.
  void GiveSystemId(unsigned long _id)
  {
    SDL_Window* sdl_window = GetSdlWindow(window);
    // Captures by value, because the reader is called after this function has returned. Other
    // windows get 0, which stands for no X window.
    SetSystemIdReader([=](SDL_Window* _window) { return _window == sdl_window ? _id : 0ul; });
  }

  // Takes a copy, so a caller may change its event and push it again. SDL_PushEvent gives 1 when
  // the event was queued.
  void Push(SDL_Event _event)
  {
    _event.common.timestamp = SDL_GetTicks();
    ASSERT_EQ(SDL_PushEvent(&_event), 1);
  }

  window_t window = nullptr;
};

SDL_Event Key(Uint32 _type, SDL_Scancode _code, Uint8 _repeat, Uint16 _mod, Uint32 _id)
{
  SDL_Event event{};
  event.type = _type;
  event.key.windowID = _id;
  event.key.state = _type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.repeat = _repeat;
  event.key.keysym.scancode = _code;
  event.key.keysym.mod = _mod;
  return event;
}

TEST_F(window_test, KeysArriveAsVirtualKeysWithTheirRepeatFlags)
{
  struct case_t {
    SDL_Event event;
    uint message;
    uintptr_t virtual_key;
    bool was_down;
    bool alt;
  };
  // A release counts as was down, as does a repeat. Alt turns the messages into their sys forms
  // and sets the Alt bit; F10 gets the sys form too, but with the Alt bit clear. Left Shift
  // arrives as plain vk_shift, without its side.
  const case_t cases[] = {
      {Key(SDL_KEYDOWN, SDL_SCANCODE_A, 0, KMOD_NONE, Id()), wm_keydown, vk_a, false, false},
      {Key(SDL_KEYDOWN, SDL_SCANCODE_A, 1, KMOD_NONE, Id()), wm_keydown, vk_a, true, false},
      {Key(SDL_KEYUP, SDL_SCANCODE_A, 0, KMOD_NONE, Id()), wm_keyup, vk_a, true, false},
      {Key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, 0, KMOD_NONE, Id()), wm_keydown, vk_escape, false, false},
      {Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, 0, KMOD_LALT, Id()), wm_syskeydown, vk_return, false, true},
      {Key(SDL_KEYUP, SDL_SCANCODE_RETURN, 0, KMOD_RALT, Id()), wm_syskeyup, vk_return, true, true},
      {Key(SDL_KEYDOWN, SDL_SCANCODE_F10, 0, KMOD_NONE, Id()), wm_syskeydown, vk_f1 + 9, false, false},
      {Key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, 0, KMOD_NONE, Id()), wm_keydown, vk_shift, false, false},
  };
  for (const case_t& entry : cases) {
    received.clear();
    Push(entry.event);
    Drain();
    ASSERT_EQ(received.size(), 1u) << entry.virtual_key;
    EXPECT_EQ(received[0].window, window);
    EXPECT_EQ(received[0].message, entry.message) << entry.virtual_key;
    EXPECT_EQ(received[0].wparam, entry.virtual_key);
    // The low 16 bits are the repeat count, 1 here even for the event SDL marks as a repeat.
    EXPECT_EQ(received[0].lparam & 0xFFFF, 1);
    EXPECT_EQ((received[0].lparam & key_was_down_bit) != 0, entry.was_down) << entry.virtual_key;
    EXPECT_EQ((received[0].lparam & key_alt_bit) != 0, entry.alt) << entry.virtual_key;
  }
}

TEST_F(window_test, MouseArrivesInClientPixelsKeptInsideTheClientArea)
{
  struct case_t {
    int x, y;
    int expected_x, expected_y;
  };
  // The last pixel of a 200 x 100 client area is (199, 99). So (-5, 300) is pulled in to (0, 99)
  // and (5000, -1) to (199, 0), each axis on its own.
  const case_t cases[] = {{10, 20, 10, 20}, {0, 0, 0, 0}, {199, 99, 199, 99}, {-5, 300, 0, 99}, {5000, -1, 199, 0}};
  for (const case_t& entry : cases) {
    received.clear();
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = Id();
    event.motion.x = entry.x;
    event.motion.y = entry.y;
    Push(event);
    Drain();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].message, wm_mousemove);
    // x sits in the low word and y in the high one: (10, 20) arrives as 10 + 20 * 65536 = 1310730.
    EXPECT_EQ(received[0].lparam & 0xFFFF, entry.expected_x) << entry.x;
    EXPECT_EQ((received[0].lparam >> 16) & 0xFFFF, entry.expected_y) << entry.y;
  }
}

// A window that gains focus under a still pointer learns where it rests:
// a move at its place in the 200 x 100 client area, placed at (300, 40) on
// the desktop; a pointer off the window makes no move.
TEST_F(window_test, FocusUnderAStillPointerTellsItsPlace)
{
  struct case_t {
    const char* name;
    int x, y;
    bool inside;
    int expected_x, expected_y;
  };
  // The right and bottom edges lie outside: 499 - 300 = 199 is the last column, while 500 - 300 =
  // 200 is off the window. For the outside rows the expected place is not looked at.
  const case_t cases[] = {
      {"top left", 300, 40, true, 0, 0},        {"inside", 310, 60, true, 10, 20},
      {"bottom right", 499, 139, true, 199, 99}, {"left of it", 299, 60, false, 0, 0},
      {"above it", 310, 39, false, 0, 0},        {"right of it", 500, 60, false, 0, 0},
      {"below it", 310, 140, false, 0, 0},
  };
  for (const case_t& entry : cases) {
    SCOPED_TRACE(entry.name);
    std::vector<window_message_t> messages;
    TranslatePointerOnFocus(window, entry.x, entry.y, 300, 40, messages);
    if (!entry.inside) {
      EXPECT_TRUE(messages.empty());
      continue;
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].window, window);
    EXPECT_EQ(messages[0].message, wm_mousemove);
    EXPECT_EQ(messages[0].lparam & 0xFFFF, entry.expected_x);
    EXPECT_EQ((messages[0].lparam >> 16) & 0xFFFF, entry.expected_y);
  }
}

TEST_F(window_test, ButtonsAndWheel)
{
  struct button_case_t {
    Uint32 type;
    Uint8 button;
    uint message;
  };
  const button_case_t buttons[] = {
      {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, wm_lbuttondown},   {SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, wm_lbuttonup},
      {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, wm_rbuttondown},  {SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, wm_rbuttonup},
      {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, wm_mbuttondown}, {SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, wm_mbuttonup},
  };
  for (const button_case_t& entry : buttons) {
    received.clear();
    SDL_Event event{};
    event.type = entry.type;
    event.button.windowID = Id();
    event.button.button = entry.button;
    event.button.x = 3;
    event.button.y = 4;
    Push(event);
    Drain();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].message, entry.message);
    // The shift binds before the or, so this is 3 + 4 * 65536 = 262147.
    EXPECT_EQ(received[0].lparam, intptr_t(3 | 4 << 16));
  }

  struct wheel_case_t {
    float notches;
    Uint32 direction;
    int units;
  };
  // One notch is 120 units, and a flipped wheel changes the sign. Half a notch must give 60
  // although the whole-number y of that event is 0, so the amount has to come from preciseY.
  const wheel_case_t wheels[] = {{1.0f, SDL_MOUSEWHEEL_NORMAL, 120},
                                 {-2.0f, SDL_MOUSEWHEEL_NORMAL, -240},
                                 {1.0f, SDL_MOUSEWHEEL_FLIPPED, -120},
                                 {0.5f, SDL_MOUSEWHEEL_NORMAL, 60}};
  for (const wheel_case_t& entry : wheels) {
    received.clear();
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = Id();
    event.wheel.y = int(entry.notches);
    event.wheel.preciseY = entry.notches;
    event.wheel.direction = entry.direction;
    Push(event);
    Drain();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].message, wm_mousewheel);
    // The units are a signed number in the high word: -240 is stored as 65296, and the cast to
    // int16 brings the sign back.
    EXPECT_EQ(int16(uint16(received[0].wparam >> 16)), entry.units) << entry.notches;
  }
}

// A click or a tap faster than a frame: press and release reach the queue
// before the loop looks again. Each frame must see the press, the release
// coming with the frame after.
TEST_F(window_test, APressAndItsReleaseWithinOneFrameReachTwoFrames)
{
  auto button = [this](Uint32 _type, Uint8 _button) {
    SDL_Event event{};
    event.type = _type;
    event.button.windowID = Id();
    event.button.button = _button;
    event.button.x = 3;
    event.button.y = 4;
    return event;
  };
  struct case_t {
    const char* name;
    std::vector<SDL_Event> events;
    std::vector<std::vector<uint>> frames;
  };
  // The events are pushed together; frames lists the messages expected from each Drain in turn. A
  // release whose press is in the same frame waits for the next one, and so does what follows it:
  // the double click splits into press, then release and press, then release.
  const case_t cases[] = {
      {"left click",
       {button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT), button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT)},
       {{wm_lbuttondown}, {wm_lbuttonup}}},
      {"right and middle",
       {button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT), button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE),
        button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT), button(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE)},
       {{wm_rbuttondown, wm_mbuttondown}, {wm_rbuttonup, wm_mbuttonup}}},
      {"double click",
       {button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT), button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT),
        button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT), button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT)},
       {{wm_lbuttondown}, {wm_lbuttonup, wm_lbuttondown}, {wm_lbuttonup}}},
      {"key tap",
       {Key(SDL_KEYDOWN, SDL_SCANCODE_A, 0, KMOD_NONE, Id()), Key(SDL_KEYUP, SDL_SCANCODE_A, 0, KMOD_NONE, Id())},
       {{wm_keydown}, {wm_keyup}}},
      {"two keys tapped",
       {Key(SDL_KEYDOWN, SDL_SCANCODE_A, 0, KMOD_NONE, Id()), Key(SDL_KEYDOWN, SDL_SCANCODE_B, 0, KMOD_NONE, Id()),
        Key(SDL_KEYUP, SDL_SCANCODE_B, 0, KMOD_NONE, Id()), Key(SDL_KEYUP, SDL_SCANCODE_A, 0, KMOD_NONE, Id())},
       {{wm_keydown, wm_keydown}, {wm_keyup, wm_keyup}}},
      // A key held long enough to repeat was seen down by earlier frames.
      {"repeat then release",
       {Key(SDL_KEYDOWN, SDL_SCANCODE_A, 1, KMOD_NONE, Id()), Key(SDL_KEYUP, SDL_SCANCODE_A, 0, KMOD_NONE, Id())},
       {{wm_keydown, wm_keyup}}},
      {"release of another key",
       {Key(SDL_KEYDOWN, SDL_SCANCODE_A, 0, KMOD_NONE, Id()), Key(SDL_KEYUP, SDL_SCANCODE_B, 0, KMOD_NONE, Id())},
       {{wm_keydown, wm_keyup}}},
  };
  for (const case_t& entry : cases) {
    for (const SDL_Event& event : entry.events)
      Push(event);
    // Drain stops when PeekMessage has nothing more to give for now, and that empty answer ends
    // the frame; held-back messages come with the next Drain.
    for (const std::vector<uint>& frame : entry.frames) {
      received.clear();
      Drain();
      std::vector<uint> messages;
      for (const window_message_t& message : received)
        messages.push_back(message.message);
      EXPECT_EQ(messages, frame) << entry.name;
    }
    received.clear();
    Drain();
    EXPECT_TRUE(received.empty()) << entry.name;
  }
}

TEST_F(window_test, FocusBecomesActivationAndCloseDestroysTheWindow)
{
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.windowID = Id();
  event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  Push(event);
  event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  Push(event);
  Drain();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].message, wm_activateapp);
  EXPECT_EQ(received[0].wparam, 1u);
  EXPECT_EQ(received[1].wparam, 0u);

  received.clear();
  event.window.event = SDL_WINDOWEVENT_CLOSE;
  Push(event);
  Drain();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].message, wm_close);
  EXPECT_EQ(received[1].message, wm_destroy);
  EXPECT_FALSE(IsWindow(window));
}

// Work that keeps the loop away for long pumps the events and asks for a
// close; the close stays queued for the loop, after the messages before it.
TEST_F(window_test, AQueuedCloseIsToldWithoutTakingIt)
{
  Push(Key(SDL_KEYDOWN, SDL_SCANCODE_A, 0, KMOD_NONE, Id()));
  PumpWindowEvents();
  EXPECT_FALSE(IsCloseQueued());
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.windowID = Id();
  event.window.event = SDL_WINDOWEVENT_CLOSE;
  Push(event);
  EXPECT_FALSE(IsCloseQueued()) << "only pumped events are queued";
  PumpWindowEvents();
  EXPECT_TRUE(IsCloseQueued());
  // Asked twice, since a question that took the message out would answer false the second time.
  EXPECT_TRUE(IsCloseQueued());
  Drain();
  // The key, the close, and the wm_destroy that dispatching the close brings about.
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0].message, wm_keydown);
  EXPECT_EQ(received[1].message, wm_close);
  EXPECT_FALSE(IsCloseQueued());
}

// Another program destroyed the window (xdotool's windowclose, a window
// manager's kill): Xlib reports the program's next use of it as an error
// and, unless the error is taken, ends the program with status 1. The
// window is asked to close once, as when the user closes it; the errors
// that name it are taken, until the program has destroyed it and after;
// the others are not.
TEST_F(window_test, AWindowAnotherProgramDestroyedClosesOnceAndItsErrorsAreTaken)
{
  constexpr unsigned long id = 0x4a00006;
  GiveSystemId(id);
  struct error_case_t {
    const char* name;
    int code;
    unsigned long resource;
    bool taken;
  };
  // The rows run in order against one window and build on each other. BadValue with its id is
  // refused while the window counts as there; BadDrawable with its id marks it gone; after that
  // even BadMatch with the id is taken. Errors naming another resource are refused before and
  // after.
  const error_case_t cases[] = {
      {"another error about the window while it is there", BadValue, id, false},
      {"a window that is not the program's", BadWindow, id + 1, false},
      {"an error that names no resource", BadDrawable, 0, false},
      {"the next frame drawn to the window", BadDrawable, id, true},
      {"a question about the window", BadWindow, id, true},
      {"any error that names it from then on", BadMatch, id, true},
      {"another window's while it is found gone", BadWindow, id + 1, false},
      {"an error about something else meanwhile", BadValue, 0x50, false},
  };
  for (const error_case_t& entry : cases)
    EXPECT_EQ(TakeX11Error(entry.code, entry.resource), entry.taken) << entry.name;
  Drain();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].message, wm_close);
  EXPECT_EQ(received[1].message, wm_destroy);
  EXPECT_FALSE(IsWindow(window));
  // The id is still known after the window is gone, so a late error about it is taken as well.
  EXPECT_TRUE(TakeX11Error(BadWindow, id)) << "the error of destroying the window once more";
  EXPECT_FALSE(TakeX11Error(BadWindow, id + 1));
}

// The server tells the program of the window's end before any error does
// (the game may draw nothing while it is in the background).
TEST_F(window_test, TheSystemsNewsOfTheWindowsDestructionClosesItOnce)
{
  constexpr unsigned long id = 0x4b00006;
  GiveSystemId(id);
  SDL_SysWMmsg system_message{};
  system_message.subsystem = SDL_SYSWM_X11;
  system_message.msg.x11.event.type = DestroyNotify;
  SDL_Event event{};
  event.type = SDL_SYSWMEVENT;
  // The event points at system_message, so changing its fields between the calls changes what the
  // next TranslateSdlEvent sees.
  event.syswm.msg = &system_message;
  std::vector<window_message_t> messages;

  system_message.msg.x11.event.xdestroywindow.window = id + 1;
  TranslateSdlEvent(event, messages);
  EXPECT_TRUE(messages.empty()) << "another program's window";
  system_message.msg.x11.event.type = UnmapNotify;
  system_message.msg.x11.event.xunmap.window = id;
  TranslateSdlEvent(event, messages);
  EXPECT_TRUE(messages.empty()) << "hidden, not destroyed";

  system_message.msg.x11.event.type = DestroyNotify;
  system_message.msg.x11.event.xdestroywindow.window = id;
  TranslateSdlEvent(event, messages);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].window, window);
  EXPECT_EQ(messages[0].message, wm_close);
  // messages is not cleared between the calls, so a second close would make the count 2.
  TranslateSdlEvent(event, messages);
  EXPECT_EQ(messages.size(), 1u) << "closed once";
  // An error that comes after the news is still taken, though the window has had its close
  // already.
  EXPECT_TRUE(TakeX11Error(BadDrawable, id));
}

TEST_F(window_test, QuitEventAsksEveryWindowToClose)
{
  SDL_Event event{};
  event.type = SDL_QUIT;
  Push(event);
  Drain();
  ASSERT_GE(received.size(), 2u);
  EXPECT_EQ(received[0].message, wm_close);
  EXPECT_EQ(received[1].message, wm_destroy);
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(window_test, EventsOfOtherWindowsAreNotDelivered)
{
  Push(Key(SDL_KEYDOWN, SDL_SCANCODE_A, 0, KMOD_NONE, Id() + 1000));
  Drain();
  EXPECT_TRUE(received.empty());
}

TEST_F(window_test, DestroyingDropsQueuedMessagesAndTheLoopSeesQuit)
{
  PostMessage(window, wm_user + 7, 1, 2);
  PostMessage(window, wm_user + 8, 3, 4);
  EXPECT_TRUE(DestroyWindow(window));
  // There was no Drain: wm_destroy reached the procedure inside DestroyWindow, while the two
  // posted messages were still waiting and went with the window.
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].message, wm_destroy);
  EXPECT_FALSE(DestroyWindow(window));
  EXPECT_EQ(SendMessage(window, wm_user, 0, 0), 0);

  PostQuitMessage(5);
  window_message_t message;
  // 0 is GetMessage's sign to leave the loop; the code given to PostQuitMessage travels in wparam.
  EXPECT_EQ(GetMessage(message), 0);
  EXPECT_EQ(message.message, wm_quit);
  EXPECT_EQ(message.wparam, 5u);
  received.clear();
  Drain();
  EXPECT_TRUE(received.empty());
}

TEST_F(window_test, SendCallsAtOncePostWaitsForTheLoopFromAnyThread)
{
  EXPECT_EQ(SendMessage(window, wm_user + 2, 9, 10), 0);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].message, wm_user + 2u);
  received.clear();

  std::thread poster([this] { PostMessage(window, wm_user + 3, 11, 12); });
  window_message_t message;
  // Waits until the poster's message is there, so it does not matter which thread gets ahead.
  ASSERT_EQ(GetMessage(message), 1);
  poster.join();
  EXPECT_EQ(message.window, window);
  EXPECT_EQ(message.message, wm_user + 3u);
  EXPECT_TRUE(received.empty());
  DispatchMessage(message);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].wparam, 11u);
  EXPECT_EQ(received[0].lparam, 12);
}

TEST_F(window_test, ClassesAndCreation)
{
  // Refused because the fixture's class has the same name in another case; an empty name and a
  // missing procedure are refused too.
  EXPECT_FALSE(RegisterWindowClass({"TEST WINDOW", RecordingProc}));
  EXPECT_FALSE(RegisterWindowClass({"", RecordingProc}));
  EXPECT_FALSE(RegisterWindowClass({"No Procedure", nullptr}));
  EXPECT_FALSE(UnregisterWindowClass("Test Window"));  // its window still exists
  EXPECT_FALSE(UnregisterWindowClass("Unknown"));

  window_create_t create;
  create.class_name = "Unknown";
  EXPECT_EQ(CreateWindow(create), nullptr);

  received.clear();
  // -1 from wm_create refuses the window: CreateWindow gives null, and the procedure still gets
  // wm_destroy, so it can undo what it had set up.
  create_answer = -1;
  create.class_name = "Test Window";
  create.create_parameter = 77;
  EXPECT_EQ(CreateWindow(create), nullptr);
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].message, wm_create);
  EXPECT_EQ(received[0].lparam, 77);
  EXPECT_EQ(received[1].message, wm_destroy);
}

// Headless, the layer keeps the focus as a display without a window
// manager does, and tells each change as activation. The steps are those of
// the outro: the game's window is shown, the movie's window is shown over it
// and hidden again, and the game's window is made the foreground window.
TEST_F(window_test, HeadlessFocusFollowsShownAndForegroundWindows)
{
  ASSERT_TRUE(IsHeadlessVideo());
  window_create_t create;
  create.class_name = "Test Window";
  create.width = 20;
  create.height = 10;
  window_t other = CreateWindow(create);
  ASSERT_NE(other, nullptr);
  Drain();
  received.clear();
  struct activation_t {
    window_t window;
    uintptr_t active;
    bool operator==(const activation_t&) const = default;
  };
  // Each step starts from the focus the one before left. A hidden window can't take it, and
  // showing a window that is already shown doesn't move it. Hiding the focused window tells its
  // loss and gives the focus to no other, so the game's window gets it back by
  // SetForegroundWindow. In the destroy step the other window's own activation is missing, as a
  // destroyed window's queued messages are dropped.
  const struct {
    const char* step;
    std::function<void()> run;
    std::vector<activation_t> told;
  } steps[] = {
      {"a hidden window made the foreground window", [&] { SetForegroundWindow(window); }, {}},
      {"the window shown", [&] { ShowWindow(window, true); }, {{window, 1}}},
      {"the window made the foreground window", [&] { SetForegroundWindow(window); }, {}},
      {"another shown", [&] { ShowWindow(other, true); }, {{window, 0}, {other, 1}}},
      {"the window shown again", [&] { ShowWindow(window, true); }, {}},
      {"the other hidden", [&] { ShowWindow(other, false); }, {{other, 0}}},
      {"the window made the foreground window", [&] { SetForegroundWindow(window); }, {{window, 1}}},
      {"the other shown and destroyed", [&] { ShowWindow(other, true); DestroyWindow(other); }, {{window, 0}}},
      {"the window made the foreground window", [&] { SetForegroundWindow(window); }, {{window, 1}}},
  };
  for (const auto& step : steps) {
    received.clear();
    step.run();
    Drain();
    std::vector<activation_t> told;
    for (const window_message_t& message : received)
      if (message.message == wm_activateapp)
        told.push_back({message.window, message.wparam});
    EXPECT_TRUE(told == step.told) << step.step;
  }

  int width = 0, height = 0;
  EXPECT_TRUE(GetClientSize(window, width, height));
  EXPECT_EQ(width, 200);
  EXPECT_EQ(height, 100);
  cursor_t cursor = LoadArrowCursor();
  EXPECT_NE(cursor, nullptr);
  SetCursor(cursor);
  SetCursor(nullptr);
  FreeCursor(cursor);
}

// A loop that set other windows' messages aside gives them back ahead of
// those that came since, in their order.
TEST_F(window_test, MessagesPutBackComeBeforeLaterOnes)
{
  PostMessage(window, wm_user + 1, 0, 0);
  PostMessage(window, wm_user + 2, 0, 0);
  std::vector<window_message_t> aside(2);
  // PeekMessage removes what it gives, which is why the first message no longer counts as queued
  // further down.
  ASSERT_TRUE(PeekMessage(aside[0]));
  ASSERT_TRUE(PeekMessage(aside[1]));
  PostMessage(window, wm_user + 3, 0, 0);
  EXPECT_FALSE(IsMessageQueued(window, wm_user + 1));
  // The queue holds wm_user + 3 now; putting + 1 and + 2 back at its front, in the order of the
  // vector, gives 1, 2, 3.
  PutBackMessages(aside);
  EXPECT_TRUE(IsMessageQueued(window, wm_user + 1));
  EXPECT_FALSE(IsMessageQueued(nullptr, wm_user + 1));
  EXPECT_FALSE(IsMessageQueued(window, wm_user + 4));
  Drain();
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0].message, wm_user + 1u);
  EXPECT_EQ(received[1].message, wm_user + 2u);
  EXPECT_EQ(received[2].message, wm_user + 3u);
}

} // namespace

namespace {

TEST_F(window_test, WaitingEndsWithAMessageOrTheTimeOut)
{
  EXPECT_FALSE(WaitMessage(5));
  std::thread poster([this] { PostMessage(window, wm_user + 4, 0, 0); });
  // Joined before the wait, so the message is already there and WaitMessage must see it; it leaves
  // it in the queue, where Drain finds it.
  poster.join();
  EXPECT_TRUE(WaitMessage(1000));
  Drain();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].message, wm_user + 4u);
}

TEST_F(window_test, ANewDisplayModeReachesEveryWindow)
{
  // Remembers the last mode from call to call; a look with the same numbers makes no message, and
  // a changed mode updates it.
  display_mode_seen_t seen;
  std::vector<window_message_t> messages;
  // The first look only remembers the mode.
  TranslateDisplayMode(1024, 768, 32, seen, messages);
  EXPECT_TRUE(messages.empty());
  TranslateDisplayMode(1024, 768, 32, seen, messages);
  EXPECT_TRUE(messages.empty());
  TranslateDisplayMode(800, 600, 16, seen, messages);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].window, window);
  EXPECT_EQ(messages[0].message, wm_displaychange);
  EXPECT_EQ(messages[0].wparam, 16u);
  // Width and height share lparam as x and y do for the mouse, 800 + 600 * 65536 = 39322400, and
  // the colour depth is in wparam.
  EXPECT_EQ(messages[0].lparam, intptr_t(800 | 600 << 16));
  EXPECT_EQ(seen.width, 800);
}

} // namespace
