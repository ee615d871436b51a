// Starts the built program as its own process, headless, in a fresh
// working directory with a fresh settings folder.
#include "support/child_process.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

class program_test : public ::testing::Test {
protected:
  // Starts the program with the extra environment entries (an entry without
  // '=' removes that variable) and, when given, a word after "debug" on its
  // command line and what the process does before it runs the program; the
  // process id.
  pid_t Start(const std::vector<std::string>& _environment, const char* _argument = nullptr,
              const std::function<void()>& _before = {})
  {
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(folder.Path().c_str()) != 0)
        _exit(120);
      if (!freopen((folder.Path() / "terminal.txt").c_str(), "w", stderr) ||
          !freopen((folder.Path() / "standard.txt").c_str(), "w", stdout))
        _exit(122);
      setenv("XDG_CONFIG_HOME", (folder.Path() / "config").c_str(), 1);
      // The program keeps its graphics libraries until the process is
      // gone, so that what they keep for the process is told from its own
      // memory by their names, as in the tests' own processes.
      setenv("LSAN_OPTIONS", ("suppressions=" + (velmora_test::CheckoutFolder() / "tests" / "lsan.supp").string()).c_str(), 1);
      for (const std::string& entry : _environment) {
        if (entry.find('=') == std::string::npos)
          unsetenv(entry.c_str());
        else
          putenv(const_cast<char*>(entry.c_str()));
      }
      if (_before)
        _before();
      execl(VELMORA_PROGRAM, VELMORA_PROGRAM, "debug", _argument, static_cast<char*>(nullptr));
      _exit(121);
    }
    return child;
  }

  // The exit code. A program that does not end by itself within the
  // bound (generous: it only keeps a broken program from hanging the
  // suite) is killed and answers velmora_test::child_overdue.
  static int Wait(pid_t _child, int _seconds = 300)
  {
    return velmora_test::WaitForChild(_child, std::chrono::seconds(_seconds));
  }

  // Waits until the sign shows that the running program came to a moment.
  // A program that ended by itself before, or never comes there within the
  // bound (generous, as Wait's), is a failure; it is ended then.
  static ::testing::AssertionResult AwaitSign(pid_t _child, const std::function<bool()>& _came)
  {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (!_came()) {
      if (waitpid(_child, nullptr, WNOHANG) == _child)
        return ::testing::AssertionFailure() << "the program ended by itself";
      if (std::chrono::steady_clock::now() >= end) {
        kill(_child, SIGKILL);
        waitpid(_child, nullptr, 0);
        return ::testing::AssertionFailure() << "the program never came to the moment";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ::testing::AssertionSuccess();
  }

  std::string ReadText(const char* _name) const
  {
    std::ifstream file(folder.Path() / _name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  std::string DebugFile() const { return ReadText("quorvin.dbg"); }

  void SetUp() override
  {
    // The game starts on its menus, read from the checkout's data tree, with
    // the bindings file beside it (without it the start warns).
    std::filesystem::create_directory_symlink(velmora_test::CheckoutFolder() / "data", folder.Path() / "data");
    std::filesystem::create_symlink(velmora_test::CheckoutFolder() / "actions.accfg", folder.Path() / "actions.accfg");
  }

  velmora_test::temp_folder_c folder;
};

TEST_F(program_test, RunsHeadlessUntilAskedToStop)
{
  const pid_t child = Start({});
  ASSERT_GT(child, 0);
  // The career progress is written while the game is built, after the
  // window system took over the stop signals.
  const auto progress = folder.Path() / "config" / "velmora" / "registry.txt";
  ASSERT_TRUE(AwaitSign(child, [&] { return std::filesystem::exists(progress); }));
  kill(child, SIGTERM);
  EXPECT_EQ(Wait(child), 0);
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "quorvin.dbg"));
}

// The game asks for its intro movies at every start, and most starts have
// none: FFmpeg, and the codec libraries it brings, are not loaded then.
// A shell's "ulimit -f" or a container's limit on file sizes: the first
// write of the settings, the career progress at the start, is refused and
// told, and the game goes on until asked to stop.
TEST_F(program_test, ASettingsWritePastTheFileSizeLimitIsToldAndTheGameGoesOn)
{
  // The warning goes through a pipe, which no file-size limit cuts short.
  int told[2];
  ASSERT_EQ(0, pipe(told));
  const pid_t child = Start({}, nullptr, [&told] {
    dup2(told[1], STDERR_FILENO);
    // The disposition an ordinary shell gives the program.
    signal(SIGXFSZ, SIG_DFL);
    const rlimit limit = {32, 32};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  ASSERT_GT(child, 0);
  close(told[1]);
  fcntl(told[0], F_SETFL, O_NONBLOCK);
  std::string terminal;
  const std::string expected = "/config/velmora/registry.txt\" cannot be written (" +
                               std::string(std::strerror(EFBIG)) + ")";
  EXPECT_TRUE(AwaitSign(child, [&] {
    char bytes[4096];
    for (ssize_t got; (got = read(told[0], bytes, sizeof(bytes))) > 0;)
      terminal.append(bytes, size_t(got));
    return terminal.find(expected) != std::string::npos;
  })) << terminal;
  kill(child, SIGTERM);
  EXPECT_EQ(0, Wait(child)) << terminal;
  close(told[0]);
}

TEST_F(program_test, AStartWithoutMoviesLoadsNoMovieLibrary)
{
  ASSERT_FALSE(std::filesystem::exists(folder.Path() / "movies"));
  const pid_t child = Start({});
  ASSERT_GT(child, 0);
  // The game is built once the intros are over.
  const auto progress = folder.Path() / "config" / "velmora" / "registry.txt";
  ASSERT_TRUE(AwaitSign(child, [&] { return std::filesystem::exists(progress); }));
  std::ifstream maps("/proc/" + std::to_string(child) + "/maps");
  std::stringstream loaded;
  loaded << maps.rdbuf();
  kill(child, SIGTERM);
  EXPECT_EQ(Wait(child), 0);
  ASSERT_NE(loaded.str().find("libSDL2"), std::string::npos) << "the program's libraries are not told";
  for (const char* library : {"libavformat", "libavcodec", "libavutil", "libswscale"})
    EXPECT_EQ(loaded.str().find(library), std::string::npos) << library << " is loaded";
}

// A stop signal ends the program cleanly whatever it is doing when the
// signal comes. The scripted run (which only reports here: its one wait
// never ends) names the moment on the standard output.
struct stop_moment_t {
  const char* name;
  int signal;
  // A word for the command line (a mission to fly at once), or null.
  const char* argument;
  // The line of the standard output (beginning "script:" or "["), or else
  // the file in the working folder, that shows the moment came.
  const char* sign;
  // The text of the mission the argument names in the working folder; null:
  // the argument names one of the data's.
  const char* mission;
  // The input script's steps; null: one wait that never ends.
  const char* steps = nullptr;
};

void PrintTo(const stop_moment_t& _moment, std::ostream* _stream)
{
  *_stream << _moment.name;
}

class program_stop_test : public program_test, public ::testing::WithParamInterface<stop_moment_t> {};

TEST_P(program_stop_test, OneStopSignalEndsItCleanly)
{
  const stop_moment_t& moment = GetParam();
  // The build writes the demo's intro movie into the checkout.
  const auto movies = velmora_test::CheckoutFolder() / "movies";
  if (!std::filesystem::exists(movies / "intro1.avi"))
    GTEST_SKIP() << "no intro movie at " << movies;
  std::filesystem::create_directory_symlink(movies, folder.Path() / "movies");
  std::ofstream(folder.Path() / "script.txt")
      << "wait-limit 2000000000\n" << (moment.steps != nullptr ? moment.steps : "0 wait never\n");
  if (moment.mission != nullptr)
    std::ofstream(folder.Path() / moment.argument) << moment.mission;
  const std::string script = "VELMORA_INPUT_SCRIPT=" + (folder.Path() / "script.txt").string();
  const pid_t child = Start({script}, moment.argument);
  ASSERT_GT(child, 0);
  const std::string sign = moment.sign;
  const bool in_output = sign.starts_with("script:") || sign.starts_with("[");
  auto came = [&] {
    return in_output ? ReadText("standard.txt").find(sign) != std::string::npos
                     : std::filesystem::exists(folder.Path() / sign);
  };
  ASSERT_TRUE(AwaitSign(child, came)) << sign;
  kill(child, moment.signal);
  EXPECT_EQ(Wait(child, 300), 0) << ReadText("standard.txt");
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "quorvin.dbg")) << DebugFile();
}

INSTANTIATE_TEST_SUITE_P(
    Moments, program_stop_test,
    ::testing::Values(stop_moment_t{"MovieTerm", SIGTERM, nullptr, "script: movie ", nullptr},
                      stop_moment_t{"MovieInterrupt", SIGINT, nullptr, "script: movie ", nullptr},
                      // The career progress is written while the game is built.
                      stop_moment_t{"Loading", SIGTERM, nullptr, "config/velmora/registry.txt", nullptr},
                      stop_moment_t{"Menu", SIGTERM, nullptr, "script: page main", nullptr},
                      // The terminal that started the game closes.
                      stop_moment_t{"MenuHangUp", SIGHUP, nullptr, "script: page main", nullptr},
                      // The main thread answers no more, as in a command or
                      // frame that never ends: the stop is taken all the same.
                      stop_moment_t{"MenuStuck", SIGTERM, nullptr, "script: stalled", nullptr,
                                    "0 wait page main\n0 stall\n"},
                      stop_moment_t{"LevelStuck", SIGINT, "data\\missions\\mission01.lua", "script: stalled",
                                    nullptr, "0 wait mission 0\n10 stall\n"},
                      stop_moment_t{"Level", SIGINT, "data\\missions\\mission01.lua", "script: mission 0", nullptr},
                      // A first run that never waits keeps the level from its first
                      // frame. It prints past the bound of its output, whose note
                      // comes out at once, then copies a megabyte at each step, so
                      // that its time, not its instructions, would end it.
                      stop_moment_t{"LevelStart", SIGINT, "start.lua",
                                    "[the mission script printed more than 1 MiB",
                                    "line = '--------'\nfor i = 1, 6 do line = line .. line end\n"
                                    "for i = 1, 3000 do print(line) end\n"
                                    "big = line\nfor i = 1, 11 do big = big .. big end\n"
                                    "while true do copy = big .. '-' end\n"}),
    [](const ::testing::TestParamInfo<stop_moment_t>& _info) { return std::string(_info.param.name); });

// The session's quit (as when the player closes the only window, Alt+F4)
// while the intro plays ends the program cleanly; it does not go on to the
// menus.
TEST_F(program_test, AQuitDuringTheIntroEndsIt)
{
  const auto movies = velmora_test::CheckoutFolder() / "movies";
  if (!std::filesystem::exists(movies / "intro1.avi"))
    GTEST_SKIP() << "no intro movie at " << movies;
  std::filesystem::create_directory_symlink(movies, folder.Path() / "movies");
  std::ofstream(folder.Path() / "script.txt") << "0 wait movie movies\\intro1.avi\n0 quit\n";
  const pid_t child = Start({"VELMORA_INPUT_SCRIPT=" + (folder.Path() / "script.txt").string()});
  ASSERT_GT(child, 0);
  EXPECT_EQ(Wait(child, 120), 0) << "the program went on after the quit";
  const std::string output = ReadText("standard.txt");
  EXPECT_NE(output.find("script: movie movies\\intro1.avi"), std::string::npos) << output;
  EXPECT_EQ(output.find("script: state"), std::string::npos) << output;
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "quorvin.dbg")) << DebugFile();
}

