/*
 * Checks the application object as a whole: its lifetime as a singleton, the input it gathers for
 * a frame, switching between states, and what it stores and reports about settings and key
 * bindings. Tests feed input through the On... handlers and then call Tick, which runs the current
 * state and afterwards clears what belonged to that frame; while paused, neither happens. The
 * later tests start and end several applications in a row, each in its own folder, and compare
 * what is left on disk, in the debug file and on the error stream.
 */
#include "app_fixture.h"
#include "input_fixture.h"

#include "app/player.h"
#include "app/settings.h"
#include "platform/input/keyboard_keys.h"
#include "platform/registry_key.h"
#include "support/disk_tree.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

using velmora_test::app_fixture;

std::string Text(const std::vector<uint8>& _bytes) { return std::string(_bytes.begin(), _bytes.end()); }

// Binary mode keeps the bytes unaltered for exact comparison. A file that does not exist reads as
// an empty string, which is what the bindings test expects of the debug file when there is nothing
// to tell.
std::string ReadWhole(const std::filesystem::path& _path)
{
  std::ifstream file(_path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

TEST_F(app_fixture, ApplicationIsTheSingletonWhileItLives)
{
  EXPECT_EQ(application_c::GetInstance(), nullptr);
  application_c& app = MakeApplication();
  EXPECT_EQ(application_c::GetInstance(), &app);
  EXPECT_EQ(app.GetStatus(), application_c::status_created);
  EXPECT_EQ(app.GetRenderer(), renderer);
  EXPECT_EQ(app.GetSoundSystem(), nullptr);
  EXPECT_NE(app.GetControllers(), nullptr);
  EXPECT_NE(app.GetProfiler(), nullptr);
  EXPECT_NE(app.GetSettings(), nullptr);
  // The mouse starts in the middle of the window, in coordinates relative to its size.
  EXPECT_FLOAT_EQ(app.GetMouseX(), 0.5f);
  EXPECT_FLOAT_EQ(app.GetMouseY(), 0.5f);
  application.reset();
  EXPECT_EQ(application_c::GetInstance(), nullptr);
}

TEST_F(app_fixture, FailedConstructionLeavesNoSingleton)
{
  // The exception comes out of the constructor, so the destructor never runs; the instance pointer
  // has to be null again all the same, or later code would find an object that does not exist.
  backends.create_controllers = [](window_t) -> controllers_c* { throw std::runtime_error("no input"); };
  application_creation_t creation;
  creation.window = window;
  creation.backends = &backends;
  EXPECT_THROW(application_c{creation}, std::runtime_error);
  EXPECT_EQ(application_c::GetInstance(), nullptr);
}

TEST_F(app_fixture, ClearScreenPresentsABlackFrameOverTheWholeDisplay)
{
  application_c& app = MakeApplication();
  // A small viewport is set first so that the test can see it replaced by the full 320 by 200.
  // Clearing the recorded calls afterwards keeps this SetViewport out of the list compared below.
  renderer->SetViewport(10, 10, 20, 20, 1.0f);
  renderer->ClearCalls();
  app.ClearScreen();
  EXPECT_EQ(renderer->GetViewportWidth(), 320);
  EXPECT_EQ(renderer->GetViewportHeight(), 200);
  EXPECT_EQ(renderer->GetOperations(), (std::vector<std::string>{"SetViewport", "Clear", "Swap"}));
}

TEST_F(app_fixture, KeyQueuesHoldTwentyEntriesAFrame)
{
  application_c& app = MakeApplication();
  // 25 presses and 25 releases go in; the first 20 of each are kept and the later ones dropped.
  // Index 19 therefore holds key 20, with repeat count 2 and the down flag of an even number, and
  // release 120.
  for (int key = 1; key <= 25; ++key) {
    app.OnKeyDown(key, key % 3, key % 2 == 0);
    app.OnKeyUp(100 + key);
  }
  ASSERT_EQ(app.GetKeyDownCount(), 20);
  ASSERT_EQ(app.GetKeyUpCount(), 20);
  EXPECT_EQ(app.GetKeyDown(0).virtual_key, 1);
  EXPECT_EQ(app.GetKeyDown(19).virtual_key, 20);
  EXPECT_EQ(app.GetKeyDown(19).repeat_count, 20 % 3);
  EXPECT_TRUE(app.GetKeyDown(19).was_down);
  EXPECT_EQ(app.GetKeyUp(19), 120);
  // Outside the queue: key 0 and nothing else.
  for (int index : {20, 24, -1}) {
    EXPECT_EQ(app.GetKeyDown(index).virtual_key, 0);
    EXPECT_EQ(app.GetKeyDown(index).repeat_count, 0);
    EXPECT_FALSE(app.GetKeyDown(index).was_down);
    EXPECT_EQ(app.GetKeyUp(index), 0);
  }
  // A frame empties both queues, and a new press is then accepted again, so a full queue does not
  // stay blocked.
  app.Tick();
  EXPECT_EQ(app.GetKeyDownCount(), 0);
  EXPECT_EQ(app.GetKeyUpCount(), 0);
  app.OnKeyDown(vk_escape, 1, false);
  EXPECT_EQ(app.GetKeyDownCount(), 1);
}

TEST_F(app_fixture, WhilePausedInputKeepsQueueingAndReachesTheFirstActiveFrame)
{
  application_c& app = MakeApplication(true);
  auto& level = AddState("level");
  app.SwitchState(MakeClassId("level"), "");
  // Twelve presses before and twelve after a paused frame make 24, of which the queue holds 20.
  // Had the paused Tick cleared it, only 12 would be left.
  for (int key = 0; key < 12; ++key)
    app.OnKeyDown(vk_a + key, 1, false);
  app.Tick();
  for (int key = 0; key < 12; ++key)
    app.OnKeyDown(vk_a + key, 1, false);
  app.OnMouseWheel(1.0f);
  app.Tick();
  // The state was entered but does not tick while paused, and its frame count stays at the 0 it
  // had on entry.
  EXPECT_EQ(level.ticks, 0);
  EXPECT_EQ(level.GetFramesSinceEnter(), 0);
  EXPECT_EQ(app.GetKeyDownCount(), 20);
  EXPECT_TRUE(app.IsWheelMoved());

  app.Pause(false);
  app.Tick();
  EXPECT_EQ(level.ticks, 1);
  // The first active frame shows the state all the held input, and only then are the queue and the
  // wheel flag cleared.
  EXPECT_EQ(level.key_downs_seen, 20);
  EXPECT_EQ(app.GetKeyDownCount(), 0);
  EXPECT_FALSE(app.IsWheelMoved());
}

TEST_F(app_fixture, MouseFlagsOfAFrame)
{
  application_c& app = MakeApplication();
  app.OnMouseWheel(1.0f);
  app.OnMouseWheel(1.0f);
  app.OnMouseWheel(-1.0f);
  // Wheel steps add up within a frame: 1 + 1 - 1. Turning the wheel counts as a mouse change but
  // not as a movement.
  EXPECT_FLOAT_EQ(app.GetWheel(), 1.0f);
  EXPECT_TRUE(app.IsWheelMoved());
  EXPECT_TRUE(app.IsMouseChanged());
  EXPECT_FALSE(app.IsMouseMoved());

  app.OnLeftButton(true);
  // Pressed and released within one frame: the button counts as changed although it ends up not
  // down, so a quick click is not lost.
  app.OnLeftButton(false);
  app.OnRightButton(true);
  EXPECT_TRUE(app.IsButtonChanged());
  EXPECT_TRUE(app.IsLeftChanged());
  EXPECT_FALSE(app.IsLeftDown());
  EXPECT_TRUE(app.IsRightChanged());
  EXPECT_TRUE(app.IsRightDown());
  EXPECT_FALSE(app.IsMiddleChanged());

  app.OnMouseMove(0.25f, 1.0f);
  EXPECT_TRUE(app.IsMouseMoved());

  app.Tick();
  EXPECT_FALSE(app.IsMouseChanged());
  EXPECT_FALSE(app.IsMouseMoved());
  EXPECT_FALSE(app.IsButtonChanged());
  EXPECT_FALSE(app.IsLeftChanged());
  EXPECT_FALSE(app.IsRightChanged());
  EXPECT_FALSE(app.IsWheelMoved());
  EXPECT_FLOAT_EQ(app.GetWheel(), 0.0f);
  // Down states and the position stay.
  EXPECT_TRUE(app.IsRightDown());
  EXPECT_FLOAT_EQ(app.GetMouseX(), 0.25f);
  EXPECT_FLOAT_EQ(app.GetMouseY(), 1.0f);
}

TEST_F(app_fixture, SwitchingStates)
{
  application_c& app = MakeApplication();
  auto& hidden = AddState("hidden");
  auto& level = AddState("level");
  auto& menu = AddState("menu");
  EXPECT_EQ(app.GetStates().size(), 3u);

  app.SwitchState(MakeClassId("menu"), "");
  // Switching to the state that is already current does nothing, even with another argument: the
  // log has no second entry for the menu.
  app.SwitchState(MakeClassId("menu"), "again");
  app.SwitchState(MakeClassId("level"), "data\\scripts\\m01.lua");
  EXPECT_EQ(app.GetCurrentState(), &level);
  EXPECT_EQ(app.GetStatus(), application_c::status_running);
  EXPECT_EQ(menu.GetFramesSinceEnter(), -1);
  EXPECT_EQ(hidden.GetFramesSinceEnter(), -1);
  // Id 0 means no state. The first call leaves the level; the second finds nothing to leave and
  // adds nothing to the log.
  app.SwitchState(0, nullptr);
  app.SwitchState(0, nullptr);
  EXPECT_EQ(app.GetStatus(), application_c::status_no_state);
  EXPECT_EQ(app.GetCurrentState(), nullptr);
  // The space after "Enter menu" belongs to the empty argument. The state "hidden" never appears,
  // as it was registered but not switched to.
  EXPECT_EQ(log, (std::vector<std::string>{"Enter menu ", "Leave menu", "Enter level data\\scripts\\m01.lua",
                                            "Leave level"}));
}

TEST_F(app_fixture, SwitchingToAnUnknownOrFailingStateLeavesNoState)
{
  application_c& app = MakeApplication();
  auto& menu = AddState("menu");
  auto& level = AddState("level");
  app.SwitchState(MakeClassId("menu"), "");
  try {
    // The old state is left before the failure is reported, so the caller ends up with no state
    // and not with the menu still running.
    app.SwitchState(MakeClassId("editor"), "");
    FAIL() << "no exception";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "Attempt to switch to not existing application state");
  }
  EXPECT_EQ(app.GetStatus(), application_c::status_no_state);
  EXPECT_EQ(app.GetCurrentState(), nullptr);
  EXPECT_EQ(menu.GetFramesSinceEnter(), -1);

  // Here the target exists but throws while entering. It must not remain current, or the next Tick
  // would run a state that was only half entered.
  level.fail_enter = true;
  EXPECT_THROW(app.SwitchState(MakeClassId("level"), "x"), std::runtime_error);
  EXPECT_EQ(app.GetStatus(), application_c::status_no_state);
  EXPECT_EQ(app.GetCurrentState(), nullptr);
  app.Tick();  // a frame without a state ticks nothing
  EXPECT_EQ(level.ticks, 0);
}

TEST_F(app_fixture, FramesSinceEnterCountTheFirstHundredFrames)
{
  application_c& app = MakeApplication();
  auto& level = AddState("level");
  EXPECT_EQ(level.GetFramesSinceEnter(), -1);
  app.SwitchState(MakeClassId("level"), "");
  EXPECT_EQ(level.GetFramesSinceEnter(), 0);
  for (int frame = 1; frame <= 150; ++frame) {
    app.Tick();
    // Counts up with each frame and stops at 100, while the ticks go on to 150. Leaving the state
    // sets the count back to -1.
    ASSERT_EQ(level.GetFramesSinceEnter(), std::min(frame, 100));
  }
  EXPECT_EQ(level.ticks, 150);
  app.SwitchState(0, nullptr);
  EXPECT_EQ(level.GetFramesSinceEnter(), -1);
}

TEST_F(app_fixture, DeletingTheCurrentStateLeavesItFirst)
{
  application_c& app = MakeApplication();
  AddState("menu");
  AddState("level");
  app.SwitchState(MakeClassId("level"), "");
  // Destroys the current state while the application still refers to it. The application has to
  // drop it both as the current state and from its list, or the next frame would use freed memory.
  states.pop_back();
  EXPECT_EQ(app.GetStatus(), application_c::status_no_state);
  EXPECT_EQ(app.GetCurrentState(), nullptr);
  EXPECT_EQ(app.GetStates().size(), 1u);
  EXPECT_FALSE(app.HasState(MakeClassId("level")));
  EXPECT_TRUE(app.HasState(MakeClassId("menu")));
}

TEST_F(app_fixture, QuitSavesTheSettingsAndLeavesTheState)
{
  application_c& app = MakeApplication();
  AddState("level");
  app.SwitchState(MakeClassId("level"), "");
  app.GetSettings()->frequency = 22050;
  app.Quit();
  EXPECT_EQ(app.GetStatus(), application_c::status_quit);
  EXPECT_EQ(app.GetCurrentState(), nullptr);
  EXPECT_EQ(log.back(), "Leave level");
  // A second settings object is loaded from the store, so the value has been written and read back
  // and not merely kept in the application.
  settings_c stored;
  stored.Load();
  EXPECT_EQ(stored.frequency, 22050);
}

TEST_F(app_fixture, TheEndLeavesWhatAnotherCopyOfTheGameSavedMeanwhile)
{
  const struct {
    // The outcome is a merge: values this run changed win, and those it left alone keep what the
    // other copy stored. In the last case progress becomes 3 and bits 8, yet the frequency stays
    // at the other copy's 22050.
    const char* what;
    bool earlier_settings; // an earlier run saved them; else a first start
    bool changes;          // this run wins the third mission and sets 8-bit sound
    uint32 progress;       // stored after the end
    uint32 bits;
  } cases[] = {
      {"a first start", false, false, 1, 16},
      {"a later start", true, false, 1, 16},
      {"a later start that changes some", true, true, 3, 8},
  };
  const std::string product_key = GetProductKeyPath(settings_company, settings_product);
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const std::filesystem::path folder = registry.Folder() / test.what;
    // Each case gets its own store folder, so nothing saved by the case before it can decide the
    // result. It must be set before the application starts and reads its settings.
    registry_store_c::SetCurrentUserFolder(folder);
    if (test.earlier_settings)
      settings_c().Save();
    application_c& app = MakeApplication();
    // Another copy of the game on the same settings wins the first mission
    // and changes its mixing rate while this one runs.
    {
      // Written while the application is already running, through a store object of its own. The
      // block ends before Quit, so both objects are gone when the application saves.
      registry_store_c other_game(folder);
      registry_key_c key;
      ASSERT_TRUE(key.Create(other_game, product_key.c_str()));
      ASSERT_TRUE(key.WriteDword(player_c::progress_value, 1));
      ASSERT_TRUE(key.WriteDword("version", settings_version));
      ASSERT_TRUE(key.WriteDword("frequency", 22050));
    }
    if (test.changes) {
      // Progress goes past the other copy's 1, and the number of bits is a setting the other copy
      // does not touch.
      app.GetProgress().progress = 3;
      app.GetSettings()->bits = 8;
    }
    app.Quit();
    application.reset();
    // Opened only after the application is gone, so it sees what a later start would see.
    registry_store_c next_start(folder);
    EXPECT_EQ(test.progress, next_start.QueryValue(product_key, player_c::progress_value)->GetDword());
    EXPECT_EQ(22050u, next_start.QueryValue(product_key, "frequency")->GetDword());
    // The value may be absent, since a run that left it alone need not have stored it; absent
    // counts as 16.
    const std::optional<registry_value_t> bits = next_start.QueryValue(product_key, "bits");
    EXPECT_EQ(test.bits, bits ? bits->GetDword() : 16u);
  }
}

