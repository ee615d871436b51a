/*
 * Convolves an image with a 3x3 integer mask or blurs it with a Gaussian. The mask filter needs
 * unchanged neighbours for each output, so it writes into a new packed block that then replaces
 * the old one. The blur is split into a row pass into a temporary buffer and a column pass back
 * into the image's own block, so that block and its modulo stay. Both pick a template instance by
 * the bytes and channels of the layout; a four-byte pixel with three channels gets 0 in its fourth
 * byte.
 */
#include "image/image.h"

#include "image/pixel_access.h"
#include "image/plain_layout.h"

#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

constexpr const char* filter_signature = "void image_c::Filter(int _mask[3][3])";
constexpr const char* blur_signature = "void image_c::GaussianBlur(float _sigma, bool _wrap)";

// The largest blur radius: the weight table holds 64 entries.
constexpr int max_blur_radius = 63;

// Writes the destination as one packed run without gaps between rows. It must not overlap the
// source, whose neighbouring pixels are still read after earlier outputs are written.
template <int bytes, int channels>
void FilterRows(uint8* _destination, const uint8* _source, std::ptrdiff_t _source_stride, int _width, int _height,
                const int _mask[3][3], int64 _sum)
{
  // Byte offsets of the left, centre and right taps of each column.
  std::vector<std::array<int, 3>> columns(static_cast<std::size_t>(_width));
  // Edge pixels repeat: column 0 uses itself as its left tap, and in an image one pixel wide all
  // three taps are column 0.
  for (int x = 0; x < _width; ++x)
    columns[x] = {(x == 0 ? 0 : x - 1) * bytes, x * bytes, (x == _width - 1 ? x : x + 1) * bytes};
  for (int y = 0; y < _height; ++y) {
    const uint8* rows[3] = {_source + (y == 0 ? 0 : y - 1) * _source_stride, _source + y * _source_stride,
                            _source + (y == _height - 1 ? y : y + 1) * _source_stride};
    for (int x = 0; x < _width; ++x, _destination += bytes) {
      const std::array<int, 3>& column = columns[x];
      for (int channel = 0; channel < channels; ++channel) {
        // 64 bits hold nine products of any int weight with a byte, so large masks cannot overflow
        // before the clamp.
        int64 accumulator = 0;
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 3; ++c)
            accumulator += int64(_mask[r][c]) * rows[r][column[c] + channel];
        // Sums of 0 and 1 leave the result unscaled, which also avoids a division by zero. A mask
        // of nine ones has the sum 9: nine pixels of 100 add up to 900 and give 100 again.
        if (_sum > 1)
          accumulator /= _sum;
        _destination[channel] = static_cast<uint8>(accumulator < 0 ? 0 : (accumulator > 255 ? 255 : accumulator));
      }
      if constexpr (bytes == 4 && channels == 3)
        _destination[3] = 0;
    }
  }
}

// Maps a position that may lie outside 0..n-1 to a pixel of the line: edges
// repeat, or the line wraps around once. A radius larger than the line
// reaches beyond one period; those taps take the edge pixel.
int EdgeIndex(int _position, int _size, bool _wrap)
{
  // With a size of 10, position -2 wraps to 8 and 11 wraps to 1. With a size of 3, position -5
  // becomes -2 after the one wrap and is then clamped to 0.
  if (_wrap) {
    if (_position < 0)
      _position += _size;
    else if (_position >= _size)
      _position -= _size;
  }
  return _position < 0 ? 0 : (_position >= _size ? _size - 1 : _position);
}

// Integer weights scaled by 256 for the radius the sigma reaches.
std::vector<int> BlurWeights(float _sigma)
{
  const float k = 0.5f / (_sigma * _sigma);
  float weights[max_blur_radius + 1];
  int radius = 0;
  for (int i = 0; i <= max_blur_radius; ++i) {
    // The centre weighs 1 also when a sigma too small to square makes k
    // infinite (0 x infinity would be no number).
    const float weight = i == 0 ? 1.0f : std::exp(-static_cast<float>(i * i) * k);
    // The weights fall as i grows, so the first one below a hundredth ends the kernel. For a sigma
    // of 1, i = 3 still weighs about 0.011 and i = 4 about 0.0003, which gives radius 3.
    if (weight < 0.01f)
      break;
    weights[i] = weight;
    radius = i;
  }
  // Every weight but the centre counts twice, since it is applied on both sides.
  float total = weights[0];
  for (int i = 1; i <= radius; ++i)
    total += 2.0f * weights[i];
  std::vector<int> integer_weights(radius + 1);
  // Truncation keeps the centre plus twice the others within 256, so the passes can shift by 8
  // without a clamp. For a sigma of 1 the weights are 102, 61, 13 and 1, and 102 + 2 x 75 = 252.
  for (int i = 0; i <= radius; ++i)
    integer_weights[i] = static_cast<int>(weights[i] / total * 256.0f);
  return integer_weights;
}

