#include "image/image.h"

#include "image/pixel_access.h"
#include "image/plain_layout.h"
#include "image/resample_check.h"

#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr const char* point_signature = "void image_c::PointScale(...)";
constexpr const char* bilinear_signature = "void image_c::BilinearScale(...)";
constexpr const char* bicubic_signature = "void image_c::BicubicScale(...)";

// The source and destination of one resampling call.
struct scale_job_t {
  uint8* destination;
  int destination_width;
  int destination_height;
  std::ptrdiff_t destination_stride;
  const uint8* source;
  int source_width;
  int source_height;
  std::ptrdiff_t source_stride;
};

// Checks both blocks; false means nothing is to be written.
bool PrepareJob(scale_job_t& _job, void* _destination, int _destination_width, int _destination_height,
                int _destination_modulo, const void* _source, int _source_width, int _source_height,
                int _source_modulo, format_e _format)
{
  if (!IsValidBlock(_destination_width, _destination_height, _destination_modulo, _format, _destination) ||
      !IsValidBlock(_source_width, _source_height, _source_modulo, _format, _source))
    return false;
  if (_destination_width == _source_width && _destination_height == _source_height)
    return false;
  const int bits = GetBitsPerPixel(_format);
  _job = {static_cast<uint8*>(_destination), _destination_width, _destination_height,
          RowStride(_destination_width, _destination_modulo, bits), static_cast<const uint8*>(_source),
          _source_width, _source_height, RowStride(_source_width, _source_modulo, bits)};
  return true;
}

// 16.16 step from a source size to a destination size, truncated.
int64 FixedStep(int _source_size, int _destination_size)
{
  return static_cast<int64>(static_cast<double>(_source_size) * 65536.0 / _destination_size);
}

template <int bytes>
void PointRows(const scale_job_t& _job)
{
  const int64 step_x = FixedStep(_job.source_width, _job.destination_width);
  const int64 step_y = FixedStep(_job.source_height, _job.destination_height);
  int64 y = step_y / 2;
  uint8* destination_row = _job.destination;
  for (int row = 0; row < _job.destination_height; ++row, y += step_y, destination_row += _job.destination_stride) {
    const uint8* source_row = _job.source + (y >> 16) * _job.source_stride;
    int64 x = step_x / 2;
    uint8* destination = destination_row;
    for (int column = 0; column < _job.destination_width; ++column, x += step_x, destination += bytes) {
      if constexpr (bytes == 1)
        *destination = source_row[x >> 16];
      else
        StorePixel32(destination, LoadPixel32(source_row + (x >> 16) * 4));
    }
  }
}

// The two samples and the weight of a bilinear position along one axis.
struct bilinear_tap_t {
  int lower;
  int upper;
  int weight;
};

std::vector<bilinear_tap_t> BilinearTaps(int _source_size, int _destination_size)
{
  const int64 step = FixedStep(_source_size, _destination_size);
  const int64 end = static_cast<int64>(_source_size) << 16;
  std::vector<bilinear_tap_t> taps(_destination_size);
  int64 position = step / 2 + 0x8000;
  for (bilinear_tap_t& tap : taps) {
    tap.lower = position >= 0x20000 ? static_cast<int>((position - 0x10000) >> 16) : 0;
    tap.upper = position < end ? static_cast<int>(position >> 16) : _source_size - 1;
    tap.weight = static_cast<int>((position >> 8) & 0xFF);
    position += step;
  }
  return taps;
}

template <int bytes, int channels>
void BilinearRows(const scale_job_t& _job)
{
  const std::vector<bilinear_tap_t> columns = BilinearTaps(_job.source_width, _job.destination_width);
  const std::vector<bilinear_tap_t> rows = BilinearTaps(_job.source_height, _job.destination_height);
  uint8* destination_row = _job.destination;
  for (const bilinear_tap_t& row : rows) {
    const uint8* top_row = _job.source + row.lower * _job.source_stride;
    const uint8* bottom_row = _job.source + row.upper * _job.source_stride;
    uint8* destination = destination_row;
    for (const bilinear_tap_t& column : columns) {
      const uint8* a = top_row + column.lower * bytes;
      const uint8* b = top_row + column.upper * bytes;
      const uint8* c = bottom_row + column.lower * bytes;
      const uint8* d = bottom_row + column.upper * bytes;
      for (int channel = 0; channel < channels; ++channel) {
        const int top = (b[channel] - a[channel]) * column.weight + a[channel] * 256;
        const int bottom = (d[channel] - c[channel]) * column.weight + c[channel] * 256;
        destination[channel] = static_cast<uint8>((top * 256 + (bottom - top) * row.weight) >> 16);
      }
      if constexpr (bytes == 4 && channels == 3)
        destination[3] = 0;
      destination += bytes;
    }
    destination_row += _job.destination_stride;
  }
}

