/*
 * Defines the load and save functions of four file types so that they fail in a uniform way. A
 * load empties the image and then throws a file error carrying the file's path, while a save
 * throws only for a valid image and otherwise writes nothing.
 */
#include "image/image.h"

#include "foundation/file_error.h"
#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"

// The file types whose codec this library does not have yet. Each codec
// that arrives takes its two functions out of this file.

namespace {

constexpr const char* unsupported_type = "Unsupported file type";

} // namespace

// The argument is pasted onto Load and Save, so its spelling must match the members declared in
// the class: Bmp gives LoadBmp and SaveBmp.
#define VELMORA_UNSUPPORTED_CODEC(name)                                          \
  void image_c::Load##name(ifs_file_c& _file)                                    \
  {                                                                              \
    Release();                                                                   \
    throw file_error_c(_file.GetPath(), file_error_c::cause_invalid_data, unsupported_type); \
  }                                                                              \
  void image_c::Save##name(ofs_file_c& _file) const                              \
  {                                                                              \
    if (IsValid())                                                               \
      throw file_error_c(_file.GetPath(), file_error_c::cause_invalid_data, unsupported_type); \
  }

VELMORA_UNSUPPORTED_CODEC(Bmp)
VELMORA_UNSUPPORTED_CODEC(Png)
VELMORA_UNSUPPORTED_CODEC(Jpeg)
VELMORA_UNSUPPORTED_CODEC(Dds)

#undef VELMORA_UNSUPPORTED_CODEC
