#pragma once

#include "foundation/file_error.h"
#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "image/image.h"
#include "support/exact_bytes.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

// Runs one loader of image_c on fuzz input: a file error is the expected end
// of bad data; anything else (a crash, a sanitizer report, another
// exception) is a finding. A loaded image must be valid and is saved back
// through the same codec.
template <typename load_t, typename save_t>
void FuzzImageCodec(const uint8_t* _data, std::size_t _size, load_t _load, save_t _save)
{
  // The loader sees exactly the input, in a block of its size, whatever
  // buffer the driver hands over.
  const velmora_test::exact_bytes_c input(_data, _size);
  ifs_file_c file = input.MakeInput();
  image_c image;
  try {
    _load(image, file);
  } catch (const file_error_c&) {
    if (image.IsValid() || image.GetData())
      __builtin_trap();
    return;
  }
  if (!image.IsValid() || file.GetPosition() > _size)
    __builtin_trap();
  ofs_file_c out;
  try {
    _save(image, out);
  } catch (const std::invalid_argument&) {
    // Formats the saver has to convert first and cannot (alpha, uv).
  }
}
