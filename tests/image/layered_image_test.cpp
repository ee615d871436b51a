/*
 * Checks how layered PSD documents are read, and how a layer list is edited by hand. The psd_test
 * builders turn layer_t records into a layer section and then into a whole document in memory;
 * LoadDocument parses those bytes, and the tests compare names, rectangles, opacity and single
 * pixels. Refused inputs sit in a table with the cause and message they must give, and are loaded
 * into a document that already has content, so that a failed load must also empty it. No state is
 * shared between the tests.
 */
#include "image/layered_image.h"

#include "foundation/file_error.h"
#include "foundation/ifs_file.h"
#include "image_fixtures.h"
#include "psd_builder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace psd_test;
using image_test::GetPixel;

// Packs a pixel the way GetPixel returns it, with blue in the lowest byte: Bgra(200, 100, 10, 0)
// is 0x000A64C8. The arguments are not masked, so a value above 255 would spill into the next
// channel.
uint32 Bgra(uint b, uint g, uint r, uint a)
{
  return b | g << 8 | r << 16 | a << 24;
}

// One channel's samples, row after row, as a ramp. Plane(12, 10, 1) holds 10 to 21; read as rows
// of 4, the sample at (x, y) is 10 + 4 * y + x. The cast wraps values above 255.
plane_t Plane(int _count, uint8 _first, uint8 _step)
{
  plane_t plane;
  for (int i = 0; i < _count; ++i)
    plane.push_back(static_cast<uint8>(_first + i * _step));
  return plane;
}

// The bytes stay alive for the whole parse even when the caller passes a temporary, because a
// temporary lasts until the end of the caller's full expression.
layered_image_c LoadDocument(const std::string& _bytes)
{
  ifs_file_c file(_bytes.data(), static_cast<uint>(_bytes.size()));
  return layered_image_c(file);
}

// The user mask data block: its rectangle, the value outside it and flags.
std::string MaskData(int _top, int _left, int _bottom, int _right, uint8 _default)
{
  // The rectangle goes in as top, left, bottom, right, not x before y. With the default, the flags
  // and two closing bytes the block is 4 * 4 + 1 + 1 + 2 = 20 bytes long.
  bytes_t mask;
  mask.U32(_top).U32(_left).U32(_bottom).U32(_right).U8(_default).U8(0).U16(0);
  return mask.data;
}

// A background of 4 x 3 raw RGB at (0, 0), and a 3 x 2 layer at (1, 1) with
// red, transparency and a user mask of its own 2 x 1 rectangle at (2, 1),
// PackBits, half opaque.
std::string TwoLayerDocument()
{
  layer_t back;
  back.top = 0, back.left = 0, back.bottom = 3, back.right = 4;
  back.name = "Back";
  // Ids 0, 1 and 2 are red, green and blue. The ramps start at 10, 100 and 200, so swapped
  // channels or rows show up in the pixel checks.
  back.channels = {{0, ChannelData(Plane(12, 10, 1), 4, 3, false)},
                   {1, ChannelData(Plane(12, 100, 1), 4, 3, false)},
                   {2, ChannelData(Plane(12, 200, 1), 4, 3, false)}};
  layer_t top;
  top.top = 1, top.left = 1, top.bottom = 3, top.right = 4;
  top.name = "Top";
  top.opacity = 128;
  top.mask_data = MaskData(1, 2, 2, 4, 0);
  // Channels 0 and -1 have 3 x 2 samples, one for each layer pixel, but channel -2 has only the 2
  // x 1 samples of the mask's own rectangle.
  top.channels = {{0, ChannelData({50, 50, 50, 60, 60, 60}, 3, 2, true)},
                  {-1, ChannelData({255, 255, 255, 102, 102, 102}, 3, 2, true)},
                  {-2, ChannelData({128, 255}, 2, 1, true)}};
  // The 8 x 6 canvas is larger than either layer, so its size can't be mistaken for a layer's.
  return LayeredDocument(8, 6, LayerSection({back, top}, 2));
}

