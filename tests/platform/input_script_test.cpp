/*
 * Checks input scripts in two halves: parsing text into timed steps, and playing those steps into
 * a window one frame at a time. The parsing cases compare steps field by field and match error
 * messages exactly, including the line they name. The playing cases share a fixture that owns a
 * window, the player and lists of what the player captured and reported. Each Frame call lets the
 * player queue its messages, dispatches them to RecordingProc and returns what arrived, so a test
 * follows the script's timing by counting calls. Scripted keys are also visible outside the
 * messages, through IsScriptedKeyDown and the system keyboard device.
 */
#include "platform/input/input_script.h"

#include "platform/input/input_system.h"
#include "platform/input/keyboard_keys.h"
#include "platform/input/standard_objects.h"
#include "support/test_data.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using action_e = input_script_action_e;

// ---------------------------------------------------------------------------
// Reading

struct step_case_t {
  const char* line;
  std::vector<input_script_step_t> steps;
};

// Builds an expected step. The line is fixed at 1 because the cases that use it are single lines,
// and steps expanded from one line all keep that line's number.
input_script_step_t Step(int _delay, action_e _action, int _scancode = 0, float _x = 0.0f, float _y = 0.0f,
                         const char* _text = "")
{
  input_script_step_t step;
  step.delay = _delay;
  step.action = _action;
  step.scancode = _scancode;
  step.x = _x;
  step.y = _y;
  step.text = _text;
  step.line = 1;
  return step;
}

TEST(input_script_test, EachStepLineReadsAsItsSteps)
{
  // A delay counts frames from the step before, not from the start. "5 click" therefore becomes a
  // move after 5 frames, a press 1 frame later and a release 1 frame after that, with the same
  // position in all three. A trailing comment is cut off together with the blanks in front of it.
  const step_case_t cases[] = {
    {"3 key down A", {Step(3, action_e::key_down, SDL_SCANCODE_A)}},
    {"0 key up Up", {Step(0, action_e::key_up, SDL_SCANCODE_UP)}},
    // A key name may hold blanks.
    {"2 key down Left Ctrl", {Step(2, action_e::key_down, SDL_SCANCODE_LCTRL)}},
    // A press lets go one frame after it went down.
    {"4 key press Escape",
     {Step(4, action_e::key_down, SDL_SCANCODE_ESCAPE), Step(1, action_e::key_up, SDL_SCANCODE_ESCAPE)}},
    {"1 mouse move 0.25 1", {Step(1, action_e::mouse_move, 0, 0.25f, 1.0f)}},
    {"0 mouse down", {Step(0, action_e::mouse_down)}},
    {"7 mouse up", {Step(7, action_e::mouse_up)}},
    {"5 click 0.5 0.4",
     {Step(5, action_e::mouse_move, 0, 0.5f, 0.4f), Step(1, action_e::mouse_down, 0, 0.5f, 0.4f),
      Step(1, action_e::mouse_up, 0, 0.5f, 0.4f)}},
    {"0 capture in flight.png", {Step(0, action_e::capture, 0, 0, 0, "in flight.png")}},
    {"10 wait state level   # the mission", {Step(10, action_e::wait, 0, 0, 0, "state level")}},
    {"  1\tquit", {Step(1, action_e::quit)}},
    {"3 stall", {Step(3, action_e::stall)}},
  };
  for (const step_case_t& test : cases) {
    SCOPED_TRACE(test.line);
    const input_script_t script = ParseInputScript(test.line);
    // The loop indexes both lists, so a difference in length has to end the test here.
    ASSERT_EQ(script.steps.size(), test.steps.size());
    for (size_t i = 0; i < test.steps.size(); ++i) {
      const input_script_step_t& got = script.steps[i];
      const input_script_step_t& want = test.steps[i];
      EXPECT_EQ(got.delay, want.delay) << i;
      EXPECT_EQ(got.action, want.action) << i;
      EXPECT_EQ(got.scancode, want.scancode) << i;
      EXPECT_FLOAT_EQ(got.x, want.x) << i;
      EXPECT_FLOAT_EQ(got.y, want.y) << i;
      EXPECT_EQ(got.text, want.text) << i;
      EXPECT_EQ(got.line, 1) << i;
    }
  }
}

