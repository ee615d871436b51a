/*
 * Checks how a footprint counts the bytes a mission keeps, refuses charges past its bound, and
 * gets them back through releases, named accounts and movable charges.
 */
#include "world/footprint.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::string ChargeError(footprint_c& _footprint, size_t _bytes)
{
  try {
    _footprint.Charge(_bytes);
  } catch (const footprint_error_c& _error) {
    return _error.what();
  }
  return "";
}

TEST(Footprint, ChargesUpToTheBoundAndNamesTheChargerPastIt)
{
  footprint_c footprint(size_t(3) << 20);
  footprint.Charge(size_t(2) << 20);
  {
    const footprint_c::charger_scope_c outer(footprint, "CreateVisual");
    {
      const footprint_c::charger_scope_c inner(footprint, "PlayFX");
      // One byte too many, as 2 MiB are charged already. The innermost scope names the charger;
      // when it ends the outer name returns, and outside both it is "?".
      EXPECT_EQ(ChargeError(footprint, (size_t(1) << 20) + 1),
                "PlayFX: the mission keeps too much (more than 3 MiB of objects, effects, visuals, scenes and what "
                "else its commands made)");
    }
    EXPECT_EQ(ChargeError(footprint, size_t(2) << 20).find("CreateVisual: "), 0u);
  }
  // The largest size_t: added to the 2 MiB it would wrap round to a smaller total, yet it must be
  // refused.
  EXPECT_EQ(ChargeError(footprint, size_t(-1)).find("?: "), 0u);
  // A refused charge counts nothing; exactly up to the bound is fine.
  EXPECT_EQ(footprint.GetTotal(), size_t(2) << 20);
  EXPECT_EQ(ChargeError(footprint, size_t(1) << 20), "");
  EXPECT_EQ(footprint.GetPeak(), size_t(3) << 20);
  // More than is held: the total stops at 0 instead of wrapping.
  footprint.Release(size_t(5) << 20);
  EXPECT_EQ(footprint.GetTotal(), 0u);
  EXPECT_EQ(footprint.GetPeak(), size_t(3) << 20);
}

TEST(Footprint, AnAccountHoldsWhatTheLastReplaceAndTheAddsAfterItCharged)
{
  footprint_c footprint(1000);
  footprint.Charge(100);
  footprint.Replace("planet", 500);
  footprint.Add("planet", 200);
  EXPECT_EQ(footprint.GetTotal(), 800u);
  // The new planet replaces the old one with what was added to it.
  footprint.Replace("planet", 600);
  EXPECT_EQ(footprint.GetTotal(), 700u);
  // The 600 goes first, leaving 100, and 100 + 901 is one past the bound.
  EXPECT_THROW(footprint.Replace("planet", 901), footprint_error_c);
  EXPECT_EQ(footprint.GetTotal(), 100u) << "the old one is gone even when the new one is refused";
  footprint.Replace("stars", 50);
  EXPECT_THROW(footprint.Add("stars", 900), footprint_error_c);
  // The refused add left the account at 50, which replacing it with 0 gives back.
  footprint.Replace("stars", 0);
  EXPECT_EQ(footprint.GetTotal(), 100u);
}

TEST(Footprint, AChargeIsReleasedWhenDroppedAndKeepsItsFootprintAlive)
{
  auto footprint = std::make_shared<footprint_c>(100);
  footprint_charge_c first(footprint, 60);
  EXPECT_THROW(footprint_charge_c(footprint, 41), footprint_error_c);
  EXPECT_EQ(footprint->GetTotal(), 60u);
  footprint_charge_c moved(std::move(first));
  EXPECT_EQ(first.GetBytes(), 0u);
  // The move left this charge empty, so dropping it does not give the 60 back early.
  first.Drop();
  EXPECT_EQ(footprint->GetTotal(), 60u);
  footprint_charge_c second(footprint, 40);
  // The 40 held before is released as the 60 moves in, so the total falls from 100 to 60.
  second = std::move(moved);
  EXPECT_EQ(footprint->GetTotal(), 60u);
  const std::weak_ptr<footprint_c> watched = footprint;
  footprint.reset();
  EXPECT_FALSE(watched.expired());
  // This is the last charge that holds the footprint, so dropping it also destroys the footprint.
  second.Drop();
  EXPECT_TRUE(watched.expired());
  // Without a footprint nothing is charged.
  EXPECT_EQ(footprint_charge_c(nullptr, 1000).GetBytes(), 0u);
}

} // namespace
