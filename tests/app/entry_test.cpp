#include "entry_fixture.h"
#include "movie_closes.h"

#include "app/entry.h"
#include "app/frame_watch.h"
#include "app/hidden_state.h"
#include "app/main_window.h"
#include "app/movie_player.h"
#include "app/settings.h"
#include "app/shared_flags.h"
#include "app/state_menu.h"
#include "foundation/bound_text.h"
#include "foundation/file_error.h"
#include "platform/failure_reason.h"
#include "platform/input/keyboard_keys.h"
#include "scene/scene.h"
#include "support/disk_tree.h"
#include "support/fake_clock.h"
#include "support/fifo_reader.h"
#include "support/movie_clip.h"
#include "support/test_data.h"

#include <SDL2/SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {


std::string ReadDebugFile()
{
  std::ifstream file(debug_file_name, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

using entry_test = velmora_test::entry_fixture;

using velmora_test::PushClose;

// When a movie is closed: as it shows its first frame, or as it ends, its
// end on the queue before the close (the order a loaded machine can give;
// here it is made so, whatever the load).
enum class close_moment_e { first_frame, end };

// A movie's window closed as the system does, at a moment.
struct movie_close_t {
  Uint32 type;
  close_moment_e moment;
};

const movie_close_t movie_closes[] = {
    {SDL_WINDOWEVENT, close_moment_e::first_frame},
    {SDL_QUIT, close_moment_e::first_frame},
    {SDL_WINDOWEVENT, close_moment_e::end},
    {SDL_QUIT, close_moment_e::end},
};

std::string NameOf(const movie_close_t& _close)
{
  return std::string(_close.type == SDL_QUIT ? "the session's end" : "the window's close") +
         (_close.moment == close_moment_e::end ? " as it ends" : " at its first frame");
}

// Closes the movie at the moment, on its first frame.
void CloseAt(const movie_close_t& _close, window_t _movie)
{
  if (_close.moment == close_moment_e::end)
    velmora_test::AwaitTheMoviesEnd(_movie);
  PushClose(_movie, _close.type);
}

// Counts the game's frames into _frames; where a close was lost, the run
// ends after the third.
std::function<void(window_t, int)> CountFrames(int& _frames)
{
  return [&_frames](window_t _window, int _frame) {
    _frames = _frame;
    if (_frame == 3)
      PostMessage(_window, wm_close, 0, 0);
  };
}

// Runs the game that a movie's close is to end: it ends cleanly before its
// window runs a frame.
void ExpectTheCloseEndsTheGame(program_hooks_t& _hooks)
{
  int frames = 0;
  _hooks.after_frame = CountFrames(frames);
  EXPECT_EQ(WinMain("", _hooks), 0);
  _hooks.after_frame = nullptr;
  EXPECT_EQ(frames, 0);
  EXPECT_FALSE(std::filesystem::exists(debug_file_name));
}

TEST_F(entry_test, CriticalErrorLines)
{
  WriteCriticalError(file_error_c("data\\levels\\m01.lua", file_error_c::cause_does_not_exist));
  WriteCriticalError(std::runtime_error("Unable to create main application window!"));
  try {
    ThrowBadAlloc();
  } catch (const std::bad_alloc& error) {
    WriteCriticalError(error);
  }
  EXPECT_EQ(ReadDebugFile(),
            "Velmora critical error: File does not exist, file path: \"data\\levels\\m01.lua\"\n"
            "Velmora critical error: Unable to create main application window!\n"
            "Velmora critical error: bad allocation\n");
}

// A name or a text from the data or a script is told printable: its bytes
// cannot steer the terminal or break the debug file's line, and valid
// UTF-8 shows as it is.
TEST_F(entry_test, CriticalErrorLinesArePrintable)
{
  testing::internal::CaptureStderr();
  WriteCriticalError(
      file_error_c("data\\\x1b[2J\xff.png", file_error_c::cause_does_not_exist, "Skybox: \x1b]0;title\x07 gone"));
  WriteCriticalError(std::runtime_error("line\nbreak \xc3\xa9t\xc3\xa9 \xc2\x9b"));
  const std::string told = testing::internal::GetCapturedStderr();
  const std::string lines =
      "Velmora critical error: Skybox: \\x1b]0;title\\x07 gone, file path: \"data\\\\x1b[2J\\xff.png\"\n"
      "Velmora critical error: line\\x0abreak \xc3\xa9t\xc3\xa9 \\xc2\\x9b\n";
  EXPECT_EQ(ReadDebugFile(), lines);
  EXPECT_EQ(told, lines);
}

// The main thread is stuck in its frame: the watchdog ends the game itself,
// with the critical error's line on the terminal and in the debug file,
// and what the mission printed before (buffered in a file, as a redirected
// terminal is) is written out too.
TEST_F(entry_test, AStuckFrameEndsTheGameWithACriticalErrorLine)
{
  const std::string text = "A frame of the level has not ended after 30 s, updating effects";
  EXPECT_EXIT(
      {
        if (std::freopen("printed.txt", "w", stdout) == nullptr)
          std::_Exit(2);
        std::fputs("the mission's last words\n", stdout);
        frame_watchdog_c::EndStuckGame(text);
      },
      testing::ExitedWithCode(1),
      "Velmora critical error: A frame of the level has not ended after 30 s, updating effects");
  EXPECT_EQ(ReadDebugFile(), "Velmora critical error: " + text + "\n");
  std::ifstream printed("printed.txt");
  std::stringstream lines;
  lines << printed.rdbuf();
  EXPECT_EQ(lines.str(), "the mission's last words\n");
}

// A name or a message of megabytes (from a script or the data) gives a line
// that tells its start: the line stays within twice the told bound and the
// words around the texts.
TEST_F(entry_test, CriticalErrorLinesAreBoundedWhateverTheirTexts)
{
  const std::string huge(6u << 20, 'n');
  const struct {
    const char* what;
    std::function<void()> write;
    const char* start;
  } cases[] = {
      {"a huge path", [&] { WriteCriticalError(file_error_c(("data\\" + huge).c_str(), file_error_c::cause_does_not_exist)); },
       "Velmora critical error: File does not exist, file path: \"data\\nnn"},
      {"a huge message", [&] { WriteCriticalError(file_error_c("data\\x.lua", 12, huge.c_str())); },
       "Velmora critical error: nnn"},
      {"a huge message and path", [&] { WriteCriticalError(file_error_c(huge.c_str(), 12, huge.c_str())); },
       "Velmora critical error: nnn"},
      {"a huge other error", [&] { WriteCriticalError(std::runtime_error(huge)); }, "Velmora critical error: nnn"},
  };
  for (const auto& c : cases) {
    std::remove(debug_file_name);
    c.write();
    const std::string line = ReadDebugFile();
    EXPECT_EQ(line.rfind(c.start, 0), 0u) << c.what;
    EXPECT_LE(line.size(), 2 * most_told_text_bytes + 100) << c.what;
    EXPECT_NE(line.find(text_cut_mark), std::string::npos) << c.what;
    EXPECT_EQ(line.find('\n'), line.size() - 1) << c.what << ": one line";
  }
}

TEST_F(entry_test, ProgramRunsFramesUntilTheWindowIsClosed)
{
  std::ofstream(debug_file_name) << "left from an earlier run\n";
  int last_frame = 0;
  bool had_application = true;
  hooks.after_frame = [&](window_t _window, int _frame) {
    last_frame = _frame;
    had_application = had_application && application_c::GetInstance() != nullptr;
    if (_frame == 5)
      PostMessage(_window, wm_close, 0, 0);
  };
  EXPECT_EQ(WinMain("", hooks), 0);
  EXPECT_EQ(last_frame, 5);
  EXPECT_TRUE(had_application);
  EXPECT_EQ(application_c::GetInstance(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(debug_file_name));
  // The class went with the run: the next run registers it again.
  hooks.after_frame = [](window_t _window, int) { PostMessage(_window, wm_close, 0, 0); };
  EXPECT_EQ(WinMain("", hooks), 0);
}

// The debug file is written only as a regular file of its name: one that
// stays from an earlier run because it cannot be cleared, a link put in its
// place (its file is left alone) and a FIFO (nothing waits for a reader)
// are told once a run on the terminal, however many lines go to it.
TEST_F(entry_test, ADebugFileThatCannotBeWrittenIsToldOnce)
{
  namespace fs = std::filesystem;
  using velmora_test::fifo_reader_c;
  const fs::path outside = folder.Path() / "outside";
  const std::string cannot = std::string("Velmora: the debug file \"") + debug_file_name + "\" cannot be written ";
  const struct {
    const char* what;
    // Made before the run, or during its first frame.
    bool before;
    std::function<std::unique_ptr<fifo_reader_c>()> make;
    std::string told;
  } cases[] = {
      {"a folder that holds a file", true,
       [] {
         velmora_test::WriteFile(fs::path(debug_file_name) / "earlier.txt", "Velmora critical error: old\n");
         return nullptr;
       },
       cannot + "(Is a directory): what it holds is from an earlier run"},
      {"a link to a file", false,
       [&] {
         fs::create_symlink(outside / "kept.txt", debug_file_name);
         return nullptr;
       },
       cannot + "(not a regular file): its lines go to the terminal only"},
      {"a FIFO without a reader", false,
       [] { return std::make_unique<fifo_reader_c>(debug_file_name, fifo_reader_c::reader_late); },
       cannot + "(not a regular file): its lines go to the terminal only"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    fs::remove_all(debug_file_name);
    fs::remove_all(outside);
    velmora_test::WriteFile(outside / "kept.txt", "kept");
    std::unique_ptr<fifo_reader_c> fifo;
    if (test.before)
      fifo = test.make();
    hooks.after_frame = [&](window_t _window, int _frame) {
      if (_frame > 1)
        return;
      if (!test.before)
        fifo = test.make();
      WriteWarning("one");
      WriteWarning("two");
      PostMessage(_window, wm_close, 0, 0);
    };
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(WinMain("", hooks), 0);
    const std::string terminal = ::testing::internal::GetCapturedStderr();
    if (fifo != nullptr) {
      EXPECT_EQ(fifo->Stop(), 0u) << "lines went into the FIFO";
    }
    EXPECT_EQ(terminal, test.told + "\nVelmora warning: one\nVelmora warning: two\n");
    std::ifstream kept(outside / "kept.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()), "kept");
  }
  fs::remove_all(debug_file_name);
}

TEST_F(entry_test, IntroMoviesPlayOrAreSkippedBeforeTheGameStarts)
{
  std::filesystem::create_directory("Movies");
  if (!velmora_test::WriteMovieClip("Movies/INTRO1.avi", 32, 32, 4))
    GTEST_SKIP() << "this FFmpeg cannot write an MPEG-4 AVI clip";
  // "movies\intro2.avi" is missing.
  int last_frame = 0;
  hooks.after_frame = [&](window_t _window, int _frame) {
    last_frame = _frame;
    PostMessage(_window, wm_close, 0, 0);
  };
  EXPECT_EQ(WinMain("", hooks), 0);
  EXPECT_EQ(last_frame, 1);
  EXPECT_FALSE(std::filesystem::exists(debug_file_name));
}

// An intro that cannot be played is named on the terminal, and so is a
// FIFO in an intro's place (nothing waits for a writer); the game goes on
// to its menus.
TEST_F(entry_test, RefusedIntrosAreNamedAndTheMenusFollow)
{
  std::filesystem::create_directory("movies");
  ASSERT_TRUE(velmora_test::WritePngPicture("movies/intro1.avi", 32, 32));
  ASSERT_EQ(mkfifo("movies/intro2.avi", 0600), 0);
  int last_frame = 0;
  hooks.after_frame = [&](window_t _window, int _frame) {
    last_frame = _frame;
    PostMessage(_window, wm_close, 0, 0);
  };
  testing::internal::CaptureStderr();
  EXPECT_EQ(WinMain("", hooks), 0);
  const std::string terminal = testing::internal::GetCapturedStderr();
  EXPECT_EQ(last_frame, 1);
  EXPECT_NE(terminal.find("Velmora: movie \"movies\\intro1.avi\" is not played: it is not an AVI file\n"),
            std::string::npos)
    << terminal;
  EXPECT_NE(terminal.find("Velmora: movie \"movies\\intro2.avi\" is not played: it is not a file inside the folder "
                          "\"movies\""),
            std::string::npos)
    << terminal;
  EXPECT_FALSE(std::filesystem::exists(debug_file_name));
}

// Closing the window while the intro plays ends the game, as a close does
// at every later moment: the close is not used up by the movie, the second
// movie does not play and the game's window never runs a frame. So too for
// a close that comes as the first movie ends.
TEST_F(entry_test, ClosingTheIntroEndsTheGame)
{
  std::filesystem::create_directory("movies");
  for (const char* name : {"movies/intro1.avi", "movies/intro2.avi"})
    if (!velmora_test::WriteMovieClip(name, 32, 32, 8))
      GTEST_SKIP() << "this FFmpeg cannot write an MPEG-4 AVI clip";
  for (const movie_close_t& close : movie_closes) {
    SCOPED_TRACE(NameOf(close));
    std::vector<std::string> movies;
    hooks.movie_frame = [&](window_t _window, const char* _path, bool _first) {
      if (!_first)
        return;
      movies.emplace_back(_path);
      CloseAt(close, _window);
    };
    ExpectTheCloseEndsTheGame(hooks);
    EXPECT_EQ(movies, std::vector<std::string>{"movies\\intro1.avi"});
  }
}

// The outro plays as the menu comes back after the career's last mission.
// A close while it plays, or as it ends, ends the game cleanly, whether it
// reaches the movie's window alone or every window (the game's is there
// too).
TEST_F(entry_test, ClosingTheOutroEndsTheGame)
{
  std::filesystem::create_directory("movies");
  if (!velmora_test::WriteMovieClip("movies/outro.avi", 32, 32, 8))
    GTEST_SKIP() << "this FFmpeg cannot write an MPEG-4 AVI clip";
  for (const movie_close_t& close : movie_closes) {
    SCOPED_TRACE(NameOf(close));
    shared_flags[shared_flag_play_outro] = true;
    // The outro starts while the game is built, after the renderer came.
    engine_backends_t outro_backends = backends;
    outro_backends.create_renderer = [&](window_t _window, const d3d_render_config_c& _render,
                                         const d3d_display_config_c& _display) {
      SetMovieFrameHook([close](window_t _movie, const char*, bool _first) {
        if (_first)
          CloseAt(close, _movie);
      });
      return backends.create_renderer(_window, _render, _display);
    };
    hooks.backends = &outro_backends;
    ExpectTheCloseEndsTheGame(hooks);
    SetMovieFrameHook(nullptr);
    EXPECT_FALSE(shared_flags[shared_flag_play_outro]);
  }
}

// The outro's window takes the focus from the game's. Without a window
// manager nothing hands it back: the game's window takes it itself, or the
// game stays paused on the menu's loading screen. Here the front end goes
// on: its first page shows and a click opens the career page.
TEST_F(entry_test, AfterTheOutroTheMenusGoOnWithoutAWindowManager)
{
  std::filesystem::create_directory("movies");
  if (!velmora_test::WriteMovieClip("movies/outro.avi", 32, 32, 8))
    GTEST_SKIP() << "this FFmpeg cannot write an MPEG-4 AVI clip";
  shared_flags[shared_flag_play_outro] = true;
  int outro_frames = 0;
  engine_backends_t outro_backends = backends;
  outro_backends.create_renderer = [&](window_t _window, const d3d_render_config_c& _render,
                                       const d3d_display_config_c& _display) {
    SetMovieFrameHook([&](window_t, const char*, bool) { ++outro_frames; });
    return backends.create_renderer(_window, _render, _display);
  };
  hooks.backends = &outro_backends;
  velmora_test::fake_clock_c clock;
  hooks.clock = &clock;
  // The pages seen after the frames, in their order, and the frame the main
  // page showed at.
  std::vector<int> pages;
  int main_page_frame = 0;
  hooks.after_frame = [&](window_t _window, int _frame) {
    clock.Advance(0.05);
    application_c* application = application_c::GetInstance();
    const auto* menu = dynamic_cast<const state_menu_c*>(application->GetCurrentState());
    const int page = menu ? menu->GetPage() : -1;
    if (pages.empty() || pages.back() != page)
      pages.push_back(page);
    if (page == state_menu_c::page_main && main_page_frame == 0)
      main_page_frame = _frame;
    // The main page has faded in: a click on its career button.
    const int step = main_page_frame > 0 ? _frame - main_page_frame : -1;
    if (step == 20)
      application->OnMouseMove(0.5f, 0.425f);
    else if (step == 21)
      application->OnLeftButton(true);
    else if (step == 22)
      application->OnLeftButton(false);
    // A paused game turns its loop every 10 ms: a few seconds of them.
    if (page == state_menu_c::page_career || _frame == 600)
      PostMessage(_window, wm_close, 0, 0);
  };
  EXPECT_EQ(WinMain("", hooks), 0);
  SetMovieFrameHook(nullptr);
  EXPECT_GT(outro_frames, 0);
  // Held, the menu would stay on its start page (its loading screen).
  EXPECT_EQ(pages, (std::vector<int>{state_menu_c::page_main, state_menu_c::page_career}));
  EXPECT_FALSE(std::filesystem::exists(debug_file_name));
}

TEST_F(entry_test, WithoutAScriptTheMenuRunsAndDrawsEveryFrame)
{
  std::string state;
  int swaps = -1;
  hooks.after_frame = [&](window_t _window, int _frame) {
    application_c* application = application_c::GetInstance();
    if (_frame == 2)
      renderer->ClearCalls();
    if (_frame == 4) {
      const std::vector<std::string> calls = renderer->GetOperations();
      swaps = int(std::count(calls.begin(), calls.end(), "Swap"));
      state = application->GetCurrentState() == application->GetStates().back() ? "menu" : "other";
      PostMessage(_window, wm_close, 0, 0);
    }
  };
  EXPECT_EQ(WinMain("", hooks), 0);
  EXPECT_FALSE(shared_flags[shared_flag_debug_mode]);
  EXPECT_EQ(state, "menu");
  EXPECT_EQ(swaps, 2);
}

TEST_F(entry_test, AScriptOnTheCommandLineGoesToTheLevel)
{
  int frames = 0;
  hooks.after_frame = [&](window_t, int) { ++frames; };
  // The level state takes the script (the last word that is not the
  // switch); one that cannot start the level ends the program.
  EXPECT_EQ(WinMain("/DEBUG data\\scripts\\m01.lua", hooks), 1);
  EXPECT_TRUE(shared_flags[shared_flag_debug_mode]);
  EXPECT_EQ(frames, 0);
  EXPECT_FALSE(ReadDebugFile().empty());
}

// The player may start a script from anywhere; what that script names is
// still confined to the game's tree.
TEST_F(entry_test, TheCommandLineScriptOpensWhereverItLiesButItsNamesStayInTheTree)
{
  // The demo's level data, beside the menus the fixture links.
  for (const auto& part : std::filesystem::directory_iterator(velmora_test::CheckoutFolder() / "data"))
    if (!std::filesystem::exists(std::filesystem::path("data") / part.path().filename()))
      velmora_test::CopyIntoTree(part.path(), std::filesystem::path("data") / part.path().filename());
  const std::filesystem::path beside = folder.Path().parent_path();
  const std::string name = "entry_" + std::to_string(getpid());
  const std::filesystem::path script = beside / (name + ".lua");
  const std::filesystem::path types = beside / (name + "_types.txt");
  std::ofstream(types, std::ios::binary) << "type evnt\nparam a\n";
  std::ofstream(script, std::ios::binary) << "RegisterTypes('..\\\\" << name << "_types.txt')\n";
  // A level that did start is left at once, so a wrong outcome fails and does not hang.
  hooks.after_frame = [](window_t, int) { application_c::GetInstance()->Quit(); };
  EXPECT_EQ(WinMain(velmora_test::ProgramPath(script).c_str(), hooks), 1);
  // The mission error says where the script called the command.
  const std::string told = ReadDebugFile();
  EXPECT_EQ(told.rfind("Velmora critical error: ", 0), 0u) << told;
  const std::string error = name + ".lua:1: RegisterTypes: File does not exist, file path: \"..\\" + name + "_types.txt\"\n";
  EXPECT_TRUE(told.size() >= error.size() && told.compare(told.size() - error.size(), error.size(), error) == 0) << told;
  std::filesystem::remove(script);
  std::filesystem::remove(types);
}

TEST_F(entry_test, FailureWhileBuildingEndsWithOneLineAndAnErrorExit)
{
  backends.create_renderer = [](window_t, const d3d_render_config_c&, const d3d_display_config_c&) -> renderer_c* {
    SetFailureReason("OpenGL 4.5 is not available: no driver");
    throw file_error_c("Data\\hidden\\hidden.lws", file_error_c::cause_invalid_data);
  };
  int frames = 0;
  hooks.after_frame = [&](window_t, int) { ++frames; };
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(WinMain("", hooks), 1);
  const std::string terminal = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(frames, 0);
  const std::string line = "Velmora critical error: Invalid file data, file path: \"Data\\hidden\\hidden.lws\"\n";
  EXPECT_EQ(ReadDebugFile(), line);
  // The player at a terminal sees the line and what the library said.
  EXPECT_EQ(terminal, line + "Velmora: OpenGL 4.5 is not available: no driver\n");
  EXPECT_EQ(application_c::GetInstance(), nullptr);
}

TEST_F(entry_test, FailureDuringAFrameTearsTheGameDown)
{
  hooks.after_frame = [&](window_t, int _frame) {
    if (_frame == 2)
      application_c::GetInstance()->SwitchState(MakeClassId("editor"), "");
  };
  EXPECT_EQ(WinMain("", hooks), 1);
  EXPECT_EQ(ReadDebugFile(), "Velmora critical error: Attempt to switch to not existing application state\n");
  EXPECT_EQ(application_c::GetInstance(), nullptr);
}

TEST_F(entry_test, QuitEndsTheRunAfterThatFrame)
{
  int last_frame = 0;
  hooks.after_frame = [&](window_t, int _frame) {
    last_frame = _frame;
    if (_frame == 2) {
      application_c::GetInstance()->GetSettings()->bits = 8;
      application_c::GetInstance()->Quit();
    }
  };
  EXPECT_EQ(WinMain("", hooks), 0);
  EXPECT_EQ(last_frame, 2);
  settings_c stored;
  stored.Load();
  EXPECT_EQ(stored.bits, 8);
}

TEST_F(entry_test, WindowMessagesReachTheApplication)
{
  int width = 0, height = 0;
  bool paused_after_deactivation = false, paused_after_activation = true, paused_at_start = true;
  float mouse_x = 0.0f, mouse_y = 0.0f;
  bool left_down = false;
  hooks.after_frame = [&](window_t _window, int _frame) {
    application_c* app = application_c::GetInstance();
    const Uint32 id = SDL_GetWindowID(GetSdlWindow(_window));
    SDL_Event event{};
    switch (_frame) {
    case 1:
      paused_at_start = app->IsPaused();
      GetClientSize(_window, width, height);
      event.type = SDL_MOUSEMOTION;
      event.motion.windowID = id;
      event.motion.x = width - 1;
      event.motion.y = height - 1;
      SDL_PushEvent(&event);
      event = {};
      event.type = SDL_MOUSEBUTTONDOWN;
      event.button.windowID = id;
      event.button.button = SDL_BUTTON_LEFT;
      SDL_PushEvent(&event);
      // The loop reads the events before it runs the next frame.
      break;
    case 2:
      mouse_x = app->GetMouseX();
      mouse_y = app->GetMouseY();
      left_down = app->IsLeftDown();
      PostMessage(_window, wm_activateapp, 0, 0);
      break;
    case 3:
      paused_after_deactivation = app->IsPaused();
      app->OnKeyDown(vk_a, 1, false);
      PostMessage(_window, wm_activateapp, 1, 0);
      break;
    case 4:
      paused_after_activation = app->IsPaused();
      PostMessage(_window, wm_close, 0, 0);
      break;
    }
  };
  EXPECT_EQ(WinMain("", hooks), 0);
  EXPECT_FALSE(paused_at_start);
  EXPECT_FLOAT_EQ(mouse_x, 1.0f);
  EXPECT_FLOAT_EQ(mouse_y, 1.0f);
  EXPECT_TRUE(left_down);
  EXPECT_TRUE(paused_after_deactivation);
  EXPECT_FALSE(paused_after_activation);
}

// An instant click (a touchpad tap, a scripted click): press and release
// reach the program between two frames. A frame must see the button down,
// as the menus act on a press followed by a release.
TEST_F(entry_test, AClickWithinOneFrameIsSeenPressedThenReleased)
{
  std::vector<bool> left_down;
  hooks.after_frame = [&](window_t _window, int _frame) {
    if (_frame == 1) {
      for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event event{};
        event.type = type;
        event.button.windowID = SDL_GetWindowID(GetSdlWindow(_window));
        event.button.button = SDL_BUTTON_LEFT;
        SDL_PushEvent(&event);
      }
      return;
    }
    left_down.push_back(application_c::GetInstance()->IsLeftDown());
    if (_frame == 3)
      PostMessage(_window, wm_close, 0, 0);
  };
  EXPECT_EQ(WinMain("", hooks), 0);
  EXPECT_EQ(left_down, (std::vector<bool>{true, false}));
}

TEST_F(entry_test, HiddenStateShowsItsSceneAndQuitsOnAReleasedEscape)
{
  application_c& app = MakeApplication();
  hidden_state_c hidden(MakeClassId("hidden"));
  EXPECT_THROW(app.SwitchState(MakeClassId("hidden"), ""), file_error_c);
  EXPECT_EQ(app.GetStatus(), application_c::status_no_state);

  std::filesystem::create_directories("data/hidden");
  scene_c("hidden", nullptr).Save("data\\hidden\\hidden.lws");
  app.SwitchState(MakeClassId("hidden"), "");
  renderer->ClearCalls();
  app.OnKeyUp(vk_space);
  app.Tick();
  EXPECT_EQ(app.GetStatus(), application_c::status_running);
  const std::vector<std::string> frame = renderer->GetOperations();
  ASSERT_FALSE(frame.empty());
  EXPECT_EQ(std::count(frame.begin(), frame.end(), "BeginFrame"), 1);
  EXPECT_EQ(frame.back(), "Swap");
  app.OnKeyDown(vk_escape, 1, false);
  app.Tick();
  EXPECT_EQ(app.GetStatus(), application_c::status_running);
  app.OnKeyUp(vk_escape);
  app.Tick();
  EXPECT_EQ(app.GetStatus(), application_c::status_quit);
  EXPECT_EQ(hidden.GetFramesSinceEnter(), -1);
}

} // namespace
