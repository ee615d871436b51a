#include "foundation/ifs_file.h"
#include "foundation/memory_ceiling.h"
#include "foundation/ofs_file.h"
#include "image/codec_support.h"
#include "image/image.h"
#include "image/jpeg_block_pool.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <type_traits>
#include <vector>


#include <jpeglib.h>
#include <jerror.h>
#include <jpegint.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#ifndef JCS_EXTENSIONS
#error "the JPEG codec needs libjpeg-turbo (BGRX output)"
#endif

// libjpeg reports errors through the error manager's exit hook, which must
// not return. The hook below leaves libjpeg with longjmp into the small
// functions that made the libjpeg calls; those hand the outcome to C++ code
// that throws. No C++ exception ever crosses a libjpeg frame, and the
// functions that call setjmp hold no object with a destructor.

// The whole-image arrays of the memory manager below (libjpeg declares
// them and leaves them to the manager): held in memory only.
struct jvirt_sarray_control {
  JSAMPARRAY rows;
  JDIMENSION rows_in_array;
  JDIMENSION per_row;
  JDIMENSION max_access;
  jvirt_sarray_control* next;
};

struct jvirt_barray_control {
  JBLOCKARRAY rows;
  JDIMENSION rows_in_array;
  JDIMENSION per_row;
  JDIMENSION max_access;
  jvirt_barray_control* next;
};

namespace {

constexpr const char* unsupported_depth = "Unsupported color depth";
constexpr std::size_t destination_buffer_size = 4096;

struct jpeg_memory_source_t;
struct jpeg_memory_destination_t;
struct counted_memory_t;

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
  counted_memory_t* memory = nullptr;
  // Rows that went through ConvertYCbCrRows, so that the decode knows which
  // rows still carry libjpeg-turbo's 255 in the fourth byte.
  JDIMENSION converted_rows = 0;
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

// libjpeg's memory manager, replaced: every block libjpeg takes is the
// game's memory, counted and refused past the ceiling (memory_ceiling_c),
// and the whole-image arrays of a multi-scan image are held in memory,
// within max_memory_to_use, or not at all. libjpeg's own manager stays for
// what it took before the replacement (its permanent pool) and its end.
// Every block and row is aligned as libjpeg-turbo's own manager aligns
// them (jpeg_block_pool_c).
struct counted_memory_t {
  jpeg_memory_mgr manager;
  jpeg_memory_mgr* library = nullptr;
  jpeg_block_pool_c pools[JPOOL_NUMPOOLS];
  jvirt_sarray_control* sample_arrays = nullptr;
  jvirt_barray_control* block_arrays = nullptr;

