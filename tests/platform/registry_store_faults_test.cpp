// The settings store on a disk that fails it, on a file it reads once, and
// at its bounds: every failure told once and the change kept, the file read
// again only when it changed, and the game's own values never crowded out.

#include "platform/registry_key.h"
#include "platform/registry_store.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/disk_tree.h"
#include "support/store_faults.h"
#include "support/test_data.h"

namespace {

using velmora_test::store_fault_c;

constexpr const char* game_key = "Software\\Brimvale Digital\\Velmora";

// As the game saves its career.
bool SetProgress(registry_store_c& _store, int _progress)
{
  registry_key_c key;
  return key.Create(_store, game_key) && key.WriteDword("current player", _progress);
}

std::optional<uint32> Progress(registry_store_c& _store)
{
  const std::optional<registry_value_t> value = _store.QueryValue(game_key, "current player");
  if (!value)
    return std::nullopt;
  return value->GetDword();
}

// A store whose warnings are written down.
struct told_store_t {
  explicit told_store_t(const std::filesystem::path& _folder) : store(_folder)
  {
    store.SetWarningAction([this](const std::string& _text) { told.push_back(_text); });
  }
  registry_store_c store;
  std::vector<std::string> told;
};

// The player's store as an earlier run left it: the career at 3.
void WriteEarlierStore(const std::filesystem::path& _folder)
{
  registry_store_c earlier(_folder);
  ASSERT_TRUE(earlier.CreateKey(game_key));
  ASSERT_TRUE(SetProgress(earlier, 3));
}

// A player's store from an earlier run with a fault readied under it.
struct faulted_folder_t {
  explicit faulted_folder_t(store_fault_c::kind_e _kind) : fault(_kind, folder) {}

  // False, when this system cannot have the fault.
  bool Prepare()
  {
    std::string why_not;
    if (!fault.Prepare(why_not)) {
      std::printf("skipped: %s\n", why_not.c_str());
      return false;
    }
    WriteEarlierStore(folder);
    before = velmora_test::ReadFile(file);
    return true;
  }

