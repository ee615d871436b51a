/*
 * Checks the conversions between HSV and RGB against tables of known pairs, with hue in degrees
 * and the other components from 0 to 1. A hue of -1 stands for a gray without hue.
 */
#include "image/color_space.h"

#include <gtest/gtest.h>

namespace {

struct hsv_case_t {
  float hue;
  float saturation;
  float value;
  float red;
  float green;
  float blue;
};

TEST(HsvToRgb, SectorsGraysAndWrappedHues)
{
  // For 90, 0.5, 0.8 the largest channel is 0.8 and the smallest 0.8 * (1 - 0.5) = 0.4; red lies
  // halfway between them at 0.6.
  const hsv_case_t cases[] = {
    {0, 1, 1, 1, 0, 0},       {60, 1, 1, 1, 1, 0},     {120, 1, 1, 0, 1, 0},  {180, 1, 1, 0, 1, 1},
    {240, 1, 1, 0, 0, 1},     {300, 1, 1, 1, 0, 1},    {30, 1, 1, 1, 0.5f, 0}, {360, 1, 1, 1, 0, 0},
    {90, 0.5f, 0.8f, 0.6f, 0.8f, 0.4f},
    // no saturation or no hue: the gray of the value
    {200, 0, 0.25f, 0.25f, 0.25f, 0.25f}, {-1, 1, 0.5f, 0.5f, 0.5f, 0.5f},
    // beyond 360 the hue comes round again
    {480, 1, 1, 0, 1, 0},     {720, 1, 1, 1, 0, 0},    {359.99999f, 1, 1, 1, 0, 0},
  };
  for (const hsv_case_t& c : cases) {
    // No expected value is near -9, so an output left unwritten fails.
    float red = -9, green = -9, blue = -9;
    HsvToRgb(c.hue, c.saturation, c.value, red, green, blue);
    EXPECT_NEAR(red, c.red, 1e-4f) << c.hue;
    EXPECT_NEAR(green, c.green, 1e-4f) << c.hue;
    EXPECT_NEAR(blue, c.blue, 1e-4f) << c.hue;
  }
}

TEST(RgbToHsv, HueSaturationValue)
{
  const hsv_case_t cases[] = {
    {0, 1, 1, 1, 0, 0},    {120, 1, 1, 0, 1, 0},   {240, 1, 1, 0, 0, 1}, {300, 1, 1, 1, 0, 1},
    {60, 1, 1, 1, 1, 0},   {90, 0.5f, 0.8f, 0.6f, 0.8f, 0.4f},
    {-1, 0, 0.5f, 0.5f, 0.5f, 0.5f}, {-1, 0, 0, 0, 0, 0},
  };
  for (const hsv_case_t& c : cases) {
    float hue = -9, saturation = -9, value = -9;
    RgbToHsv(c.red, c.green, c.blue, hue, saturation, value);
    EXPECT_NEAR(hue, c.hue, 1e-3f) << c.red << " " << c.green << " " << c.blue;
    EXPECT_NEAR(saturation, c.saturation, 1e-5f);
    EXPECT_NEAR(value, c.value, 1e-5f);
  }
}

} // namespace
