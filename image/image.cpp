/*
 * Manages the life of an image's pixel buffer: allocating, copying, converting or scaling into a
 * new image, assigning, filling and freeing, plus the size queries. Buffers made here come from
 * AllocatePixels and go back through FreePixels, and the copies made here are packed to modulo 0
 * whatever modulo the source has. The copying operations first test the source with IsValid, so an
 * unusable source ends as an empty image.
 */
#include "image/image.h"

#include "image/image_convert.h"
#include "image/pixel_block.h"
#include "image/resample_check.h"
#include "foundation/memory_ceiling.h"

#include <limits>
#include <stdexcept>

namespace {

constexpr const char* create_signature = "void image_c::Create(int _width, int _height, format_e _format)";
constexpr const char* fill_signature = "void image_c::Fill(bgra_c _bgra)";
constexpr const char* change_format_signature = "void image_c::ChangeFormat(...)";

} // namespace

uint8* image_c::AllocatePixels(int _width, int _height, format_e _format, const char* _signature)
{
  // A size of 0 covers both a side that is not positive and a format without bits, so neither
  // reaches the allocation.
  const uint64 size = GetPixelDataSize(_width, _height, _format);
  if (size == 0 || size > max_pixel_data_size)
    throw std::invalid_argument(_signature);
  // The size is what a file's header says (a few bytes of PNG may claim
  // 16384 x 16384): asked before the pixels are taken.
  memory_ceiling_c::Ask(size_t(size));
  // Rounds up to whole 4-byte words: a 3 x 3 grayscale image needs 9 bytes and gets 12. The
  // contents are not initialised, so the caller has to write the pixels.
  return new uint8[(size + 3) & ~uint64(3)];
}

void image_c::FreePixels(uint8* _pixels)
{
  delete[] _pixels;
}

void image_c::MakeEmpty()
{
  width = 0;
  height = 0;
  modulo = 0;
  format = format_e::unspecified;
  data = nullptr;
}

image_c::image_c() = default;

image_c::image_c(int _width, int _height, format_e _format)
{
  image_c::Create(_width, _height, _format);
}

image_c::image_c(const char* _path)
{
  image_c::Load(_path);
}

image_c::image_c(ifs_file_c& _file)
{
  image_c::Load(_file);
}

image_c::image_c(const image_c& _image)
{
  // A source that is no valid block copies as an empty image, so an image is
  // never left with a size but no buffer.
  if (!_image.IsValid())
    return;
  data = AllocatePixels(_image.width, _image.height, _image.format, create_signature);
  width = _image.width;
  height = _image.height;
  format = _image.format;
  CopyPixelBlock(data, 0, _image.data, _image.modulo, width, height, format);
}

image_c::image_c(const image_c& _image, format_e _format)
{
  if (!_image.IsValid())
    return;
  const format_e target = _format == format_e::unspecified ? _image.format : _format;
  // Either case needs only a byte copy, which also lets a compressed source be duplicated without
  // a codec.
  const bool same_bytes = target == _image.format || IsRetagPair(target, _image.format);
  // Refuse a target the source's size cannot hold before allocating, instead
  // of leaving an unwritten buffer behind.
  if (!same_bytes && ::IsCompressed(target) && (!IsPowerOfTwo(_image.width) || !IsPowerOfTwo(_image.height)))
    throw std::invalid_argument(change_format_signature);
  data = AllocatePixels(_image.width, _image.height, target, change_format_signature);
  width = _image.width;
  height = _image.height;
  format = target;
  try {
    if (same_bytes)
      CopyPixelBlock(data, 0, _image.data, _image.modulo, width, height, target);
    else
      ConvertPixels(data, 0, target, _image.data, _image.modulo, _image.format, width, height);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the buffer has to be
    // freed here.
    FreePixels(data);
    MakeEmpty();
    throw;
  }
}

image_c::image_c(const image_c& _image, int _width, int _height, resample_e _resample)
{
  if (!_image.IsValid())
    return;
  const int new_width = _width <= 0 ? _image.width : _width;
  const int new_height = _height <= 0 ? _image.height : _height;
  const bool same_size = new_width == _image.width && new_height == _image.height;
  // A copy of equal size needs no resampling, so the format and filter are checked only when the
  // size really changes, and before any memory is taken.
  if (!same_size)
    CheckResampleRequest(_image.format, _resample);
  data = AllocatePixels(new_width, new_height, _image.format, scale_signature);
  width = new_width;
  height = new_height;
  format = _image.format;
  try {
    if (same_size)
      CopyPixelBlock(data, 0, _image.data, _image.modulo, width, height, format);
    else
      ResampleImage(data, width, height, 0, _image.data, _image.width, _image.height, _image.modulo, format,
                    _resample);
  } catch (...) {
    FreePixels(data);
    MakeEmpty();
    throw;
  }
}

image_c::~image_c()
{
  FreePixels(data);
}