// The four source indices and cubic weights of one bicubic position.
struct bicubic_tap_t {
  int index[4];
  float weight[4];
};

std::vector<bicubic_tap_t> BicubicTaps(int _source_size, int _destination_size)
{
  constexpr float a = -0.5f;
  const float scale = static_cast<float>(_source_size) / static_cast<float>(_destination_size);
  std::vector<bicubic_tap_t> taps(_destination_size);
  float position = (scale + 1.0f) * 0.5f;
  for (bicubic_tap_t& tap : taps) {
    const int whole = static_cast<int>(position);
    const float t = position - static_cast<float>(whole);
    const float t2 = t * t;
    const float t3 = t2 * t;
    tap.weight[0] = a * (t3 - 2.0f * t2 + t);
    tap.weight[1] = (a + 2.0f) * t3 - (a + 3.0f) * t2 + 1.0f;
    tap.weight[2] = (2.0f * a + 3.0f) * t2 - (a + 2.0f) * t3 - a * t;
    tap.weight[3] = a * (t2 - t3);
    for (int k = 0; k < 4; ++k) {
      const int64 index = static_cast<int64>(whole) - 2 + k;
      tap.index[k] = static_cast<int>(index < 0 ? 0 : (index >= _source_size ? _source_size - 1 : index));
    }
    position += scale;
  }
  return taps;
}

template <int bytes, int channels>
void BicubicRows(const scale_job_t& _job)
{
  const std::vector<bicubic_tap_t> columns = BicubicTaps(_job.source_width, _job.destination_width);
  const std::vector<bicubic_tap_t> rows = BicubicTaps(_job.source_height, _job.destination_height);
  uint8* destination_row = _job.destination;
  for (const bicubic_tap_t& row : rows) {
    const uint8* source_rows[4];
    for (int j = 0; j < 4; ++j)
      source_rows[j] = _job.source + row.index[j] * _job.source_stride;
    uint8* destination = destination_row;
    for (const bicubic_tap_t& column : columns) {
      // rowWeight x columnWeight once per pixel; every channel adds its taps
      // in the same row-then-column order.
      float weights[4][4];
      for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 4; ++k)
          weights[j][k] = row.weight[j] * column.weight[k];
      float sums[channels] = {};
      for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 4; ++k) {
          const uint8* tap = source_rows[j] + column.index[k] * bytes;
          for (int channel = 0; channel < channels; ++channel)
            sums[channel] += weights[j][k] * tap[channel];
        }
      }
      for (int channel = 0; channel < channels; ++channel)
        destination[channel] = static_cast<uint8>(ClampChannel(static_cast<int>(sums[channel])));
      if constexpr (bytes == 4 && channels == 3)
        destination[3] = 0;
      destination += bytes;
    }
    destination_row += _job.destination_stride;
  }
}

#if defined(__SSE2__)

// The 32-bit formats four channels at a time. Every lane repeats the scalar
// arithmetic exactly (the same weight products, added in the same
// row-then-column order), so the results match the scalar rows bit for bit.
// The order makes each pixel's 16 additions one dependent chain; four pixels
// are run side by side so that the chains overlap.

// The rows of the source that the current destination row reads, widened to
// one float per channel. A destination row reads up to four consecutive
// source rows and later rows never read earlier ones, so four slots chosen
// by the row number modulo 4 hold them all and each row is widened once.
class float_row_cache_c {
public:
  explicit float_row_cache_c(const scale_job_t& _job)
    : job(_job), pixels(static_cast<std::size_t>(_job.source_width) * 16)
  {
  }

