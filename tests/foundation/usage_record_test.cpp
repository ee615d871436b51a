#include "foundation/usage_record.h"

#include "support/test_data.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

class usage_record_test : public ::testing::Test {
protected:
  void SetUp() override { usage_record_c::Clear(); }
  void TearDown() override
  {
    usage_record_c::Enable(false);
    usage_record_c::Clear();
  }
};

// Off, as in every run that did not ask for it: nothing is kept.
TEST_F(usage_record_test, CountsNothingWhileOff)
{
  usage_record_c::Count("class", "rckt");
  EXPECT_TRUE(usage_record_c::GetCounts().empty());
  EXPECT_EQ(usage_record_c::Describe(), "");
}

// Counts from several threads (the sound streams refill on their own) all
// arrive, and the report lists each entry once with its sum.
TEST_F(usage_record_test, SumsCountsFromThreadsIntoTheReport)
{
  usage_record_c::Enable(true);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 1000; ++i)
        usage_record_c::Count("sound", "ogg stream");
    });
  for (std::thread& thread : threads)
    thread.join();
  usage_record_c::Count("draw", "anim sprite");
  usage_record_c::Count(nullptr, nullptr);
  EXPECT_EQ(usage_record_c::Describe(), "  1\ndraw anim sprite 1\nsound ogg stream 4000\n");

  velmora_test::temp_folder_c folder;
  const std::string path = (folder.Path() / "usage.txt").string();
  ASSERT_TRUE(usage_record_c::Save(path.c_str()));
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str(), usage_record_c::Describe());
  EXPECT_FALSE(usage_record_c::Save((folder.Path() / "missing" / "usage.txt").string().c_str()));
}

// A group's total sums its own entries only, whatever the neighbouring
// groups' names.
TEST_F(usage_record_test, GroupTotalSumsTheGroupOnly)
{
  usage_record_c::Enable(true);
  for (const char* name : {"emitter", "trail", "trail"})
    usage_record_c::Count("draw", name);
  usage_record_c::Count("dra", "w");
  usage_record_c::Count("drawn", "x");
  usage_record_c::Count("image", "png");
  struct case_t {
    const char* group;
    long total;
  };
  for (const case_t& c : {case_t{"draw", 3}, case_t{"dra", 1}, case_t{"drawn", 1}, case_t{"sound", 0}, case_t{nullptr, 0}})
    EXPECT_EQ(usage_record_c::GetGroupTotal(c.group), c.total) << (c.group ? c.group : "null");
}

} // namespace
