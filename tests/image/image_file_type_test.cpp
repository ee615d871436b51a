#include "image/image_file_type.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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
    type_e type;
  };
  const case_t cases[] = {
    {"BM", 14, type_e::bmp},
    {"BM", 13, type_e::jpeg},
    {"8BPS", 4, type_e::psd},
    {"8BPS", 3, type_e::jpeg},
    {png, 8, type_e::png},
    {png, 100, type_e::png},
    {"\x89", 1, type_e::png}, // a prefix of the signature counts
    {"\x89PNX", 8, type_e::jpeg},
    {"DDS ", 128, type_e::dds},
    {"DDS ", 127, type_e::jpeg},
    {"\xFF\xD8\xFF", 200, type_e::jpeg},
    {"", 0, type_e::jpeg},
    // BMP is tested before DDS and PSD
    {"BMPS", 200, type_e::bmp},
  };
  for (const case_t& c : cases) {
    const std::vector<uint8> bytes = Bytes(c.start, c.size);
    EXPECT_EQ(DetectImageType(bytes.data(), bytes.size()), c.type) << c.start << " " << c.size;
  }
  EXPECT_EQ(DetectImageType(nullptr, 0), type_e::jpeg);
}

} // namespace
