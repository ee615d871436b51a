/*
 * Checks the frame profiler's figures and report against a fake clock that moves only when a test
 * advances it, so every share can be worked out by hand. A test begins a frame, runs blocks inside
 * it and ends it; the profiler then holds for each label the share of the frame as minimum,
 * maximum and average. The tests read these from the block list or from the formatted text.
 */
#include "app/profiler.h"

#include <gtest/gtest.h>

#include "support/fake_clock.h"
#include "support/memory_access.h"

namespace {

const std::string first_header =
    "                               Label | Level | Calls | Min %       | Max %       | Avg %\n"
    "-------------------------------------+-------+-------+-------------+-------------+-------------\n";
const std::string second_header =
    "\n\n\nLevel 1 blocks sorted by average time taken.\n"
    "                               Label | Min %       | Max %       | Avg %\n"
    "-------------------------------------+-------------+-------------+-------------\n";

// Labels are what ties a block's runs together: the same label in a later frame adds to the same
// entry.
class Profiler : public ::testing::Test {
protected:
  // A block that takes the given seconds of the fake clock.
  void Block(const char* _label, double _seconds)
  {
    profiler.BeginBlock(_label);
    clock.Advance(_seconds);
    profiler.EndBlock();
  }

  // Throws when no block has the label, so the test fails with the label named.
  const profiler_block_t& Find(const char* _label)
  {
    for (const profiler_block_t& block : profiler.GetBlocks())
      if (block.label == _label)
        return block;
    throw std::runtime_error(std::string("no block ") + _label);
  }

