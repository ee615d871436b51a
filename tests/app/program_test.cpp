// Starts the built program as its own process, headless, in a fresh
// working directory with a fresh settings folder.
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

class program_test : public ::testing::Test {
protected:
  // Starts the program with the extra environment entries (an entry without
  // '=' removes that variable); the process id.
  pid_t Start(const std::vector<std::string>& _environment)
  {
    const pid_t child = fork();
    if (child == 0) {
      if (chdir(folder.Path().c_str()) != 0)
        _exit(120);
      if (!freopen((folder.Path() / "terminal.txt").c_str(), "w", stderr))
        _exit(122);
      setenv("XDG_CONFIG_HOME", (folder.Path() / "config").c_str(), 1);
      // SDL unloads the graphics libraries as the program ends, and what
      // they keep for the process can then no longer be told from the
      // program's own memory; the in-process runs of the entry function
      // check the program's memory instead.
      setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      for (const std::string& entry : _environment) {
        if (entry.find('=') == std::string::npos)
          unsetenv(entry.c_str());
        else
          putenv(const_cast<char*>(entry.c_str()));
      }
      execl(VELMORA_PROGRAM, VELMORA_PROGRAM, "debug", static_cast<char*>(nullptr));
      _exit(121);
    }
    return child;
  }

  // The exit code, or -1 when the program did not exit by itself.
  static int Wait(pid_t _child)
  {
    int status = 0;
    if (waitpid(_child, &status, 0) != _child || !WIFEXITED(status))
      return -1;
    return WEXITSTATUS(status);
  }

  // As Wait, for a program that might never end: after the bound it is
  // stopped and -1 returned.
  static int WaitBounded(pid_t _child, int _seconds)
  {
    for (int turn = 0; turn < _seconds * 100; ++turn) {
      int status = 0;
      if (waitpid(_child, &status, WNOHANG) == _child)
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(_child, SIGKILL);
    waitpid(_child, nullptr, 0);
    return -1;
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
    // The game starts on its menus, read from the checkout's data tree.
    std::filesystem::create_directory_symlink(velmora_test::CheckoutFolder() / "data", folder.Path() / "data");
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
  for (int turn = 0; turn < 6000 && !std::filesystem::exists(progress); ++turn) {
    if (waitpid(child, nullptr, WNOHANG) == child)
      FAIL() << "the program ended by itself";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(std::filesystem::exists(progress));
  kill(child, SIGTERM);
  EXPECT_EQ(Wait(child), 0);
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "quorvin.dbg"));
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
  EXPECT_EQ(WaitBounded(child, 120), 1);
  EXPECT_EQ(DebugFile(), "Velmora critical error: Unable to register window class!\n");
  const std::string terminal = ReadText("terminal.txt");
  EXPECT_NE(terminal.find("no display answers (DISPLAY=:59999)"), std::string::npos) << terminal;
}

} // namespace