  const float* Get(int _row)
  {
    const int slot = _row & 3;
    float* target = pixels.data() + static_cast<std::size_t>(slot) * job.source_width * 4;
    if (held[slot] != _row) {
      const uint8* source = job.source + _row * job.source_stride;
      const __m128i zero = _mm_setzero_si128();
      for (int x = 0; x < job.source_width; ++x) {
        const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(LoadPixel32(source + x * 4)));
        const __m128i words = _mm_unpacklo_epi8(bytes, zero);
        _mm_storeu_ps(target + static_cast<std::size_t>(x) * 4, _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, zero)));
      }
      held[slot] = _row;
    }
    return target;
  }

private:
  const scale_job_t& job;
  std::vector<float> pixels;
  int held[4] = {-1, -1, -1, -1};
};

// Truncates towards zero, clamps to 0..255 (the two saturating packs) and
// stores the four channels as one pixel.
inline void StoreBicubicPixel(uint8* _destination, __m128 _sums, uint32 _keep)
{
  const __m128i whole = _mm_cvttps_epi32(_sums);
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(whole, whole), whole);
  StorePixel32(_destination, static_cast<uint32>(_mm_cvtsi128_si32(bytes)) & _keep);
}

template <int channels>
void BicubicRows32(const scale_job_t& _job)
{
  const std::vector<bicubic_tap_t> columns = BicubicTaps(_job.source_width, _job.destination_width);
  const std::vector<bicubic_tap_t> rows = BicubicTaps(_job.source_height, _job.destination_height);
  // Each column's four weights, each repeated over the four lanes.
  std::vector<float> column_lanes(columns.size() * 16);
  for (std::size_t x = 0; x < columns.size(); ++x)
    for (int k = 0; k < 4; ++k)
      for (int lane = 0; lane < 4; ++lane)
        column_lanes[x * 16 + k * 4 + lane] = columns[x].weight[k];
  const auto column_weight = [&column_lanes](int _x, int _k) {
    return _mm_loadu_ps(column_lanes.data() + static_cast<std::size_t>(_x) * 16 + _k * 4);
  };
  const uint32 keep = channels == 3 ? 0x00FFFFFFu : 0xFFFFFFFFu;
  constexpr int group = 4;
  float_row_cache_c cache(_job);
  uint8* destination_row = _job.destination;
  for (const bicubic_tap_t& row : rows) {
    const float* source_rows[4];
    __m128 row_weights[4];
    for (int j = 0; j < 4; ++j) {
      source_rows[j] = cache.Get(row.index[j]);
      row_weights[j] = _mm_set1_ps(row.weight[j]);
    }
    int x = 0;
    for (; x + group <= _job.destination_width; x += group) {
      __m128 sums[group];
      for (int p = 0; p < group; ++p)
        sums[p] = _mm_setzero_ps();
      for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 4; ++k) {
          for (int p = 0; p < group; ++p) {
            const __m128 weight = _mm_mul_ps(row_weights[j], column_weight(x + p, k));
            const __m128 tap = _mm_loadu_ps(source_rows[j] + static_cast<std::size_t>(columns[x + p].index[k]) * 4);
            sums[p] = _mm_add_ps(sums[p], _mm_mul_ps(weight, tap));
          }
        }
      }
      for (int p = 0; p < group; ++p)
        StoreBicubicPixel(destination_row + static_cast<std::size_t>(x + p) * 4, sums[p], keep);
    }
    for (; x < _job.destination_width; ++x) {
      __m128 sum = _mm_setzero_ps();
      for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 4; ++k) {
          const __m128 weight = _mm_mul_ps(row_weights[j], column_weight(x, k));
          const __m128 tap = _mm_loadu_ps(source_rows[j] + static_cast<std::size_t>(columns[x].index[k]) * 4);
          sum = _mm_add_ps(sum, _mm_mul_ps(weight, tap));
        }
      }
      StoreBicubicPixel(destination_row + static_cast<std::size_t>(x) * 4, sum, keep);
    }
    destination_row += _job.destination_stride;
  }
}

#endif

using rows_function_t = void (*)(const scale_job_t&);

