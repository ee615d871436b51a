/*
 * Paints flares from a flare_def_c into small images and checks chosen pixels against values
 * worked out by hand, then compares, writes and reads back the description itself. Streaks advance
 * a noise state that outlives each MakeFlare call, so the painting tests share a fixture that
 * resets it. Pixels are read as raw 32-bit values, which lets the checks cover the fourth byte as
 * well as the colours.
 */
#include "image/flare.h"

#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "image/image.h"
#include "image_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using image_test::GetPixel;
using image_test::GetPixels;

// The cast to uint8 drops the fourth byte that is still above red after the shift.
uint8 Red(const image_c& _image, int _i, int _j)
{
  return static_cast<uint8>(GetPixel(_image, _i, _j) >> 16);
}

// Compares the whole pixel value, so a nonzero fourth byte counts as not black too.
bool IsBlack(const image_c& _image)
{
  for (uint32 pixel : GetPixels(_image))
    if (pixel != 0)
      return false;
  return true;
}

// Keeps the streak noise of one test from reaching the next.
class Flare : public testing::Test {
protected:
  // The noise results expected below, such as 8908 after three streaks, hold only from this
  // starting state.
  void SetUp() override { SetFlareNoiseState(87968337); }
  void TearDown() override { SetFlareNoiseState(87968337); }
};

TEST_F(Flare, DefaultDescriptionPaintsBlack)
{
  image_c image(64, 64, format_e::bgr);
  // Starting from white shows that MakeFlare overwrites the old contents even when the description
  // adds no light.
  image.Fill(bgra_c(0xFFFFFFFFu));
  image.MakeFlare(flare_def_c());
  EXPECT_TRUE(IsBlack(image));
}

TEST_F(Flare, GlowIsAConeOfItsColour)
{
  // 66 x 66: R = 32, so r = 0.5 at 16 pixels from the centre (33, 33).
  flare_def_c def;
  def.glow_color = vector3_c(1, 0, 0);
  def.glow_power = 1.0f;
  image_c image(66, 66, format_e::bgr);
  image.MakeFlare(def);
  EXPECT_EQ(Red(image, 33, 33), 255);
  // Half of 255 is 127.5, and the conversion to a byte truncates it to 127.
  EXPECT_EQ(Red(image, 33 + 16, 33), 127);
  EXPECT_EQ(Red(image, 33, 33 - 16), 127);
  EXPECT_EQ(Red(image, 33 + 32, 33), 0) << "r = 1 is outside";
  EXPECT_EQ(GetPixel(image, 33, 33) & 0xFF00FFFFu, 0u) << "green, blue and the fourth byte stay 0";
}

TEST_F(Flare, FourRaysPointRightUpLeftAndDown)
{
  flare_def_c def;
  def.color = vector3_c(1, 1, 1);
  def.rotation = 0.0f;
  def.primary_rays = 4;
  def.primary_ray_brightness = 1.0f;
  image_c image(64, 64, format_e::bgr);
  image.MakeFlare(def);
  // Rays count y towards the first row: y = 31 - j. R = 31, so ten pixels
  // out a ray has faded to 1 - 10 / 31.
  const int expected = static_cast<int>((1.0f - 10.0f / 31.0f) * 255.0f);
  // The four points lie ten pixels from column 32, row 31, in the order right, up, left, down.
  const struct {
    int i, j;
  } tips[] = {{42, 31}, {32, 21}, {22, 31}, {32, 41}};
  // The expected value is 172 (0.677 x 255 = 172.7, truncated); a tolerance of 1 absorbs rounding
  // in the ray's angle and distance.
  for (const auto& tip : tips)
    EXPECT_NEAR(Red(image, tip.i, tip.j), expected, 1) << tip.i << "," << tip.j;
  for (int i = 0; i < 64; ++i)
    EXPECT_EQ(GetPixel(image, i, 0), 0u) << "the first row is a full radius away: " << i;
  // Ten pixels right and ten down is the diagonal midway between two of the four rays.
  EXPECT_EQ(Red(image, 42, 41), 0) << "between the rays";
}

