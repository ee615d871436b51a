#pragma once

#include "foundation/file_error.h"
#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "foundation/types.h"
#include "support/file_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Small files for the codec tests, written by the tests themselves.
namespace codec_test {

// Little-endian bytes appended one value at a time.
class byte_writer_c {
public:
  byte_writer_c& Byte(uint32 _value)
  {
    bytes.push_back(static_cast<char>(_value & 0xFF));
    return *this;
  }
  byte_writer_c& Word(uint32 _value) { return Byte(_value).Byte(_value >> 8); }
  byte_writer_c& Dword(uint32 _value) { return Word(_value).Word(_value >> 16); }
  byte_writer_c& Text(const std::string& _text)
  {
    bytes += _text;
    return *this;
  }
  byte_writer_c& Zeros(std::size_t _count)
  {
    bytes.append(_count, '\0');
    return *this;
  }
  void PutDword(std::size_t _offset, uint32 _value)
  {
    for (int i = 0; i < 4; ++i)
      bytes[_offset + i] = static_cast<char>((_value >> (8 * i)) & 0xFF);
  }

  std::string bytes;
};

// A read view of the bytes (which must outlive it).
inline ifs_file_c MakeInput(const std::string& _bytes)
{
  return ifs_file_c(_bytes.data(), static_cast<uint>(_bytes.size()));
}

// Runs the call and checks that it throws file_error_c with the cause and,
// when given, the message.
template <typename call_t>
void ExpectFileError(call_t&& _call, int _cause, const char* _message = nullptr)
{
  try {
    _call();
    ADD_FAILURE() << "no file_error_c, expected cause " << _cause;
  } catch (const file_error_c& error) {
    EXPECT_EQ(error.GetCause(), _cause) << error.what();
    const std::string expected = _message ? _message : file_error_c::GetCauseMessage(_cause);
    EXPECT_EQ(std::string(error.what()), expected);
  }
}

// A PNG written by libpng itself: _rows holds the packed rows as the colour
// type and depth store them.
struct png_fixture_t {
  int width = 1;
  int height = 1;
  int color_type = 0;
  int bit_depth = 8;
  std::vector<std::string> rows;
  // RGB triples of a palette.
  std::vector<uint8> palette;
  // Alpha per palette entry, or the gray value made transparent.
  std::vector<uint8> transparency;
  int transparent_gray = -1;
  bool interlaced = false;
};
std::string WritePng(const png_fixture_t& _fixture);

// A JPEG written by libjpeg itself from interleaved samples of the colour
// space. A colour file has its luma sampled _luma_columns x _luma_rows
// times as densely as the chroma (2 x 2 is 4:2:0, 2 x 1 4:2:2, 1 x 1 4:4:4);
// _store_rgb keeps RGB samples as RGB instead of YCbCr.
std::string WriteJpeg(int _width, int _height, int _components, int _color_space, const std::vector<uint8>& _samples,
                      bool _progressive = false, int _luma_columns = 2, int _luma_rows = 2, bool _store_rgb = false);

} // namespace codec_test
