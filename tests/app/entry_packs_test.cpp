// The game's start on its pack archives, "data.zrp" and "data2.zrp", as the
// player meets them: a pack that does not open, or an entry a pack refuses.
#include "entry_fixture.h"

#include "app/entry.h"
#include "app/main_window.h"
#include "support/disk_tree.h"
#include "support/test_data.h"
#include "tools/zrp_pack/zrp_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using entry_packs_test = velmora_test::entry_fixture;

std::string ReadDebugFile()
{
  std::ifstream file(debug_file_name, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<uint8> BytesOfFile(const std::filesystem::path& _path)
{
  std::ifstream file(_path, std::ios::binary);
  return std::vector<uint8>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Every file of the fixture's data tree as an entry named as the game
// names it ("data\menu\..."), with the default key bindings beside them,
// as the game's own pack holds them.
zrp_writer_c PackOfTheTree()
{
  zrp_writer_c writer;
  writer.AddStored("actions.accfg", BytesOfFile("actions.accfg"));
  for (const auto& file : std::filesystem::recursive_directory_iterator("data")) {
    if (file.is_regular_file())
      writer.AddStored(velmora_test::ProgramPath(file.path()), BytesOfFile(file.path()));
  }
  return writer;
}

// A pack that is there but does not open leaves the game on the loose files,
// as before, and is told once on the terminal with why; without packs the
// game starts on the loose files and says nothing.
TEST_F(entry_packs_test, APackThatDoesNotOpenIsToldAndTheGameRunsOnTheLooseFiles)
{
  struct case_t {
    const char* what;
    std::function<void()> make;
    std::string told;
  };
  const std::string loose = "; the game reads the loose files instead\n";
  const case_t cases[] = {
      {"no packs", [] {}, ""},
      {"an empty data.zrp", [] { std::ofstream("data.zrp", std::ios::binary); },
       "Velmora: pack archive \"data.zrp\" is not read: it ends inside its header (Unspecified error)" + loose},
      {"a folder named data.zrp", [] { std::filesystem::create_directory("data.zrp"); },
       "Velmora: pack archive \"data.zrp\" is not read: it is not a file" + loose},
      {"data.zrp without data2.zrp",
       [] { PackOfTheTree().Write("data.zrp"); },
       "Velmora: pack archive \"data2.zrp\" is not read: it is missing" + loose},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all("data.zrp");
    std::filesystem::remove_all("data2.zrp");
    c.make();
    int frames = 0;
    hooks.after_frame = [&](window_t _window, int _frame) {
      frames = _frame;
      if (_frame == 2)
        PostMessage(_window, wm_close, 0, 0);
    };
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(WinMain("", hooks), 0);
    const std::string terminal = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(terminal, c.told);
  }
}

// An entry the pack refuses (one that claims to unpack past what deflate
// can give) ends the game with its pack and its own name.
TEST_F(entry_packs_test, ARefusedEntryIsNamedAfterItsPack)
{
  const std::string loading = "data\\menu\\gfx\\loading1.k7s";
  zrp_writer_c main_pack = PackOfTheTree();
  zrp_writer_c bomb;
  bomb.AddRaw(loading, zrp_writer_c::Deflate(std::vector<uint8>(64, 0)), 0x7fffffffu);
  main_pack.Write("data.zrp");
  bomb.Write("data2.zrp");
  std::filesystem::remove_all("data");
  EXPECT_EQ(WinMain("", hooks), 1);
  EXPECT_EQ(ReadDebugFile(), "Velmora critical error: data2.zrp: " + loading +
                                 ": Invalid file data, file path: \"data2.zrp\"\n");
}

} // namespace
