/*
 * Checks image scaling against pixel values worked out by hand, and for bicubic also against a
 * slow reference that repeats the arithmetic term by term. Small images are built from value
 * lists, scaled in place or through the scaling constructor, and read back as one list in row
 * order. The comparisons are exact except in the uniform bicubic test, so the order of float
 * operations and truncation instead of rounding are part of what is fixed here. The last tests
 * cover calls that change nothing, refusals that must leave the image as it was, and the low-level
 * worker, which skips bad input silently.
 */
#include "image/image.h"

#include "image_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

using namespace image_test;

namespace {

// Each value equals its own index, so a scaled pixel tells directly which source pixel it was
// taken from.
std::vector<uint32> Sequence(int _count)
{
  std::vector<uint32> values;
  for (int i = 0; i < _count; ++i)
    values.push_back(i);
  return values;
}

TEST(PointScale, ExactSamplePositions)
{
  image_c small = MakeImage(2, 2, format_e::grayscale, {1, 2, 3, 4});
  // Doubling steps by 2 * 65536 / 4 = 32768 from half a step, 16384. The positions 16384, 49152,
  // 81920 and 114688 shifted right by 16 give columns 0, 0, 1, 1, and the rows follow the same
  // way.
  small.Scale(4, 4, resample_e::point);
  EXPECT_EQ(GetPixels(small), (std::vector<uint32>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));

  // Values are 4 * row + column: halving takes columns and rows 1 and 3.
  image_c large = MakeImage(4, 4, format_e::grayscale, Sequence(16));
  large.Scale(2, 2, resample_e::point);
  EXPECT_EQ(GetPixels(large), (std::vector<uint32>{5, 7, 13, 15}));

  // 5 to 3: step 109226, positions 54613, 163839, 273065.
  image_c row = MakeImage(5, 1, format_e::grayscale, Sequence(5));
  row.Scale(3, 1, resample_e::point);
  // The upper 16 bits of the three positions are 0, 2 and 4. The step is truncated from 109226.67,
  // so a rounded step or a start at 0 could select other pixels.
  EXPECT_EQ(GetPixels(row), (std::vector<uint32>{0, 2, 4}));
}

TEST(PointScale, WholeWordsIncludingTheFourthByteOfBgr)
{
  // The fourth byte is set on purpose: point scaling moves the whole word and must keep 0x7F,
  // while the filtering modes write 0 there for bgr.
  image_c image = MakeImage(1, 1, format_e::bgr, {0x7F102030});
  image.Scale(2, 1, resample_e::point);
  EXPECT_EQ(GetPixels(image), (std::vector<uint32>{0x7F102030, 0x7F102030}));
}

TEST(BilinearScale, WeightsAndClampedEdges)
{
  image_c row = MakeImage(2, 1, format_e::grayscale, {0, 255});
  row.Scale(4, 1, resample_e::bilinear);
  // The destination centres lie at -0.25, 0.25, 0.75 and 1.25 in source pixels. The outer two
  // clamp to the edge pixels; the inner ones give 63.75 and 191.25, truncated to 63 and 191.
  EXPECT_EQ(GetPixels(row), (std::vector<uint32>{0, 63, 191, 255}));

  image_c colour = MakeImage(2, 1, format_e::bgra, {0x00000000, 0xFFFFFFFF});
  colour.Scale(4, 1, resample_e::bilinear);
  // Alpha is filtered like the colour channels, and each byte follows the same 0, 63, 191, 255 as
  // the gray row.
  EXPECT_EQ(GetPixels(colour), (std::vector<uint32>{0x00000000, 0x3F3F3F3F, 0xBFBFBFBF, 0xFFFFFFFF}));

  // bgr's fourth byte is written as 0.
  image_c bgr = MakeImage(2, 1, format_e::bgr, {0xFF000000, 0xFFFFFFFF});
  bgr.Scale(4, 1, resample_e::bilinear);
  EXPECT_EQ(GetPixels(bgr), (std::vector<uint32>{0x00000000, 0x003F3F3F, 0x00BFBFBF, 0x00FFFFFF}));
}

TEST(BilinearScale, UniformImagesStayUniformAtAnySize)
{
  // Exactly sized buffers: a read outside the source is caught by the sanitizer.
  const int sizes[][4] = {{3, 5, 7, 2}, {1, 1, 9, 9}, {16, 16, 3, 3}, {5, 2, 64, 1}};
  // Each entry is source width and height, then destination width and height.
  for (const auto& size : sizes) {
    image_c image = MakeImage(size[0], size[1], format_e::bgra,
                              std::vector<uint32>(size[0] * size[1], 0x80C04020));
    image.Scale(size[2], size[3], resample_e::bilinear);
    // The bilinear weights must add up to exactly one, because truncation would turn any shortfall
    // into a value one lower. The four channels differ so that a mixed-up channel shows as well.
    EXPECT_EQ(GetPixels(image), std::vector<uint32>(size[2] * size[3], 0x80C04020));
  }
}

TEST(BicubicScale, KnownWeightsAndClamping)
{
  // Halving: taps at t = 0.5 weigh -1/16, 9/16, 9/16, -1/16.
  image_c pair = MakeImage(2, 1, format_e::grayscale, {0, 200});
  // The taps reach one pixel past both ends and clamp to 0, 0, 200, 200, so the sum is (9 - 1) /
  // 16 * 200 = 100.
  pair.Scale(1, 1, resample_e::bicubic);
  EXPECT_EQ(GetPixels(pair), (std::vector<uint32>{100}));

  // -15.9 truncates and clamps to 0; 143.4 truncates to 143.
  image_c row = MakeImage(4, 1, format_e::grayscale, {0, 0, 255, 0});
  // The first pixel sees 0, 0, 0, 255, with the last at weight -1/16. The second sees 0, 255, 0,
  // 0, with 255 at weight 9/16.
  row.Scale(2, 1, resample_e::bicubic);
  EXPECT_EQ(GetPixels(row), (std::vector<uint32>{0, 143}));

  // Only the fourth bytes are set, so any nonzero result would mean that bicubic filtering carried
  // them over.
  image_c bgr = MakeImage(2, 1, format_e::bgr, {0xFF000000, 0xFF000000});
  bgr.Scale(3, 1, resample_e::bicubic);
  EXPECT_EQ(GetPixels(bgr), std::vector<uint32>(3, 0));
}

TEST(BicubicScale, UniformImagesLoseAtMostOneLevel)
{
  for (uint32 value : {1u, 100u, 255u}) {
    image_c image = MakeImage(7, 5, format_e::grayscale, std::vector<uint32>(35, value));
    image.Scale(13, 3, resample_e::bicubic);
    // The single precision weights may add up to slightly less than one, and truncation then drops
    // a level, so 100 may become 99. A value above the source is not accepted.
    for (uint32 pixel : GetPixels(image))
      EXPECT_TRUE(pixel == value || pixel + 1 == value) << value << " gave " << pixel;
  }
}

// The bicubic result written out term by term: positions and weights in
// single precision, and per channel the 16 products rowWeight x columnWeight
// x value added in row-then-column order, truncated and clamped.
struct reference_taps_t {
  // Source positions already clamped to the image, paired with the weight of the same subscript;
  // near an edge one position can appear several times.
  int index[4];
  float weight[4];
};

// Computes the taps along one axis, one entry per destination pixel. The two axes are independent,
// so the same function serves columns and rows.
std::vector<reference_taps_t> ReferenceTaps(int _source_size, int _destination_size)
{
  // The free parameter of the cubic convolution kernel. With -0.5 and t = 0.5 the four weights
  // come to -1/16, 9/16, 9/16 and -1/16.
  const float a = -0.5f;
  const float scale = static_cast<float>(_source_size) / static_cast<float>(_destination_size);
  std::vector<reference_taps_t> taps;
  // This is the centre of destination pixel 0 in source pixels, scale / 2 - 1/2, moved up by one.
  // The shift keeps p positive, so the cast to int below rounds down; the tap index takes it off
  // again.
  float p = (scale + 1.0f) * 0.5f;
  // The position is accumulated rather than computed as i * scale. In single precision the two can
  // differ in the last bits, which may shift a truncated result by one level.
  for (int i = 0; i < _destination_size; ++i, p += scale) {
    const int whole = static_cast<int>(p);
    const float t = p - static_cast<float>(whole);
    reference_taps_t tap;
    tap.weight[0] = a * (t * t * t - 2.0f * (t * t) + t);
    tap.weight[1] = (a + 2.0f) * (t * t * t) - (a + 3.0f) * (t * t) + 1.0f;
    tap.weight[2] = (2.0f * a + 3.0f) * (t * t) - (a + 2.0f) * (t * t * t) - a * t;
    tap.weight[3] = a * (t * t - t * t * t);
    // Of the 2 subtracted, one undoes the shift in p and one reaches the tap left of the sample.
    // For p = 1.5 the positions are -1, 0, 1, 2, and clamping then repeats the border pixel.
    for (int k = 0; k < 4; ++k)
      tap.index[k] = std::clamp(whole - 2 + k, 0, _source_size - 1);
    taps.push_back(tap);
  }
  return taps;
}

// Returns the pixels in the order GetPixels uses, so the two lists compare directly. The source is
// read through its pitch and may have modulo pixels.
std::vector<uint32> ReferenceBicubic(const image_c& _source, int _width, int _height)
{
  // For bgr only three channels are summed, which leaves the fourth byte of the expected pixel 0.
  const int channels = _source.GetFormat() == format_e::bgra ? 4 : (_source.GetFormat() == format_e::bgr ? 3 : 1);
  const std::vector<reference_taps_t> columns = ReferenceTaps(_source.GetWidth(), _width);
  const std::vector<reference_taps_t> rows = ReferenceTaps(_source.GetHeight(), _height);
  std::vector<uint32> result;
  for (const reference_taps_t& row : rows) {
    for (const reference_taps_t& column : columns) {
      uint32 pixel = 0;
      for (int channel = 0; channel < channels; ++channel) {
        float sum = 0.0f;
        for (int j = 0; j < 4; ++j)
          for (int k = 0; k < 4; ++k) {
            // The two weights are multiplied first and the value after, since float products and
            // sums depend on their order and the results are compared exactly.
            const float weight = row.weight[j] * column.weight[k];
            const uint32 value = GetPixel(_source, column.index[k], row.index[j]) >> (8 * channel) & 0xFF;
            sum += weight * static_cast<float>(value);
          }
        // The cast truncates towards zero before clamping, so 143.4 gives 143 and -15.9 gives -15,
        // then 0. The clamp must precede the shift, or an overflow would spill into the next
        // channel.
        pixel |= uint32(std::clamp(static_cast<int>(sum), 0, 255)) << (8 * channel);
      }
      result.push_back(pixel);
    }
  }
  return result;
}

// Sharp noise drives the sums below 0 and above 255; widths 1 to 9 leave
// every remainder of the four-pixel groups; a source with modulo pixels
// and shrinking as well as enlarging are covered.
TEST(BicubicScale, MatchesTheTermByTermSumForEveryFormat)
{
  const int sizes[][4] = {{3, 2, 1, 3}, {3, 2, 2, 4}, {3, 2, 3, 1}, {4, 3, 4, 5}, {5, 4, 5, 2}, {6, 5, 6, 7},
                          {7, 6, 7, 3}, {8, 7, 8, 9}, {9, 9, 9, 4}, {16, 12, 5, 5}, {17, 3, 33, 8}};
  // The fixed seed makes the noise the same in every run. It runs on across sizes and formats, so
  // adding a case changes the pixels of the cases after it.
  uint32 seed = 12345;
  for (format_e format : {format_e::grayscale, format_e::bgr, format_e::bgra}) {
    for (const auto& size : sizes) {
      std::vector<uint32> values;
      for (int i = 0; i < size[0] * size[1]; ++i) {
        // Mostly the extremes, so the negative lobes matter.
        uint32 value = 0;
        for (int channel = 0; channel < 4; ++channel) {
          // The unsigned product wraps by definition. Only the top byte is used, because the low
          // bits of such a generator repeat after short periods.
          seed = seed * 1664525 + 1013904223;
          const uint32 r = seed >> 24;
          // Of 256 values 96 become 0, another 96 become 255, and the remaining 64 stay as they
          // are.
          value |= (r < 96 ? 0 : (r < 192 ? 255 : r)) << (8 * channel);
        }
        values.push_back(value);
      }
      if (format == format_e::grayscale)
        for (uint32& value : values)
          value &= 0xFF;
      // The two modulo pixels per row hold the fill 0xEE, so reading past a row's end instead of
      // clamping would change the sums.
      wide_image_c source(size[0], size[1], 2, format, values);
      const std::vector<uint32> expected = ReferenceBicubic(source, size[2], size[3]);
      const std::string what = "format " + std::to_string(int(format)) + " " + std::to_string(size[0]) + "x" +
                               std::to_string(size[1]) + " to " + std::to_string(size[2]) + "x" +
                               std::to_string(size[3]);
      image_c scaled(source, size[2], size[3], resample_e::bicubic);
      EXPECT_EQ(GetPixels(scaled), expected) << what;
    }
  }
}

TEST(ImageScale, NothingForTheSameSizeOrSidesNotAboveZero)
{
  const int sizes[][2] = {{3, 2}, {0, 2}, {3, 0}, {-1, 5}};
  for (const auto& size : sizes) {
    image_c image = MakeImage(3, 2, format_e::grayscale, Sequence(6));
    const uint8* buffer = image.GetData();
    image.Scale(size[0], size[1], resample_e::bilinear);
    // The unchanged pointer shows that nothing was reallocated, which equal pixels alone would not
    // prove.
    EXPECT_EQ(image.GetData(), buffer);
    EXPECT_EQ(GetPixels(image), Sequence(6));
  }
  image_c empty;
  empty.Scale(4, 4, resample_e::point);
  EXPECT_EQ(empty.GetData(), nullptr);
}

TEST(ImageScale, ResultIsPackedWhateverTheModulo)
{
  wide_image_c wide(2, 2, 3, format_e::grayscale, {1, 2, 3, 4});
  wide.Scale(1, 1, resample_e::point);
  EXPECT_EQ(wide.GetModulo(), 0);
  // The single sample is at position 65536, column 1 and row 1. Reaching the 4 there requires
  // stepping by the five-byte pitch.
  EXPECT_EQ(GetPixels(wide), (std::vector<uint32>{4}));
}

TEST(ImageScale, RefusalsKeepTheImage)
{
  struct case_t {
    format_e format;
    int width;
    int height;
    resample_e resample;
    const char* text;
  };
  // The first four are refused by the function for the chosen mode, the last two by Scale itself:
  // 3 is none of the modes, and 65536 x 65536 x 4 bytes is 2^34.
  const case_t cases[] = {
    {format_e::bgr_565, 8, 8, resample_e::point, "void image_c::PointScale(...)"},
    {format_e::uv, 8, 8, resample_e::bilinear, "void image_c::BilinearScale(...)"},
    {format_e::dxt1, 8, 8, resample_e::bicubic, "void image_c::BicubicScale(...)"},
    // not a power of two: the block could not even hold the result
    {format_e::dxt5, 6, 6, resample_e::point, "void image_c::PointScale(...)"},
    {format_e::bgra, 8, 8, static_cast<resample_e>(3),
     "void image_c::Scale(int _width, int _height, resample_e _resample)"},
    {format_e::bgra, 65536, 65536, resample_e::point,
     "void image_c::Scale(int _width, int _height, resample_e _resample)"},
  };
  for (const case_t& c : cases) {
    image_c image(4, 4, c.format);
    const uint8* buffer = image.GetData();
    EXPECT_TRUE(ThrowsInvalidArgument([&] { image.Scale(c.width, c.height, c.resample); }, c.text)) << c.text;
    // The refusal has to come before the old buffer is replaced, so that a caller catching the
    // exception still holds its image.
    EXPECT_EQ(image.GetData(), buffer);
    EXPECT_EQ(image.GetWidth(), 4);
    EXPECT_EQ(image.GetFormat(), c.format);
  }
}

TEST(ResampleImage, WorkersWriteNothingForInvalidBlocksOrEqualSizes)
{
  uint8 source[4] = {1, 2, 3, 4};
  uint8 destination[16];
  // The marker fill lets the final comparison detect a write by any of the calls.
  std::fill(std::begin(destination), std::end(destination), 0xEE);
  for (resample_e mode : {resample_e::point, resample_e::bilinear, resample_e::bicubic}) {
    // The four calls differ from a valid one in one respect each: a negative source modulo, a null
    // source, equal sizes, and an unspecified format.
    ResampleImage(destination, 4, 4, 0, source, 2, 2, -1, format_e::grayscale, mode);
    ResampleImage(destination, 4, 4, 0, nullptr, 2, 2, 0, format_e::grayscale, mode);
    ResampleImage(destination, 2, 2, 0, source, 2, 2, 0, format_e::grayscale, mode);
    ResampleImage(destination, 4, 4, 0, source, 2, 2, 0, format_e::unspecified, mode);
  }
  // An unknown mode is ignored here, while image_c::Scale throws for it.
  ResampleImage(destination, 4, 4, 0, source, 2, 2, 0, format_e::grayscale, static_cast<resample_e>(7));
  EXPECT_EQ(std::vector<uint8>(destination, destination + 16), std::vector<uint8>(16, 0xEE));
}

} // namespace