TEST_F(app_fixture, ANewPlayerWithoutGoodDefaultBindingsIsTold)
{
  // The good bindings come from the checkout. Without them neither the good nor the shortened case
  // can be built, so the test is skipped and not failed.
  const std::filesystem::path defaults = velmora_test::CheckoutFolder() / "actions.accfg";
  if (!std::filesystem::exists(defaults))
    GTEST_SKIP() << "no bindings file in the checkout";
  std::ifstream stream(defaults, std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  const std::string warning = "Velmora warning: the key bindings file \"actions.accfg\" ";
  const std::string consequence = ": no action has a key, and in flight the plane answers none";
  const struct {
    const char* what;
    std::optional<std::string> bytes;  // none: no file
    std::string told;                  // empty: nothing
  } cases[] = {
      {"good", whole, ""},
      {"missing", std::nullopt, warning + "is missing" + consequence},
      {"cut short", whole.substr(0, 40),
       warning + "is cut short (40 of " + std::to_string(whole.size()) + " bytes)" + consequence},
      {"not a bindings file", "fire=space\n", warning + "is not a bindings file" + consequence},
      {"a chunk of zeros of 1 MiB", Text(velmora_test::ZeroedBlob(1000, 1u << 20)), warning + "is damaged" + consequence},
      {"a huge declared count", Text(velmora_test::ZeroedBlob(8000, 64u << 10)), warning + "is damaged" + consequence},
  };
  // Remembered because each case moves the whole process into a temporary folder; a later test
  // would otherwise start in a folder that has been removed.
  const std::filesystem::path previous = std::filesystem::current_path();
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    velmora_test::temp_folder_c folder;
    // The bindings and the debug file are found by bare name, so changing the folder before the
    // application starts gives each case its own pair.
    std::filesystem::current_path(folder.Path());
    if (test.bytes)
      velmora_test::WriteFile(folder.Path() / "actions.accfg", *test.bytes);
    ::testing::internal::CaptureStderr();
    application_c& app = MakeApplication();
    const std::string told = ::testing::internal::GetCapturedStderr();
    // Either the bindings were loaded and nothing is told, or there are no actions and the player
    // is told; a silent failure would break this.
    EXPECT_EQ(app.GetControllers()->GetActionCount() > 0, test.told.empty());
    // Ends the application before its debug file is read.
    application.reset();
    const std::string debug = ReadWhole(folder.Path() / "quorvin.dbg");
    // The file stays as it was: nothing writes defaults over it.
    if (test.bytes) {
      // Compared as a plain bool, so a failure does not print a file of up to a mebibyte.
      EXPECT_TRUE(ReadWhole(folder.Path() / "actions.accfg") == *test.bytes);
    }
    std::filesystem::current_path(previous);
    // The same text must reach the error stream and the debug file, once and with nothing around
    // it; the good case demands that both be empty.
    EXPECT_EQ(test.told.empty() ? "" : test.told + "\n", told);
    EXPECT_EQ(test.told.empty() ? "" : test.told + "\n", debug);
  }
}