// With a rim of 0 there is no fade: x = 15 lies inside the radius of 15.5 and is full blue, x = 16
// is already 0. The expected 0xFF also requires alpha 0.
TEST_F(Flare, DiscWithoutRimHasAHardEdge)
{
  flare_def_c def;
  def.disc_color = vector3_c(0, 0, 1);
  def.disc_size = 0.5f;
  def.disc_rim = 0.0f;
  image_c image(64, 64, format_e::bgra);
  image.MakeFlare(def);
  // Radius 31 x 0.5 = 15.5 around (32, 32).
  for (int x = 0; x < 32; ++x)
    EXPECT_EQ(GetPixel(image, 32 + x, 32), x <= 15 ? 0xFFu : 0u) << x;
}

TEST_F(Flare, GrayscaleTakesOnlyTheBlueTerm)
{
  flare_def_c def;
  def.glow_color = vector3_c(1, 0, 0);
  image_c image(32, 32, format_e::grayscale);
  image.MakeFlare(def);
  EXPECT_TRUE(IsBlack(image));
  // The same glow moved from red to blue now reaches 255 at the centre, so the black result before
  // came from the channel and not from the shape.
  def.glow_color = vector3_c(0, 0, 1);
  image.MakeFlare(def);
  EXPECT_EQ(GetPixel(image, 16, 16), 255u);
}

// MakeFlare clears the image before it looks at the format. A bgr_565 image is therefore black
// after the exception, while for dxt1 the exception already comes from Fill and carries Fill's
// text.
TEST_F(Flare, OtherFormatsAreFilledThenRefused)
{
  flare_def_c def;
  def.glow_color = vector3_c(1, 1, 1);
  image_c image(8, 8, format_e::bgr_565);
  image.Fill(bgra_c(0xFFFFFFFFu));
  EXPECT_TRUE(image_test::ThrowsInvalidArgument([&] { image.MakeFlare(def); },
                                                "void image_c::MakeFlare(const flare_def_c& _flare_def)"));
  EXPECT_TRUE(IsBlack(image));
  image_c dxt(8, 8, format_e::dxt1);
  EXPECT_TRUE(image_test::ThrowsInvalidArgument([&] { dxt.MakeFlare(def); }, "void image_c::Fill(bgra_c _bgra)"));
}

TEST_F(Flare, TinyImagesAndNonPositiveScalesStayBlack)
{
  flare_def_c def;
  def.glow_color = def.dot_color = def.disc_color = def.ring_color = def.color = vector3_c(1, 1, 1);
  def.primary_rays = 3;
  // R is half the width less one, as in 66 giving 32 and 64 giving 31, so a width of 2 leaves a
  // radius of 0 and nothing is lit.
  image_c tiny(2, 2, format_e::bgra);
  tiny.MakeFlare(def);
  EXPECT_TRUE(IsBlack(tiny));
  def.brightness = 0.0f;
  image_c dark(16, 16, format_e::bgra);
  dark.MakeFlare(def);
  EXPECT_TRUE(IsBlack(dark));
}

// Gives every part a colour and asks for both kinds of rays and for streaks, so the tests that use
// it cover the noise as well. Fields not set here keep their defaults.
flare_def_c FullDescription()
{
  flare_def_c def;
  def.color = vector3_c(1.0f, 0.8f, 0.3f);
  def.glow_color = vector3_c(0.2f, 0.4f, 1.0f);
  def.dot_color = vector3_c(1, 1, 1);
  def.ring_color = vector3_c(0.5f, 0.1f, 0.9f);
  def.disc_color = vector3_c(0.1f, 0.1f, 0.1f);
  def.primary_rays = 6;
  def.secondary_rays = 5;
  def.streaks = 3;
  return def;
}

TEST_F(Flare, SameDescriptionAndNoiseStatePaintTheSameTexture)
{
  const flare_def_c def = FullDescription();
  image_c first(48, 48, format_e::bgra);
  first.MakeFlare(def);
  // From the starting state, whose low 16 bits are 19025, the steps are 4294, 52479 and 8908.
  EXPECT_EQ(GetFlareNoiseState(), 8908u) << "three streaks step the noise three times";

  image_c second(48, 48, format_e::bgra);
  second.MakeFlare(def);
  EXPECT_NE(GetPixels(first), GetPixels(second)) << "the streaks move on";

  SetFlareNoiseState(87968337);
  image_c again(48, 48, format_e::bgra);
  again.MakeFlare(def);
  EXPECT_EQ(GetPixels(first), GetPixels(again));
  for (uint32 pixel : GetPixels(again))
    ASSERT_EQ(pixel >> 24, 0u) << "a bgra flare keeps alpha 0";
}

