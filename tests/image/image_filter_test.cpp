/*
 * Runs the three neighbourhood operations of image_c on tiny images whose results can be worked
 * out by hand: the 3 x 3 Filter, GaussianBlur and DiffuseError. Each is checked for its integer
 * rounding and clamping, its handling of edges and of the fourth byte, and the formats it refuses.
 * They differ in storage: Filter leaves a packed image, while the blur and the error diffusion
 * work around the modulo pixels and leave them alone.
 */
#include "image/image.h"

#include "image_fixtures.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace image_test;

namespace {

TEST(ImageFilter, IdentityMaskKeepsTheImage)
{
  const int identity[3][3] = {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}};
  image_c image = MakeImage(3, 2, format_e::bgra, {1, 0xFFFFFFFF, 3, 0x80402010, 5, 6});
  image.Filter(identity);
  EXPECT_EQ(GetPixels(image), (std::vector<uint32>{1, 0xFFFFFFFF, 3, 0x80402010, 5, 6}));
}

// The sum of the mask is 3. The left pixel repeats itself as its missing neighbour, (0 + 0 + 90) /
// 3 = 30, and the right one gives (90 + 180 + 180) / 3 = 150.
TEST(ImageFilter, DividesByTheSumAndRepeatsEdges)
{
  const int row_mean[3][3] = {{0, 0, 0}, {1, 1, 1}, {0, 0, 0}};
  image_c image = MakeImage(3, 1, format_e::grayscale, {0, 90, 180});
  image.Filter(row_mean);
  EXPECT_EQ(GetPixels(image), (std::vector<uint32>{30, 90, 150}));
}

// A mask that sums to 0 cannot be divided by its sum, so the weighted sum is used as it is and
// clamped to 0 to 255. On a flat image the weights cancel: 4 x 77 - 4 x 77 = 0.
TEST(ImageFilter, ZeroSumMaskClampsBothWays)
{
  const int laplace[3][3] = {{0, -1, 0}, {-1, 4, -1}, {0, -1, 0}};
  image_c flat = MakeImage(3, 3, format_e::grayscale, std::vector<uint32>(9, 77));
  flat.Filter(laplace);
  EXPECT_EQ(GetPixels(flat), std::vector<uint32>(9, 0));

  // Centre: 4 x 100 - 0 - 0 - 100 - 100 = 200; sides: -100 clamps to 0.
  image_c peak = MakeImage(3, 1, format_e::grayscale, {0, 100, 0});
  peak.Filter(laplace);
  EXPECT_EQ(GetPixels(peak), (std::vector<uint32>{0, 200, 0}));

  // Here the centre reaches 4 x 200 - 200 - 200 = 400 and is cut to 255.
  image_c bright = MakeImage(3, 1, format_e::grayscale, {0, 200, 0});
  bright.Filter(laplace);
  EXPECT_EQ(GetPixels(bright), (std::vector<uint32>{0, 255, 0}));
}

TEST(ImageFilter, ChannelsPerFormat)
{
  const int identity[3][3] = {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}};
  // The fourth bytes start as 0x7F and 0xFF and come out as 0: a bgr image does not keep them,
  // even under an identity mask.
  image_c bgr = MakeImage(2, 1, format_e::bgr, {0x7F102030, 0xFF405060});
  bgr.Filter(identity);
  EXPECT_EQ(GetPixels(bgr), (std::vector<uint32>{0x00102030, 0x00405060}));

  const int row_mean[3][3] = {{0, 0, 0}, {1, 0, 1}, {0, 0, 0}};
  // Alpha is filtered like the colours. Each pixel averages 0 and 200, one of them its own value
  // repeated at the edge, which gives 100 or 0x64 in all four channels.
  image_c bgra = MakeImage(2, 1, format_e::bgra, {0x00000000, 0xC8C8C8C8});
  bgra.Filter(row_mean);
  EXPECT_EQ(GetPixels(bgra), (std::vector<uint32>{0x64646464, 0x64646464}));
}

