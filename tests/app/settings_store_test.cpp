// The game's savers on its settings store: every failure told once, as the
// game's warnings are, and kept until a write lands; the game's own values
// never crowded out by others; a won mission saved outside its script.

#include "mission_fixture.h"

#include "app/input/controllers.h"
#include "app/player.h"
#include "app/settings.h"
#include "platform/registry_key.h"
#include "support/disk_tree.h"
#include "support/store_faults.h"

#include <fstream>
#include <functional>
#include <sstream>

namespace {

using velmora_test::mission_fixture;

// The lines of a text that tell of the settings store.
std::string StoreLines(const std::string& _text)
{
  // Each matching line gets its newline back, so the result can be compared with whole warnings. A
  // text without such a line gives an empty string.
  std::istringstream lines(_text);
  std::string told;
  for (std::string line; std::getline(lines, line);)
    if (line.find("the settings file") != std::string::npos)
      told += line + '\n';
  return told;
}

class settings_store_test : public mission_fixture {
protected:
  std::optional<int> StoredDword(const std::string& _key, const char* _name)
  {
    // A store object of its own reads the folder, apart from the one the game uses, so a value
    // that is only kept in memory does not pass as stored.
    registry_store_c next_start(StoreFolder());
    registry_key_c key;
    int value = 0;
    // A missing key and a missing value both give nullopt, which equals no number, so a check for
    // 0 cannot pass by accident.
    if (!key.Open(next_start, _key.c_str()) || !key.ReadDword(_name, value))
      return std::nullopt;
    return value;
  }

