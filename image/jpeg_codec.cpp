#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "image/codec_support.h"
#include "image/image.h"

#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>


#include <jpeglib.h>
#include <jerror.h>

#ifndef JCS_EXTENSIONS
#error "the JPEG codec needs libjpeg-turbo (BGRX output)"
#endif

// libjpeg reports errors through the error manager's exit hook, which must
// not return. The hook below leaves libjpeg with longjmp into the small
// functions that made the libjpeg calls; those hand the outcome to C++ code
// that throws. No C++ exception ever crosses a libjpeg frame, and the
// functions that call setjmp hold no object with a destructor.

namespace {

constexpr const char* unsupported_depth = "Unsupported color depth";
constexpr std::size_t destination_buffer_size = 4096;

struct jpeg_memory_source_t;
struct jpeg_memory_destination_t;

// The standard error manager with the exit hook replaced, what the hook
// needs to leave (the jump target and room for the formatted message), and
// the glue the other callbacks reach. It is the libjpeg object's client
// data, so every callback finds it from the object it is handed.
struct jpeg_error_context_t {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  // An exception of the output file (out of memory), kept to be rethrown.
  std::exception_ptr failure;
  j_decompress_ptr decompress = nullptr;
  jpeg_memory_source_t* source = nullptr;
  jpeg_memory_destination_t* destination = nullptr;
};

jpeg_error_context_t& Context(j_common_ptr _cinfo)
{
  return *static_cast<jpeg_error_context_t*>(_cinfo->client_data);
}

void OnErrorExit(j_common_ptr _cinfo)
{
  jpeg_error_context_t& context = Context(_cinfo);
  (*_cinfo->err->format_message)(_cinfo, context.message);
  std::longjmp(context.jump, 1);
}

void OnOutputMessage(j_common_ptr)
{
  // Warnings about corrupt data do not stop the image and are not printed.
}

// Progressive files can hold any number of scans, and each scan visits every
// block of its components: a small file of many empty scans would keep the
// decoder busy for minutes. Real encoders write a dozen.
constexpr int max_scan_count = 500;

void OnProgress(j_common_ptr _cinfo)
{
  jpeg_error_context_t& context = Context(_cinfo);
  if (context.decompress != nullptr && context.decompress->input_scan_number > max_scan_count) {
    std::strncpy(context.message, file_error_c::GetCauseMessage(file_error_c::cause_invalid_data),
                 sizeof(context.message) - 1);
    std::longjmp(context.jump, 1);
  }
}

void InitErrorContext(jpeg_error_context_t& _context)
{
  jpeg_std_error(&_context.manager);
  _context.manager.error_exit = OnErrorExit;
  _context.manager.output_message = OnOutputMessage;
}

// The memory source: the whole file is offered at once from its read
// position.
struct jpeg_memory_source_t {
  jpeg_source_mgr manager;
  ifs_file_c* file;
};

void OnInitSource(j_decompress_ptr)
{
}

boolean OnFillInputBuffer(j_decompress_ptr _cinfo)
{
  // Everything was offered at the start: asking for more means the data ended.
  ERREXIT(_cinfo, JERR_INPUT_EOF);
  return FALSE;
}

void OnSkipInputData(j_decompress_ptr _cinfo, long _count)
{
  if (_count <= 0)
    return;
  jpeg_source_mgr& source = *_cinfo->src;
  const std::size_t skipped =
    static_cast<std::size_t>(_count) < source.bytes_in_buffer ? static_cast<std::size_t>(_count) : source.bytes_in_buffer;
  source.next_input_byte += skipped;
  source.bytes_in_buffer -= skipped;
}

void OnTermSource(j_decompress_ptr _cinfo)
{
  jpeg_memory_source_t* source = static_cast<jpeg_error_context_t*>(_cinfo->client_data)->source;
  const uint consumed = source->file->GetRemaining() - static_cast<uint>(source->manager.bytes_in_buffer);
  source->file->Seek(static_cast<int>(consumed), 1);
}

void SetMemorySource(j_decompress_ptr _cinfo, jpeg_memory_source_t& _source, ifs_file_c& _file)
{
  _source.file = &_file;
  _source.manager.next_input_byte = _file.GetCurrent();
  _source.manager.bytes_in_buffer = _file.GetRemaining();
  _source.manager.init_source = OnInitSource;
  _source.manager.fill_input_buffer = OnFillInputBuffer;
  _source.manager.skip_input_data = OnSkipInputData;
  _source.manager.resync_to_restart = jpeg_resync_to_restart;
  _source.manager.term_source = OnTermSource;
  _cinfo->src = &_source.manager;
  static_cast<jpeg_error_context_t*>(_cinfo->client_data)->source = &_source;
}

// The memory destination: the compressed stream reaches the file in pieces
// of the buffer's size.
struct jpeg_memory_destination_t {
  jpeg_destination_mgr manager;
  ofs_file_c* file;
  JOCTET* buffer;
  jpeg_error_context_t* errors;
};

// Appends to the file; an exception of the file is kept and reported to
// libjpeg as a write error.
void WriteToFile(j_compress_ptr _cinfo, jpeg_memory_destination_t& _destination, std::size_t _size)
{
  bool failed = false;
  try {
    _destination.file->Write(_destination.buffer, static_cast<uint>(_size));
  } catch (...) {
    _destination.errors->failure = std::current_exception();
    failed = true;
  }
  if (failed)
    ERREXIT(_cinfo, JERR_FILE_WRITE);
}

void OnInitDestination(j_compress_ptr _cinfo)
{
  jpeg_memory_destination_t* destination = static_cast<jpeg_error_context_t*>(_cinfo->client_data)->destination;
  if (!destination->buffer) {
    destination->buffer = static_cast<JOCTET*>(std::malloc(destination_buffer_size));
    if (!destination->buffer)
      ERREXIT1(_cinfo, JERR_OUT_OF_MEMORY, 0);
  }
  destination->manager.next_output_byte = destination->buffer;
  destination->manager.free_in_buffer = destination_buffer_size;
}

boolean OnEmptyOutputBuffer(j_compress_ptr _cinfo)
{
  jpeg_memory_destination_t* destination = static_cast<jpeg_error_context_t*>(_cinfo->client_data)->destination;
  if (!destination->buffer)
    return FALSE;
  WriteToFile(_cinfo, *destination, destination_buffer_size);
  destination->manager.next_output_byte = destination->buffer;
  destination->manager.free_in_buffer = destination_buffer_size;
  return TRUE;
}

void OnTermDestination(j_compress_ptr _cinfo)
{
  jpeg_memory_destination_t* destination = static_cast<jpeg_error_context_t*>(_cinfo->client_data)->destination;
  const std::size_t used = destination_buffer_size - destination->manager.free_in_buffer;
  if (destination->buffer && used != 0)
    WriteToFile(_cinfo, *destination, used);
  std::free(destination->buffer);
  destination->buffer = nullptr;
}

// Destroys the libjpeg structures (and the destination buffer) however the
// glue is left.
struct jpeg_decompress_guard_t {
  jpeg_decompress_struct cinfo;
  jpeg_error_context_t errors;
  jpeg_memory_source_t source;
  jpeg_progress_mgr progress;
  bool created = false;
  ~jpeg_decompress_guard_t()
  {
    if (created)
      jpeg_destroy_decompress(&cinfo);
  }
};

struct jpeg_compress_guard_t {
  jpeg_compress_struct cinfo;
  jpeg_error_context_t errors;
  jpeg_memory_destination_t destination{};
  bool created = false;
  ~jpeg_compress_guard_t()
  {
    if (created)
      jpeg_destroy_compress(&cinfo);
    std::free(destination.buffer);
  }
};

// The row copy lives outside the function that calls setjmp: there the
// compiler keeps every variable in memory, and the byte stores would reload
// the width from the libjpeg structure at every pixel.
void CopyBgrToRgb(const uint8* _bgr, JSAMPLE* _rgb, std::size_t _width)
{
  for (std::size_t x = 0; x < _width; ++x, _bgr += 4, _rgb += 3) {
    _rgb[0] = _bgr[2];
    _rgb[1] = _bgr[1];
    _rgb[2] = _bgr[0];
  }
}

bool CreateDecompress(jpeg_decompress_guard_t* _guard, ifs_file_c* _file)
{
  InitErrorContext(_guard->errors);
  _guard->cinfo.err = &_guard->errors.manager;
  _guard->cinfo.client_data = &_guard->errors;
  _guard->errors.decompress = &_guard->cinfo;
  if (setjmp(_guard->errors.jump))
    return false;
  jpeg_create_decompress(&_guard->cinfo);
  _guard->created = true;
  SetMemorySource(&_guard->cinfo, _guard->source, *_file);
  _guard->progress.progress_monitor = OnProgress;
  _guard->cinfo.progress = &_guard->progress;
  jpeg_read_header(&_guard->cinfo, TRUE);
  jpeg_calc_output_dimensions(&_guard->cinfo);
  return true;
}

// libjpeg-turbo's BGRX output sets the fourth byte to 255; a bgr image
// carries 0 there like every other loader's. The rows are masked while
// libjpeg's stores to them are still in the first-level cache, whole
// vectors at a time: this pass is all the decode costs beyond libjpeg's.
constexpr uint32 keep_colour = std::endian::native == std::endian::little ? 0x00FFFFFFu : 0xFFFFFF00u;

std::size_t ClearFourthBytesScalar(uint8* _pixels, std::size_t _count)
{
  for (std::size_t i = 0; i < _count; ++i, _pixels += 4) {
    uint32 pixel;
    std::memcpy(&pixel, _pixels, 4);
    pixel &= keep_colour;
    std::memcpy(_pixels, &pixel, 4);
  }
  return _count;
}

#if defined(__x86_64__)
// Masks whole vectors of pixels and returns the pixels done; the rest
// (fewer than one vector) go through the scalar form. Inlined into the
// callers below, each compiled for its own instruction set.
typedef uint32 four_pixels_t __attribute__((vector_size(16)));
typedef uint32 eight_pixels_t __attribute__((vector_size(32)));

template <typename vector_t>
[[gnu::always_inline]] inline std::size_t ClearFourthBytesOfVectors(uint8* _pixels, std::size_t _count)
{
  constexpr std::size_t vector_bytes = sizeof(vector_t);
  constexpr std::size_t per_vector = vector_bytes / 4;
  const vector_t mask = vector_t{} + keep_colour;
  std::size_t i = 0;
  for (; i + per_vector <= _count; i += per_vector, _pixels += vector_bytes) {
    vector_t pixels;
    std::memcpy(&pixels, _pixels, vector_bytes);
    pixels &= mask;
    std::memcpy(_pixels, &pixels, vector_bytes);
  }
  return i;
}

std::size_t ClearFourthBytesSse2(uint8* _pixels, std::size_t _count)
{
  return ClearFourthBytesOfVectors<four_pixels_t>(_pixels, _count);
}

__attribute__((target("avx2"))) std::size_t ClearFourthBytesAvx2(uint8* _pixels, std::size_t _count)
{
  return ClearFourthBytesOfVectors<eight_pixels_t>(_pixels, _count);
}
#endif

void ClearFourthBytes(uint8* _pixels, std::size_t _count)
{
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  const std::size_t done = avx2 ? ClearFourthBytesAvx2(_pixels, _count) : ClearFourthBytesSse2(_pixels, _count);
  ClearFourthBytesScalar(_pixels + done * 4, _count - done);
#else
  ClearFourthBytesScalar(_pixels, _count);
#endif
}

// Rows handed to libjpeg per call: two rows of a 2048-pixel image fill half
// of a first-level cache, so they are masked before they leave it.
constexpr JDIMENSION rows_per_call = 2;

// Decompresses straight into the image rows.
bool DecompressRows(jpeg_decompress_guard_t* _guard, JSAMPARRAY _rows, bool _bgrx)
{
  j_decompress_ptr cinfo = &_guard->cinfo;
  if (setjmp(_guard->errors.jump))
    return false;
  jpeg_start_decompress(cinfo);
  while (cinfo->output_scanline < cinfo->output_height) {
    const JDIMENSION first = cinfo->output_scanline;
    const JDIMENSION remaining = cinfo->output_height - first;
    const JDIMENSION read =
      jpeg_read_scanlines(cinfo, _rows + first, remaining < rows_per_call ? remaining : rows_per_call);
    if (_bgrx)
      for (JDIMENSION row = 0; row < read; ++row)
        ClearFourthBytes(_rows[first + row], cinfo->output_width);
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

// Huffman-coded data needs at least one bit per 8 x 8 block of its
// smallest component, which covers at most 32 x 32 pixels; arithmetic coding
// goes further. Headers claiming more pixels than that are refused before
// libjpeg allocates its coefficient buffers.
constexpr uint64 max_huffman_pixels_per_byte = 8 * 1024;
constexpr uint64 max_arithmetic_pixels_per_byte = 64 * 1024;

bool Compress(jpeg_compress_guard_t* _guard, ofs_file_c* _file, const image_c* _image, JSAMPARRAY _rows)
{
  j_compress_ptr cinfo = &_guard->cinfo;
  InitErrorContext(_guard->errors);
  cinfo->err = &_guard->errors.manager;
  cinfo->client_data = &_guard->errors;
  _guard->errors.destination = &_guard->destination;
  if (setjmp(_guard->errors.jump))
    return false;
  jpeg_create_compress(cinfo);
  _guard->created = true;
  _guard->destination.file = _file;
  _guard->destination.errors = &_guard->errors;
  _guard->destination.manager.init_destination = OnInitDestination;
  _guard->destination.manager.empty_output_buffer = OnEmptyOutputBuffer;
  _guard->destination.manager.term_destination = OnTermDestination;
  cinfo->dest = &_guard->destination.manager;

  const bool gray = _image->GetFormat() == format_e::grayscale;
  cinfo->image_width = static_cast<JDIMENSION>(_image->GetWidth());
  cinfo->image_height = static_cast<JDIMENSION>(_image->GetHeight());
  cinfo->input_components = gray ? 1 : 3;
  cinfo->in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(cinfo);
  jpeg_start_compress(cinfo, TRUE);
  if (gray) {
    while (cinfo->next_scanline < cinfo->image_height)
      jpeg_write_scanlines(cinfo, _rows + cinfo->next_scanline, cinfo->image_height - cinfo->next_scanline);
  } else {
    JSAMPARRAY buffer = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                    cinfo->image_width * 3, 1);
    while (cinfo->next_scanline < cinfo->image_height) {
      CopyBgrToRgb(_rows[cinfo->next_scanline], buffer[0], cinfo->image_width);
      jpeg_write_scanlines(cinfo, buffer, 1);
    }
  }
  jpeg_finish_compress(cinfo);
  return true;
}

std::vector<JSAMPROW> MakeRowTable(const uint8* _pixels, int _height, int _pitch)
{
  std::vector<JSAMPROW> rows(static_cast<std::size_t>(_height));
  for (int y = 0; y < _height; ++y)
    rows[static_cast<std::size_t>(y)] =
      const_cast<JSAMPROW>(_pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(_pitch));
  return rows;
}

} // namespace

void image_c::LoadJpeg(ifs_file_c& _file)
{
  Release();
  auto guard = std::make_unique<jpeg_decompress_guard_t>();
  try {
    const uint available = _file.GetRemaining();
    if (!CreateDecompress(guard.get(), &_file))
      ThrowFileError(_file, file_error_c::cause_invalid_data, guard->errors.message);
    const jpeg_decompress_struct& cinfo = guard->cinfo;
    format_e target = format_e::unspecified;
    if (cinfo.out_color_space == JCS_GRAYSCALE && cinfo.output_components == 1)
      target = format_e::grayscale;
    else if (cinfo.out_color_space == JCS_RGB && cinfo.output_components == 3)
      target = format_e::bgr;
    if (target == format_e::unspecified)
      ThrowFileError(_file, file_error_c::cause_invalid_data, unsupported_depth);
    // Colour rows come out of libjpeg-turbo's own converter in the image's
    // byte order, the same values as its RGB output, without a row copy.
    if (target == format_e::bgr)
      guard->cinfo.out_color_space = JCS_EXT_BGRX;
    CheckImageSize(_file, cinfo.output_width, cinfo.output_height, target);
    const uint64 ratio = cinfo.arith_code ? max_arithmetic_pixels_per_byte : max_huffman_pixels_per_byte;
    if (uint64(cinfo.image_width) * cinfo.image_height > uint64(available) * ratio)
      ThrowFileError(_file, file_error_c::cause_invalid_data);

    Create(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), target);
    std::vector<JSAMPROW> rows = MakeRowTable(data, height, GetPitch());
    if (!DecompressRows(guard.get(), rows.data(), target == format_e::bgr))
      ThrowFileError(_file, file_error_c::cause_invalid_data, guard->errors.message);
  } catch (...) {
    Release();
    throw;
  }
}

void image_c::SaveJpeg(ofs_file_c& _file) const
{
  if (!IsValid())
    return;
  const written_image_c converted(*this, format == format_e::grayscale || format == format_e::bgr, format_e::bgr);
  const image_c& written = converted.Get();

  auto guard = std::make_unique<jpeg_compress_guard_t>();
  std::vector<JSAMPROW> rows = MakeRowTable(written.data, written.height, written.GetPitch());
  if (!Compress(guard.get(), &_file, &written, rows.data())) {
    if (guard->errors.failure)
      std::rethrow_exception(guard->errors.failure);
    throw file_error_c(_file.GetPath(), file_error_c::cause_invalid_data, guard->errors.message);
  }
}
