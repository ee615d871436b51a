/*
 * Gives the codecs a common way to fail with the file's path, a common limit on image size, and a
 * saver's choice between an image and its converted copy.
 */
#include "image/codec_support.h"

#include <limits>

void ThrowFileError(const ifs_file_c& _file, int _cause, const char* _message)
{
  throw file_error_c(_file.GetPath(), _cause, _message);
}

void CheckImageSize(const ifs_file_c& _file, int64 _width, int64 _height, format_e _format)
{
  constexpr int64 int_max = std::numeric_limits<int>::max();
  // The sides are tested before the casts, which could otherwise change them.
  if (_width <= 0 || _height <= 0 || _width > int_max || _height > int_max ||
      GetPixelDataSize(static_cast<int>(_width), static_cast<int>(_height), _format) > max_pixel_data_size)
    ThrowFileError(_file, file_error_c::cause_invalid_data);
}

written_image_c::written_image_c(const image_c& _image, bool _stored, format_e _copy_format) : image(_image)
{
  if (!_stored)
    copy = std::make_unique<image_c>(_image, _copy_format);
}