TEST(LayeredImage, ReadsLayersInFileOrderWithOpacityAndAUserMask)
{
  const layered_image_c document = LoadDocument(TwoLayerDocument());
  ASSERT_EQ(document.GetLayerCount(), 2);
  EXPECT_EQ(document.GetWidth(), 8);
  EXPECT_EQ(document.GetHeight(), 6);
  EXPECT_TRUE(document.IsValid());
  // Both layers count 4 bytes a pixel, the bgr one too: 48 + 24 = 72.
  EXPECT_EQ(document.GetByteSize(), 4 * 3 * 4 + 3 * 2 * 4);

  const image_layer_c& back = document.GetLayer(0);
  EXPECT_EQ(back.GetName(), "Back");
  EXPECT_EQ(back.GetFormat(), format_e::bgr);
  EXPECT_EQ(back.GetOpacity(), 255);
  EXPECT_EQ(GetPixel(back, 0, 0), Bgra(200, 100, 10, 0));
  // Pixel (3, 2) is sample 2 * 4 + 3 = 11, the last one, hence 200 + 11, 100 + 11 and 10 + 11.
  EXPECT_EQ(GetPixel(back, 3, 2), Bgra(211, 111, 21, 0));

  const image_layer_c& top = document.GetLayer(1);
  EXPECT_EQ(top.GetName(), "Top");
  EXPECT_EQ(top.GetFormat(), format_e::bgra);
  EXPECT_EQ(top.GetX(), 1);
  EXPECT_EQ(top.GetY(), 1);
  EXPECT_EQ(top.GetOpacity(), 128);
  // Green and blue were not in the file and keep the white fill. The mask
  // covers canvas (2..3, 1): layer pixels (1, 0) and (2, 0); the rest of the
  // layer lies outside it and takes its default 0.
  EXPECT_EQ(GetPixel(top, 0, 0), Bgra(255, 255, 50, 0));
  // Transparency and mask multiply: 255 * 128 / 255 = 128 here. In the second row the transparency
  // of 102 meets the mask's default 0 and gives 0.
  EXPECT_EQ(GetPixel(top, 1, 0), Bgra(255, 255, 50, 128));
  EXPECT_EQ(GetPixel(top, 2, 0), Bgra(255, 255, 50, 255));
  EXPECT_EQ(GetPixel(top, 0, 1), Bgra(255, 255, 60, 0));
  EXPECT_EQ(GetPixel(top, 2, 1), Bgra(255, 255, 60, 0));
}

TEST(LayeredImage, AlphaChannelAloneIsTheAlpha)
{
  // The transparency, and a user mask without a rectangle of its own (it
  // covers the layer's), multiply into the white fill's alpha of 255.
  for (int id : {-1, -2}) {
    SCOPED_TRACE(id);
    layer_t layer;
    layer.bottom = 1, layer.right = 2;
    layer.channels = {{id, ChannelData({7, 200}, 2, 1, false)}};
    const layered_image_c document = LoadDocument(LayeredDocument(2, 1, LayerSection({layer}, 1)));
    EXPECT_EQ(document.GetLayer(0).GetFormat(), format_e::bgra);
    // 255 * 7 / 255 = 7, so the sample comes back unchanged whichever of the two ids carried it.
    EXPECT_EQ(GetPixel(document.GetLayer(0), 0, 0), Bgra(255, 255, 255, 7));
    EXPECT_EQ(GetPixel(document.GetLayer(0), 1, 0), Bgra(255, 255, 255, 200));
  }
}

TEST(LayeredImage, NamesCountsAndEmptySections)
{
  auto named = [](const std::string& _name) {
    layer_t layer;
    layer.name = _name;
    return layer;
  };
  // A negative count reads its absolute value; names of 3 and 4 characters
  // take 4 and 8 bytes; empty rectangles give layers without pixels.
  const layered_image_c document =
    LoadDocument(LayeredDocument(4, 4, LayerSection({named("abc"), named("abcd"), named("")}, -3)));
  ASSERT_EQ(document.GetLayerCount(), 3);
  EXPECT_EQ(document.GetLayer(0).GetName(), "abc");
  EXPECT_EQ(document.GetLayer(1).GetName(), "abcd");
  EXPECT_EQ(document.GetLayer(2).GetName(), "");
  EXPECT_FALSE(document.GetLayer(0).IsValid());
  // Layers without pixels make the whole document invalid, whereas a canvas with no layers at all,
  // checked at the end of this test, is valid.
  EXPECT_FALSE(document.IsValid());

  // Extra data under 12 bytes leaves the name empty and is still skipped.
  layer_t short_extra;
  short_extra.extra = false;
  layer_t after = named("next");
  std::string section = LayerSection({short_extra, after}, 2);
  const layered_image_c unnamed = LoadDocument(LayeredDocument(4, 4, section));
  ASSERT_EQ(unnamed.GetLayerCount(), 2);
  EXPECT_EQ(unnamed.GetLayer(0).GetName(), "");
  // The second name is right only if the reader found the exact end of the first record, whose
  // extra data is too short for a name.
  EXPECT_EQ(unnamed.GetLayer(1).GetName(), "next");

  // A section of no bytes and one of four zero bytes both mean no layers; the canvas size still
  // comes from the document.
  for (const std::string& empty_section : {std::string(), std::string(4, '\0')}) {
    const layered_image_c canvas = LoadDocument(LayeredDocument(5, 3, empty_section));
    EXPECT_EQ(canvas.GetLayerCount(), 0);
    EXPECT_EQ(canvas.GetWidth(), 5);
    EXPECT_TRUE(canvas.IsValid());
  }
}

