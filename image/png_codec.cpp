#include "foundation/bad_allocation.h"
#include "foundation/ifs_file.h"
#include "foundation/memory_ceiling.h"
#include "foundation/ofs_file.h"
#include "image/codec_support.h"
#include "image/image.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <vector>

// libpng reports errors by calling back and never returning; the callbacks
// below leave libpng with longjmp into the small functions that made the
// libpng calls, and those hand the outcome to C++ code that throws. No C++
// exception ever crosses a libpng frame, and the functions that call setjmp
// hold no object with a destructor.

namespace {

constexpr const char* unexpected_end = "Unexpected end of file";
constexpr const char* unsupported_depth = "Unsupported color depth";

// What the callbacks share with the glue for one read or write.
struct png_context_t {
  ifs_file_c* input = nullptr;
  ofs_file_c* output = nullptr;
  char message[256] = {};
  // An exception of the output file (out of memory), kept to be rethrown.
  std::exception_ptr failure;
};

png_context_t& GetContext(png_structp _png)
{
  return *static_cast<png_context_t*>(png_get_error_ptr(_png));
}

void OnError(png_structp _png, png_const_charp _message)
{
  png_context_t& context = GetContext(_png);
  std::strncpy(context.message, _message ? _message : "", sizeof(context.message) - 1);
  png_longjmp(_png, 1);
}

void OnWarning(png_structp, png_const_charp)
{
  // Warnings (bad ancillary chunks and the like) do not stop the image.
}

// libpng's blocks, and zlib's inside it, are the game's memory: counted,
// and refused past the ceiling (libpng then fails with "Out of memory",
// which the loader tells as the ceiling's error).
png_voidp OnAllocate(png_structp, png_alloc_size_t _size)
{
  return memory_ceiling_c::AllocateForLibrary(_size);
}

void OnFree(png_structp, png_voidp _block)
{
  memory_ceiling_c::FreeForLibrary(_block);
}

void OnRead(png_structp _png, png_bytep _data, size_t _length)
{
  if (_length == 0)
    return;
  ifs_file_c& file = *static_cast<ifs_file_c*>(png_get_io_ptr(_png));
  if (_length > file.GetRemaining())
    png_error(_png, unexpected_end);
  file.Read(_data, static_cast<uint>(_length));
}

void OnWrite(png_structp _png, png_bytep _data, size_t _length)
{
  png_context_t& context = GetContext(_png);
  bool failed = false;
  try {
    context.output->Write(_data, static_cast<uint>(_length));
  } catch (...) {
    context.failure = std::current_exception();
    failed = true;
  }
  if (failed)
    png_error(_png, "Write error");
}

void OnFlush(png_structp)
{
}

// Destroys the libpng structures however the glue is left.
struct png_read_guard_t {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~png_read_guard_t() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

struct png_write_guard_t {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~png_write_guard_t() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

struct png_layout_t {
  uint32 width = 0;
  uint32 height = 0;
  format_e format = format_e::unspecified;
  // Bits of one pixel as stored in the file, before any transformation.
  int stored_bits = 0;
  bool supported = false;
};

// Reads the header and sets the transformations that land every colour type
// in grayscale, bgr or bgra. Returns false after a libpng error.
bool ReadPngHeader(png_structp _png, png_infop _info, png_layout_t* _layout)
{
  if (setjmp(png_jmpbuf(_png)))
    return false;
  png_read_info(_png, _info);
  const int bit_depth = png_get_bit_depth(_png, _info);
  const int color_type = png_get_color_type(_png, _info);
  _layout->stored_bits = bit_depth * png_get_channels(_png, _info);
  switch (color_type) {
    case PNG_COLOR_TYPE_GRAY:
      if (bit_depth < 8)
        png_set_expand_gray_1_2_4_to_8(_png);
      _layout->format = format_e::grayscale;
      break;
    case PNG_COLOR_TYPE_RGB:
      png_set_bgr(_png);
      png_set_filler(_png, 0, PNG_FILLER_AFTER);
      _layout->format = format_e::bgr;
      break;
    case PNG_COLOR_TYPE_PALETTE:
      png_set_palette_to_rgb(_png);
      png_set_bgr(_png);
      png_set_filler(_png, 0, PNG_FILLER_AFTER);
      _layout->format = format_e::bgr;
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      png_set_gray_to_rgb(_png);
      _layout->format = format_e::bgra;
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      png_set_bgr(_png);
      _layout->format = format_e::bgra;
      break;
    default:
      break;
  }
  if (bit_depth == 16)
    png_set_strip_16(_png);
  png_set_interlace_handling(_png);
  png_read_update_info(_png, _info);
  const int output_type = png_get_color_type(_png, _info);
  _layout->supported = png_get_bit_depth(_png, _info) == 8 && _layout->format != format_e::unspecified &&
                       (output_type == PNG_COLOR_TYPE_GRAY || output_type == PNG_COLOR_TYPE_RGB ||
                        output_type == PNG_COLOR_TYPE_PALETTE || output_type == PNG_COLOR_TYPE_GRAY_ALPHA ||
                        output_type == PNG_COLOR_TYPE_RGB_ALPHA);
  _layout->width = png_get_image_width(_png, _info);
  _layout->height = png_get_image_height(_png, _info);
  return true;
}

bool ReadPngRows(png_structp _png, png_infop _info, png_bytepp _rows)
{
  if (setjmp(png_jmpbuf(_png)))
    return false;
  png_read_image(_png, _rows);
  png_read_end(_png, _info);
  return true;
}

bool WritePng(png_structp _png, png_infop _info, const png_layout_t* _layout, png_bytepp _rows)
{
  if (setjmp(png_jmpbuf(_png)))
    return false;
  int color_type = PNG_COLOR_TYPE_GRAY;
  if (_layout->format == format_e::bgr)
    color_type = PNG_COLOR_TYPE_RGB;
  else if (_layout->format == format_e::bgra)
    color_type = PNG_COLOR_TYPE_RGB_ALPHA;
  png_set_IHDR(_png, _info, _layout->width, _layout->height, 8, color_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(_png, _info);
  if (_layout->format != format_e::grayscale)
    png_set_bgr(_png);
  if (_layout->format == format_e::bgr)
    png_set_filler(_png, 0, PNG_FILLER_AFTER);
  png_write_image(_png, _rows);
  png_write_end(_png, _info);
  return true;
}

std::vector<png_bytep> MakeRowTable(uint8* _pixels, int _height, int _pitch)
{
  std::vector<png_bytep> rows(static_cast<std::size_t>(_height));
  for (int y = 0; y < _height; ++y)
    rows[static_cast<std::size_t>(y)] = _pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(_pitch);
  return rows;
}

// zlib never compresses better than 1032:1; a row header claiming more
// pixels than the remaining bytes can inflate to is refused before the
// image is allocated.
constexpr uint64 max_deflate_ratio = 1032;

} // namespace

void image_c::LoadPng(ifs_file_c& _file)
{
  Release();
  png_context_t context;
  context.input = &_file;
  png_read_guard_t guard;
  const size_t refusals = memory_ceiling_c::GetRefusals();
  guard.png =
    png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &context, OnError, OnWarning, nullptr, OnAllocate, OnFree);
  if (!guard.png)
    throw bad_allocation_c();
  guard.info = png_create_info_struct(guard.png);
  if (!guard.info)
    throw bad_allocation_c();
  png_set_read_fn(guard.png, &_file, OnRead);
  // No ancillary chunk changes the pixels this loader delivers (no gamma or
  // background handling), so they are all skipped unread: libpng would
  // otherwise allocate whatever length a chunk such as sPLT claims before
  // finding that the file does not hold it.
  png_set_keep_unknown_chunks(guard.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  // Transparency is not expanded either: palette and gray images with a tRNS
  // chunk load opaque, their fourth byte 0 like every other bgr image.
  static const png_byte trns_chunk[5] = {'t', 'R', 'N', 'S', '\0'};
  png_set_keep_unknown_chunks(guard.png, PNG_HANDLE_CHUNK_NEVER, trns_chunk, 1);

  try {
    png_layout_t layout;
    if (!ReadPngHeader(guard.png, guard.info, &layout)) {
      memory_ceiling_c::Check(refusals);
      ThrowFileError(_file, file_error_c::cause_invalid_data, context.message);
    }
    if (!layout.supported)
      ThrowFileError(_file, file_error_c::cause_invalid_data, unsupported_depth);
    CheckImageSize(_file, layout.width, layout.height, layout.format);
    const uint64 stored_bytes = uint64(layout.width) * layout.height * uint64(layout.stored_bits) / 8;
    if (stored_bytes > (uint64(_file.GetRemaining()) + 1) * max_deflate_ratio)
      ThrowFileError(_file, file_error_c::cause_invalid_data, unexpected_end);

    Create(static_cast<int>(layout.width), static_cast<int>(layout.height), layout.format);
    std::vector<png_bytep> rows = MakeRowTable(data, height, GetPitch());
    if (!ReadPngRows(guard.png, guard.info, rows.data())) {
      memory_ceiling_c::Check(refusals);
      ThrowFileError(_file, file_error_c::cause_invalid_data, context.message);
    }
  } catch (...) {
    Release();
    throw;
  }
}

void image_c::SavePng(ofs_file_c& _file) const
{
  if (!IsValid())
    return;
  const bool stored = format == format_e::grayscale || format == format_e::bgr || format == format_e::bgra;
  const written_image_c converted(*this, stored, ::HasAlphaChannel(format) ? format_e::bgra : format_e::bgr);
  const image_c& written = converted.Get();

  png_context_t context;
  context.output = &_file;
  png_write_guard_t guard;
  guard.png =
    png_create_write_struct_2(PNG_LIBPNG_VER_STRING, &context, OnError, OnWarning, nullptr, OnAllocate, OnFree);
  if (!guard.png)
    throw bad_allocation_c();
  guard.info = png_create_info_struct(guard.png);
  if (!guard.info)
    throw bad_allocation_c();
  png_set_write_fn(guard.png, &_file, OnWrite, OnFlush);

  png_layout_t layout;
  layout.width = static_cast<uint32>(written.width);
  layout.height = static_cast<uint32>(written.height);
  layout.format = written.format;
  // libpng reads the rows only; its interface takes them non-const.
  std::vector<png_bytep> rows = MakeRowTable(const_cast<uint8*>(written.data), written.height, written.GetPitch());
  if (!WritePng(guard.png, guard.info, &layout, rows.data())) {
    if (context.failure)
      std::rethrow_exception(context.failure);
    throw file_error_c(_file.GetPath(), file_error_c::cause_invalid_data, context.message);
  }
}