TEST(ImageFilter, RefusalsKeepTheImage)
{
  const int negative[3][3] = {{0, 0, 0}, {0, -1, 0}, {0, 0, 0}};
  const int identity[3][3] = {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}};
  struct case_t {
    format_e format;
    const int (*mask)[3];
  };
  // The first case is refused for its mask, whose sum is -1, although grayscale itself is
  // supported. The others pair a usable mask with a format that has no 8-bit colour channels to
  // filter.
  const case_t cases[] = {
    {format_e::grayscale, negative},
    {format_e::bgr_565, identity},
    {format_e::uv, identity},
    {format_e::dxt1, identity},
  };
  for (const case_t& c : cases) {
    image_c image(4, 4, c.format);
    const uint8* buffer = image.GetData();
    EXPECT_TRUE(ThrowsInvalidArgument([&] { image.Filter(c.mask); },
                                      "void image_c::Filter(int _mask[3][3])"))
      << static_cast<int>(c.format);
    EXPECT_EQ(image.GetData(), buffer);
  }
}

TEST(ImageFilter, ResultIsPacked)
{
  const int identity[3][3] = {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}};
  // Rows here are 2 + 2 pixels apart; after the filter they follow one another directly, so an old
  // modulo must not be reused.
  wide_image_c wide(2, 2, 2, format_e::grayscale, {1, 2, 3, 4});
  wide.Filter(identity);
  EXPECT_EQ(wide.GetModulo(), 0);
  EXPECT_EQ(GetPixels(wide), (std::vector<uint32>{1, 2, 3, 4}));
}

// Each pass multiplies by the weights and shifts right by 8, which divides by 256 and not by their
// sum of 251: 255 x 251 >> 8 = 250, then 250 x 251 >> 8 = 245. The image is uniform, so the edges
// give the same value as the middle. For bgr the fourth byte ends as 0.
TEST(GaussianBlur, IntegerWeightsDarkenUniformImages)
{
  // Sigma 2 gives the weights 51, 45, 31, 16, 6, 2, 0 (sum 251): 255 becomes
  // 250 after the row pass and 245 after the column pass.
  struct case_t {
    format_e format;
    uint32 value;
    uint32 blurred;
  };
  const case_t cases[] = {
    {format_e::grayscale, 255, 245},
    {format_e::alpha, 255, 245},
    {format_e::bgra, 0xFFFFFFFF, 0xF5F5F5F5},
    {format_e::bgr, 0xFFFFFFFF, 0x00F5F5F5},
  };
  for (const case_t& c : cases) {
    image_c image = MakeImage(20, 9, c.format, std::vector<uint32>(180, c.value));
    image.GaussianBlur(2.0f, false);
    EXPECT_EQ(GetPixels(image), std::vector<uint32>(180, c.blurred)) << static_cast<int>(c.format);
  }
}

// These sigmas must return the exact input, without even the slight darkening that the integer
// weights cause in a real blur. Zero and negative values are accepted and do not throw.
TEST(GaussianBlur, TinyOrNoSigmaKeepsTheImage)
{
  for (float sigma : {0.3f, 1e-30f, 0.0f, -1.0f}) {
    image_c image = MakeImage(3, 1, format_e::grayscale, {0, 255, 17});
    image.GaussianBlur(sigma, true);
    EXPECT_EQ(GetPixels(image), (std::vector<uint32>{0, 255, 17})) << sigma;
  }
}

