#pragma once

#include "foundation/file_error.h"
#include "foundation/ifs_file.h"
#include "image/format.h"

// What the file codecs share: sizes read from a file are untrusted, so they
// are checked in 64 bits before anything is allocated for them.

// Throws file_error_c cause 12 (Invalid file data) with the file's path when
// a _width x _height image of the format would be larger than the library
// ever allocates (or a side is not positive).
void CheckImageSize(const ifs_file_c& _file, int64 _width, int64 _height, format_e _format);

// Throws file_error_c with the path, the cause and the message (null: the
// cause's own text).
[[noreturn]] void ThrowFileError(const ifs_file_c& _file, int _cause, const char* _message = nullptr);
