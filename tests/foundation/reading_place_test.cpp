#include "foundation/reading_place.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/script_loader.h"
#include "support/memory_access.h"

namespace {

// The innermost scope of the main thread is named, the one around it again
// once it ends; another thread's scopes change nothing.
TEST(ReadingPlace, NamesTheInnermostFileTheMainThreadReads)
{
  EXPECT_EQ(reading_place_c::GetFile(), "");
  {
    reading_place_c::scope_c menu("data\\menu\\main.txt");
    EXPECT_EQ(reading_place_c::GetFile(), "data\\menu\\main.txt");
    {
      reading_place_c::scope_c table("data\\menu\\strings.txt");
      EXPECT_EQ(reading_place_c::GetFile(), "data\\menu\\strings.txt");
      std::string seen;
      std::thread([&seen] {
        reading_place_c::scope_c music("data\\music\\menu.ogg");
        seen = reading_place_c::GetFile();
      }).join();
      EXPECT_EQ(seen, "data\\menu\\strings.txt");
    }
    EXPECT_EQ(reading_place_c::GetFile(), "data\\menu\\main.txt");
    menu.Name("data\\menu\\included.txt");
    EXPECT_EQ(reading_place_c::GetFile(), "data\\menu\\included.txt");
    // A name of megabytes shows its start.
    const std::string long_name(1 << 20, 'x');
    reading_place_c::scope_c long_read(long_name.c_str());
    EXPECT_EQ(reading_place_c::GetFile(), std::string(249, 'x') + " [...]");
  }
  EXPECT_EQ(reading_place_c::GetFile(), "");
}

TEST(ReadingPlace, ScopesDeeperThanTheBoardKeepsAreCountedNotKept)
{
  std::vector<std::string> names;
  for (int k = 0; k < 20; ++k)
    names.push_back("data\\" + std::to_string(k) + ".txt");
  {
    std::vector<std::unique_ptr<reading_place_c::scope_c>> scopes;
    for (const std::string& name : names)
      scopes.push_back(std::make_unique<reading_place_c::scope_c>(name.c_str()));
    // The deepest kept is shown.
    EXPECT_EQ(reading_place_c::GetFile(), "data\\7.txt");
    while (scopes.size() > 3)
      scopes.pop_back();
    EXPECT_EQ(reading_place_c::GetFile(), "data\\2.txt");
  }
  EXPECT_EQ(reading_place_c::GetFile(), "");
}

// Each file is named while it loads, an included one as the command reader
// reaches it: a disk that does not answer holds the reader there.
TEST(ReadingPlace, AFileIsNamedWhileItLoads)
{
  velmora_test::memory_reader_c files;
  files.AddFile("menu.txt", "a\n#include more.txt\nb\n");
  files.AddFile("more.txt", "#include last.txt\nc\n");
  files.AddFile("last.txt", "d\n");
  velmora_test::loads_recorder_c loads;
  std::vector<std::string> named;
  loads.before_load = [&named](const std::string&) { named.push_back(reading_place_c::GetFile()); };
  script_loader_c loader("menu.txt");
  while (loader.GetNextCommand() != nullptr) {
  }
  EXPECT_EQ(named, (std::vector<std::string>{"menu.txt", "more.txt", "last.txt"}));
  EXPECT_EQ(reading_place_c::GetFile(), "");
}

} // namespace