  velmora_test::temp_folder_c top;
  const std::filesystem::path folder = top.Path() / "velmora";
  const std::filesystem::path file = folder / "registry.txt";
  // What the file held before the fault.
  std::string before;
  store_fault_c fault;
};

bool Contains(const std::string& _text, const std::string& _part)
{
  return _text.find(_part) != std::string::npos;
}

TEST(RegistryStoreFaults, AWriteThatFailsIsToldOnceKeptAndWrittenByTheNextChange)
{
  for (store_fault_c::kind_e kind :
       {store_fault_c::full_folder, store_fault_c::read_only_folder, store_fault_c::folder_is_a_file}) {
    SCOPED_TRACE(kind);
    faulted_folder_t faulted(kind);
    if (!faulted.Prepare())
      continue;
    auto& [top, folder, file, before, fault] = faulted;

    told_store_t game(folder);
    ASSERT_EQ(3u, Progress(game.store));
    fault.Begin();
    // A win, then another change: neither reaches the disk, both are kept.
    EXPECT_FALSE(SetProgress(game.store, 4));
    EXPECT_FALSE(game.store.SetValue(game_key, "controllers", registry_type_e::binary, "ab", 2));
    EXPECT_EQ(4u, Progress(game.store));
    fault.End();
    EXPECT_EQ(before, velmora_test::ReadFile(file));
    ASSERT_EQ(1u, game.told.size());
    EXPECT_TRUE(Contains(game.told[0], "the settings file \"" + file.string() + "\" cannot be written (" +
                                           fault.GetReason() + ")"))
        << game.told[0];
    EXPECT_TRUE(Contains(game.told[0], "kept until the game ends")) << game.told[0];

    // The next change writes everything kept, and says so.
    EXPECT_TRUE(game.store.SetValue(game_key, "bits", registry_type_e::dword, "\x10\0\0\0", 4));
    ASSERT_EQ(2u, game.told.size());
    EXPECT_TRUE(Contains(game.told[1], "\"" + file.string() + "\" is written again")) << game.told[1];
    registry_store_c next_start(folder);
    EXPECT_EQ(4u, Progress(next_start));
    EXPECT_TRUE(next_start.QueryValue(game_key, "controllers"));
    EXPECT_TRUE(next_start.QueryValue(game_key, "bits"));
    EXPECT_EQ((std::vector<std::string>{"registry.txt", "registry.txt.lock"}), velmora_test::FolderNames(folder));
  }
}

TEST(RegistryStoreFaults, AStoreThatCannotBeOpenedIsLeftAsItIs)
{
  for (store_fault_c::kind_e kind : {store_fault_c::no_file_handles, store_fault_c::no_permission}) {
    SCOPED_TRACE(kind);
    faulted_folder_t faulted(kind);
    if (!faulted.Prepare())
      continue;
    auto& [top, folder, file, before, fault] = faulted;

    told_store_t game(folder);
    fault.Begin();
    // The start finds no career and writes the first one, as a new
    // player's does; the player wins one.
    const std::optional<uint32> found = Progress(game.store);
    const bool first_written = SetProgress(game.store, 0);
    const bool win_written = SetProgress(game.store, 1);
    fault.End();
    EXPECT_FALSE(found);
    EXPECT_FALSE(first_written);
    EXPECT_FALSE(win_written);
    EXPECT_EQ(1u, Progress(game.store));
    // Passed or not, the file is not written over in this run.
    EXPECT_FALSE(SetProgress(game.store, 2));
    ASSERT_EQ(1u, game.told.size());
    EXPECT_TRUE(
        Contains(game.told[0], "\"" + file.string() + "\" cannot be read (" + fault.GetReason() + ")"))
        << game.told[0];
    EXPECT_TRUE(Contains(game.told[0], "not written in this run")) << game.told[0];
    EXPECT_EQ(before, velmora_test::ReadFile(file));
    EXPECT_EQ((std::vector<std::string>{"registry.txt", "registry.txt.lock"}), velmora_test::FolderNames(folder));
    registry_store_c next_start(folder);
    EXPECT_EQ(3u, Progress(next_start));
  }
}

TEST(RegistryStoreFaults, ReadsCrLfLinesAsLf)
{
  const std::string lines[] = {
      "velmora registry 1",
      "key \"Software\\\\Brimvale Digital\\\\Velmora\"",
      "dword \"current player\" 3",
      "binary \"controllers\" 0a0d",
      "string \"name\" \"a\\x0d\\x0ab\"",
      "end",
  };
  const struct {
    const char* what;
    std::string (*join)(const std::string (&)[6]);
  } cases[] = {
      {"every line", [](const std::string (&_lines)[6]) {
         std::string text;
         for (const std::string& line : _lines)
           text += line + "\r\n";
         return text;
       }},
      {"some lines", [](const std::string (&_lines)[6]) {
         std::string text;
         for (size_t i = 0; i < std::size(_lines); ++i)
           text += _lines[i] + (i % 2 ? "\r\n" : "\n");
         return text;
       }},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    velmora_test::temp_folder_c folder;
    velmora_test::WriteFile(folder.Path() / "registry.txt", test.join(lines));
    told_store_t game(folder.Path());
    EXPECT_EQ(3u, Progress(game.store));
    EXPECT_EQ((std::vector<uint8>{0x0a, 0x0d}), game.store.QueryValue(game_key, "controllers")->data);
    EXPECT_EQ((std::vector<uint8>{'a', '\r', '\n', 'b'}), game.store.QueryValue(game_key, "name")->data);
    EXPECT_TRUE(game.told.empty()) << game.told.front();
    EXPECT_EQ((std::vector<std::string>{"registry.txt"}), velmora_test::FolderNames(folder.Path()));
  }
}

TEST(RegistryStoreFaults, ReadsTheFileOnceAndAgainOnlyWhenItChanged)
{
  velmora_test::temp_folder_c folder;
  WriteEarlierStore(folder.Path());
  registry_store_c game(folder.Path());
  registry_store_c other_game(folder.Path());
  const auto counts = [&game] { return std::pair(game.GetReadCount(), game.GetWriteCount()); };

  for (int query = 0; query < 20; ++query)
    EXPECT_EQ(3u, Progress(game));
  EXPECT_EQ(std::pair(size_t(1), size_t(0)), counts());

  // One change, one write, nothing read.
  EXPECT_TRUE(SetProgress(game, 4));
  EXPECT_EQ(std::pair(size_t(1), size_t(1)), counts());

  // Many values in one batch: one write.
  {
    registry_batch_c batch(game);
    for (uint32 value = 0; value < 10; ++value) {
      const std::vector<uint8> bytes = registry_value_t::DwordBytes(value);
      EXPECT_TRUE(game.SetValue(game_key, ("value " + std::to_string(value)).c_str(), registry_type_e::dword,
                                bytes.data(), 4));
    }
    EXPECT_EQ(std::pair(size_t(1), size_t(1)), counts());
    EXPECT_TRUE(batch.Commit());
  }
  EXPECT_EQ(std::pair(size_t(1), size_t(2)), counts());
  // A value set to what it holds is no change.
  EXPECT_TRUE(SetProgress(game, 4));
  EXPECT_EQ(std::pair(size_t(1), size_t(2)), counts());

  // Another game writes the file: it is read once more, and what it wrote
  // stays beside this game's next change.
  EXPECT_TRUE(other_game.SetValue(game_key, "other", registry_type_e::binary, "o", 1));
  EXPECT_TRUE(game.QueryValue(game_key, "other"));
  EXPECT_EQ(4u, Progress(game));
  EXPECT_EQ(std::pair(size_t(2), size_t(2)), counts());
  EXPECT_TRUE(SetProgress(game, 5));
  registry_store_c next_start(folder.Path());
  EXPECT_EQ(5u, Progress(next_start));
  EXPECT_TRUE(next_start.QueryValue(game_key, "other"));
  EXPECT_TRUE(next_start.QueryValue(game_key, "value 9"));
}

TEST(RegistryStoreFaults, RemovesOnlyTheStaleTemporariesOfItsOwnFile)
{
  velmora_test::temp_folder_c folder;
  WriteEarlierStore(folder.Path());
  const struct {
    const char* name;
    bool removed;
  } files[] = {
      {"registry.txt.a1B2c3", true},    // a writer killed before its rename
      {"registry.txt.held01", false},   // a running game writes it now
      {"registry.txt.young1", false},   // made this moment: its writer may not hold it yet
      {"registry.txt.bad", false},      // damage set aside
      {"registry.txt.bad.22", false},
      {"registry.txt.a1B2c", false},    // not a temporary's name
      {"registry.txt.a1B2c3d", false},
      {"registry.txt.a1-2c3", false},
      {"other.txt.a1B2c3", false},
  };
  // Written to an hour ago, but for the young one.
  const timespec old_times[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  for (const auto& file : files) {
    velmora_test::WriteFile(folder.Path() / file.name, std::string(1000, 'x'));
    if (std::string(file.name) != "registry.txt.young1") {
      ASSERT_EQ(0, utimensat(AT_FDCWD, (folder.Path() / file.name).c_str(), old_times, 0));
    }
  }
  const int held = open((folder.Path() / "registry.txt.held01").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(0, flock(held, LOCK_EX));
  // A link with a temporary's name leads elsewhere: it is nobody's temporary.
  velmora_test::WriteFile(folder.Path() / "elsewhere", "kept");
  std::filesystem::create_symlink(folder.Path() / "elsewhere", folder.Path() / "registry.txt.link00");

  registry_store_c game(folder.Path());
  EXPECT_EQ(3u, Progress(game));
  close(held);
  for (const auto& file : files)
    EXPECT_NE(file.removed, std::filesystem::exists(folder.Path() / file.name)) << file.name;
  EXPECT_TRUE(std::filesystem::is_symlink(folder.Path() / "registry.txt.link00"));
  EXPECT_EQ("kept", velmora_test::ReadFile(folder.Path() / "elsewhere"));
}

TEST(RegistryStoreFaults, NeverRefusesTheGamesOwnKeysAndValuesForTheOthers)
{
  // The others' entries fill the bound ("Other" and its keys), the game's
  // key with the career comes after them in the file.
  std::string text = "velmora registry 1\n";
  for (size_t i = 1; i < registry_max_entries; ++i)
    text += "key \"Other\\\\" + std::to_string(i) + "\"\n";
  text += "key \"Software\\\\Brimvale Digital\\\\Velmora\"\ndword \"current player\" 3\nend\n";
  velmora_test::temp_folder_c folder;
  velmora_test::WriteFile(folder.Path() / "registry.txt", text);
  const std::string renderer_key = std::string(game_key) + "\\K7R Direct3D Renderer";
  told_store_t game(folder.Path());
  game.store.SetOwnNames({{game_key, {"current player", "controllers"}}, {renderer_key, {"Width"}}});

  EXPECT_EQ(3u, Progress(game.store));
  EXPECT_TRUE(game.told.empty()) << game.told.front();
  EXPECT_TRUE(SetProgress(game.store, 4));
  EXPECT_TRUE(game.store.SetValue(game_key, "controllers", registry_type_e::binary, "ab", 2));
  EXPECT_TRUE(game.store.CreateKey(renderer_key));
  EXPECT_TRUE(game.store.SetValue(renderer_key, "Width", registry_type_e::dword, "\x20\x03\0\0", 4));
  // Another program's value is refused, and told once.
  EXPECT_FALSE(game.store.SetValue(game_key, "someone else's", registry_type_e::binary, "x", 1));
  EXPECT_FALSE(game.store.CreateKey("Software\\Someone Else"));
  EXPECT_FALSE(game.store.QueryValue(game_key, "someone else's"));
  EXPECT_FALSE(game.store.KeyExists("Software\\Someone Else"));
  ASSERT_EQ(1u, game.told.size());
  EXPECT_TRUE(Contains(game.told[0], "cannot take \"" + std::string(game_key) + "\\someone else's\" (more than " +
                                         std::to_string(registry_max_entries) + " keys and values"))
      << game.told[0];
  const std::string stored = velmora_test::ReadFile(folder.Path() / "registry.txt");
  for (const char* line : {"dword \"current player\" 4\n", "binary \"controllers\" 6162\n", "dword \"Width\" 800\n"})
    EXPECT_TRUE(Contains(stored, line)) << line;
}

} // namespace