  // Bytes in the pools, against max_memory_to_use.
  std::size_t GetHeld() const
  {
    std::size_t held = 0;
    for (const jpeg_block_pool_c& pool : pools)
      held += pool.GetBytes();
    return held;
  }
};

counted_memory_t& Memory(j_common_ptr _cinfo)
{
  return *Context(_cinfo).memory;
}

// Rows are rounded as libjpeg-turbo rounds them, to twice the alignment:
// its SIMD code writes whole vectors past a row's last sample.
constexpr std::size_t RoundToBlockAlignment(std::size_t _bytes)
{
  constexpr std::size_t row_alignment = 2 * jpeg_block_pool_c::alignment;
  return (_bytes + row_alignment - 1) / row_alignment * row_alignment;
}

void* TakeBlock(j_common_ptr _cinfo, int _pool, std::size_t _bytes)
{
  if (_pool < 0 || _pool >= JPOOL_NUMPOOLS)
    ERREXIT1(_cinfo, JERR_BAD_POOL_ID, _pool);
  if (_bytes > (std::size_t(1) << 48))
    ERREXIT1(_cinfo, JERR_OUT_OF_MEMORY, 1);
  void* block = Memory(_cinfo).pools[_pool].Take(_bytes);
  if (block == nullptr)
    ERREXIT1(_cinfo, JERR_OUT_OF_MEMORY, 2);
  return block;
}

void* OnAllocateSmall(j_common_ptr _cinfo, int _pool, std::size_t _bytes)
{
  return TakeBlock(_cinfo, _pool, _bytes);
}

// Rows of _row_bytes each (rounded to the alignment) after their pointers,
// in one block.
template <typename row_t>
row_t** TakeRows(j_common_ptr _cinfo, int _pool, std::size_t _row_bytes, JDIMENSION _rows)
{
  const std::size_t row_bytes = RoundToBlockAlignment(_row_bytes);
  const std::size_t pointers = RoundToBlockAlignment(sizeof(row_t*) * _rows);
  if (_rows != 0 && row_bytes > ((std::size_t(1) << 48) - pointers) / _rows)
    ERREXIT1(_cinfo, JERR_OUT_OF_MEMORY, 3);
  uint8* block = static_cast<uint8*>(TakeBlock(_cinfo, _pool, pointers + row_bytes * _rows));
  row_t** table = static_cast<row_t**>(static_cast<void*>(block));
  for (JDIMENSION row = 0; row < _rows; ++row)
    table[row] = static_cast<row_t*>(static_cast<void*>(block + pointers + row_bytes * row));
  return table;
}

JSAMPARRAY OnAllocateSampleRows(j_common_ptr _cinfo, int _pool, JDIMENSION _samples, JDIMENSION _rows)
{
  return TakeRows<JSAMPLE>(_cinfo, _pool, std::size_t(_samples) * sizeof(JSAMPLE), _rows);
}

JBLOCKARRAY OnAllocateBlockRows(j_common_ptr _cinfo, int _pool, JDIMENSION _blocks, JDIMENSION _rows)
{
  return TakeRows<JBLOCK>(_cinfo, _pool, std::size_t(_blocks) * sizeof(JBLOCK), _rows);
}

// The array's element: JSAMPLE or JBLOCK.
template <typename control_t>
using element_t = std::remove_pointer_t<std::remove_pointer_t<decltype(control_t::rows)>>;

template <typename control_t>
control_t* RequestArray(j_common_ptr _cinfo, int _pool, JDIMENSION _per_row, JDIMENSION _rows, JDIMENSION _max_access,
                        control_t*& _list)
{
  // Arrays live with the image: the only pool libjpeg asks them in.
  if (_pool != JPOOL_IMAGE)
    ERREXIT1(_cinfo, JERR_BAD_POOL_ID, _pool);
  auto* array = static_cast<control_t*>(TakeBlock(_cinfo, _pool, sizeof(control_t)));
  *array = {nullptr, _rows, _per_row, _max_access, _list};
  _list = array;
  return array;
}

jvirt_sarray_ptr OnRequestSampleArray(j_common_ptr _cinfo, int _pool, boolean, JDIMENSION _samples, JDIMENSION _rows,
                                      JDIMENSION _max_access)
{
  return RequestArray(_cinfo, _pool, _samples, _rows, _max_access, Memory(_cinfo).sample_arrays);
}

jvirt_barray_ptr OnRequestBlockArray(j_common_ptr _cinfo, int _pool, boolean, JDIMENSION _blocks, JDIMENSION _rows,
                                     JDIMENSION _max_access)
{
  return RequestArray(_cinfo, _pool, _blocks, _rows, _max_access, Memory(_cinfo).block_arrays);
}

template <typename control_t>
uint64 UnrealizedBytes(const control_t* _list)
{
  uint64 bytes = 0;
  for (const control_t* array = _list; array != nullptr; array = array->next)
    if (array->rows == nullptr)
      bytes += uint64(RoundToBlockAlignment(array->per_row * sizeof(element_t<control_t>))) * array->rows_in_array;
  return bytes;
}

template <typename control_t>
void Realize(j_common_ptr _cinfo, control_t* _list)
{
  using row_t = element_t<control_t>;
  for (control_t* array = _list; array != nullptr; array = array->next)
    if (array->rows == nullptr) {
      array->rows = TakeRows<row_t>(_cinfo, JPOOL_IMAGE, array->per_row * sizeof(row_t), array->rows_in_array);
      for (JDIMENSION row = 0; row < array->rows_in_array; ++row)
        std::memset(static_cast<void*>(array->rows[row]), 0, array->per_row * sizeof(row_t));
    }
}

// Every array is taken whole, zeroed (the decoder reads the coefficients of
// a progressive image before every scan has written them): past
// max_memory_to_use there is no backing store to go to.
void OnRealizeArrays(j_common_ptr _cinfo)
{
  counted_memory_t& memory = Memory(_cinfo);
  const uint64 needed = UnrealizedBytes(memory.sample_arrays) + UnrealizedBytes(memory.block_arrays);
  const long limit = memory.manager.max_memory_to_use;
  if (limit > 0 && needed + memory.GetHeld() > uint64(limit))
    ERREXIT(_cinfo, JERR_NO_BACKING_STORE);
  Realize(_cinfo, memory.sample_arrays);
  Realize(_cinfo, memory.block_arrays);
}

template <typename control_t>
decltype(control_t::rows) Access(j_common_ptr _cinfo, control_t* _array, JDIMENSION _first, JDIMENSION _count)
{
  if (_array->rows == nullptr || _count > _array->max_access || _first > _array->rows_in_array ||
      _count > _array->rows_in_array - _first)
    ERREXIT(_cinfo, JERR_BAD_VIRTUAL_ACCESS);
  return _array->rows + _first;
}

JSAMPARRAY OnAccessSampleArray(j_common_ptr _cinfo, jvirt_sarray_ptr _array, JDIMENSION _first, JDIMENSION _count,
                               boolean)
{
  return Access(_cinfo, _array, _first, _count);
}

JBLOCKARRAY OnAccessBlockArray(j_common_ptr _cinfo, jvirt_barray_ptr _array, JDIMENSION _first, JDIMENSION _count,
                               boolean)
{
  return Access(_cinfo, _array, _first, _count);
}

// libjpeg's own methods expect their own manager in the object.
template <typename call_t>
void CallLibrary(j_common_ptr _cinfo, call_t _call)
{
  counted_memory_t& memory = Memory(_cinfo);
  _cinfo->mem = memory.library;
  _call(memory.library);
  _cinfo->mem = &memory.manager;
}

void OnFreePool(j_common_ptr _cinfo, int _pool)
{
  if (_pool < 0 || _pool >= JPOOL_NUMPOOLS)
    ERREXIT1(_cinfo, JERR_BAD_POOL_ID, _pool);
  counted_memory_t& memory = Memory(_cinfo);
  if (_pool == JPOOL_IMAGE) {
    memory.sample_arrays = nullptr;
    memory.block_arrays = nullptr;
  }
  memory.pools[_pool].Free();
  CallLibrary(_cinfo, [&](jpeg_memory_mgr* _library) { _library->free_pool(_cinfo, _pool); });
}

void OnSelfDestruct(j_common_ptr _cinfo)
{
  counted_memory_t& memory = Memory(_cinfo);
  for (int pool = JPOOL_NUMPOOLS - 1; pool >= 0; --pool)
    memory.pools[pool].Free();
  memory.sample_arrays = nullptr;
  memory.block_arrays = nullptr;
  jpeg_memory_mgr* library = memory.library;
  _cinfo->mem = library;
  library->self_destruct(_cinfo);
}

// Put in place of libjpeg's manager right after the object is created.
void CountMemory(j_common_ptr _cinfo, counted_memory_t& _memory)
{
  _memory.library = _cinfo->mem;
  _memory.manager = *_cinfo->mem;
  _memory.manager.alloc_small = OnAllocateSmall;
  _memory.manager.alloc_large = OnAllocateSmall;
  _memory.manager.alloc_sarray = OnAllocateSampleRows;
  _memory.manager.alloc_barray = OnAllocateBlockRows;
  _memory.manager.request_virt_sarray = OnRequestSampleArray;
  _memory.manager.request_virt_barray = OnRequestBlockArray;
  _memory.manager.realize_virt_arrays = OnRealizeArrays;
  _memory.manager.access_virt_sarray = OnAccessSampleArray;
  _memory.manager.access_virt_barray = OnAccessBlockArray;
  _memory.manager.free_pool = OnFreePool;
  _memory.manager.self_destruct = OnSelfDestruct;
  Context(_cinfo).memory = &_memory;
  _cinfo->mem = &_memory.manager;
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
  counted_memory_t memory;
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
  counted_memory_t memory;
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
  CountMemory(reinterpret_cast<j_common_ptr>(&_guard->cinfo), _guard->memory);
  SetMemorySource(&_guard->cinfo, _guard->source, *_file);
  _guard->progress.progress_monitor = OnProgress;
  _guard->cinfo.progress = &_guard->progress;
  jpeg_read_header(&_guard->cinfo, TRUE);
  jpeg_calc_output_dimensions(&_guard->cinfo);
  return true;
}

// libjpeg-turbo's BGRX output sets the fourth byte to 255; a bgr image
// carries 0 there like every other loader's. Files that store RGB as it is
// (nothing for ConvertYCbCrRows to take over) have their rows masked while
// libjpeg's stores to them are still in the first-level cache, whole
// vectors at a time.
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
bool HasAvx2()
{
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
}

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
  const std::size_t done = HasAvx2() ? ClearFourthBytesAvx2(_pixels, _count) : ClearFourthBytesSse2(_pixels, _count);
  ClearFourthBytesScalar(_pixels + done * 4, _count - done);
#else
  ClearFourthBytesScalar(_pixels, _count);
#endif
}