// What every worker does: check both blocks (nothing is written for an
// invalid one or equal sizes), refuse formats other than the plain ones,
// then run the rows of the format's layout.
void RunScale(const char* _signature, rows_function_t _one_byte, rows_function_t _bgr, rows_function_t _bgra,
              void* _destination, int _destination_width, int _destination_height, int _destination_modulo,
              const void* _source, int _source_width, int _source_height, int _source_modulo, format_e _format)
{
  scale_job_t job;
  if (!PrepareJob(job, _destination, _destination_width, _destination_height, _destination_modulo, _source,
                  _source_width, _source_height, _source_modulo, _format))
    return;
  plain_layout_t layout;
  if (!GetPlainLayout(_format, layout))
    throw std::invalid_argument(_signature);
  if (layout.bytes == 1)
    _one_byte(job);
  else if (layout.channels == 3)
    _bgr(job);
  else
    _bgra(job);
}

} // namespace

void CheckResampleRequest(format_e _format, resample_e _resample)
{
  const char* signature = nullptr;
  switch (_resample) {
    case resample_e::point:
      signature = point_signature;
      break;
    case resample_e::bilinear:
      signature = bilinear_signature;
      break;
    case resample_e::bicubic:
      signature = bicubic_signature;
      break;
    default:
      throw std::invalid_argument(scale_signature);
  }
  plain_layout_t layout;
  if (!GetPlainLayout(_format, layout))
    throw std::invalid_argument(signature);
}

void image_c::PointScale(void* _destination, int _destination_width, int _destination_height,
                         int _destination_modulo, const void* _source, int _source_width, int _source_height,
                         int _source_modulo, format_e _format)
{
  RunScale(point_signature, PointRows<1>, PointRows<4>, PointRows<4>, _destination, _destination_width,
           _destination_height, _destination_modulo, _source, _source_width, _source_height, _source_modulo, _format);
}

void image_c::BilinearScale(void* _destination, int _destination_width, int _destination_height,
                            int _destination_modulo, const void* _source, int _source_width, int _source_height,
                            int _source_modulo, format_e _format)
{
  RunScale(bilinear_signature, BilinearRows<1, 1>, BilinearRows<4, 3>, BilinearRows<4, 4>, _destination,
           _destination_width, _destination_height, _destination_modulo, _source, _source_width, _source_height,
           _source_modulo, _format);
}

void image_c::BicubicScale(void* _destination, int _destination_width, int _destination_height,
                           int _destination_modulo, const void* _source, int _source_width, int _source_height,
                           int _source_modulo, format_e _format)
{
#if defined(__SSE2__)
  RunScale(bicubic_signature, BicubicRows<1, 1>, BicubicRows32<3>, BicubicRows32<4>, _destination,
#else
  RunScale(bicubic_signature, BicubicRows<1, 1>, BicubicRows<4, 3>, BicubicRows<4, 4>, _destination,
#endif
           _destination_width, _destination_height, _destination_modulo, _source, _source_width, _source_height,
           _source_modulo, _format);
}

void ResampleImage(void* _destination, int _destination_width, int _destination_height, int _destination_modulo,
                   const void* _source, int _source_width, int _source_height, int _source_modulo,
                   format_e _format, resample_e _resample)
{
  switch (_resample) {
    case resample_e::point:
      image_c::PointScale(_destination, _destination_width, _destination_height, _destination_modulo, _source,
                          _source_width, _source_height, _source_modulo, _format);
      return;
    case resample_e::bilinear:
      image_c::BilinearScale(_destination, _destination_width, _destination_height, _destination_modulo, _source,
                             _source_width, _source_height, _source_modulo, _format);
      return;
    case resample_e::bicubic:
      image_c::BicubicScale(_destination, _destination_width, _destination_height, _destination_modulo, _source,
                            _source_width, _source_height, _source_modulo, _format);
      return;
  }
}

void image_c::Scale(int _width, int _height, resample_e _resample)
{
  if (!IsValid() || _width <= 0 || _height <= 0 || (_width == width && _height == height))
    return;
  CheckResampleRequest(format, _resample);
  uint8* pixels = AllocatePixels(_width, _height, format, scale_signature);
  try {
    ResampleImage(pixels, _width, _height, 0, data, width, height, modulo, format, _resample);
  } catch (...) {
    FreePixels(pixels);
    throw;
  }
  FreePixels(data);
  data = pixels;
  width = _width;
  height = _height;
  modulo = 0;
}