  const std::string product_key = GetProductKeyPath(settings_company, settings_product);
  const std::string renderer_key = GetRendererKeyPath(settings_company, settings_product);
  const std::filesystem::path store_folder = registry.Folder() / "velmora";
  // The current user's folder, unless a test moves it there.
  std::filesystem::path StoreFolder() const { return registry_store_c::CurrentUser().GetFile().parent_path(); }
};

TEST_F(settings_store_test, EverySaverThatCannotWriteIsToldOnceAndKeptUntilAWriteLands)
{
  // Folder first, then the fault, then the application: the game must meet the failing store from
  // its very first write.
  registry_store_c::SetCurrentUserFolder(store_folder);
  velmora_test::store_fault_c fault(velmora_test::store_fault_c::folder_is_a_file, store_folder);
  std::string why_not;
  ASSERT_TRUE(fault.Prepare(why_not)) << why_not;
  fault.Begin();
  // A new player's start writes the first career: it cannot.
  ::testing::internal::CaptureStderr();
  application_c& app = MakeApplication();
  // The values are easy to tell from a default: 22050 against a frequency of 44100, 800 against a
  // width of 0. Finding them later shows that the saver's change arrived.
  const struct {
    const char* saver;
    std::function<bool()> save;
  } savers[] = {
      {"career", [&app] {
         app.GetProgress().progress = 5;
         return app.GetProgress().Save();
       }},
      {"settings", [&app] {
         app.GetSettings()->frequency = 22050;
         return app.GetSettings()->Save();
       }},
      {"bindings", [&app] {
         return app.GetControllers()->SaveToRegistry(settings_company, settings_product, bindings_registry_value,
                                                     bindings_registry_version);
       }},
      {"display mode", [] { return d3d_display_config_c(800, 600, 32, 60).Save(settings_company, settings_product); }},
      {"renderer", [] {
         d3d_render_config_c config;
         config.SetFlags(render_config_vertical_sync);
         return config.Save(settings_company, settings_product);
       }},
  };
  for (const auto& saver : savers)
    EXPECT_FALSE(saver.save()) << saver.saver;
  const std::string told_while_failing = ::testing::internal::GetCapturedStderr();
  const std::string file = (store_folder / "registry.txt").string();
  const std::string failed = "Velmora warning: the settings file \"" + file + "\" cannot be written (" +
                             fault.GetReason() +
                             "): the settings, the career progress and the key bindings are kept until the game "
                             "ends, and every change tries again\n";
  // Comparing the whole text, not searching in it, proves a single line for the failed start and
  // the five failed saves together.
  EXPECT_EQ(failed, StoreLines(told_while_failing));
  EXPECT_EQ(failed, StoreLines(velmora_test::ReadFile("quorvin.dbg")));

  // Every saver's change is there for the game to read.
  settings_c settings;
  // The width was saved through a separate d3d_display_config_c, so 800 here has come by way of
  // the store, although no write has landed.
  settings.Load();
  EXPECT_EQ(22050, settings.frequency);
  EXPECT_EQ(800, settings.display_config.width);

  fault.End();
  ::testing::internal::CaptureStderr();
  // Only the career is saved again, yet the other savers' values are checked on disk below: one
  // landing write carries everything that was kept.
  EXPECT_TRUE(app.GetProgress().Save());
  const std::string landed =
      "Velmora warning: the settings file \"" + file + "\" is written again: what was kept is saved\n";
  EXPECT_EQ(landed, StoreLines(::testing::internal::GetCapturedStderr()));
  // The capture began anew after the fault, but the log file holds both lines, in the order they
  // were told.
  EXPECT_EQ(failed + landed, StoreLines(velmora_test::ReadFile("quorvin.dbg")));
  EXPECT_EQ(5, StoredDword(product_key, player_c::progress_value));
  EXPECT_EQ(22050, StoredDword(product_key, "frequency"));
  EXPECT_EQ(bindings_registry_version, StoredDword(product_key, "controllers_version"));
  EXPECT_EQ(800, StoredDword(renderer_key, "Width"));
  EXPECT_EQ(1, StoredDword(renderer_key, "VerticalSync"));
}

TEST_F(settings_store_test, EachSaverWritesTheStoreOnceForAllItsValues)
{
  application_c& app = MakeApplication();
  const struct {
    const char* saver;
    std::function<bool()> save;
  } savers[] = {
      {"career", [&app] { return app.GetProgress().Save(); }},
      {"settings", [&app] { return app.GetSettings()->Save(); }},
      {"bindings", [&app] {
         return app.GetControllers()->SaveToRegistry(settings_company, settings_product, bindings_registry_value,
                                                     bindings_registry_version);
       }},
      {"display mode", [] { return d3d_display_config_c(800, 600, 32, 60).Save(settings_company, settings_product); }},
      {"renderer", [] { return d3d_render_config_c().Save(settings_company, settings_product); }},
  };
  for (const auto& saver : savers) {
    SCOPED_TRACE(saver.saver);
    // Each into a store that holds none of its values yet.
    velmora_test::temp_folder_c fresh;
    registry_store_c::SetCurrentUserFolder(fresh.Path());
    EXPECT_TRUE(saver.save());
    // The counts are the new store's alone, so none need be noted before. A saver that wrote the
    // file after each value would show more than 1.
    EXPECT_EQ(1u, registry_store_c::CurrentUser().GetWriteCount());
    EXPECT_EQ(0u, registry_store_c::CurrentUser().GetReadCount());
  }
  // The last fresh folder goes out of scope with the loop, so the store is turned back to the
  // fixture's folder before anything else uses it.
  registry_store_c::SetCurrentUserFolder(registry.Folder());
}

TEST_F(settings_store_test, TheGamesOwnValuesAreNeverCrowdedOutByOthers)
{
  // Another program's keys fill the store's bound; the career comes after
  // them in the file.
  std::string text = "velmora registry 1\n";
  // Counting from 1 gives registry_max_entries - 1 foreign keys; the game's own key then makes
  // registry_max_entries, with its value still to come. Four backslashes in the source are two in
  // the file, where a backslash is written doubled.
  for (size_t i = 1; i < registry_max_entries; ++i)
    text += "key \"Other\\\\" + std::to_string(i) + "\"\n";
  text += "key \"Software\\\\Brimvale Digital\\\\Velmora\"\ndword \"current player\" 3\nend\n";
  velmora_test::WriteFile(store_folder / "registry.txt", text);
  registry_store_c::SetCurrentUserFolder(store_folder);

  ::testing::internal::CaptureStderr();
  application_c& app = MakeApplication();
  EXPECT_EQ(3, app.GetProgress().progress);
  // A first save of every setting adds the game's values and keys.
  app.GetProgress().progress = 4;
  EXPECT_TRUE(app.GetProgress().Save());
  EXPECT_TRUE(app.GetSettings()->Save());
  EXPECT_TRUE(app.GetControllers()->SaveToRegistry(settings_company, settings_product, bindings_registry_value,
                                                   bindings_registry_version));
  EXPECT_EQ("", StoreLines(::testing::internal::GetCapturedStderr()));
  const std::string stored = velmora_test::ReadFile(store_folder / "registry.txt");
  // The career's 4 must have replaced the 3 from the file. The closing newline makes each number
  // match whole, so a stored 100 could not pass for 10.
  for (const char* line : {"dword \"current player\" 4\n", "dword \"version\" 10\n", "dword \"Frequency\" 0\n",
                           "dword \"controllers_version\" 100\n"})
    EXPECT_NE(std::string::npos, stored.find(line)) << line;
}

TEST_F(settings_store_test, AWonMissionIsSavedOnceWhenItsLevelIsLeftOrTheGameEndsNotInItsScript)
{
  for (const bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "the game closed at once" : "the level left");
    Start("Wait(0.1)\nExitToMenu()\nafter = 1\n");
    application->GetProgress().progress = 3;
    application->GetProgress().mission = 3;
    ASSERT_TRUE(application->GetProgress().Save());
    registry_store_c& store = registry_store_c::CurrentUser();
    // Taken after the save above, so that only writes and reads caused by the win are counted.
    const size_t reads = store.GetReadCount();
    const size_t writes = store.GetWriteCount();
    Frame(0.1f);
    EXPECT_EQ(4, application->GetProgress().progress);
    // The script has won the mission in this frame and progress is already 4 in memory, but the
    // file is not touched yet.
    EXPECT_EQ(writes, store.GetWriteCount());
    if (closed) {
      // As the window's close tears the game down.
      level.reset();
      application.reset();
    } else {
      // The next frame makes the change to the menu, and the single write comes with it.
      Frame(0.2f);
      EXPECT_EQ(application->GetCurrentState()->GetName(), MakeClassId("menu"));
      EXPECT_EQ(writes + 1, store.GetWriteCount());
      EXPECT_EQ(reads, store.GetReadCount());
    }
    // When the game is closed this is the only check of the save, as the store's counts are
    // compared only on the way to the menu.
    EXPECT_EQ(4, StoredDword(product_key, player_c::progress_value));
  }
}

} // namespace
