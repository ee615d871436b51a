/*
 * Checks sub_image_c, a view that works on a rectangle of another image's pixels, or on foreign
 * memory, without owning them. The tests build a parent image, lay a view over it and compare both
 * sides: addresses and row gaps for the geometry, parent pixels for writes made through the view.
 * They also establish which operations a view refuses with an exception, and that the memory
 * outlives the view.
 */
#include "image/sub_image.h"

#include "foundation/ifs_file.h"
#include "image_fixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using image_test::GetPixel;
using image_test::GetPixels;

// The first four numbers are the requested rectangle, which may be partly or wholly outside the
// image, and the rest is what remains after clipping.
struct view_case_t {
  const char* name;
  int x, y, width, height;
  int view_width, view_height;
  int first_x, first_y; // the parent pixel the view starts at
};

TEST(SubImage, ViewsAreClippedToTheirImage)
{
  // Negative corners shorten the rectangle: x = -3 with width 10 leaves 7 columns from 0. A corner
  // past the far edges is treated differently, as it is moved to 63 and still yields one pixel.
  const view_case_t cases[] = {
    {"inside", 2, 3, 4, 5, 4, 5, 2, 3},
    {"past the right and bottom edges", 60, 60, 10, 10, 4, 4, 60, 60},
    {"corner beyond the image moves onto its last pixel", 100, 70, 5, 5, 1, 1, 63, 63},
    {"negative corner cuts the rectangle", -3, -2, 10, 4, 7, 2, 0, 0},
    {"oversize rectangle", -10, -10, 1000, 1000, 64, 64, 0, 0},
  };
  for (const view_case_t& test : cases) {
    SCOPED_TRACE(test.name);
    image_c image(64, 64, format_e::bgra);
    // Each pixel stores its own position, y in the second byte and x in the lowest, so reading one
    // value tells where the view really starts: parent pixel (2, 3) holds 0x0302.
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        image_test::SetPixel(image, x, y, uint32(y << 8 | x));
    sub_image_c view(image, test.x, test.y, test.width, test.height);
    ASSERT_EQ(view.GetWidth(), test.view_width);
    ASSERT_EQ(view.GetHeight(), test.view_height);
    // The modulo counts the pixels between the end of one view row and the start of the next, so
    // width plus modulo remains the parent's 64.
    EXPECT_EQ(view.GetModulo(), 64 - test.view_width);
    // The view points into the parent's memory at 4 bytes a pixel: for (2, 3) that is (2 + 3 * 64)
    // * 4 = 776 bytes in.
    EXPECT_EQ(view.GetData(), image.GetData() + (test.first_x + test.first_y * 64) * 4);
    EXPECT_EQ(GetPixel(view, 0, 0), uint32(test.first_y << 8 | test.first_x));
    // Writing the whole view stays inside the image (the sanitizer would
    // see a write past it).
    view.Fill(bgra_c(0xABCDEF01u));
  }
}

// A rectangle wholly to the left, such as x = -9 with width 4, has nothing left after clipping.
// That and an empty parent give an invalid view quietly, whereas a block-compressed parent throws.
TEST(SubImage, EmptyRectanglesAndImagesGiveEmptyViews)
{
  image_c image(8, 8, format_e::grayscale);
  for (const auto& [x, y, width, height] : std::vector<std::array<int, 4>>{
         {0, 0, 0, 4}, {0, 0, 4, -1}, {-9, 0, 4, 4}, {2, 2, -5, -5}}) {
    const sub_image_c view(image, x, y, width, height);
    EXPECT_FALSE(view.IsValid()) << x << "," << y << " " << width << "x" << height;
    EXPECT_EQ(view.GetData(), nullptr);
  }
  EXPECT_FALSE(sub_image_c(image_c(), 0, 0, 2, 2).IsValid());
  EXPECT_TRUE(image_test::ThrowsInvalidArgument(
    [] { sub_image_c view(image_c(4, 4, format_e::dxt1), 0, 0, 2, 2); },
    "sub_image_c::sub_image_c(const image_c& _image, int _x, int _y, int _width, int _height)"));
}

// The modulo is in pixels and the pitch in bytes: (3 + 5) * 2 = 16 for a 16-bit format, so four
// rows use exactly the 64 bytes. Null memory or a negative modulo gives an invalid view.
// Compressed formats are accepted here, unlike in a view of an image, but a width of 6 breaks the
// 4 x 4 blocks and a gap between rows is refused.
TEST(SubImage, ViewsOfForeignMemory)
{
  std::vector<uint8> memory(64, 7);
  const sub_image_c view(memory.data(), format_e::bgr_565, 3, 4, 5);
  EXPECT_EQ(view.GetPitch(), 16);
  EXPECT_EQ(view.GetData(), memory.data());
  EXPECT_FALSE(sub_image_c(nullptr, format_e::bgra, 2, 2, 0).IsValid());
  EXPECT_FALSE(sub_image_c(memory.data(), format_e::bgra, 2, 2, -1).IsValid());
  const char* text = "sub_image_c::sub_image_c(void* _data, format_e _format, int _width, int _height, int _modulo)";
  EXPECT_TRUE(image_test::ThrowsInvalidArgument(
    [&] { sub_image_c bad(memory.data(), format_e::dxt1, 6, 4, 0); }, text));
  EXPECT_TRUE(image_test::ThrowsInvalidArgument(
    [&] { sub_image_c bad(memory.data(), format_e::dxt5, 4, 4, 1); }, text));
  EXPECT_TRUE(sub_image_c(memory.data(), format_e::dxt1, 4, 4, 0).IsValid());
}