  // Declared before the profiler, which is built from it: members are initialised in the order of
  // their declaration.
  velmora_test::fake_clock_c clock;
  profiler_c profiler{clock};
};

TEST_F(Profiler, ReportsNothingButTheHeadersWithoutBlocks)
{
  EXPECT_EQ(first_header + second_header, profiler.FormatReport());
}

TEST_F(Profiler, WritesTheReportToProfilerTxt)
{
  // It must exist before the report is written, as it records each write as a pair of path and
  // contents.
  velmora_test::recording_writer_c writer;
  profiler.WriteReport();
  ASSERT_EQ(1u, writer.writes.size());
  EXPECT_TRUE(writer.writes[0].first.ends_with("profiler.txt")) << writer.writes[0].first;
  EXPECT_EQ(first_header + second_header, writer.writes[0].second);
}

TEST_F(Profiler, MeasuresSharesOfTheFrameForNestedBlocks)
{
  // Frame 1: "Tick" takes 60% of it with "Scheduler" (20%) inside; "Render" 40%.
  profiler.BeginFrame();
  // Tick's time includes the block nested in it: 0.4 + 0.2 = 0.6 s of a frame of 1.0 s.
  profiler.BeginBlock("Tick");
  clock.Advance(0.4);
  Block("Scheduler", 0.2);
  profiler.EndBlock();
  Block("Render", 0.4);
  profiler.EndFrame();
  // Frame 2: "Tick" alone runs twice, 10% of the frame in all.
  profiler.BeginFrame();
  Block("Tick", 0.05);
  Block("Tick", 0.05);
  // Time outside any block still belongs to the frame: 0.05 + 0.05 + 0.9 = 1.0 s.
  clock.Advance(0.9);
  profiler.EndFrame();

  const profiler_block_t& tick = Find("Tick");
  // Ids are given from 0 in the order in which labels are first begun, levels count from 1, and a
  // parent of -1 marks a top-level block.
  EXPECT_EQ(0u, tick.id);
  EXPECT_EQ(1, tick.level);
  EXPECT_EQ(-1, tick.parent);
  EXPECT_EQ(3, tick.calls);
  // The two runs in frame 2 are added up before they are compared, so the minimum is 10 and not 5,
  // and the average is (60 + 10) / 2 = 35 over two frames, not over three calls.
  EXPECT_NEAR(10.0f, tick.minimum, 1e-3);
  EXPECT_NEAR(60.0f, tick.maximum, 1e-3);
  EXPECT_NEAR(35.0f, tick.average, 1e-3);

  const profiler_block_t& scheduler = Find("Scheduler");
  EXPECT_EQ(1u, scheduler.id);
  EXPECT_EQ(2, scheduler.level);
  EXPECT_EQ(0, scheduler.parent);
  // Frames without the block leave its figures alone.
  EXPECT_NEAR(20.0f, scheduler.minimum, 1e-3);
  // Averaged over the one frame it ran in; counting frame 2 as 0 would give 10.
  EXPECT_NEAR(20.0f, scheduler.average, 1e-3);

  EXPECT_EQ(2u, Find("Render").id);
  EXPECT_EQ(2u, profiler.GetFrameCount());
}

TEST_F(Profiler, ListsLevelOneBlocksByAverageLargestFirst)
{
  profiler.BeginFrame();
  // The frame lasts 0.1 + 0.1 + 0.2 + 0.6 = 1.0 s, and Thirty's 30% includes Inner's 10%. The
  // first table keeps the order of first use and lists nested blocks; the second leaves Inner out
  // and sorts the rest.
  Block("Ten", 0.1);
  profiler.BeginBlock("Thirty");
  Block("Inner", 0.1);
  clock.Advance(0.2);
  profiler.EndBlock();
  clock.Advance(0.6);
  profiler.EndFrame();

  const std::string report = profiler.FormatReport();
  const std::string expected =
      first_header +
      "                                 Ten |     1 |     1 |    10.0000% |    10.0000% |    10.0000%\n"
      "                              Thirty |     1 |     1 |    30.0000% |    30.0000% |    30.0000%\n"
      "                               Inner |     2 |     1 |    10.0000% |    10.0000% |    10.0000%\n" +
      second_header +
      "                              Thirty |    30.0000% |    30.0000% |    30.0000%\n"
      "                                 Ten |    10.0000% |    10.0000% |    10.0000%\n";
  EXPECT_EQ(expected, report);
}

TEST_F(Profiler, ClosesOpenBlocksAtTheEndOfTheFrameAndIgnoresAStrayEnd)
{
  // An end without an open block must do nothing, both before the first frame and after one has
  // ended.
  profiler.EndBlock();
  profiler.BeginFrame();
  profiler.BeginBlock("Open");
  clock.Advance(1.0);
  profiler.EndFrame();
  profiler.EndBlock();
  // The block is never ended by the test, so EndFrame closes it at 1.0 s of a 1.0 s frame.
  EXPECT_NEAR(100.0f, Find("Open").average, 1e-3);
  // The next frame starts with no block open: a new block is top-level.
  profiler.BeginFrame();
  Block("Next", 1.0);
  profiler.EndFrame();
  EXPECT_EQ(1, Find("Next").level);
}

TEST_F(Profiler, CountsABlockRunningInsideItselfOnce)
{
  profiler.BeginFrame();
  profiler.BeginBlock("Recursive");
  Block("Recursive", 0.5);
  profiler.EndBlock();
  clock.Advance(0.5);
  profiler.EndFrame();
  // Outer and inner run cover the same 0.5 s of a 1.0 s frame. Adding both would give 100%, yet
  // both still count as calls.
  EXPECT_NEAR(50.0f, Find("Recursive").average, 1e-3);
  EXPECT_EQ(2, Find("Recursive").calls);
}

TEST_F(Profiler, ResetForgetsEveryBlockAndEnablesAgain)
{
  profiler.BeginFrame();
  Block("A", 0.1);
  profiler.EndFrame();
  profiler.Enable(false);
  profiler.BeginFrame();
  Block("Disabled", 0.1);
  profiler.EndFrame();
  // Only "A" is there: a block run while the profiler is disabled leaves no entry.
  EXPECT_EQ(1u, profiler.GetBlocks().size());
  profiler.Reset();
  EXPECT_TRUE(profiler.IsEnabled());
  EXPECT_TRUE(profiler.GetBlocks().empty());
  EXPECT_EQ(0u, profiler.GetFrameCount());
  profiler.BeginFrame();
  Block("B", 0.1);
  profiler.EndFrame();
  // Numbering starts again from 0 after the reset.
  EXPECT_EQ(0u, Find("B").id);
}

TEST_F(Profiler, AFrameOfNoMeasurableLengthGivesZeroShares)
{
  profiler.BeginFrame();
  Block("Instant", 0.0);
  profiler.EndFrame();
  // The frame lasts 0 s, and 0 / 0 would be a NaN, which compares unequal to 0 and would spoil any
  // later average.
  EXPECT_EQ(0.0f, Find("Instant").average);
  EXPECT_EQ(0.0f, Find("Instant").minimum);
}

} // namespace
