#include "entry_fixture.h"

#include "app/scripted_run.h"

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The whole program in this process, on the checkout's menus, with the
// test's renderer and input, driven by a script.
class scripted_run_test : public velmora_test::entry_fixture {
protected:
  void SetUp() override
  {
    entry_fixture::SetUp();
    log = std::tmpfile();
    ASSERT_NE(log, nullptr);
  }

  void TearDown() override
  {
    std::fclose(log);
    entry_fixture::TearDown();
  }

  // The run's exit code; the log lines go to ReadLog.
  int Run(const char* _script)
  {
    scripted_run_c run(ParseInputScript(_script), log);
    run.Install(hooks);
    // The application's time as each frame saw it, and the game's time
    // limits.
    const auto after_frame = hooks.after_frame;
    hooks.after_frame = [&, after_frame](window_t _window, int _frame) {
      times.push_back(application_c::GetInstance()->GetTime());
      watch_in_run = frame_watch_c::GetLimits();
      runs_in_run = mission_c::GetRunLimits();
      after_frame(_window, _frame);
    };
    return WinMain("", hooks);
  }

  std::vector<std::string> ReadLog() const
  {
    std::rewind(log);
    std::vector<std::string> lines;
    char line[512];
    while (std::fgets(line, sizeof(line), log)) {
      std::string text(line);
      if (!text.empty() && text.back() == '\n')
        text.pop_back();
      lines.push_back(text);
    }
    return lines;
  }

  std::FILE* log = nullptr;
  std::vector<float> times;
  frame_watch_c::limits_t watch_in_run;
  mission_c::run_limits_t runs_in_run;
};

TEST_F(scripted_run_test, TheLogFollowsTheMenusAndTheScriptWaitsOnIt)
{
  // The main menu's "Career" button, then the career's "Exit" and the exit
  // dialog's "Yes": the game quits by itself.
  EXPECT_EQ(Run("frame-time 0.05\n"
                "0 wait page main\n"
                "2 click 0.5 0.425\n"
                "0 wait page career\n"
                "2 click 0.84 0.925\n"
                "0 wait page exit\n"
                "2 click 0.395 0.545\n"),
            0);
  EXPECT_EQ(ReadLog(), (std::vector<std::string>{"script: state menu", "script: page main",
                                                 "script: progress 0", "script: page career", "script: page exit"}));
}

TEST_F(scripted_run_test, WithAFrameTimeTheClockMovesByItEachFrame)
{
  EXPECT_EQ(Run("frame-time 0.25\n3 quit\n"), 0);
  ASSERT_EQ(times.size(), 4u);
  for (size_t frame = 0; frame < times.size(); ++frame)
    EXPECT_FLOAT_EQ(times[frame], 0.25f * float(frame)) << frame;
}

TEST_F(scripted_run_test, ACaptureWithoutAFrameIsReportedAsFailed)
{
  // The test's renderer shows nothing to capture.
  EXPECT_EQ(Run("0 wait page main\n0 capture menu.png\n0 quit\n"), 0);
  const std::vector<std::string> lines = ReadLog();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "script: capture failed menu.png");
  EXPECT_FALSE(std::filesystem::exists("menu.png"));
}

TEST_F(scripted_run_test, AWaitThatNeverEndsClosesTheProgram)
{
  EXPECT_EQ(Run("wait-limit 5\n0 wait state level\n"), 0);
  const std::vector<std::string> lines = ReadLog();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "script: gave up waiting for \"state level\" (line 2)");
  EXPECT_LE(times.size(), 7u);
}

// A run that tests something else than the game's speed relaxes every
// limit on wall time alike, for the run only; the shares stay the game's.
TEST_F(scripted_run_test, ATimeLimitsFactorRelaxesTheGamesTimeLimitsForTheRun)
{
  const frame_watch_c::limits_t watch = frame_watch_c::GetLimits();
  const mission_c::run_limits_t runs = mission_c::GetRunLimits();
  EXPECT_EQ(Run("time-limits 10\n1 quit\n"), 0);
  EXPECT_DOUBLE_EQ(watch_in_run.window_seconds, 10.0 * watch.window_seconds);
  EXPECT_DOUBLE_EQ(watch_in_run.slow_frame_seconds, 10.0 * watch.slow_frame_seconds);
  EXPECT_DOUBLE_EQ(watch_in_run.long_frame_seconds, 10.0 * watch.long_frame_seconds);
  EXPECT_DOUBLE_EQ(watch_in_run.stuck_frame_seconds, 10.0 * watch.stuck_frame_seconds);
  EXPECT_DOUBLE_EQ(watch_in_run.slow_share, watch.slow_share);
  EXPECT_DOUBLE_EQ(runs_in_run.setup_seconds, 10.0 * runs.setup_seconds);
  EXPECT_DOUBLE_EQ(runs_in_run.frame_seconds, 10.0 * runs.frame_seconds);
  EXPECT_DOUBLE_EQ(runs_in_run.play_margin_seconds, 10.0 * runs.play_margin_seconds);
  EXPECT_DOUBLE_EQ(runs_in_run.play_share, runs.play_share);
  EXPECT_EQ(runs_in_run.instructions, runs.instructions);
  // Given back with the run.
  EXPECT_DOUBLE_EQ(frame_watch_c::GetLimits().long_frame_seconds, watch.long_frame_seconds);
  EXPECT_DOUBLE_EQ(mission_c::GetRunLimits().frame_seconds, runs.frame_seconds);
  // Without the setting the run keeps the game's own.
  EXPECT_EQ(Run("1 quit\n"), 0);
  EXPECT_DOUBLE_EQ(watch_in_run.long_frame_seconds, watch.long_frame_seconds);
  EXPECT_DOUBLE_EQ(runs_in_run.frame_seconds, runs.frame_seconds);
}

TEST_F(scripted_run_test, OnlyTheVariableStartsARun)
{
  unsetenv(input_script_variable);
  EXPECT_EQ(scripted_run_c::FromEnvironment(), nullptr);
  setenv(input_script_variable, (folder.Path() / "missing.txt").c_str(), 1);
  EXPECT_THROW(scripted_run_c::FromEnvironment(), input_script_error_c);
  {
    std::FILE* script = std::fopen("run.txt", "w");
    ASSERT_NE(script, nullptr);
    std::fputs("frame-time 0.1\n0 quit\n", script);
    std::fclose(script);
  }
  setenv(input_script_variable, "run.txt", 1);
  const std::unique_ptr<scripted_run_c> run = scripted_run_c::FromEnvironment();
  unsetenv(input_script_variable);
  ASSERT_NE(run, nullptr);
  EXPECT_DOUBLE_EQ(run->GetPlayer().GetScript().frame_time, 0.1);
}

} // namespace