TEST(SubImage, ReshapingOperationsThrowWithTheirSignatures)
{
  image_c image(8, 8, format_e::bgra);
  sub_image_c view(image, 1, 1, 4, 4);
  // The calls go through the base type, so they reach the view's refusals only by virtual
  // dispatch. Code that knows just an image_c& must not be able to reshape a view.
  image_c& as_image = view;
  const int mask[3][3] = {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}};
  const std::string bytes = "8BPS";
  ifs_file_c file(bytes.data(), 4);
  const struct {
    std::function<void()> call;
    const char* text;
  } cases[] = {
    {[&] { as_image.Create(2, 2, format_e::bgra); }, "void sub_image_c::Create(int _width, int _height, format_e _format)"},
    {[&] { as_image.Release(); }, "void sub_image_c::Release()"},
    {[&] { as_image.ChangeFormat(format_e::bgr); }, "void sub_image_c::ChangeFormat(format_e _format)"},
    {[&] { as_image.Scale(2, 2, resample_e::point); },
     "void sub_image_c::Scale(int _width, int _height, resample_e _resample)"},
    {[&] { as_image.Filter(mask); }, "void sub_image_c::Filter(int _mask[3][3])"},
    {[&] { as_image.Load(file); }, "image_base_c::type_e sub_image_c::Load(ifs_file_c& _file)"},
    {[&] { as_image.Load("x.bmp"); }, "image_base_c::type_e sub_image_c::Load(const char* _path)"},
  };
  for (const auto& test : cases) {
    try {
      test.call();
      ADD_FAILURE() << test.text;
    } catch (const std::logic_error& error) {
      EXPECT_STREQ(error.what(), test.text);
    }
    // A refused call must leave the view as it was, which also lets the next case use the same
    // view.
    EXPECT_EQ(view.GetWidth(), 4);
  }
}

TEST(SubImage, InPlaceOperationsChangeOnlyTheRectangle)
{
  image_c image(6, 4, format_e::bgra);
  image.Fill(bgra_c(0x10203040u));
  // Covers columns 1 to 3 and rows 1 to 2, leaving a border on all four sides where a stray write
  // would be seen.
  sub_image_c view(image, 1, 1, 3, 2);
  // Nibble-aligned channels: the error diffusion keeps them as they are.
  view.Fill(bgra_c(0xF0E0D0C0u));
  view.DiffuseError(format_e::bgra_4444);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
      EXPECT_EQ(GetPixel(image, x, y), inside ? 0xF0E0D0C0u : 0x10203040u) << x << "," << y;
    }
}

TEST(SubImage, AssignmentCopiesIntoTheViewedPixels)
{
  image_c image(8, 8, format_e::bgra);
  image.Fill(bgra_c(0u));
  sub_image_c view(image, 4, 4, 4, 4);
  image_c source(4, 4, format_e::bgra);
  source.Fill(bgra_c(0x01020304u));
  // Assignment writes through to the parent instead of turning the view to the source's memory.
  // The two corners of the rectangle are checked, and then the pixel just left of it.
  view = source;
  EXPECT_EQ(GetPixel(image, 4, 4), 0x01020304u);
  EXPECT_EQ(GetPixel(image, 7, 7), 0x01020304u);
  EXPECT_EQ(GetPixel(image, 3, 4), 0u);

  const sub_image_c other(source, 0, 0, 4, 4);
  sub_image_c copy(view); // the same rectangle
  // The same holds between two views: copy still points at the parent's pixels afterwards, not at
  // those of other.
  copy = other;
  EXPECT_EQ(copy.GetData(), view.GetData());

  // One row more than the view has. A view cannot grow, so sizes that differ are an error.
  image_c wrong(4, 5, format_e::bgra);
  try {
    view = wrong;
    ADD_FAILURE();
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "image_c& sub_image_c::operator=(const image_c& _image)");
  }
  // A default view has no pixels to copy into, and assigning to it throws rather than making it a
  // view of other's rectangle.
  sub_image_c empty;
  try {
    empty = other;
    ADD_FAILURE();
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "sub_image_c& sub_image_c::operator=(const sub_image_c& _sub_image)");
  }
}

// The inner block ends the view's life before the image's, so the last check reads the parent
// after the view's destructor has run. The image_c built from the view has its rows packed without
// a gap, hence modulo 0, although the view's rows lie 4 pixels apart.
TEST(SubImage, DestroyingAViewLeavesItsMemory)
{
  image_c image(4, 4, format_e::grayscale);
  image.Fill(bgra_c(uint8(9)));
  {
    sub_image_c view(image, 0, 0, 2, 2);
    const image_c copy(view);
    EXPECT_EQ(copy.GetModulo(), 0);
    EXPECT_EQ(GetPixels(copy), (std::vector<uint32>{9, 9, 9, 9}));
  }
  EXPECT_EQ(GetPixel(image, 0, 0), 9u);
}

} // namespace
