/*
 * Checks how an image file is recognised by its first bytes and what a load reports when nothing
 * matches. DetectImageType is tried directly on made-up headers, with sizes on either side of each
 * minimum. Unrecognisable files are then loaded through both image classes, which must raise the
 * same error and end up empty.
 */
#include "image/image_file_type.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/file_error.h"
#include "foundation/ifs_file.h"
#include "image/texture_image.h"

namespace {

// Cuts the start to the requested size or pads it with zeros, so a case can give a header and a
// file length independently.
std::vector<uint8> Bytes(const std::string& _start, std::size_t _size)
{
  std::vector<uint8> bytes(_size, 0);
  for (std::size_t i = 0; i < _start.size() && i < _size; ++i)
    bytes[i] = static_cast<uint8>(_start[i]);
  return bytes;
}

TEST(DetectImageType, FirstBytesInOrder)
{
  using type_e = image_base_c::type_e;
  const std::string png("\x89PNG\r\n\x1a\n", 8);
  struct case_t {
    std::string start;
    std::size_t size;
    std::optional<type_e> type;
  };
  // Pairs such as 14 and 13 for BMP, or 128 and 127 for DDS, mark the least size accepted. PNG has
  // no such minimum: as many signature bytes as exist are compared, so a lone 0x89 counts.
  const case_t cases[] = {
    {"BM", 14, type_e::bmp},
    {"BM", 13, std::nullopt},
    {"8BPS", 4, type_e::psd},
    {"8BPS", 3, std::nullopt},
    {png, 8, type_e::png},
    {png, 100, type_e::png},
    {"\x89", 1, type_e::png}, // a prefix of the signature counts
    {"\x89PNX", 8, std::nullopt},
    {"DDS ", 128, type_e::dds},
    {"DDS ", 127, std::nullopt},
    {"DDX ", 128, std::nullopt},
    {"\xFF\xD8\xFF", 200, type_e::jpeg},
    {"\xFF\xD8", 2, type_e::jpeg},
    {"\xFF", 1, std::nullopt},
    {"\xFF\xD9", 200, std::nullopt},
    {"", 0, std::nullopt},
    // BMP is tested before DDS and PSD
    {"BMPS", 200, type_e::bmp},
  };
  for (const case_t& c : cases) {
    const std::vector<uint8> bytes = Bytes(c.start, c.size);
    EXPECT_EQ(DetectImageType(bytes.data(), bytes.size()), c.type) << c.start << " " << c.size;
  }
  // A null pointer is accepted when the size is 0.
  EXPECT_EQ(DetectImageType(nullptr, 0), std::nullopt);
}

// Bytes that no reader recognises, a damaged signature among them, are an
// unknown format told by their first bytes, however the image is loaded,
// not the complaint of the last reader tried.
TEST(DetectImageType, BytesNoReaderKnowsAreAnUnknownFormat)
{
  // The message quotes at most four bytes, fewer if the file is shorter, and has its own wording
  // for an empty file.
  const struct {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
    {"damaged PNG", std::string("\x89PNH\r\n\x1a\n", 8) + std::string(64, '\0'),
     "Unknown file format: starts with 0x89 0x50 0x4e 0x48"},
    {"damaged DDS", "DDX " + std::string(200, 'x'), "Unknown file format: starts with 0x44 0x44 0x58 0x20"},
    {"text", "plain text", "Unknown file format: starts with 0x70 0x6c 0x61 0x69"},
    {"one byte", "\xFF", "Unknown file format: starts with 0xff"},
    {"empty", "", "Unknown file format: the file is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool texture : {false, true}) {
      ifs_file_c file(c.bytes.data(), static_cast<uint>(c.bytes.size()));
      // Both images start out valid, so finding them invalid afterwards shows that the failed load
      // emptied them.
      image_c image(2, 2, format_e::bgr);
      texture_image_c texture_image(2, 2, format_e::bgr, false, false);
      try {
        if (texture)
          texture_image.Load(file);
        else
          image.Load(file);
        // Unlike FAIL, this does not leave the test, so the remaining cases still run.
        ADD_FAILURE() << "loaded";
      } catch (const file_error_c& error) {
        EXPECT_EQ(error.GetCause(), file_error_c::cause_unknown_format);
        EXPECT_STREQ(error.what(), c.message);
      }
      // As every reader leaves an image it cannot read: empty.
      EXPECT_FALSE(texture ? texture_image.IsValid() : image.IsValid());
    }
  }
}

} // namespace