image_c& image_c::operator=(const image_c& _image)
{
  if (&_image == this)
    return *this;
  if (!_image.IsValid()) {
    Release();
    return *this;
  }
  // A modulo other than 0 also forces a new buffer, because the copy is stored packed.
  if (_image.width != width || _image.height != height || _image.format != format || modulo != 0 || !data) {
    // The new buffer is taken before the old one is freed, so a failing allocation leaves this
    // image as it was.
    uint8* pixels = AllocatePixels(_image.width, _image.height, _image.format, create_signature);
    FreePixels(data);
    data = pixels;
    width = _image.width;
    height = _image.height;
    modulo = 0;
    format = _image.format;
  }
  CopyPixelBlock(data, 0, _image.data, _image.modulo, width, height, format);
  return *this;
}

void image_c::Create(int _width, int _height, format_e _format)
{
  // The early return keeps the old pixels; a caller that wants a cleared image has to fill it.
  if (data && _width == width && _height == height && _format == format && modulo == 0)
    return;
  Release();
  if (_width <= 0 || _height <= 0 || ::GetBitsPerPixel(_format) == 0)
    return;
  // This throws after Release, so a refused compressed size leaves the image empty rather than
  // unchanged.
  if (::IsCompressed(_format) && (!IsPowerOfTwo(_width) || !IsPowerOfTwo(_height)))
    throw std::invalid_argument(create_signature);
  data = AllocatePixels(_width, _height, _format, create_signature);
  width = _width;
  height = _height;
  format = _format;
}

void image_c::Release()
{
  FreePixels(data);
  MakeEmpty();
}

void image_c::Fill(bgra_c _bgra)
{
  if (!IsValid())
    return;
  const uint32 red = _bgra.red;
  const uint32 green = _bgra.green;
  const uint32 blue = _bgra.blue;
  const uint32 alpha_bits = _bgra.alpha;
  switch (format) {
    case format_e::grayscale:
      // The weights sum to 65536, so a gray colour keeps its value: 200 in all three channels
      // gives 200.
      FillPixelBlock8(data, width, height, modulo, uint8((red * 19661 + green * 38666 + blue * 7209) >> 16));
      return;
    case format_e::alpha:
      FillPixelBlock8(data, width, height, modulo, uint8(alpha_bits));
      return;
    case format_e::bgr:
      // The fourth byte of bgr carries nothing, so the colour's alpha is masked out.
      FillPixelBlock32(data, width, height, modulo, _bgra.GetValue() & 0x00FFFFFF);
      return;
    case format_e::bgra:
      FillPixelBlock32(data, width, height, modulo, _bgra.GetValue());
      return;
    case format_e::bgr_565:
      // Drops the low bits of each channel: red 255 becomes 31 and lands in the top five bits,
      // giving 0xF800.
      FillPixelBlock16(data, width, height, modulo, uint16((red >> 3) << 11 | (green >> 2) << 5 | blue >> 3));
      return;
    case format_e::bgr_555:
    case format_e::bgra_5551: {
      uint32 value = (red >> 3) << 10 | (green >> 3) << 5 | blue >> 3;
      if (format == format_e::bgra_5551)
        value |= (alpha_bits >> 7) << 15;
      FillPixelBlock16(data, width, height, modulo, uint16(value));
      return;
    }
    case format_e::bgr_444:
    case format_e::bgra_4444: {
      uint32 value = (red >> 4) << 8 | (green >> 4) << 4 | blue >> 4;
      if (format == format_e::bgra_4444)
        value |= (alpha_bits >> 4) << 12;
      FillPixelBlock16(data, width, height, modulo, uint16(value));
      return;
    }
    default:
      throw std::invalid_argument(fill_signature);
  }
}

bool image_c::IsValid() const
{
  return IsValidBlock(width, height, modulo, format, data);
}

int image_c::GetPitch() const
{
  const int64 bits = ::GetBitsPerPixel(format);
  int64 pitch;
  // One row of blocks covers four pixel rows, hence the final factor: a 16 wide dxt1 image gives
  // 16 * 4 / 8 * 4 = 32 bytes, four blocks of 8.
  if (::IsCompressed(format))
    pitch = modulo != 0 ? 0 : ((static_cast<int64>(width) + 3) & ~int64(3)) * bits / 8 * 4;
  else
    pitch = (static_cast<int64>(width) + modulo) * bits / 8;
  // Too large a pitch is clamped to the largest int instead of wrapping to a negative number.
  return pitch > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(pitch);
}

uint image_c::GetDataSize() const
{
  const uint64 size = GetPixelDataSize(width, height, format);
  return size > std::numeric_limits<uint>::max() ? std::numeric_limits<uint>::max() : static_cast<uint>(size);
}

int image_c::GetBitsPerPixel() const
{
  return ::GetBitsPerPixel(format);
}

int image_c::GetColorChannels() const
{
  return ::GetColorChannels(format);
}

bool image_c::HasAlphaChannel() const
{
  return ::HasAlphaChannel(format);
}

bool image_c::IsCompressed() const
{
  return ::IsCompressed(format);
}