// YCbCr to blue, green, red and 0, written straight into the image rows in
// place of libjpeg-turbo's own converter (its BGRX output sets the fourth
// byte to 255, and a pass to clear it cost more than the conversion), on
// processors with AVX2; the others keep the library's converter. The
// arithmetic is libjpeg's, to the bit: with x = Cb - 128 or Cr - 128,
//   R = Y + (91881·Cr' + 32768) >> 16
//   G = Y + (-22554·Cb' - 46802·Cr' + 32768) >> 16
//   B = Y + (116130·Cb' + 32768) >> 16
// clamped to 0..255. In 16-bit lanes the red and blue terms are x plus
// the rounded high product (x·13172 + 16384) >> 15 and 2x plus
// (x·-7471 + 16384) >> 15, equal to libjpeg's for all 256 values of x (as
// checked below), and the green one -Cr' + (-22554·Cb' + 18734·Cr' + 32768)
// >> 16 (-46802 = -65536 + 18734) from a pairwise multiply-add in 32 bits.
constexpr int red_factor = 13172, blue_factor = -7471;

constexpr bool RoundedProductsMatchLibjpeg()
{
  for (int x = -128; x < 128; ++x) {
    if (x + ((x * red_factor + 16384) >> 15) != (91881 * x + 32768) >> 16)
      return false;
    if (2 * x + ((x * blue_factor + 16384) >> 15) != (116130 * x + 32768) >> 16)
      return false;
  }
  return true;
}
static_assert(RoundedProductsMatchLibjpeg());