TEST(GaussianBlur, WrapCarriesAcrossTheEdge)
{
  image_c clamped = MakeImage(8, 1, format_e::grayscale, {255, 0, 0, 0, 0, 0, 0, 0});
  // Copied before either blur, so both start from the same single bright pixel.
  image_c wrapped = clamped;
  clamped.GaussianBlur(1.0f, false);
  wrapped.GaussianBlur(1.0f, true);
  EXPECT_EQ(GetPixel(clamped, 7, 0), 0u);
  EXPECT_GT(GetPixel(wrapped, 7, 0), 0u);
  // With wrapping, pixels 7 and 1 are both one step from the bright pixel 0, so the symmetric
  // weights give them the same value.
  EXPECT_EQ(GetPixel(wrapped, 7, 0), GetPixel(wrapped, 1, 0));
}

TEST(GaussianBlur, RadiusLargerThanTheImageStaysInside)
{
  // Sigma 30 reaches the full radius of 63 on a 3 x 2 image: with wrapping
  // the far taps would leave the image; a uniform image shows they read
  // its own pixels.
  image_c wrapped = MakeImage(3, 2, format_e::bgra, std::vector<uint32>(6, 0xC0C0C0C0));
  image_c clamped = wrapped;
  wrapped.GaussianBlur(30.0f, true);
  clamped.GaussianBlur(30.0f, false);
  EXPECT_EQ(GetPixels(wrapped), GetPixels(clamped));
  // The blur may darken the image as a whole, so the pixels are compared with the first result and
  // not with the starting value.
  const uint32 first = GetPixel(wrapped, 0, 0);
  EXPECT_EQ(GetPixels(wrapped), std::vector<uint32>(6, first));
}

TEST(GaussianBlur, WideImagesKeepTheirModulo)
{
  // The modulo pixels start as 0xEE.
  wide_image_c wide(4, 3, 2, format_e::grayscale, std::vector<uint32>(12, 200));
  wide.GaussianBlur(2.0f, false);
  EXPECT_EQ(wide.GetModulo(), 2);
  EXPECT_EQ(GetPixel(wide, 3, 2), 192u); // 200 * 251 >> 8 = 196, then 192
  // Columns 4 and 5 are modulo pixels. They must be neither written nor, as the 192 beside them
  // shows, mixed into the last column.
  EXPECT_EQ(GetPixel(wide, 4, 0), 0xEEu);
  EXPECT_EQ(GetPixel(wide, 5, 2), 0xEEu);
}

TEST(GaussianBlur, OtherFormatsRefuse)
{
  image_c image(4, 4, format_e::bgra_4444);
  EXPECT_TRUE(ThrowsInvalidArgument([&] { image.GaussianBlur(2.0f, false); },
                                    "void image_c::GaussianBlur(float _sigma, bool _wrap)"));
}

// The shares fit sevenths, fives, threes and ones out of 16, each rounded down: an error of 8
// passes 8 x 7 / 16 = 3 to the right. The running values are 8, then 8 + 3 = 11, then 8 + 2 + 2 =
// 12, and last 8 + 3 + 5 = 16, the first to reach a level that 4 bits can hold.
TEST(DiffuseError, SharesGoRightAndBelowInOrder)
{
  // Every channel 8 towards 4 bits: (0,0) passes 3 right and 2 below; (1,0)
  // passes 2 below-left and 3 below; (0,1) passes 5 right; (1,1) ends at 16.
  image_c bgra = MakeImage(2, 2, format_e::bgra, std::vector<uint32>(4, 0x08080808));
  bgra.DiffuseError(format_e::bgra_4444);
  EXPECT_EQ(GetPixels(bgra), (std::vector<uint32>{0, 0, 0, 0x10101010}));
  // The pixels are prepared for the narrower format but the image keeps its own; changing the
  // format is a separate step.
  EXPECT_EQ(bgra.GetFormat(), format_e::bgra);

  // bgr leaves alpha out and clears the fourth byte of every pixel written.
  image_c bgr = MakeImage(2, 2, format_e::bgr, std::vector<uint32>(4, 0x08080808));
  bgr.DiffuseError(format_e::bgra_4444);
  EXPECT_EQ(GetPixels(bgr), (std::vector<uint32>{0, 0, 0, 0x00101010}));
}