TEST_F(program_test, WithoutAWindowSystemItLeavesOneLineAndAnErrorExit)
{
  std::ofstream(folder.Path() / "quorvin.dbg") << "an earlier run\n";
  const pid_t child = Start({"SDL_VIDEODRIVER=no-such-driver"});
  ASSERT_GT(child, 0);
  EXPECT_EQ(Wait(child), 1);
  EXPECT_EQ(DebugFile(), "Velmora critical error: Unable to register window class!\n");
  // The terminal shows the line too, with SDL's own reason.
  const std::string terminal = ReadText("terminal.txt");
  EXPECT_NE(terminal.find("Velmora critical error: Unable to register window class!\n"), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("SDL cannot start its video system"), std::string::npos) << terminal;
}

// With no display to be had (none answers, and nobody asked for SDL's
// headless driver), the program must not run on unseen: it says why on the
// terminal and ends with an error.
TEST_F(program_test, WithoutADisplayItSaysSoAndEndsWithAnError)
{
  const pid_t child = Start({"SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "DISPLAY=:59999"});
  ASSERT_GT(child, 0);
  EXPECT_EQ(Wait(child, 120), 1);
  EXPECT_EQ(DebugFile(), "Velmora critical error: Unable to register window class!\n");
  const std::string terminal = ReadText("terminal.txt");
  EXPECT_NE(terminal.find("no display answers (DISPLAY=:59999)"), std::string::npos) << terminal;
}

} // namespace