#if defined(__x86_64__)
// 32 pixels a step. The byte unpacks work within each 128-bit half, so the
// pixels come out as 0-3, 16-19 / 4-7, 20-23 / 8-11, 24-27 / 12-15, 28-31
// and are put back in order by the stores. Images too large for the caches
// are written with streaming stores: nothing reads the rows back during the
// decode, and the memory traffic of fetching every line before it is
// overwritten was the larger part of the conversion's cost.
struct colour_terms_avx_t {
  __m256i blue, green, red;
};

__attribute__((target("avx2"))) inline __m256i GreenTermAvx2(__m256i _cb, __m256i _cr)
{
  const __m256i weights = _mm256_set1_epi32(int32((uint32(uint16(18734)) << 16) | uint16(int16(-22554))));
  const __m256i half = _mm256_set1_epi32(32768);
  const __m256i low =
    _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(_cb, _cr), weights), half), 16);
  const __m256i high =
    _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(_cb, _cr), weights), half), 16);
  return _mm256_sub_epi16(_mm256_packs_epi32(low, high), _cr);
}

__attribute__((target("avx2"))) inline colour_terms_avx_t ColourTermsAvx2(__m256i _y, __m256i _cb, __m256i _cr)
{
  const __m256i red = _mm256_add_epi16(_cr, _mm256_mulhrs_epi16(_cr, _mm256_set1_epi16(red_factor)));
  const __m256i blue =
    _mm256_add_epi16(_mm256_add_epi16(_cb, _cb), _mm256_mulhrs_epi16(_cb, _mm256_set1_epi16(blue_factor)));
  return {_mm256_add_epi16(_y, blue), _mm256_add_epi16(_y, GreenTermAvx2(_cb, _cr)), _mm256_add_epi16(_y, red)};
}