TEST(DiffuseError, MasksPerTarget)
{
  // One pixel: nothing to pass on, only the mask shows.
  struct case_t {
    format_e target;
    uint32 result;
  };
  // Each mask keeps the bits the target can store, 0xF8 for 5 and 0xFC for 6. Alpha is cut to one
  // bit for bgra_5551 and dxt1 and to four for bgra_4444 and dxt3. Targets without alpha leave it
  // at 0xFF.
  const case_t cases[] = {
    {format_e::bgr_565, 0xFFF8FCF8},   {format_e::bgr_555, 0xFFF8F8F8}, {format_e::bgra_5551, 0x80F8F8F8},
    {format_e::bgr_444, 0xFFF0F0F0},   {format_e::bgra_4444, 0xF0F0F0F0}, {format_e::dxt1, 0x80F8FCF8},
    {format_e::dxt3, 0xF0F8FCF8},      {format_e::dxt5, 0xFFF8FCF8},    {format_e::bgra, 0xFFFFFFFF},
    {format_e::grayscale, 0xFFFFFFFF},
  };
  for (const case_t& c : cases) {
    image_c image = MakeImage(1, 1, format_e::bgra, {0xFFFFFFFF});
    image.DiffuseError(c.target);
    EXPECT_EQ(GetPixel(image, 0, 0), c.result) << static_cast<int>(c.target);
  }
  // bgr towards a target whose colour bits are all kept: nothing happens,
  // the fourth byte included.
  image_c bgr = MakeImage(1, 1, format_e::bgr, {0xAB123456});
  bgr.DiffuseError(format_e::bgr);
  EXPECT_EQ(GetPixel(bgr, 0, 0), 0xAB123456u);
}

// The left pixel, 15, becomes 0 and passes 15 x 7 / 16 = 6 to the right. Without the clamp 255 + 6
// would not fit a byte.
TEST(DiffuseError, ClampsAtTheTop)
{
  image_c image = MakeImage(2, 1, format_e::bgra, {0x0F0F0F0F, 0xFFFFFFFF});
  image.DiffuseError(format_e::bgra_4444);
  // The right pixel would reach 255 + 6: it stays 255, then keeps 0xF0.
  EXPECT_EQ(GetPixels(image), (std::vector<uint32>{0, 0xF0F0F0F0}));
}

// The last pixel of a row has an error but no right neighbour. Its share must be dropped, not
// added to the modulo pixel that follows in memory.
TEST(DiffuseError, ModuloPixelsAreNotTouched)
{
  wide_image_c wide(2, 2, 1, format_e::bgra, 0x0F);
  wide.DiffuseError(format_e::bgra_4444);
  EXPECT_EQ(GetPixel(wide, 2, 0), 0x0F0F0F0Fu);
  EXPECT_EQ(GetPixel(wide, 2, 1), 0x0F0F0F0Fu);
}

TEST(DiffuseError, Refusals)
{
  const char* text = "void image_c::DiffuseError(format_e _format)";
  struct case_t {
    format_e image_format;
    format_e target;
  };
  // The first three cases fail on the target, the others on the image, which has to be bgr or
  // bgra. Grayscale is refused as the image format although it is accepted as a target above.
  const case_t cases[] = {
    {format_e::bgra, format_e::unspecified},
    {format_e::bgr, format_e::uv},
    {format_e::bgra, static_cast<format_e>(20)},
    {format_e::grayscale, format_e::bgr_565},
    {format_e::alpha, format_e::bgra},
    {format_e::bgr_565, format_e::bgr_565},
  };
  for (const case_t& c : cases) {
    image_c image(2, 2, c.image_format);
    EXPECT_TRUE(ThrowsInvalidArgument([&] { image.DiffuseError(c.target); }, text))
      << static_cast<int>(c.image_format) << " to " << static_cast<int>(c.target);
  }
}

} // namespace