TEST(input_script_test, SettingsCommentsAndLineNumbers)
{
  const input_script_t script = ParseInputScript("# a run\r\n"
                                                 "frame-time 0.1\n"
                                                 "wait-limit 30\n"
                                                 "time-limits 10\n"
                                                 "\n"
                                                 "0 wait page main\n"
                                                 "2 quit\n");
  EXPECT_DOUBLE_EQ(script.frame_time, 0.1);
  EXPECT_EQ(script.wait_limit, 30);
  EXPECT_DOUBLE_EQ(script.time_limits, 10.0);
  ASSERT_EQ(script.steps.size(), 2u);
  EXPECT_EQ(script.steps[0].line, 6);
  EXPECT_EQ(script.steps[1].line, 7);

  // An empty script is valid and shows the values that hold when no setting is given.
  const input_script_t plain = ParseInputScript("");
  EXPECT_EQ(plain.frame_time, 0.0);
  EXPECT_EQ(plain.wait_limit, 20000);
  EXPECT_EQ(plain.time_limits, 1.0);
  EXPECT_TRUE(plain.steps.empty());
}

TEST(input_script_test, MalformedLinesNameTheirLine)
{
  // A missing word is reported as an empty one in quotes, as for "0 key down" and the y of "0
  // mouse move 0.5". Fractions must stay within 0 to 1, and settings are refused once a step has
  // been read.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
    {"key down A", "line 1: bad frame count \"key\""},
    {"-1 quit", "line 1: bad frame count \"-1\""},
    {"1x quit", "line 1: bad frame count \"1x\""},
    {"\n0 jump", "line 2: unknown command \"jump\""},
    {"0 key down NoSuchKey", "line 1: unknown key \"NoSuchKey\""},
    {"0 key down", "line 1: unknown key \"\""},
    {"0 key hold A", "line 1: a key goes down, up or press, not \"hold\""},
    {"0 mouse move 1.5 0", "line 1: bad x \"1.5\""},
    {"0 mouse move 0.5", "line 1: bad y \"\""},
    {"0 click 0.5 0.5 0.5", "line 1: extra words \"0.5\""},
    {"0 mouse wheel", "line 1: the mouse goes move, down or up, not \"wheel\""},
    {"0 capture", "line 1: capture needs a file"},
    {"0 wait", "line 1: wait needs an event"},
    {"0 quit now", "line 1: extra words \"now\""},
    {"0 stall 5", "line 1: extra words \"5\""},
    {"0 quit\nframe-time 0.1", "line 2: frame-time comes before the first step"},
    {"frame-time 0", "line 1: bad frame time \"0\""},
    {"frame-time fast", "line 1: bad frame time \"fast\""},
    {"wait-limit many", "line 1: bad wait limit \"many\""},
    // Only ever relaxed: a run under tighter limits than the game's own
    // would fail for nothing.
    {"time-limits 0.5", "line 1: bad time-limits factor \"0.5\""},
    {"time-limits 1e9", "line 1: bad time-limits factor \"1e9\""},
    {"0 quit\ntime-limits 2", "line 2: time-limits comes before the first step"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.text);
    // The exception is caught by hand because its message is compared as well as its type.
    try {
      ParseInputScript(test.text);
      ADD_FAILURE() << "read without an error";
    } catch (const input_script_error_c& error) {
      EXPECT_STREQ(error.what(), test.message);
    }
  }
}

TEST(input_script_test, AFileThatCannotBeReadIsAnError)
{
  velmora_test::temp_folder_c folder;
  const std::filesystem::path path = folder.Path() / "run.txt";
  // The folder is new, so the file does not exist yet. The error has the same type as one for a
  // malformed line, and callers need only one handler.
  EXPECT_THROW(LoadInputScript(path.c_str()), input_script_error_c);
  // The stream is a temporary that closes at the end of this statement, so the text is on disk
  // before it is loaded.
  std::ofstream(path) << "frame-time 0.05\n0 quit\n";
  const input_script_t script = LoadInputScript(path.c_str());
  EXPECT_DOUBLE_EQ(script.frame_time, 0.05);
  ASSERT_EQ(script.steps.size(), 1u);
}