template <bool stream>
__attribute__((target("avx2"))) std::size_t ConvertYCbCrAvx2(const JSAMPLE* _y, const JSAMPLE* _cb, const JSAMPLE* _cr,
                                                             uint8* _bgr0, std::size_t _count)
{
  const __m256i zero = _mm256_setzero_si256(), bias = _mm256_set1_epi16(128);
  std::size_t i = 0;
  for (; i + 32 <= _count; i += 32, _bgr0 += 128) {
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(_y + i));
    const __m256i cb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(_cb + i));
    const __m256i cr = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(_cr + i));
    const colour_terms_avx_t low =
      ColourTermsAvx2(_mm256_unpacklo_epi8(y, zero), _mm256_sub_epi16(_mm256_unpacklo_epi8(cb, zero), bias),
                      _mm256_sub_epi16(_mm256_unpacklo_epi8(cr, zero), bias));
    const colour_terms_avx_t high =
      ColourTermsAvx2(_mm256_unpackhi_epi8(y, zero), _mm256_sub_epi16(_mm256_unpackhi_epi8(cb, zero), bias),
                      _mm256_sub_epi16(_mm256_unpackhi_epi8(cr, zero), bias));
    const __m256i blue = _mm256_packus_epi16(low.blue, high.blue);
    const __m256i green = _mm256_packus_epi16(low.green, high.green);
    const __m256i red = _mm256_packus_epi16(low.red, high.red);
    const __m256i blue_green_low = _mm256_unpacklo_epi8(blue, green), blue_green_high = _mm256_unpackhi_epi8(blue, green);
    const __m256i red_zero_low = _mm256_unpacklo_epi8(red, zero), red_zero_high = _mm256_unpackhi_epi8(red, zero);
    const __m256i p0 = _mm256_unpacklo_epi16(blue_green_low, red_zero_low);
    const __m256i p1 = _mm256_unpackhi_epi16(blue_green_low, red_zero_low);
    const __m256i p2 = _mm256_unpacklo_epi16(blue_green_high, red_zero_high);
    const __m256i p3 = _mm256_unpackhi_epi16(blue_green_high, red_zero_high);
    if constexpr (stream) {
      // Past the caches, in halves: a row needs only 16-byte alignment.
      __m128i* out = reinterpret_cast<__m128i*>(_bgr0);
      _mm_stream_si128(out, _mm256_castsi256_si128(p0));
      _mm_stream_si128(out + 1, _mm256_castsi256_si128(p1));
      _mm_stream_si128(out + 2, _mm256_castsi256_si128(p2));
      _mm_stream_si128(out + 3, _mm256_castsi256_si128(p3));
      _mm_stream_si128(out + 4, _mm256_extracti128_si256(p0, 1));
      _mm_stream_si128(out + 5, _mm256_extracti128_si256(p1, 1));
      _mm_stream_si128(out + 6, _mm256_extracti128_si256(p2, 1));
      _mm_stream_si128(out + 7, _mm256_extracti128_si256(p3, 1));
    } else {
      __m256i* out = reinterpret_cast<__m256i*>(_bgr0);
      _mm256_storeu_si256(out, _mm256_permute2x128_si256(p0, p1, 0x20));
      _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(p2, p3, 0x20));
      _mm256_storeu_si256(out + 2, _mm256_permute2x128_si256(p0, p1, 0x31));
      _mm256_storeu_si256(out + 3, _mm256_permute2x128_si256(p2, p3, 0x31));
    }
  }
  return i;
}