// The player's stored bindings that are damaged are told, on the terminal
// and in the debug file, with the store's path; the defaults take their
// place, and the store keeps them as they were.
TEST_F(app_fixture, DamagedStoredBindingsAreToldAndKept)
{
  const std::filesystem::path defaults = velmora_test::CheckoutFolder() / "actions.accfg";
  if (!std::filesystem::exists(defaults))
    GTEST_SKIP() << "no bindings file in the checkout";
  const struct {
    const char* what;
    std::vector<uint8> blob;
    // Added to the blob's real size when the declared size is stored. The last case declares one
    // byte too many, so its message speaks of 4097 for a blob of 4096.
    int size_change;
    const char* problem;
  } cases[] = {
      {"a chunk of zeros of 1 MiB", velmora_test::ZeroedBlob(1000, 1u << 20), 0, "is damaged"},
      {"a huge declared count", velmora_test::ZeroedBlob(8000, 64u << 10), 0, "is damaged"},
      {"a size that is not the blob's", velmora_test::ZeroedBlob(1000, 4096), 1,
       "is missing or not of its declared size (4097 bytes)"},
  };
  const std::filesystem::path previous = std::filesystem::current_path();
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    velmora_test::temp_folder_c folder;
    std::filesystem::current_path(folder.Path());
    // A good defaults file lies in the folder, so that something can take the place of the damaged
    // bindings; the action count below shows that it did.
    std::filesystem::copy_file(defaults, folder.Path() / "actions.accfg");
    registry_key_c key;
    ASSERT_TRUE(key.Create(registry.Store(), "Software\\Brimvale Digital\\Velmora"));
    // All three values are stored before the application is made, as it reads them while starting.
    // Each case overwrites those of the case before, for the store is shared by the whole test.
    ASSERT_TRUE(key.WriteDword("controllers_size", int(test.blob.size()) + test.size_change));
    ASSERT_TRUE(key.WriteDword("controllers_version", 100));
    ASSERT_TRUE(key.WriteBinary("controllers", test.blob.data(), uint(test.blob.size())));
    ::testing::internal::CaptureStderr();
    application_c& app = MakeApplication();
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_GT(app.GetControllers()->GetActionCount(), 0);
    application.reset();
    const std::string debug = ReadWhole(folder.Path() / "quorvin.dbg");
    std::filesystem::current_path(previous);
    const std::string line = "Velmora warning: the key bindings \"controllers\" in \"" +
                             registry.Store().GetFile().string() + "\" " + test.problem +
                             ": the defaults of \"actions.accfg\" are used, the stored ones stay as they are\n";
    EXPECT_EQ(told, line);
    EXPECT_EQ(debug, line);
    // Read back after the application has ended, which covers anything its shutdown might have
    // written: the damaged bytes must be the very ones put in.
    registry_key_c reading;
    ASSERT_TRUE(reading.Open(registry.Store(), "Software\\Brimvale Digital\\Velmora"));
    std::vector<uint8> kept(test.blob.size());
    ASSERT_TRUE(reading.ReadBinary("controllers", kept.data(), uint(kept.size())));
    EXPECT_TRUE(kept == test.blob);
  }
}

