#pragma once

#include "image/image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace image_test {

// An image whose rows are followed by modulo pixels, as views have them;
// it owns its buffer, so the image operations may replace it.
class wide_image_c : public image_c {
public:
  wide_image_c(int _width, int _height, int _modulo, format_e _format, uint8 _fill = 0xEE)
  {
    const std::size_t size = static_cast<std::size_t>(_width + _modulo) * _height * ::GetBitsPerPixel(_format) / 8;
    data = new uint8[size];
    std::memset(data, _fill, size);
    width = _width;
    height = _height;
    modulo = _modulo;
    format = _format;
  }
  // The same with the pixels set row by row from the values.
  wide_image_c(int _width, int _height, int _modulo, format_e _format, const std::vector<uint32>& _values);
};

// An image with fields set as given, for validity checks; never owns data.
class raw_fields_image_c : public image_c {
public:
  raw_fields_image_c(int _width, int _height, int _modulo, format_e _format, uint8* _data)
  {
    width = _width;
    height = _height;
    modulo = _modulo;
    format = _format;
    data = _data;
  }
  ~raw_fields_image_c() override { MakeEmpty(); }
};

// Reads and writes pixel x, y of a packed or wide image as an unsigned value
// of the format's width (1, 2 or 4 bytes).
inline uint32 GetPixel(const image_c& _image, int _x, int _y)
{
  const int bytes = _image.GetBitsPerPixel() / 8;
  const uint8* pixel = _image.GetData() + static_cast<std::size_t>(_y) * _image.GetPitch() + _x * bytes;
  uint32 value = 0;
  std::memcpy(&value, pixel, bytes);
  return value;
}

inline void SetPixel(image_c& _image, int _x, int _y, uint32 _value)
{
  const int bytes = _image.GetBitsPerPixel() / 8;
  uint8* pixel = _image.GetData() + static_cast<std::size_t>(_y) * _image.GetPitch() + _x * bytes;
  std::memcpy(pixel, &_value, bytes);
}

inline wide_image_c::wide_image_c(int _width, int _height, int _modulo, format_e _format,
                                  const std::vector<uint32>& _values)
  : wide_image_c(_width, _height, _modulo, _format)
{
  for (int y = 0; y < _height; ++y)
    for (int x = 0; x < _width; ++x)
      SetPixel(*this, x, y, _values[static_cast<std::size_t>(y) * _width + x]);
}

// A packed image filled row by row from the values.
inline image_c MakeImage(int _width, int _height, format_e _format, const std::vector<uint32>& _values)
{
  image_c image(_width, _height, _format);
  for (int y = 0; y < _height; ++y)
    for (int x = 0; x < _width; ++x)
      SetPixel(image, x, y, _values[static_cast<std::size_t>(y) * _width + x]);
  return image;
}

inline std::vector<uint32> GetPixels(const image_c& _image)
{
  std::vector<uint32> values;
  for (int y = 0; y < _image.GetHeight(); ++y)
    for (int x = 0; x < _image.GetWidth(); ++x)
      values.push_back(GetPixel(_image, x, y));
  return values;
}

// Whether the call throws std::invalid_argument with exactly the text.
template <typename call_t>
testing::AssertionResult ThrowsInvalidArgument(call_t _call, const char* _text)
{
  try {
    _call();
  } catch (const std::invalid_argument& _error) {
    if (std::string(_error.what()) == _text)
      return testing::AssertionSuccess();
    return testing::AssertionFailure() << "threw \"" << _error.what() << "\"";
  }
  return testing::AssertionFailure() << "did not throw";
}

} // namespace image_test