// Images of at least this size are streamed past the caches.
constexpr uint64 stream_bytes = 4 << 20;

// Fewer than 32 pixels (a row's start or end) through the same vector code,
// from and to copies padded to a whole vector.
void ConvertYCbCrPiece(const JSAMPLE* _y, const JSAMPLE* _cb, const JSAMPLE* _cr, uint8* _bgr0, std::size_t _count)
{
  alignas(32) JSAMPLE y[32] = {}, cb[32] = {}, cr[32] = {};
  alignas(32) uint8 bgr0[32 * 4];
  std::memcpy(y, _y, _count);
  std::memcpy(cb, _cb, _count);
  std::memcpy(cr, _cr, _count);
  ConvertYCbCrAvx2<false>(y, cb, cr, bgr0, 32);
  std::memcpy(_bgr0, bgr0, _count * 4);
}

// libjpeg-turbo's colour converter signature: num_rows rows from input_row
// of the (upsampled) component rows into the output rows.
void ConvertYCbCrRows(j_decompress_ptr _cinfo, JSAMPIMAGE _input, JDIMENSION _input_row, JSAMPARRAY _output,
                      int _rows)
{
  const std::size_t width = _cinfo->output_width;
  const bool stream = uint64(width) * _cinfo->output_height * 4 >= stream_bytes;
  for (int row = 0; row < _rows; ++row, ++_input_row) {
    const JSAMPLE* y = _input[0][_input_row];
    const JSAMPLE* cb = _input[1][_input_row];
    const JSAMPLE* cr = _input[2][_input_row];
    uint8* bgr0 = _output[row];
    std::size_t done = 0;
    if (stream) {
      done = std::min<std::size_t>(width, ((16 - (reinterpret_cast<std::uintptr_t>(bgr0) & 15)) & 15) / 4);
      if (done != 0)
        ConvertYCbCrPiece(y, cb, cr, bgr0, done);
      done += ConvertYCbCrAvx2<true>(y + done, cb + done, cr + done, bgr0 + done * 4, width - done);
    } else {
      done = ConvertYCbCrAvx2<false>(y, cb, cr, bgr0, width);
    }
    if (done != width)
      ConvertYCbCrPiece(y + done, cb + done, cr + done, bgr0 + done * 4, width - done);
  }
  if (stream)
    _mm_sfence();
  Context(reinterpret_cast<j_common_ptr>(_cinfo)).converted_rows += static_cast<JDIMENSION>(_rows);
}
#endif

// Rows handed to libjpeg per call when they are masked afterwards: two rows
// of a 2048-pixel image fill half of a first-level cache, so they are masked
// before they leave it. Rows that need no mask are asked for all at once,
// and libjpeg returns after each of its row groups.
constexpr JDIMENSION rows_per_masked_call = 2;

