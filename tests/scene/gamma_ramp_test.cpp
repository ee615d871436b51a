/*
 * Checks how the renderer turns brightness, contrast, gamma, levels and inversion into a ramp of
 * grey values, and when it sends that ramp. Each setter clamps its value, compares it with the
 * stored one and marks the ramp as changed only if they differ. Its second argument says whether
 * to send the ramp at once or leave it for a later update. The recording renderer keeps the last
 * ramp and a list of calls, which Greys() and Count() read back.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>

#include <gtest/gtest.h>

#include "support/recording_renderer.h"

using velmora_test::recording_renderer_c;

namespace {

// The grey values of the last ramp, after checking its shape.
std::vector<float> Greys(const recording_renderer_c& _renderer)
{
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and do not compile
  // in a function that returns one.
  EXPECT_EQ(_renderer.gamma_ramp.size(), renderer_c::gamma_ramp_size);
  std::vector<float> greys;
  for (const vector3_c& entry : _renderer.gamma_ramp) {
    EXPECT_EQ(entry.x, entry.y);
    EXPECT_EQ(entry.x, entry.z);
    greys.push_back(entry.x);
  }
  return greys;
}

TEST(GammaRamp, DefaultParametersGiveTheIdentity)
{
  recording_renderer_c renderer;
  // Gamma is 1 from the start, and setting an unchanged value sends nothing. It has to move to 2
  // and back for a ramp to be sent at all.
  renderer.SetGamma(2.0f, false);
  renderer.SetGamma(1.0f, true);
  const std::vector<float> greys = Greys(renderer);
  for (uint i = 0; i < greys.size(); ++i) EXPECT_NEAR(greys[i], i / 255.0f, 1e-6f) << i;
}

TEST(GammaRamp, InvertAloneMirrorsTheIdentity)
{
  recording_renderer_c renderer;
  renderer.SetInvert(true, true);
  const std::vector<float> greys = Greys(renderer);
  for (uint i = 0; i < greys.size(); ++i) EXPECT_NEAR(greys[i], 1.0f - i / 255.0f, 1e-6f) << i;
}

TEST(GammaRamp, GammaRaisesToItsReciprocal)
{
  recording_renderer_c renderer;
  renderer.SetGamma(2.0f, true);
  const std::vector<float> greys = Greys(renderer);
  EXPECT_EQ(greys[0], 0.0f);
  // Entry 64 stands for 64 / 255 = 0.251; raised to 1 / 2 it becomes 0.501.
  EXPECT_NEAR(greys[64], std::sqrt(64 * 0.003921569f), 1e-6f);
  EXPECT_NEAR(greys[255], 1.0f, 1e-6f);
}

TEST(GammaRamp, LevelsZeroLeavesTwoGreys)
{
  recording_renderer_c renderer;
  renderer.SetLevels(0.0f, true);
  const std::vector<float> greys = Greys(renderer);
  // The step is 0.0042857, so one grey level is 1 / (255 × 0.0042857) = 0.915, or 233.3 entries.
  // Rounding to the nearest level changes at half of that, 116.7: entry 116 still gives 0, and 117
  // already gives 0.915.
  const float step = 0.01f / 0.7f - 0.01f;
  for (uint i = 0; i <= 116; ++i) EXPECT_EQ(greys[i], 0.0f) << i;
  for (uint i = 117; i <= 255; ++i) EXPECT_NEAR(greys[i], 1.0f / (255.0f * step), 1e-5f) << i;
  EXPECT_NEAR(greys[255], 0.915f, 1e-3f);
}

TEST(GammaRamp, QuantisedLevelsGiveFewGreysAndNeverPassOne)
{
  struct case_t {
    float levels;
    size_t greys;
  };
  for (const case_t& c : {case_t{0.5f, 6}, case_t{0.9f, 35}, case_t{0.95f, 0}}) {
    SCOPED_TRACE(c.levels);
    recording_renderer_c renderer;
    renderer.SetLevels(c.levels, true);
    const std::vector<float> greys = Greys(renderer);
    // A count of 0 marks a case where only the order and the limits are checked.
    if (c.greys != 0) {
      EXPECT_EQ(std::set<float>(greys.begin(), greys.end()).size(), c.greys);
    }
    EXPECT_TRUE(std::is_sorted(greys.begin(), greys.end()));
    // The top step of a coarse quantisation lands a hair above 1; a device
    // ramp entry past 1 would wrap to black when scaled to 16 bits.
    EXPECT_LE(*std::max_element(greys.begin(), greys.end()), 1.0f);
    EXPECT_GE(*std::min_element(greys.begin(), greys.end()), 0.0f);
  }
}

TEST(GammaRamp, ContrastAndBrightnessClampEachStep)
{
  recording_renderer_c renderer;
  renderer.SetContrast(1.0f, true);  // stored as the largest contrast
  std::vector<float> greys = Greys(renderer);
  // At this contrast the ramp is a hard edge at one half: 127 / 255 = 0.498 falls to 0 and 128 /
  // 255 = 0.502 rises to 1.
  EXPECT_EQ(greys[0], 0.0f);
  EXPECT_EQ(greys[127], 0.0f);
  EXPECT_EQ(greys[128], 1.0f);
  EXPECT_EQ(greys[255], 1.0f);

  // Contrast is put back without sending, so the next ramp carries both changes and shows
  // brightness alone. Entry 128 would reach 1.002 and is held at 1.
  renderer.SetContrast(0.0f, false);
  renderer.SetBrightness(0.5f, true);
  greys = Greys(renderer);
  EXPECT_NEAR(greys[0], 0.5f, 1e-6f);
  EXPECT_EQ(greys[128], 1.0f);
  EXPECT_EQ(greys[255], 1.0f);

  // Even the brightest entry ends at 1 - 1 = 0, and the others are held there instead of going
  // negative.
  renderer.SetBrightness(-1.0f, true);
  greys = Greys(renderer);
  EXPECT_EQ(*std::max_element(greys.begin(), greys.end()), 0.0f);
}

// Stored values are compared exactly. The contrast limit 0.99999988 is 1 - FLT_EPSILON, so 1 -
// contrast cannot reach zero; the lower limit of gamma likewise keeps its reciprocal finite.
TEST(GammaSetters, ClampTheirValues)
{
  struct case_t {
    const char* name;
    void (renderer_c::*set)(float, bool);
    float (renderer_c::*get)() const;
    float value;
    float stored;
    bool changed;  // false when the clamped value is the initial one
  };
  const case_t cases[] = {
      {"brightness above", &renderer_c::SetBrightness, &renderer_c::GetBrightness, 2.0f, 1.0f, true},
      {"brightness below", &renderer_c::SetBrightness, &renderer_c::GetBrightness, -3.0f, -1.0f, true},
      {"contrast above", &renderer_c::SetContrast, &renderer_c::GetContrast, 1.0f, 0.99999988f, true},
      {"contrast below", &renderer_c::SetContrast, &renderer_c::GetContrast, -5.0f, -0.99999988f, true},
      {"gamma zero", &renderer_c::SetGamma, &renderer_c::GetGamma, 0.0f, FLT_EPSILON, true},
      {"gamma negative", &renderer_c::SetGamma, &renderer_c::GetGamma, -2.0f, FLT_EPSILON, true},
      {"gamma at epsilon", &renderer_c::SetGamma, &renderer_c::GetGamma, FLT_EPSILON, FLT_EPSILON, true},
      {"levels above", &renderer_c::SetLevels, &renderer_c::GetLevels, 1.5f, 1.0f, false},
      {"levels below", &renderer_c::SetLevels, &renderer_c::GetLevels, -0.5f, 0.0f, true},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    // A new renderer for each case, so that the changed flag and the call list start out clear.
    recording_renderer_c renderer;
    (renderer.*c.set)(c.value, false);
    EXPECT_EQ((renderer.*c.get)(), c.stored);
    EXPECT_EQ(renderer.IsGammaRampChanged(), c.changed);
    EXPECT_TRUE(renderer.calls.empty());
  }
}

TEST(GammaSetters, AnUnchangedValueDoesNothingEvenWithUpdate)
{
  recording_renderer_c renderer;
  renderer.SetGamma(1.0f, true);
  renderer.SetLevels(3.0f, true);  // clamps to the 1 it already has
  renderer.SetInvert(false, true);
  EXPECT_FALSE(renderer.IsGammaRampChanged());
  EXPECT_EQ(renderer.Count("SetGammaRamp"), 0);

  // The first call changes the value and sends a ramp; the second finds 2 already stored and sends
  // none.
  renderer.SetGamma(2.0f, true);
  renderer.SetGamma(2.0f, true);
  EXPECT_EQ(renderer.Count("SetGammaRamp"), 1);
}

TEST(GammaSetters, DeferredChangesGoOutTogetherAtTheNextUpdate)
{
  recording_renderer_c renderer;
  renderer.SetInvert(true, false);
  renderer.SetGamma(2.0f, false);
  EXPECT_EQ(renderer.Count("SetGammaRamp"), 0);
  EXPECT_TRUE(renderer.IsGammaRampChanged());

  renderer.UpdateGammaRamp();
  EXPECT_EQ(renderer.Count("SetGammaRamp"), 1);
  EXPECT_FALSE(renderer.IsGammaRampChanged());
  const std::vector<float> greys = Greys(renderer);
  EXPECT_NEAR(greys[0], 1.0f, 1e-6f);
  EXPECT_NEAR(greys[255], 0.0f, 1e-6f);
  // Inversion comes before gamma: 1 - 191 / 255 = 0.251, whose root is 0.501. The other order
  // would give 1 - 0.865 = 0.135.
  EXPECT_NEAR(greys[191], std::sqrt(1.0f - 191 * 0.003921569f), 1e-6f);

  // Nothing changed since: no second ramp.
  renderer.UpdateGammaRamp();
  EXPECT_EQ(renderer.Count("SetGammaRamp"), 1);
}

} // namespace
