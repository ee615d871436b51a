#include "image/image.h"

#include "image/pixel_access.h"

#include <stdexcept>

namespace {

constexpr const char* diffuse_signature = "void image_c::DiffuseError(format_e _format)";

// Bits each target format keeps per channel, as a mask over a 32-bit pixel
// (alpha, red, green, blue from the top); 0 refuses the target.
constexpr uint32 quantisation_masks[format_count] = {
  0x00000000, // unspecified
  0xFFFFFFFF, // grayscale
  0xFFFFFFFF, // alpha
  0xFFFFFFFF, // bgr
  0xFFFFFFFF, // bgra
  0xFFF8FCF8, // bgr_565
  0xFFF8F8F8, // bgr_555
  0x80F8F8F8, // bgra_5551
  0xFFF0F0F0, // bgr_444
  0xF0F0F0F0, // bgra_4444
  0x80F8FCF8, // dxt1
  0xF0F8FCF8, // dxt3
  0xFFF8FCF8, // dxt5
  0x00000000, // uv
};

// Adds a share of the error to each channel of a neighbour, clamped to 255.
template <int channels>
void Spread(uint8* _neighbour, const int _error[4], int _weight)
{
  for (int channel = 0; channel < channels; ++channel)
    _neighbour[channel] = static_cast<uint8>(ClampChannel(_neighbour[channel] + ((_error[channel] * _weight) >> 4)));
  if constexpr (channels == 3)
    _neighbour[3] = 0;
}

// Floyd-Steinberg in plain row order (no serpentine); shares that would
// leave the image are dropped.
template <int channels>
void Diffuse(uint8* _pixels, std::ptrdiff_t _stride, int _width, int _height, uint32 _mask)
{
  for (int y = 0; y < _height; ++y) {
    uint8* row = _pixels + y * _stride;
    uint8* next_row = row + _stride;
    const bool has_next_row = y + 1 < _height;
    for (int x = 0; x < _width; ++x) {
      uint8* pixel = row + x * 4;
      const uint32 before = LoadPixel32(pixel);
      const uint32 after = before & _mask;
      StorePixel32(pixel, after);
      int error[4];
      for (int channel = 0; channel < 4; ++channel)
        error[channel] = static_cast<int>(((before >> (8 * channel)) & 0xFF) - ((after >> (8 * channel)) & 0xFF));
      if (x + 1 < _width)
        Spread<channels>(pixel + 4, error, 7);
      if (has_next_row) {
        uint8* below = next_row + x * 4;
        if (x > 0)
          Spread<channels>(below - 4, error, 3);
        Spread<channels>(below, error, 5);
        if (x + 1 < _width)
          Spread<channels>(below + 4, error, 1);
      }
    }
  }
}

} // namespace

void image_c::DiffuseError(format_e _format)
{
  if (!IsValid())
    return;
  const int index = static_cast<int>(_format);
  const uint32 mask = index >= 0 && index < format_count ? quantisation_masks[index] : 0;
  if (mask == 0 || (format != format_e::bgr && format != format_e::bgra))
    throw std::invalid_argument(diffuse_signature);

  const std::ptrdiff_t stride = RowStride(width, modulo, 32);
  if (format == format_e::bgr) {
    // The fourth byte carries no channel: the mask clears it.
    const uint32 colour_mask = mask & 0x00FFFFFF;
    if (colour_mask != 0x00FFFFFF)
      Diffuse<3>(data, stride, width, height, colour_mask);
  } else if (mask != 0xFFFFFFFF) {
    Diffuse<4>(data, stride, width, height, mask);
  }
}