TEST_F(Flare, HugeRayCountsAreClampedToTheMaximum)
{
  flare_def_c huge;
  huge.color = vector3_c(1, 1, 1);
  huge.primary_rays = 0xFFFFFFFFu;
  huge.streaks = 0x7FFFFFFFu;
  flare_def_c clamped = huge;
  clamped.primary_rays = max_flare_rays;
  clamped.streaks = max_flare_rays;
  image_c a(16, 16, format_e::bgr), b(16, 16, format_e::bgr);
  a.MakeFlare(huge);
  // Repeats the generator once per streak after clamping. The product may overflow 32 bits, which
  // does no harm because 65536 divides 2^32 and the remainder stays the same.
  EXPECT_EQ(GetFlareNoiseState(), [] {
    uint32 state = 87968337;
    for (uint i = 0; i < max_flare_rays; ++i)
      state = (state * 20021u + 1u) % 65536u;
    return state;
  }());
  // The first flare moved the noise on, so without this reset the two images would differ for that
  // reason alone.
  SetFlareNoiseState(87968337);
  b.MakeFlare(clamped);
  EXPECT_EQ(GetPixels(a), GetPixels(b));
}

TEST(FlareDefinition, EqualityComparesColoursWithinEpsilonAndNumbersExactly)
{
  flare_def_c a, b;
  a.color = vector3_c(0.5f, 0, 0);
  b.color = vector3_c(0.5f + 1e-8f, 0, 0);
  EXPECT_TRUE(a == b);
  // The next float above 1 is enough to make two descriptions unequal.
  b.brightness = std::nextafter(1.0f, 2.0f);
  EXPECT_TRUE(a != b);
  // Copying again removes the brightness difference, so the streak count is the one thing left to
  // tell them apart.
  b = a;
  b.streaks = 1;
  EXPECT_FALSE(a == b);
}

TEST(FlareDefinition, BinaryFormRoundTripsIn152Bytes)
{
  flare_def_c def = FullDescription();
  def.rotation = 0.25f;
  def.streak_thickness = 0.125f;
  ofs_file_c out;
  def.Write(out);
  // 152 bytes are 38 values of four bytes, the same number of values as in the text form.
  ASSERT_EQ(out.GetSize(), 152u);
  uint32 rays = 0;
  // The primary ray count is value 26 counting from 0, at byte 104. memcpy reads it without
  // relying on the buffer's alignment.
  std::memcpy(&rays, out.GetData() + 26 * 4, 4);
  EXPECT_EQ(rays, 6u);
  ifs_file_c in(out.GetData(), out.GetSize());
  flare_def_c read;
  read.Read(in);
  EXPECT_TRUE(read == def);
}

TEST(FlareDefinition, TextFormIsTheValuesSeparatedByBlanks)
{
  std::ostringstream text;
  text << flare_def_c();
  EXPECT_EQ(text.str(), "0 0 0 1 1 0 0 0 1 6 0 0 0 1 2 0 0 0 0.22 0.02 0 0 0 0.97 0.06 1.5708 0 1 0.07 0.18 0 0.5 0.07 "
                        "0.1 0 1 0.0166667 0.03");

  flare_def_c def = FullDescription();
  std::ostringstream written;
  written << def;
  // The stream prints floats with six significant digits by default, so the fields are compared
  // one by one and the floats with a tolerance.
  std::istringstream source(written.str());
  flare_def_c read;
  source >> read;
  EXPECT_TRUE(source);
  EXPECT_EQ(read.primary_rays, 6u);
  EXPECT_EQ(read.streaks, 3u);
  EXPECT_FLOAT_EQ(read.color.y, 0.8f);
  EXPECT_FLOAT_EQ(read.ring_color.z, 0.9f);
}

} // namespace
