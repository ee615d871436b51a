/*
 * Builds images that point into a rectangle of another image or into foreign memory and own no
 * pixels. The constructors only fill in the size, format, modulo and data pointer of the base
 * class, so inherited pixel work runs on the viewed memory itself. Assignment copies pixels into
 * that memory and requires equal size and format. Operations that would replace the buffer throw.
 */
#include "image/sub_image.h"

#include "image/pixel_block.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr const char* view_signature = "sub_image_c::sub_image_c(const image_c& _image, int _x, int _y, int _width, int _height)";
constexpr const char* memory_view_signature =
  "sub_image_c::sub_image_c(void* _data, format_e _format, int _width, int _height, int _modulo)";
constexpr const char* assign_view_signature = "sub_image_c& sub_image_c::operator=(const sub_image_c& _sub_image)";
constexpr const char* assign_image_signature = "image_c& sub_image_c::operator=(const image_c& _image)";

} // namespace

sub_image_c::sub_image_c() = default;

// Shares the pointer and copies no pixels, unlike assignment; both views then work on the same
// memory.
sub_image_c::sub_image_c(const sub_image_c& _sub_image) : image_c()
{
  width = _sub_image.width;
  height = _sub_image.height;
  modulo = _sub_image.modulo;
  format = _sub_image.format;
  data = _sub_image.data;
}

sub_image_c::sub_image_c(const image_c& _image, int _x, int _y, int _width, int _height)
{
  if (!_image.IsValid())
    return;
  if (_image.IsCompressed())
    throw std::invalid_argument(view_signature);
  const int64 source_width = _image.GetWidth();
  const int64 source_height = _image.GetHeight();
  // A corner beyond the image moves onto its last column or row; a corner
  // before it cuts the rectangle, so no pixel outside the image is viewed.
  int64 left = std::min<int64>(_x, source_width - 1);
  int64 top = std::min<int64>(_y, source_height - 1);
  // The ends are computed after the corner is pulled back onto the last pixel but before it is
  // raised to 0. In an image 100 wide, x = -10 with width 30 views columns 0 to 19, and x = 150
  // with width 5 views column 99 alone.
  int64 right = left + _width;
  int64 bottom = top + _height;
  left = std::max<int64>(left, 0);
  top = std::max<int64>(top, 0);
  right = std::min(right, source_width);
  bottom = std::min(bottom, source_height);
  if (right <= left || bottom <= top)
    return;

  width = static_cast<int>(right - left);
  height = static_cast<int>(bottom - top);
  format = _image.GetFormat();
  // The modulo counts the pixels between the end of one row and the start of the next, so the view
  // keeps the source's stride: 100 wide with modulo 0, viewed 20 wide, gives 80.
  modulo = _image.GetModulo() + _image.GetWidth() - width;
  const int64 offset = (left + top * (source_width + _image.GetModulo())) * _image.GetBitsPerPixel() / 8;
  data = const_cast<uint8*>(_image.GetData()) + offset;
}

sub_image_c::sub_image_c(void* _data, format_e _format, int _width, int _height, int _modulo)
{
  if (::IsCompressed(_format) &&
      (_width <= 0 || _height <= 0 || !IsPowerOfTwo(_width) || !IsPowerOfTwo(_height) || _modulo > 0))
    throw std::invalid_argument(memory_view_signature);
  if (!IsValidBlock(_width, _height, _modulo, _format, _data))
    return;
  width = _width;
  height = _height;
  modulo = _modulo;
  format = _format;
  data = static_cast<uint8*>(_data);
}

// Release throws in this class, so it cannot serve for the cleanup.
sub_image_c::~sub_image_c()
{
  // The pixels belong to someone else.
  MakeEmpty();
}

bool sub_image_c::CopyPixelsFrom(const image_c& _image)
{
  if (!data || _image.GetWidth() != width || _image.GetHeight() != height || _image.GetFormat() != format)
    return false;
  // Each side brings its own modulo, so the two strides may differ.
  CopyPixelBlock(data, modulo, _image.GetData(), _image.GetModulo(), width, height, format);
  return true;
}

sub_image_c& sub_image_c::operator=(const sub_image_c& _sub_image)
{
  if (!CopyPixelsFrom(_sub_image))
    throw std::logic_error(assign_view_signature);
  return *this;
}

image_c& sub_image_c::operator=(const image_c& _image)
{
  if (!CopyPixelsFrom(_image))
    throw std::logic_error(assign_image_signature);
  return *this;
}

void sub_image_c::Create(int, int, format_e)
{
  throw std::logic_error("void sub_image_c::Create(int _width, int _height, format_e _format)");
}

// LoadPsd in the base class starts with Release, so on a view it would stop here before touching a
// pixel.
void sub_image_c::Release()
{
  throw std::logic_error("void sub_image_c::Release()");
}

void sub_image_c::ChangeFormat(format_e)
{
  throw std::logic_error("void sub_image_c::ChangeFormat(format_e _format)");
}

void sub_image_c::Scale(int, int, resample_e)
{
  throw std::logic_error("void sub_image_c::Scale(int _width, int _height, resample_e _resample)");
}

void sub_image_c::Filter(const int[3][3])
{
  throw std::logic_error("void sub_image_c::Filter(int _mask[3][3])");
}

image_base_c::type_e sub_image_c::Load(ifs_file_c&)
{
  throw std::logic_error("image_base_c::type_e sub_image_c::Load(ifs_file_c& _file)");
}

image_base_c::type_e sub_image_c::Load(const char*)
{
  throw std::logic_error("image_base_c::type_e sub_image_c::Load(const char* _path)");
}