// ---------------------------------------------------------------------------
// Playing

std::vector<window_message_t> received;

// Appends to a list at file scope, since a window procedure is a plain function and has no access
// to the fixture. The fixture has to clear that list between uses.
window_result_t RecordingProc(window_t _window, uint _message, uintptr_t _wparam, intptr_t _lparam)
{
  // Activation and display changes can arrive without the script's doing and would upset the exact
  // message counts.
  if (_message != wm_activateapp && _message != wm_displaychange)
    received.push_back({_window, _message, _wparam, _lparam});
  // A close request leaves the window in place: the test ends it.
  return _message == wm_close ? 0 : DefWindowProc(_window, _message, _wparam, _lparam);
}

// Gives each playing test a fresh window and an empty message list. The order in both directions
// matters: the class is registered before the window is created, and it is unregistered only after
// the window is gone and its last messages are dispatched.
class input_script_player_test : public ::testing::Test {
protected:
  void SetUp() override
  {
    received.clear();
    ASSERT_TRUE(RegisterWindowClass({"Script Window", RecordingProc}));
    window_create_t create;
    create.class_name = "Script Window";
    // With 201 by 101 pixels the last pixel is at 200 and 100, so the fractions used in the click
    // test fall on whole pixels.
    create.width = 201;
    create.height = 101;
    window = CreateWindow(create);
    ASSERT_NE(window, nullptr);
    // Creating the window queues messages of its own. They are dispatched and forgotten here, so
    // the first Frame holds only what the script caused.
    Drain();
    received.clear();
  }

  void TearDown() override
  {
    // Destroying the player lets go of the keys it still holds, which would otherwise stay down
    // for the next test.
    player.reset();
    DestroyWindow(window);
    Drain();
    EXPECT_TRUE(UnregisterWindowClass("Script Window"));
  }

  // Parses the script and replaces the player. The callbacks hold a pointer to the fixture, which
  // is sound because the fixture owns the player and outlives it.
  void Start(const char* _text)
  {
    input_script_player_c::host_t host;
    host.capture = [this](const std::string& _file) { captures.push_back(_file); };
    host.report = [this](const std::string& _line) { reports.push_back(_line); };
    player = std::make_unique<input_script_player_c>(ParseInputScript(_text), host);
  }

  // One frame of the program: the script's steps, then the loop takes what
  // they queued. The messages of this frame only.
  std::vector<window_message_t> Frame()
  {
    received.clear();
    player->RunFrame(window);
    Drain();
    return received;
  }

  void Drain()
  {
    // Runs until the queue is empty, so messages posted while another is being dispatched are
    // handled in the same call.
    window_message_t message;
    while (PeekMessage(message))
      DispatchMessage(message);
  }

  window_t window = nullptr;
  std::unique_ptr<input_script_player_c> player;
  std::vector<std::string> captures;
  std::vector<std::string> reports;
};