TEST_F(app_fixture, MusicWithoutSoundSystemDoesNothing)
{
  application_c& app = MakeApplication();
  // The fixture provides no sound system, so a request for music has to be ignored without an
  // error; an empty or null name must be just as harmless.
  app.PlayMusic("data\\music\\menu.ogg", 0.0f, -3.0f);
  EXPECT_EQ(app.GetMusic(), nullptr);
  app.PlayMusic("", 0.0f, 0.0f);
  app.PlayMusic(nullptr, 0.0f, 0.0f);
  EXPECT_EQ(app.GetMusic(), nullptr);
}

TEST_F(app_fixture, ClockStandsStillWhilePaused)
{
  application_c& app = MakeApplication(true);
  app.Tick();
  // Taken after one paused frame. The next frame must give exactly the same time, so plain
  // equality is right here in spite of the floats.
  const float first = app.GetTime();
  app.Tick();
  EXPECT_EQ(app.GetTime(), first);
  EXPECT_EQ(app.GetFrameDelta(), 0.0f);
  EXPECT_TRUE(app.IsPaused());
  app.Pause(false);
  EXPECT_FALSE(app.IsPaused());
  app.Tick();
  // Not strictly greater: two frames can follow each other so closely that the time read is the
  // same.
  EXPECT_GE(app.GetTime(), first);
}

} // namespace