TEST(LayeredImage, EmptyRectanglesReadNoRows)
{
  layer_t inverted;
  // Bottom lies above top and right lies before left, so height and width come out negative, -3
  // and -4; the layer has to count as empty.
  inverted.top = 5, inverted.left = 5, inverted.bottom = 2, inverted.right = 1;
  inverted.channels = {{0, ChannelData({}, 0, 0, false)}, {1, ChannelData({}, 0, 0, true)}};
  // No columns but two billion rows: none of them is walked.
  layer_t tall;
  // The height of 2,000,000,000 still fits a 32-bit int, so it is the missing width that makes
  // this rectangle empty, not an overflow.
  tall.top = -1000000000, tall.left = 3, tall.bottom = 1000000000, tall.right = 3;
  tall.channels = {{2, ChannelData({}, 0, 0, false)}};
  // A layer without pixels whose user mask has rows of its own: they are
  // decoded and checked, and land nowhere.
  layer_t masked;
  masked.mask_data = MaskData(0, 0, 1, 2, 0);
  masked.channels = {{-2, ChannelData({1, 2}, 2, 1, true)}};
  const layered_image_c document =
    LoadDocument(LayeredDocument(4, 4, LayerSection({inverted, tall, masked}, 3)));
  ASSERT_EQ(document.GetLayerCount(), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(document.GetLayer(i).IsValid()) << i;
}

// One refused document: name labels the failing case in the test output, cause and message are
// compared in full with the error that Load throws.
struct layered_error_case_t {
  const char* name;
  std::string bytes;
  int cause;
  const char* message;
};

std::vector<layered_error_case_t> LayeredErrorCases()
{
  layer_t bad_id;
  bad_id.bottom = 1, bad_id.right = 1;
  bad_id.channels = {{3, ChannelData({1}, 1, 1, false)}};
  layer_t bad_blend;
  bad_blend.blend_signature = "8BIX";
  layer_t bad_length;
  bad_length.bottom = 1, bad_length.right = 2;
  // The extra byte leaves the channel one byte longer than its single row of two samples needs;
  // leftover bytes are refused, not skipped.
  bad_length.channels = {{0, ChannelData({1, 2}, 2, 1, false) + "x"}};
  layer_t bad_compression;
  bad_compression.bottom = 1, bad_compression.right = 1;
  bad_compression.channels = {{0, std::string("\x00\x02\x01", 3)}};
  // The second row's count claims more bytes than the data holds.
  layer_t short_rows;
  short_rows.bottom = 2, short_rows.right = 2;
  // Of these 9 bytes only the last 3 are row data, while the two row counts before them add up to
  // 2 + 9 = 11.
  short_rows.channels = {{0, std::string("\x00\x01\x00\x02\x00\x09\x01\x05\x06", 9)}};

  // A record of a few bytes claiming 16384 x 16384 pixels with no channel
  // to fill them.
  layer_t unbacked;
  // At 4 bytes a pixel this rectangle would need 16384 * 16384 * 4 bytes, which is 1 GiB, so it
  // has to be refused on the strength of the record alone.
  unbacked.bottom = 16384, unbacked.right = 16384;
  layer_t mask_only = unbacked;
  mask_only.mask_data = MaskData(0, 0, 1, 1, 255);
  // A mask with its own 1 x 1 rectangle says nothing about the other pixels, so it doesn't justify
  // the layer's size. A mask without a rectangle does cover the layer, and
  // AlphaChannelAloneIsTheAlpha accepts one.
  mask_only.channels = {{-2, ChannelData({9}, 1, 1, false)}};

  const std::string good = LayeredDocument(2, 2, LayerSection({bad_blend}, 1));
  const int end = file_error_c::cause_unexpected_end_of_file;
  const int invalid = file_error_c::cause_invalid_data;
  // The last entry keeps the first 26 + 8 + 40 = 74 bytes of a document that loads when whole, so
  // only the cut can cause its error.
  return {
    {"no PSD at all", "GIF89a", file_error_c::cause_unknown_format, "Unknown file format"},
    {"channel id 3", LayeredDocument(2, 2, LayerSection({bad_id}, 1)), invalid, "Invalid channel id"},
    {"blend signature", good, invalid, "Invalid blend mode signature"},
    {"channel longer than its rows", LayeredDocument(2, 2, LayerSection({bad_length}, 1)), invalid,
     "Invalid file data"},
    {"compression 2", LayeredDocument(2, 2, LayerSection({bad_compression}, 1)), invalid,
     "Unsupported compression method"},
    {"literal beyond its row's count", LayeredDocument(2, 2, LayerSection({short_rows}, 1)), end,
     "Unexpected end of file"},
    {"pixels without a channel", LayeredDocument(2, 2, LayerSection({unbacked}, 1)), invalid, "Invalid file data"},
    {"pixels with only a mask of its own rectangle", LayeredDocument(2, 2, LayerSection({mask_only}, 1)), invalid,
     "Invalid file data"},
    {"layer section cut short", TwoLayerDocument().substr(0, 26 + 8 + 40), end, "Unexpected end of file"},
  };
}

TEST(LayeredImage, RefusesBadDocumentsAndIsLeftEmpty)
{
  for (const layered_error_case_t& test : LayeredErrorCases()) {
    SCOPED_TRACE(test.name);
    // The document starts with a size and a layer, otherwise the zero checks below would pass even
    // if Load left it untouched.
    layered_image_c document(3, 3);
    document.AddLayer("old", 0, 0, 1, 1, format_e::bgr, -1);
    ifs_file_c file(test.bytes.data(), static_cast<uint>(test.bytes.size()));
    try {
      document.Load(file);
      // Reached only when Load returns normally. The failure is not fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << "no error";
    } catch (const file_error_c& error) {
      EXPECT_EQ(error.GetCause(), test.cause);
      EXPECT_STREQ(error.what(), test.message);
    }
    EXPECT_EQ(document.GetLayerCount(), 0);
    EXPECT_EQ(document.GetWidth(), 0);
  }
}

TEST(LayeredImage, LayerListOperations)
{
  layered_image_c document(10, 10);
  document.AddLayer("a", 0, 0, 2, 2, format_e::bgra, -1);
  // An index past the end appends: after the insert at 0, "a" is at 1 and "b" at 2.
  document.AddLayer("b", 0, 0, 2, 2, format_e::bgra, 99);
  document.InsertLayer(0).SetPosition(3, 4);
  ASSERT_EQ(document.GetLayerCount(), 3);
  EXPECT_EQ(document.GetLayer(0).GetX(), 3);
  EXPECT_EQ(document.GetLayer(0).GetOpacity(), 0);
  EXPECT_EQ(document.GetLayer(1).GetName(), "a");
  EXPECT_FALSE(document.IsValid()) << "the inserted default layer has no pixels";

  // With three layers, 3 is just past the last index. RemoveLayer ignores an index out of range,
  // while GetLayer throws for one.
  document.RemoveLayer(3);
  document.RemoveLayer(-1);
  EXPECT_EQ(document.GetLayerCount(), 3);
  document.RemoveLayer(0);
  EXPECT_TRUE(document.IsValid());
  EXPECT_EQ(document.GetByteSize(), 2 * 16);
  EXPECT_THROW(document.GetLayer(2), std::out_of_range);
  EXPECT_THROW(document.GetLayer(-1), std::out_of_range);

  // One bad dimension rejects the whole call: the width stays 10 although 20 alone would be fine.
  document.SetCanvasSize(20, 0);
  EXPECT_EQ(document.GetWidth(), 10);
  document.SetCanvasSize(20, 30);
  EXPECT_EQ(document.GetHeight(), 30);
  EXPECT_EQ(document.GetLayerCount(), 2);
  // Unlike SetCanvasSize, SetSize accepts a zero and drops the layers along with the size.
  document.SetSize(0, 5);
  EXPECT_EQ(document.GetWidth(), 0);
  EXPECT_EQ(document.GetLayerCount(), 0);
}

TEST(LayeredImage, LayersRefuseTheImageInterfacesCreateAndLoad)
{
  image_layer_c layer("keep", 1, 2, 3, 4, format_e::bgr);
  // The calls go through the base class, as code that knows only image_c would make them, and must
  // still end in the layer's overrides.
  image_c& image = layer;
  const std::string bytes = "8BPS";
  ifs_file_c file(bytes.data(), 4);
  auto logic_error_text = [](auto _call) -> std::string {
    try {
      _call();
    } catch (const std::logic_error& error) {
      return error.what();
    }
    return "no error";
  };
  EXPECT_EQ(logic_error_text([&] { image.Create(1, 1, format_e::bgr); }),
            "void image_layer_c::Create(int _width, int _height, format_e _format)");
  EXPECT_EQ(logic_error_text([&] { image.Load(file); }),
            "image_base_c::type_e image_layer_c::Load(ifs_file_c& _file)");
  EXPECT_EQ(logic_error_text([&] { image.Load("x.psd"); }),
            "image_base_c::type_e image_layer_c::Load(const char* _path)");
  // The rectangle was given as left 1, top 2, right 3, bottom 4, so the width is 3 - 1 = 2; the
  // refused calls changed neither it nor the name.
  EXPECT_EQ(layer.GetWidth(), 2);
  EXPECT_EQ(layer.GetName(), "keep");

  // Release, unlike Create and Load, is allowed, and it resets name, position and opacity as well
  // as the pixels.
  image.Release();
  EXPECT_EQ(layer.GetName(), "");
  EXPECT_EQ(layer.GetY(), 0);
  EXPECT_EQ(layer.GetOpacity(), 0);
}

TEST(LayeredImage, NamedLoadGivesALayerThePixelsOfAFile)
{
  composite_t gray = {1, 2, 1, 8, 1, "", "", 0, {{5, 6}}};
  const std::string bytes = Build(gray);
  layered_image_c document(4, 4);
  ifs_file_c file(bytes.data(), static_cast<uint>(bytes.size()));
  image_layer_c& layer = document.AddLayer("file", 2, 3, file, 0);
  EXPECT_EQ(layer.GetFormat(), format_e::grayscale);
  EXPECT_EQ(GetPixel(layer, 1, 0), 6u);
  EXPECT_EQ(layer.GetX(), 2);
  EXPECT_EQ(layer.GetOpacity(), 255);

  // A file that fails to load leaves no half-made layer behind.
  ifs_file_c broken(bytes.data(), 30);
  EXPECT_THROW(document.AddLayer("broken", 0, 0, broken, 0), file_error_c);
  EXPECT_EQ(document.GetLayerCount(), 1);
}

TEST(LayeredImage, CopiesKeepTheLayerFields)
{
  // Left 1, top 2, right 5, bottom 4 give 4 x 2 pixels, which makes (3, 1), checked after the
  // assignment, the last one.
  image_layer_c layer("src", 1, 2, 5, 4, format_e::bgra);
  layer.SetOpacity(77);
  layer.Fill(bgra_c(0x11223344u));
  const image_layer_c converted(layer, format_e::bgr);
  EXPECT_EQ(converted.GetFormat(), format_e::bgr);
  EXPECT_EQ(converted.GetOpacity(), 77);
  const image_layer_c scaled(layer, 0, 0, 8, 6, resample_e::point);
  EXPECT_EQ(scaled.GetWidth(), 8);
  EXPECT_EQ(scaled.GetX(), 1) << "a resampled copy keeps the source's position";
  image_layer_c assigned;
  assigned = layer;
  EXPECT_EQ(assigned.GetName(), "src");
  EXPECT_EQ(GetPixel(assigned, 3, 1), 0x11223344u);

  // Place resamples the layer into a new rectangle and moves it there: 12 - 10 = 2 wide, 21 - 20 =
  // 1 high.
  layer.Place(10, 20, 12, 21, resample_e::bilinear);
  EXPECT_EQ(layer.GetWidth(), 2);
  EXPECT_EQ(layer.GetHeight(), 1);
  EXPECT_EQ(layer.GetY(), 20);
}

} // namespace