TEST_F(input_script_player_test, StepsRunTheirFramesAfterTheStepBefore)
{
  // Counting frames from 0, "a" is due in frame 1, "b" follows in the same frame because its delay
  // is 0, and "c" comes two frames later in frame 3.
  Start("1 capture a\n0 capture b\n2 capture c\n");
  EXPECT_TRUE(Frame().empty());
  EXPECT_TRUE(captures.empty());
  Frame();
  EXPECT_EQ(captures, (std::vector<std::string>{"a", "b"}));
  Frame();
  EXPECT_EQ(captures, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(player->IsFinished());
  Frame();
  EXPECT_EQ(captures, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(player->IsFinished());
}

TEST_F(input_script_player_test, KeysArriveAsMessagesAndStayHeldUntilLetGo)
{
  // A goes down in frame 0 and up in frame 2. Escape goes down in that same frame, and its implied
  // release follows in frame 3.
  Start("0 key down A\n2 key up A\n0 key press Escape\n");
  const std::vector<window_message_t> down = Frame();
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].message, uint(wm_keydown));
  EXPECT_EQ(down[0].wparam, uintptr_t(vk_a));
  // The bit is clear because this is a first press and not a repeat of a key already held.
  EXPECT_EQ(down[0].lparam & key_was_down_bit, 0);
  EXPECT_TRUE(IsScriptedKeyDown(SDL_SCANCODE_A));
  EXPECT_TRUE(Frame().empty());
  EXPECT_TRUE(IsScriptedKeyDown(SDL_SCANCODE_A));

  const std::vector<window_message_t> up = Frame();
  ASSERT_EQ(up.size(), 2u);
  EXPECT_EQ(up[0].message, uint(wm_keyup));
  EXPECT_EQ(up[0].wparam, uintptr_t(vk_a));
  EXPECT_EQ(up[1].message, uint(wm_keydown));
  EXPECT_EQ(up[1].wparam, uintptr_t(vk_escape));
  EXPECT_FALSE(IsScriptedKeyDown(SDL_SCANCODE_A));
  EXPECT_TRUE(IsScriptedKeyDown(SDL_SCANCODE_ESCAPE));
  const std::vector<window_message_t> released = Frame();
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(released[0].message, uint(wm_keyup));
  EXPECT_FALSE(IsScriptedKeyDown(SDL_SCANCODE_ESCAPE));
  // Scancodes just outside the valid range, on either side, must read as not held instead of
  // indexing past the key states.
  EXPECT_FALSE(IsScriptedKeyDown(-1));
  EXPECT_FALSE(IsScriptedKeyDown(SDL_NUM_SCANCODES));
}

TEST_F(input_script_player_test, AClickIsAMovePressAndReleaseAtTheClientPixel)
{
  Start("0 click 0.5 0.25\n");
  // 0.5 of 201 pixels is pixel 100; 0.25 of 101 is pixel 25, as the window
  // procedure maps client pixels back to fractions.
  const intptr_t point = intptr_t(100 | 25 << 16);
  const std::vector<window_message_t> move = Frame();
  ASSERT_EQ(move.size(), 1u);
  EXPECT_EQ(move[0].message, uint(wm_mousemove));
  // A mouse message packs x into the low 16 bits and y into the high ones: 25 * 65536 + 100 =
  // 1638500.
  EXPECT_EQ(move[0].lparam, point);
  const std::vector<window_message_t> press = Frame();
  ASSERT_EQ(press.size(), 1u);
  EXPECT_EQ(press[0].message, uint(wm_lbuttondown));
  EXPECT_EQ(press[0].lparam, point);
  const std::vector<window_message_t> release = Frame();
  ASSERT_EQ(release.size(), 1u);
  EXPECT_EQ(release[0].message, uint(wm_lbuttonup));
  EXPECT_EQ(release[0].lparam, point);
  EXPECT_TRUE(player->IsFinished());
}

TEST_F(input_script_player_test, AWaitEndsOnItsEventOrOneThatBeginsWithIt)
{
  // With a delay of 0, each capture runs in the very frame in which the wait before it ends, so
  // the captures show when that happened.
  Start("0 wait state level\n0 capture flying\n1 wait message Ring\n0 capture ring\n");
  Frame();
  // This shares only its first word with the awaited event, and a wait needs its whole text to
  // match the beginning of the event.
  player->Notify("state menu");
  Frame();
  EXPECT_TRUE(captures.empty());
  player->Notify("state level");
  Frame();
  EXPECT_EQ(captures, std::vector<std::string>{"flying"});
  // The event came before its wait did, yet after the step before ran.
  player->Notify("message Ring 1 of 3 passed");
  Frame();
  EXPECT_EQ(captures, (std::vector<std::string>{"flying", "ring"}));
  EXPECT_TRUE(reports.empty());
}