// Decompresses straight into the image rows. Colour from YCbCr goes
// through ConvertYCbCrRows; any other colour (RGB stored as such) is
// libjpeg-turbo's BGRX with the fourth byte cleared afterwards.
bool DecompressRows(jpeg_decompress_guard_t* _guard, JSAMPARRAY _rows, bool _bgrx)
{
  j_decompress_ptr cinfo = &_guard->cinfo;
  if (setjmp(_guard->errors.jump))
    return false;
  jpeg_start_decompress(cinfo);
  bool masked = _bgrx;
#if defined(__x86_64__)
  if (_bgrx && HasAvx2() && cinfo->jpeg_color_space == JCS_YCbCr && cinfo->num_components == 3 &&
      cinfo->cconvert != nullptr) {
    cinfo->cconvert->color_convert = ConvertYCbCrRows;
    masked = false;
  }
#endif
  while (cinfo->output_scanline < cinfo->output_height) {
    const JDIMENSION first = cinfo->output_scanline;
    const JDIMENSION remaining = cinfo->output_height - first;
    const JDIMENSION converted = _guard->errors.converted_rows;
    const JDIMENSION read = jpeg_read_scanlines(
      cinfo, _rows + first, masked && remaining > rows_per_masked_call ? rows_per_masked_call : remaining);
    if (_bgrx && _guard->errors.converted_rows - converted != read)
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

// A multi-scan (progressive) image is decoded through coefficient arrays
// for the whole image, which libjpeg takes with malloc as the decoding
// starts: a file of a few megabytes may claim a gigabyte of them. Their
// size, as libjpeg's coefficient controller asks for them.
std::size_t WholeImageCoefficientBytes(const jpeg_decompress_struct& _cinfo)
{
  if (!_cinfo.inputctl->has_multiple_scans && !_cinfo.buffered_image)
    return 0;
  const auto round_up = [](uint64 _value, uint64 _step) { return (_value + _step - 1) / _step * _step; };
  uint64 blocks = 0;
  for (int c = 0; c < _cinfo.num_components; ++c) {
    const jpeg_component_info& component = _cinfo.comp_info[c];
    blocks += round_up(component.width_in_blocks, uint64(component.h_samp_factor)) *
              round_up(component.height_in_blocks, uint64(component.v_samp_factor));
  }
  return std::size_t(blocks * sizeof(JBLOCK));
}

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
  CountMemory(reinterpret_cast<j_common_ptr>(cinfo), _guard->memory);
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
  const std::size_t refusals = memory_ceiling_c::GetRefusals();
  auto guard = std::make_unique<jpeg_decompress_guard_t>();
  try {
    const uint available = _file.GetRemaining();
    if (!CreateDecompress(guard.get(), &_file)) {
      memory_ceiling_c::Check(refusals);
      ThrowFileError(_file, file_error_c::cause_invalid_data, guard->errors.message);
    }
    const jpeg_decompress_struct& cinfo = guard->cinfo;
    format_e target = format_e::unspecified;
    if (cinfo.out_color_space == JCS_GRAYSCALE && cinfo.output_components == 1)
      target = format_e::grayscale;
    else if (cinfo.out_color_space == JCS_RGB && cinfo.output_components == 3)
      target = format_e::bgr;
    if (target == format_e::unspecified)
      ThrowFileError(_file, file_error_c::cause_invalid_data, unsupported_depth);
    // Colour rows come out in the image's byte order, the same values as
    // libjpeg-turbo's RGB output, without a row copy.
    if (target == format_e::bgr)
      guard->cinfo.out_color_space = JCS_EXT_BGRX;
    CheckImageSize(_file, cinfo.output_width, cinfo.output_height, target);
    const uint64 ratio = cinfo.arith_code ? max_arithmetic_pixels_per_byte : max_huffman_pixels_per_byte;
    if (uint64(cinfo.image_width) * cinfo.image_height > uint64(available) * ratio)
      ThrowFileError(_file, file_error_c::cause_invalid_data);

    // The coefficient arrays are asked for with the pixels, before either
    // is taken, and libjpeg's own limit is what is left under the ceiling
    // once the pixels are: past it, it stops with "Backing store not
    // supported".
    if (const std::size_t coefficients = WholeImageCoefficientBytes(cinfo); coefficients != 0)
      memory_ceiling_c::Ask(coefficients + std::size_t(GetPixelDataSize(int(cinfo.output_width),
                                                                         int(cinfo.output_height), target)));
    Create(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), target);
    std::vector<JSAMPROW> rows = MakeRowTable(data, height, GetPitch());
    guard->cinfo.mem->max_memory_to_use = long(std::min<std::size_t>(memory_ceiling_c::GetRoom(), LONG_MAX));
    if (!DecompressRows(guard.get(), rows.data(), target == format_e::bgr)) {
      // Told as the ceiling's refusal when the ceiling is set.
      memory_ceiling_c::Check(refusals);
      if (cinfo.err->msg_code == JERR_NO_BACKING_STORE)
        memory_ceiling_c::Ask(SIZE_MAX);
      ThrowFileError(_file, file_error_c::cause_invalid_data, guard->errors.message);
    }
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