// Pass along rows: each row is first extended by the radius on both sides
// with the edge rule, then convolved without bounds checks.
template <int bytes, int channels>
void BlurRows(uint8* _destination, std::ptrdiff_t _destination_stride, const uint8* _source,
              std::ptrdiff_t _source_stride, int _width, int _height, const std::vector<int>& _weights, bool _wrap)
{
  const int radius = static_cast<int>(_weights.size()) - 1;
  std::vector<uint8> line((static_cast<std::size_t>(_width) + 2 * radius) * bytes);
  for (int y = 0; y < _height; ++y) {
    const uint8* source = _source + y * _source_stride;
    // Entry i of the line stands for position i - radius, so pixel x lies at x + radius and its
    // taps on both sides stay inside the line.
    for (int i = 0; i < _width + 2 * radius; ++i) {
      const uint8* pixel = source + EdgeIndex(i - radius, _width, _wrap) * bytes;
      for (int b = 0; b < bytes; ++b)
        line[i * bytes + b] = pixel[b];
    }
    uint8* destination = _destination + y * _destination_stride;
    for (int x = 0; x < _width; ++x, destination += bytes) {
      const uint8* centre = &line[(x + radius) * bytes];
      for (int channel = 0; channel < channels; ++channel) {
        int accumulator = _weights[0] * centre[channel];
        for (int k = 1; k <= radius; ++k)
          accumulator += _weights[k] * (centre[channel - k * bytes] + centre[channel + k * bytes]);
        destination[channel] = static_cast<uint8>(accumulator >> 8);
      }
      if constexpr (bytes == 4 && channels == 3)
        destination[3] = 0;
    }
  }
}

// Pass along columns, a whole row of outputs at a time so the source is read
// row by row.
template <int bytes, int channels>
void BlurColumns(uint8* _destination, std::ptrdiff_t _destination_stride, const uint8* _source,
                 std::ptrdiff_t _source_stride, int _width, int _height, const std::vector<int>& _weights, bool _wrap)
{
  const int radius = static_cast<int>(_weights.size()) - 1;
  const std::size_t row_bytes = static_cast<std::size_t>(_width) * bytes;
  // One sum per byte of a row, restarted for each output row. Unused fourth bytes are summed too,
  // which keeps the inner loops plain, but they are not stored.
  std::vector<int> accumulators(row_bytes);
  for (int y = 0; y < _height; ++y) {
    const uint8* centre = _source + y * _source_stride;
    for (std::size_t i = 0; i < row_bytes; ++i)
      accumulators[i] = _weights[0] * centre[i];
    // The edge rule is applied once per row pair here, not per pixel. In a short image, above and
    // below may be the same row.
    for (int k = 1; k <= radius; ++k) {
      const uint8* above = _source + EdgeIndex(y - k, _height, _wrap) * _source_stride;
      const uint8* below = _source + EdgeIndex(y + k, _height, _wrap) * _source_stride;
      const int weight = _weights[k];
      for (std::size_t i = 0; i < row_bytes; ++i)
        accumulators[i] += weight * (above[i] + below[i]);
    }
    uint8* destination = _destination + y * _destination_stride;
    for (int x = 0; x < _width; ++x, destination += bytes) {
      const int* accumulator = &accumulators[static_cast<std::size_t>(x) * bytes];
      for (int channel = 0; channel < channels; ++channel)
        destination[channel] = static_cast<uint8>(accumulator[channel] >> 8);
      if constexpr (bytes == 4 && channels == 3)
        destination[3] = 0;
    }
  }
}

// The row pass must finish before the column pass starts: the latter overwrites the pixels and
// reads only the temporary, whose rows are packed.
template <int bytes, int channels>
void Blur(uint8* _pixels, std::ptrdiff_t _stride, uint8* _temporary, int _width, int _height,
          const std::vector<int>& _weights, bool _wrap)
{
  const std::ptrdiff_t temporary_stride = static_cast<std::ptrdiff_t>(_width) * bytes;
  BlurRows<bytes, channels>(_temporary, temporary_stride, _pixels, _stride, _width, _height, _weights, _wrap);
  BlurColumns<bytes, channels>(_pixels, _stride, _temporary, temporary_stride, _width, _height, _weights, _wrap);
}

} // namespace

void image_c::Filter(const int _mask[3][3])
{
  if (!IsValid())
    return;
  int64 sum = 0;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      sum += _mask[r][c];
  plain_layout_t layout;
  // Refused before anything is allocated, so the image keeps its pixels. An invalid image has
  // already returned, whatever the mask.
  if (sum < 0 || !GetPlainLayout(format, layout))
    throw std::invalid_argument(filter_signature);

  uint8* pixels = AllocatePixels(width, height, format, filter_signature);
  const std::ptrdiff_t stride = RowStride(width, modulo, GetBitsPerPixel());
  if (layout.bytes == 1)
    FilterRows<1, 1>(pixels, data, stride, width, height, _mask, sum);
  else if (layout.channels == 3)
    FilterRows<4, 3>(pixels, data, stride, width, height, _mask, sum);
  else
    FilterRows<4, 4>(pixels, data, stride, width, height, _mask, sum);
  // The old block is the source of the filter, so it can go only now. The modulo becomes 0 because
  // the new rows are packed.
  FreePixels(data);
  data = pixels;
  modulo = 0;
}

void image_c::GaussianBlur(float _sigma, bool _wrap)
{
  // Written as a negated comparison so that a sigma that is not a number also returns here, like
  // zero and negative ones.
  if (!IsValid() || !(_sigma > 0.0f))
    return;
  plain_layout_t layout;
  if (!GetPlainLayout(format, layout))
    throw std::invalid_argument(blur_signature);

  const std::vector<int> weights = BlurWeights(_sigma);
  std::vector<uint8> temporary(static_cast<std::size_t>(GetPixelDataSize(width, height, format)));
  const std::ptrdiff_t stride = RowStride(width, modulo, GetBitsPerPixel());
  // Any layout that is not one byte wide is handled as four bytes per pixel.
  if (layout.bytes == 1)
    Blur<1, 1>(data, stride, temporary.data(), width, height, weights, _wrap);
  else if (layout.channels == 3)
    Blur<4, 3>(data, stride, temporary.data(), width, height, weights, _wrap);
  else
    Blur<4, 4>(data, stride, temporary.data(), width, height, weights, _wrap);
}