TEST_F(input_script_player_test, AnEventSeenBeforeTheStepBeforeRanReleasesNoWait)
{
  // The capture and the wait are both due in frame 2. The event was notified before frame 0, so it
  // is older than the capture and must not count, which keeps a stale event from releasing a later
  // wait.
  Start("2 capture menu\n0 wait state level\n0 capture flying\n");
  player->Notify("state level");
  Frame();
  Frame();
  Frame();
  EXPECT_EQ(captures, std::vector<std::string>{"menu"});
  // The same event counts now that the step before the wait has run, and the last capture follows
  // in the next frame.
  player->Notify("state level");
  Frame();
  EXPECT_EQ(captures, (std::vector<std::string>{"menu", "flying"}));
}

TEST_F(input_script_player_test, AWaitThatOutlastsItsLimitIsReportedAndEndsTheRun)
{
  Start("wait-limit 3\n0 key down A\n0 wait state level\n0 capture never\n");
  Frame();
  Frame();
  EXPECT_TRUE(Frame().empty());
  EXPECT_TRUE(reports.empty());
  const std::vector<window_message_t> last = Frame();
  EXPECT_EQ(reports, std::vector<std::string>{"gave up waiting for \"state level\" (line 3)"});
  ASSERT_EQ(last.size(), 1u);
  // Giving up asks the window to close, just as a quit step does, so a stuck run ends by the usual
  // way out.
  EXPECT_EQ(last[0].message, uint(wm_close));
  EXPECT_TRUE(player->IsFinished());
  // A further frame shows that the steps after the failed wait are dropped, not merely late.
  Frame();
  EXPECT_TRUE(captures.empty());
  // The run is over: nothing stays held once the player goes.
  EXPECT_TRUE(IsScriptedKeyDown(SDL_SCANCODE_A));
  player.reset();
  EXPECT_FALSE(IsScriptedKeyDown(SDL_SCANCODE_A));
}

TEST_F(input_script_player_test, QuitAsksEveryWindowToClose)
{
  Start("1 quit\n");
  EXPECT_TRUE(Frame().empty());
  const std::vector<window_message_t> messages = Frame();
  // RecordingProc answers the request without destroying the window, so exactly one message
  // arrives and TearDown still has a window to destroy.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].message, uint(wm_close));
  EXPECT_EQ(messages[0].window, window);
}

// The flight controls read the keyboard device, not the messages.
TEST_F(input_script_player_test, TheSystemKeyboardReportsTheHeldKeys)
{
  std::unique_ptr<input_system_c> system = CreateInputSystem();
  std::unique_ptr<input_device_c> keyboard;
  ASSERT_EQ(system->CreateDevice(input_guid_system_keyboard, keyboard), input_result_e::ok);
  std::vector<input_object_instance_t> objects;
  ASSERT_EQ(keyboard->EnumObjects(objects), input_result_e::ok);
  std::vector<input_object_format_t> format;
  // Each object is placed at its own device offset, so the state block can be indexed directly by
  // scan code. 256 bytes leave room for every one-byte code.
  for (const input_object_instance_t& object : objects)
    format.push_back({object.offset, object.type, 0});
  ASSERT_EQ(keyboard->SetDataFormat(0, 256, format), input_result_e::ok);
  ASSERT_EQ(keyboard->Acquire(), input_result_e::ok);
  const uint scan_a = 0x1E, scan_z = 0x2C;

  // A is held during the first frame and let go in the second, with one device read after each.
  Start("0 key down A\n1 key up A\n");
  Frame();
  uint8 state[256] = {};
  ASSERT_EQ(keyboard->GetDeviceState(state, sizeof(state)), input_result_e::ok);
  EXPECT_EQ(state[scan_a], input_button_pressed);
  // A key the script does not touch must stay up, which shows that the press went to one key only.
  EXPECT_EQ(state[scan_z], 0);
  Frame();
  ASSERT_EQ(keyboard->GetDeviceState(state, sizeof(state)), input_result_e::ok);
  EXPECT_EQ(state[scan_a], 0);
}

} // namespace
