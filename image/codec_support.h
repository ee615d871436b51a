#pragma once

#include "foundation/file_error.h"
#include "foundation/ifs_file.h"
#include "image/format.h"
#include "image/image.h"

#include <memory>

// What the file codecs share: sizes read from a file are untrusted, so they
// are checked in 64 bits before anything is allocated for them.

// Throws file_error_c cause 12 (Invalid file data) with the file's path when
// a _width x _height image of the format would be larger than the library
// ever allocates (or a side is not positive).
void CheckImageSize(const ifs_file_c& _file, int64 _width, int64 _height, format_e _format);

// Throws file_error_c with the path, the cause and the message (null: the
// cause's own text).
[[noreturn]] void ThrowFileError(const ifs_file_c& _file, int _cause, const char* _message = nullptr);

// The image a saver writes: the image itself when the file type stores its
// format, else a copy converted to _copy_format (which throws
// std::invalid_argument for formats without colour) that lives as long as
// this object.
class written_image_c {
public:
  written_image_c(const image_c& _image, bool _stored, format_e _copy_format);
  const image_c& Get() const { return copy ? *copy : image; }

private:
  const image_c& image;
  std::unique_ptr<image_c> copy;
};
