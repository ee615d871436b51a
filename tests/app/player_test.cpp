/*
 * Checks how the player's progress moves between memory and the registry. Each test seeds or
 * leaves out the "current player" value in a temporary registry, calls the player, then compares
 * the progress in memory with the stored one. Loading may write a default, while completing a
 * mission and resetting change memory only, until Save is called.
 */
#include "app/player.h"

#include <gtest/gtest.h>

#include "app/shared_flags.h"
#include "platform/registry_key.h"
#include "support/temporary_registry.h"

namespace {

const char* const product_key = "Software\\Brimvale Digital\\Velmora";

// The outro flag is global, so it is cleared before and after each test to keep one test's win out
// of the next.
class Player : public ::testing::Test {
protected:
  void SetUp() override { shared_flags[shared_flag_play_outro] = false; }
  void TearDown() override { shared_flags[shared_flag_play_outro] = false; }

  // A failed ASSERT leaves only this helper, not the test that called it.
  void StoreProgress(int _progress)
  {
    registry_key_c key;
    ASSERT_TRUE(key.Create(registry.Store(), product_key));
    ASSERT_TRUE(key.WriteDword("current player", _progress));
  }

  // An empty result means that the key or a readable number is missing, which keeps "nothing
  // stored" apart from a stored 0.
  std::optional<int> StoredProgress()
  {
    registry_key_c key;
    int value = 0;
    if (!key.Open(registry.Store(), product_key) || !key.ReadDword("current player", value))
      return std::nullopt;
    return value;
  }

  velmora_test::temporary_registry_c registry;
  player_c player;
};

TEST_F(Player, WritesProgressZeroAtOnceWhenNoneIsStored)
{
  // A progress other than 0 beforehand proves that Load sets it.
  player.progress = 4;
  player.Load();
  EXPECT_EQ(0, player.progress);
  EXPECT_EQ(0, StoredProgress());
}

TEST_F(Player, WritesProgressZeroOverAValueOfTheWrongType)
{
  registry_key_c key;
  ASSERT_TRUE(key.Create(registry.Store(), product_key));
  ASSERT_TRUE(key.WriteBinary("current player", "\x05\0\0", 3));
  key.Close();
  player.Load();
  EXPECT_EQ(0, player.progress);
  EXPECT_EQ(0, StoredProgress());
}

TEST_F(Player, LoadsTheStoredProgress)
{
  StoreProgress(7);
  player.Load();
  EXPECT_EQ(7, player.progress);
  EXPECT_EQ(0, player.mission);
}

TEST_F(Player, CompletingMissionsUnlocksOnlyFromTheFrontierAndWritesNothing)
{
  // The win is saved when its level is left, outside the mission script.
  const struct {
    // A win at or beyond the current progress moves it to mission + 1 (3 and 5 give 6), an earlier
    // mission leaves it alone, and it stops at 19. Winning mission 19 asks for the outro; 20 does
    // not.
    int progress;
    int mission;
    int expected_progress;
    bool outro;
  } cases[] = {
      {3, 3, 4, false},
      {3, 2, 3, false},
      {19, 19, 19, true},
      {3, 5, 6, false},
      {19, 20, 19, false},
  };
  for (const auto& test : cases) {
    // No case expects -1, so a progress written by mistake would show.
    StoreProgress(-1);
    shared_flags[shared_flag_play_outro] = false;
    player.progress = test.progress;
    player.mission = test.mission;
    // Counted after the seeding, so that even a write of an unchanged value is noticed.
    const size_t writes = registry.Store().GetWriteCount();
    player.MissionCompleted();
    EXPECT_EQ(test.expected_progress, player.progress) << test.progress << " " << test.mission;
    EXPECT_EQ(writes, registry.Store().GetWriteCount()) << test.progress << " " << test.mission;
    EXPECT_EQ(-1, StoredProgress()) << test.progress << " " << test.mission;
    EXPECT_EQ(test.outro, shared_flags[shared_flag_play_outro]) << test.progress << " " << test.mission;
  }
}

TEST_F(Player, ResetGoesBackToTheFirstMissionWithoutSaving)
{
  StoreProgress(6);
  player.progress = 6;
  player.ResetProgress();
  EXPECT_EQ(0, player.progress);
  EXPECT_EQ(6, StoredProgress());
  player.Save();
  EXPECT_EQ(0, StoredProgress());
}

} // namespace
