#include "image/flare_def.h"

#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "image/image.h"
#include "image_fixtures.h"

namespace {

const uint8* Pixel(const image_c& _image, int _column, int _row)
{
  const int bytes = _image.GetFormat() == format_e::grayscale ? 1 : 4;
  return _image.GetData() + _row * _image.GetPitch() + _column * bytes;
}

bool IsBlack(const image_c& _image)
{
  const uint8* data = _image.GetData();
  for (uint i = 0; i < _image.GetDataSize(); ++i)
    if (data[i] != 0) return false;
  return true;
}

TEST(Flare, DefaultDescriptionPaintsNothing)
{
  image_c image(64, 64, format_e::bgr);
  image.Fill(bgra_c(9, 9, 9, 9));
  image.MakeFlare(flare_def_c());
  EXPECT_TRUE(IsBlack(image));
}

TEST(Flare, GlowFadesFromTheCentre)
{
  flare_def_c flare;
  flare.glow_color = {1, 0, 0};
  flare.glow_power = 1;
  image_c image(64, 64, format_e::bgra);
  image.MakeFlare(flare);
  // R = 31; ten pixels right of the centre r = 10/31.
  const uint8* pixel = Pixel(image, 42, 32);
  EXPECT_EQ(pixel[2], 172);
  EXPECT_EQ(pixel[1], 0);
  EXPECT_EQ(pixel[3], 0) << "a flare keeps alpha 0";
  EXPECT_EQ(Pixel(image, 32, 32)[2], 255);
  EXPECT_EQ(Pixel(image, 32 + 31, 32)[2], 0);

  image_c gray(64, 64, format_e::grayscale);
  gray.MakeFlare(flare);
  EXPECT_TRUE(IsBlack(gray)) << "grayscale takes only the blue term";
  flare.glow_color = {0, 0, 1};
  gray.MakeFlare(flare);
  EXPECT_EQ(*Pixel(gray, 42, 32), 172);
}

TEST(Flare, PrimaryRaysPointAlongTheAxes)
{
  flare_def_c flare;
  flare.color = {1, 1, 1};
  flare.primary_rays = 4;
  flare.rotation = 0;
  image_c image(64, 64, format_e::bgr);
  image.MakeFlare(flare);
  // (1 − 15/31) × 0.18 × 255 at 15 pixels along each ray; rays run with y
  // growing towards the first row.
  const int value = static_cast<int>((1.0f - 15.0f / 31.0f) * 0.18f * 255.0f);
  EXPECT_EQ(Pixel(image, 32 + 15, 31)[0], value);
  EXPECT_EQ(Pixel(image, 32, 31 - 15)[0], value);
  EXPECT_EQ(Pixel(image, 32 - 15, 31)[0], value);
  EXPECT_EQ(Pixel(image, 32, 31 + 15)[0], value);
  EXPECT_EQ(Pixel(image, 32 + 15, 31 - 15)[0], 0) << "nothing between the rays";
  for (int column = 0; column < 64; ++column) EXPECT_EQ(Pixel(image, column, 0)[0], 0) << column;
}

TEST(Flare, HardDiscWithoutRim)
{
  flare_def_c flare;
  flare.disc_color = {0, 1, 0};
  flare.disc_rim = 0;
  flare.disc_size = 0.5f;
  image_c image(64, 64, format_e::bgr);
  image.MakeFlare(flare);
  // Radius 31 × 0.5 = 15.5.
  EXPECT_EQ(Pixel(image, 32 + 15, 32)[1], 255);
  EXPECT_EQ(Pixel(image, 32 + 16, 32)[1], 0);
}

TEST(Flare, StreaksDifferFromCallToCall)
{
  flare_def_c flare;
  flare.color = {1, 1, 1};
  flare.streaks = 3;
  flare.streak_brightness = 1;
  flare.streak_thickness = 0.2f;
  image_c first(64, 64, format_e::bgr);
  image_c second(64, 64, format_e::bgr);
  first.MakeFlare(flare);
  second.MakeFlare(flare);
  EXPECT_FALSE(IsBlack(first));
  EXPECT_NE(std::memcmp(first.GetData(), second.GetData(), first.GetDataSize()), 0);
}

TEST(Flare, CorruptCountsPaintABoundedNumberOfRays)
{
  flare_def_c flare;
  flare.color = {1, 1, 1};
  flare.primary_rays = 0xFFFFFFFFu;
  flare.secondary_rays = 0x80000000u;
  flare.streaks = 0xFFFFFFF0u;
  image_c image(16, 16, format_e::bgr);
  image.MakeFlare(flare);
  EXPECT_FALSE(IsBlack(image));
}

TEST(Flare, RefusesFormatsItCannotPaint)
{
  flare_def_c flare;
  flare.dot_color = {1, 1, 1};
  image_c packed(16, 16, format_e::bgr_565);
  packed.Fill(bgra_c(255, 255, 255, 255));
  EXPECT_TRUE(image_test::ThrowsInvalidArgument([&] { packed.MakeFlare(flare); },
                                                "void image_c::MakeFlare(const flare_def_c& _flare_def)"));
  EXPECT_TRUE(IsBlack(packed)) << "the fill comes first";

  image_c compressed(16, 16, format_e::dxt1);
  EXPECT_TRUE(image_test::ThrowsInvalidArgument([&] { compressed.MakeFlare(flare); },
                                                "void image_c::Fill(bgra_c _bgra)"));

  image_c tiny(2, 2, format_e::bgr);
  tiny.MakeFlare(flare);
  EXPECT_TRUE(IsBlack(tiny));
}

TEST(FlareDef, EqualityToleratesOnlyColours)
{
  flare_def_c a;
  flare_def_c b;
  a.color = {0.5f, 0, 0};
  b.color = {0.5f + 1e-8f, 0, 0};
  EXPECT_TRUE(a == b);
  b.brightness = std::nextafter(1.0f, 2.0f);
  EXPECT_TRUE(a != b);
  b = a;
  b.streaks = 1;
  EXPECT_FALSE(a == b);
}

TEST(FlareDef, BinaryAndTextFormsReadBack)
{
  flare_def_c flare;
  flare.color = {0.25f, 0.5f, 1};
  flare.ring_thickness = 0.125f;
  flare.secondary_rays = 6;
  flare.streak_brightness = 0.75f;
  // The text form uses the stream's default precision, which these two
  // defaults need more digits than.
  flare.rotation = 0.5f;
  flare.streak_thickness = 0.0625f;

  ofs_file_c out;
  flare.Write(out);
  EXPECT_EQ(out.GetSize(), 152u);
  ifs_file_c in(out.GetData(), out.GetSize());
  flare_def_c binary;
  binary.Read(in);
  EXPECT_TRUE(binary == flare);

  std::stringstream text;
  text << flare;
  flare_def_c parsed;
  text >> parsed;
  EXPECT_TRUE(parsed == flare) << text.str();
  EXPECT_EQ(text.str().substr(0, 14), "0.25 0.5 1 1 1");
}

} // namespace
