/*
 * Converts pixel blocks between formats and changes an image's own format on top of that.
 * ConvertPixels checks both blocks, lets Classify decide what kind of work the pair needs, and
 * passes it to the slope filter, a DXT decoder, the DXT encoder or a function chosen by the source
 * format. Those functions pick a formula for the destination and run it over the rows through
 * ConvertEach. ChangeFormat settles pairs that need only a new label itself, converts the others
 * in place or into a new buffer, and updates the image's fields only once the conversion has
 * succeeded.
 */
#include "image/image_convert.h"

#include "image/dxt_encode.h"
#include "image/image.h"
#include "image/pixel_access.h"

#include <stdexcept>

namespace {

constexpr const char* change_format_signature = "void image_c::ChangeFormat(...)";

// Channel widening and the luminance weights (0.30, 0.59, 0.11 in 16-bit
// fixed point, summing to 65536).
constexpr uint32 Widen5(uint32 _value) { return (_value * 2106) >> 8; }
// The factor makes the largest input reach the largest output: 63 * 1037 >> 8 is 255, and 0 stays
// 0.
constexpr uint32 Widen6(uint32 _value) { return (_value * 1037) >> 8; }
// Multiplying by 17 repeats the nibble in both halves of the byte, so 0xA becomes 0xAA and 0xF
// becomes 0xFF.
constexpr uint32 Widen4(uint32 _value) { return _value * 17; }
// Maps the full 5-bit range onto the full 6-bit range: 31 gives 63 and 16 gives 32.
constexpr uint32 Widen5To6(uint32 _value) { return (_value * 1053) >> 9; }
constexpr uint32 Luminance(uint32 _red, uint32 _green, uint32 _blue)
{
  // With channels up to 255 the sum stays within 32 bits and the result within a byte, and equal
  // channels come back unchanged.
  return (_red * 19661 + _green * 38666 + _blue * 7209) >> 16;
}

// A 32-bit pixel word from its bytes.
constexpr uint32 Bgra(uint32 _red, uint32 _green, uint32 _blue, uint32 _alpha)
{
  // No argument is masked, so each must fit in a byte or it spills into the channel above.
  return _blue | _green << 8 | _red << 16 | _alpha << 24;
}
constexpr uint32 Red(uint32 _pixel) { return (_pixel >> 16) & 0xFF; }
constexpr uint32 Green(uint32 _pixel) { return (_pixel >> 8) & 0xFF; }
constexpr uint32 Blue(uint32 _pixel) { return _pixel & 0xFF; }
constexpr uint32 Alpha(uint32 _pixel) { return _pixel >> 24; }

// Fields of the 16-bit layouts.
constexpr uint32 Red565(uint32 _pixel) { return (_pixel >> 11) & 0x1F; }
constexpr uint32 Green565(uint32 _pixel) { return (_pixel >> 5) & 0x3F; }
constexpr uint32 Red555(uint32 _pixel) { return (_pixel >> 10) & 0x1F; }
constexpr uint32 Green555(uint32 _pixel) { return (_pixel >> 5) & 0x1F; }
constexpr uint32 Blue5(uint32 _pixel) { return _pixel & 0x1F; }
constexpr uint32 Bit15(uint32 _pixel) { return (_pixel >> 15) & 1; }
// Index 0 is the lowest nibble, so in the 444 layouts blue is 0, green 1, red 2 and alpha 3.
constexpr uint32 Nibble(uint32 _pixel, int _index) { return (_pixel >> (_index * 4)) & 0xF; }

// The packers do not mask their fields either; here green must already be cut to six bits and the
// other two to five.
constexpr uint32 Pack565(uint32 _red5, uint32 _green6, uint32 _blue5) { return _red5 << 11 | _green6 << 5 | _blue5; }
constexpr uint32 Pack555(uint32 _red5, uint32 _green5, uint32 _blue5) { return _red5 << 10 | _green5 << 5 | _blue5; }
constexpr uint32 Pack444(uint32 _red4, uint32 _green4, uint32 _blue4) { return _red4 << 8 | _green4 << 4 | _blue4; }

// Loading and storing through a uniform 32-bit value lets one formula signature serve 1, 2 and 4
// byte pixels. Any size other than 1 or 2 is treated as 4.
template <int bytes>
uint32 LoadAny(const uint8* _pixel)
{
  if constexpr (bytes == 1)
    return *_pixel;
  else if constexpr (bytes == 2)
    return LoadPixel16(_pixel);
  else
    return LoadPixel32(_pixel);
}

template <int bytes>
void StoreAny(uint8* _pixel, uint32 _value)
{
  if constexpr (bytes == 1)
    *_pixel = static_cast<uint8>(_value);
  else if constexpr (bytes == 2)
    StorePixel16(_pixel, static_cast<uint16>(_value));
  else
    StorePixel32(_pixel, _value);
}

// The loop every pixel-wise pair runs: rows top to bottom, pixels left to
// right, each output pixel from the input pixel at the same place (so equal
// widths may share one buffer).
template <int source_bytes, int destination_bytes, typename function_t>
void ConvertRow(uint8* _destination, const uint8* _source, int _width, function_t _function)
{
  for (int x = 0; x < _width; ++x)
    StoreAny<destination_bytes>(_destination + x * destination_bytes,
                                _function(LoadAny<source_bytes>(_source + x * source_bytes)));
}

// Rows of different pixel widths never share memory: telling the compiler
// so lets it keep values in registers and vectorise the row.
template <int source_bytes, int destination_bytes, typename function_t>
void ConvertSeparateRow(uint8* __restrict _destination, const uint8* __restrict _source, int _width,
                        function_t _function)
{
  ConvertRow<source_bytes, destination_bytes>(_destination, _source, _width, _function);
}

template <int source_bytes, int destination_bytes, typename function_t>
void ConvertEach(uint8* _destination, int _destination_modulo, const uint8* _source, int _source_modulo, int _width,
                 int _height, function_t _function)
{
  // RowStride takes the pixel size in bits, hence the factor of 8. The modulo is part of the step,
  // so the pixels after each row are skipped and never written.
  const std::ptrdiff_t destination_stride = RowStride(_width, _destination_modulo, destination_bytes * 8);
  const std::ptrdiff_t source_stride = RowStride(_width, _source_modulo, source_bytes * 8);
  for (int y = 0; y < _height; ++y, _destination += destination_stride, _source += source_stride) {
    // Pixels of equal size may be converted in place by ChangeFormat, where both pointers are the
    // same, so that case must not go through the __restrict version.
    if constexpr (source_bytes == destination_bytes)
      ConvertRow<source_bytes, destination_bytes>(_destination, _source, _width, _function);
    else
      ConvertSeparateRow<source_bytes, destination_bytes>(_destination, _source, _width, _function);
  }
}

// grayscale read as a height field: u and v are half the differences of the
// wrapped left/right and up/down neighbours.
void ConvertSlopes(uint8* _destination, int _destination_modulo, const uint8* _source, int _source_modulo, int _width,
                   int _height)
{
  const std::ptrdiff_t destination_stride = RowStride(_width, _destination_modulo, 16);
  const std::ptrdiff_t source_stride = RowStride(_width, _source_modulo, 8);
  // Rows are addressed from the start of the block because the first row needs the last one and
  // the last needs the first. The source must stay intact while its neighbours are still to be
  // read, so the two blocks must not overlap.
  for (int y = 0; y < _height; ++y) {
    const uint8* row = _source + y * source_stride;
    const uint8* up = _source + (y == 0 ? _height - 1 : y - 1) * source_stride;
    const uint8* down = _source + (y == _height - 1 ? 0 : y + 1) * source_stride;
    uint8* destination = _destination + y * destination_stride;
    for (int x = 0; x < _width; ++x, destination += 2) {
      // With a width of 1 or 2 the left and right neighbours are the same pixel, so u is 0; a
      // height of 1 or 2 does the same to v.
      const int left = row[x == 0 ? _width - 1 : x - 1];
      const int right = row[x == _width - 1 ? 0 : x + 1];
      // The difference lies between -255 and 255, so halving it gives -128 to 127, just the range
      // of a signed byte. A left neighbour of 10 and a right one of 30 give -10: ground rising to
      // the right has a negative u.
      destination[0] = static_cast<uint8>(static_cast<int8>((left - right) >> 1));
      destination[1] = static_cast<uint8>(static_cast<int8>((up[x] - down[x]) >> 1));
    }
  }
}

// What a supported pair needs of ConvertPixels.
enum class pair_e { none, pixels, slopes, decode, encode };

pair_e Classify(format_e _source, format_e _destination)
{
  using enum format_e;
  // Equal formats and retag pairs need no pixel work, so callers have to handle them before they
  // reach ConvertPixels, which throws for them.
  if (_source == _destination || IsRetagPair(_source, _destination))
    return pair_e::none;
  // Relies on the 16-bit colour formats being consecutive in format_e; an enumerator inserted
  // between them would count as a 16-bit target.
  const bool to_16 = _destination >= bgr_565 && _destination <= bgra_4444;
  const bool to_32 = _destination == bgr || _destination == bgra;
  switch (_source) {
    case grayscale:
      if (_destination == uv)
        return pair_e::slopes;
      return to_16 || to_32 ? pair_e::pixels : pair_e::none;
    case bgr:
    case bgra:
      // Only the 32-bit formats can be compressed directly; a 16-bit or grayscale image has to be
      // converted to bgr or bgra first.
      if (IsCompressed(_destination))
        return pair_e::encode;
      return to_16 || _destination == grayscale ? pair_e::pixels : pair_e::none;
    case bgr_565:
    case bgr_555:
    case bgra_5551:
    case bgr_444:
    case bgra_4444:
      return to_16 || to_32 || _destination == grayscale ? pair_e::pixels : pair_e::none;
    case dxt1:
    case dxt3:
    case dxt5:
      // Compressed data only decodes to 32 bits, so going from one DXT format to another also
      // takes two steps.
      return to_32 ? pair_e::decode : pair_e::none;
    // alpha and uv are never a source of converted pixels; alpha can only be relabelled as
    // grayscale.
    default:
      return pair_e::none;
  }
}

// Uses the parameter names of the enclosing function, so each converter must keep them. The lambda
// captures nothing, so the expression sees only the pixel p, and a choice such as with_alpha has
// to be made outside the loop.
#define VELMORA_CONVERT(source_bytes, destination_bytes, expression)                                                 \
  ConvertEach<source_bytes, destination_bytes>(_destination, _destination_modulo, _source, _source_modulo, _width, \
                                               _height, [](uint32 p) -> uint32 { return expression; })

void ConvertFromGray(uint8* _destination, int _destination_modulo, format_e _destination_format,
                     const uint8* _source, int _source_modulo, int _width, int _height)
{
  using enum format_e;
  switch (_destination_format) {
    case bgr:
    case bgra: // the alpha byte stays 0: a converted gray image is transparent
      VELMORA_CONVERT(1, 4, Bgra(p, p, p, 0));
      return;
    case bgr_565:
      // Gray 255 gives 31, 63 and 31, the full value of every field.
      VELMORA_CONVERT(1, 2, Pack565(p >> 3, p >> 2, p >> 3));
      return;
    case bgr_555:
    case bgra_5551:
      // The alpha bit of bgra_5551 stays 0, as the alpha byte does for bgra.
      VELMORA_CONVERT(1, 2, Pack555(p >> 3, p >> 3, p >> 3));
      return;
    default: // bgr_444, bgra_4444
      VELMORA_CONVERT(1, 2, Pack444(p >> 4, p >> 4, p >> 4));
      return;
  }
}

void ConvertFrom32(uint8* _destination, int _destination_modulo, format_e _destination_format, const uint8* _source,
                   int _source_modulo, format_e _source_format, int _width, int _height)
{
  using enum format_e;
  // The fourth byte of a bgr pixel has no meaning, so it must not be carried into an alpha field.
  const bool with_alpha = _source_format == bgra;
  switch (_destination_format) {
    case grayscale:
      VELMORA_CONVERT(4, 1, Luminance(Red(p), Green(p), Blue(p)));
      return;
    case bgr_565:
      VELMORA_CONVERT(4, 2, Pack565(Red(p) >> 3, Green(p) >> 2, Blue(p) >> 3));
      return;
    case bgr_555:
      VELMORA_CONVERT(4, 2, Pack555(Red(p) >> 3, Green(p) >> 3, Blue(p) >> 3));
      return;
    case bgra_5551:
      // Alpha is cut to its top bit, so 128 becomes opaque and 127 transparent.
      if (with_alpha)
        VELMORA_CONVERT(4, 2, Pack555(Red(p) >> 3, Green(p) >> 3, Blue(p) >> 3) | (Alpha(p) >> 7) << 15);
      else
        VELMORA_CONVERT(4, 2, Pack555(Red(p) >> 3, Green(p) >> 3, Blue(p) >> 3));
      return;
    case bgr_444:
      VELMORA_CONVERT(4, 2, Pack444(Red(p) >> 4, Green(p) >> 4, Blue(p) >> 4));
      return;
    default: // bgra_4444
      if (with_alpha)
        VELMORA_CONVERT(4, 2, Pack444(Red(p) >> 4, Green(p) >> 4, Blue(p) >> 4) | (Alpha(p) >> 4) << 12);
      else
        VELMORA_CONVERT(4, 2, Pack444(Red(p) >> 4, Green(p) >> 4, Blue(p) >> 4));
      return;
  }
}

void ConvertFrom565(uint8* _destination, int _destination_modulo, format_e _destination_format,
                    const uint8* _source, int _source_modulo, int _width, int _height)
{
  using enum format_e;
  switch (_destination_format) {
    case grayscale:
      VELMORA_CONVERT(2, 1, Luminance(Widen5(Red565(p)), Widen6(Green565(p)), Widen5(Blue5(p))));
      return;
    case bgr:
    case bgra:
      VELMORA_CONVERT(2, 4, Bgra(Widen5(Red565(p)), Widen6(Green565(p)), Widen5(Blue5(p)), 0));
      return;
    case bgr_555:
    case bgra_5551:
      // Only green changes precision here, losing its lowest bit; red and blue keep their five
      // bits and just move.
      VELMORA_CONVERT(2, 2, Pack555(Red565(p), Green565(p) >> 1, Blue5(p)));
      return;
    default: // bgr_444, bgra_4444
      VELMORA_CONVERT(2, 2, Pack444(Red565(p) >> 1, Green565(p) >> 2, Blue5(p) >> 1));
      return;
  }
}

void ConvertFrom555(uint8* _destination, int _destination_modulo, format_e _destination_format,
                    const uint8* _source, int _source_modulo, format_e _source_format, int _width, int _height)
{
  using enum format_e;
  const bool with_alpha = _source_format == bgra_5551;
  switch (_destination_format) {
    case grayscale:
      VELMORA_CONVERT(2, 1, Luminance(Widen5(Red555(p)), Widen5(Green555(p)), Widen5(Blue5(p))));
      return;
    case bgr:
      VELMORA_CONVERT(2, 4, Bgra(Widen5(Red555(p)), Widen5(Green555(p)), Widen5(Blue5(p)), 0));
      return;
    case bgra:
      // The single alpha bit becomes 0 or 255; a bgr_555 source gives alpha 0 even if its bit 15
      // happens to be set.
      if (with_alpha)
        VELMORA_CONVERT(2, 4, Bgra(Widen5(Red555(p)), Widen5(Green555(p)), Widen5(Blue5(p)), Bit15(p) * 255));
      else
        VELMORA_CONVERT(2, 4, Bgra(Widen5(Red555(p)), Widen5(Green555(p)), Widen5(Blue5(p)), 0));
      return;
    case bgr_565: // the alpha bit has no place in 565
      VELMORA_CONVERT(2, 2, Pack565(Red555(p), Widen5To6(Green555(p)), Blue5(p)));
      return;
    case bgr_444:
      VELMORA_CONVERT(2, 2, Pack444(Red555(p) >> 1, Green555(p) >> 1, Blue5(p) >> 1));
      return;
    default: // bgra_4444
      // Multiplying by 0xF000 spreads the one alpha bit over the whole top nibble, giving 0 or 15.
      if (with_alpha)
        VELMORA_CONVERT(2, 2, Pack444(Red555(p) >> 1, Green555(p) >> 1, Blue5(p) >> 1) | Bit15(p) * 0xF000);
      else
        VELMORA_CONVERT(2, 2, Pack444(Red555(p) >> 1, Green555(p) >> 1, Blue5(p) >> 1));
      return;
  }
}

void ConvertFrom444(uint8* _destination, int _destination_modulo, format_e _destination_format,
                    const uint8* _source, int _source_modulo, format_e _source_format, int _width, int _height)
{
  using enum format_e;
  const bool with_alpha = _source_format == bgra_4444;
  switch (_destination_format) {
    case grayscale:
      VELMORA_CONVERT(2, 1, Luminance(Widen4(Nibble(p, 2)), Widen4(Nibble(p, 1)), Widen4(Nibble(p, 0))));
      return;
    case bgr:
      VELMORA_CONVERT(2, 4, Bgra(Widen4(Nibble(p, 2)), Widen4(Nibble(p, 1)), Widen4(Nibble(p, 0)), 0));
      return;
    case bgra:
      if (with_alpha)
        VELMORA_CONVERT(2, 4,
                        Bgra(Widen4(Nibble(p, 2)), Widen4(Nibble(p, 1)), Widen4(Nibble(p, 0)), Widen4(Nibble(p, 3))));
      else
        VELMORA_CONVERT(2, 4, Bgra(Widen4(Nibble(p, 2)), Widen4(Nibble(p, 1)), Widen4(Nibble(p, 0)), 0));
      return;
    case bgr_565:
      // Widening to eight bits before cutting keeps full brightness full: nibble 15 becomes 255
      // and then 31, where a plain shift left would stop at 30.
      VELMORA_CONVERT(2, 2,
                      Pack565(Widen4(Nibble(p, 2)) >> 3, Widen4(Nibble(p, 1)) >> 2, Widen4(Nibble(p, 0)) >> 3));
      return;
    case bgr_555:
      VELMORA_CONVERT(2, 2,
                      Pack555(Widen4(Nibble(p, 2)) >> 3, Widen4(Nibble(p, 1)) >> 3, Widen4(Nibble(p, 0)) >> 3));
      return;
    default: // bgra_5551
      // After widening, alpha nibble 8 is 136 and sets the bit, while 7 is 119 and does not.
      if (with_alpha)
        VELMORA_CONVERT(2, 2,
                        Pack555(Widen4(Nibble(p, 2)) >> 3, Widen4(Nibble(p, 1)) >> 3, Widen4(Nibble(p, 0)) >> 3) |
                          (Widen4(Nibble(p, 3)) >> 7) << 15);
      else
        VELMORA_CONVERT(2, 2,
                        Pack555(Widen4(Nibble(p, 2)) >> 3, Widen4(Nibble(p, 1)) >> 3, Widen4(Nibble(p, 0)) >> 3));
      return;
  }
}

#undef VELMORA_CONVERT

} // namespace

// The order of the two formats does not matter, and two equal formats are not a pair. Because a
// relabelled image keeps its bytes, a bgr image whose fourth bytes are 0 turns into a fully
// transparent bgra image.
bool IsRetagPair(format_e _first, format_e _second)
{
  using enum format_e;
  auto is = [&](format_e _a, format_e _b) {
    return (_first == _a && _second == _b) || (_first == _b && _second == _a);
  };
  return is(grayscale, alpha) || is(bgr, bgra) || is(bgr_555, bgra_5551) || is(bgr_444, bgra_4444);
}

bool ConvertPixels(void* _destination_pixels, int _destination_modulo, format_e _destination_format,
                   const void* _source_pixels, int _source_modulo, format_e _source_format, int _width, int _height)
{
  // A block that fails the check gives false with nothing written, while an unsupported pair of
  // formats throws below.
  if (!IsValidBlock(_width, _height, _source_modulo, _source_format, _source_pixels) ||
      !IsValidBlock(_width, _height, _destination_modulo, _destination_format, _destination_pixels))
    return false;
  uint8* destination = static_cast<uint8*>(_destination_pixels);
  const uint8* source = static_cast<const uint8*>(_source_pixels);
  using enum format_e;
  switch (Classify(_source_format, _destination_format)) {
    case pair_e::none:
      throw std::invalid_argument(change_format_signature);
    case pair_e::slopes:
      ConvertSlopes(destination, _destination_modulo, source, _source_modulo, _width, _height);
      return true;
    case pair_e::decode:
      if (_source_format == dxt1)
        DecodeDxt1(_width, _destination_modulo, destination, source, _height);
      else if (_source_format == dxt3)
        DecodeDxt3(_width, _destination_modulo, destination, source, _height);
      else
        DecodeDxt5(_width, _destination_modulo, destination, source, _height);
      return true;
    case pair_e::encode:
      EncodeDxt(destination, _destination_format, source, _source_modulo, _source_format, _width, _height);
      return true;
    case pair_e::pixels:
      break;
  }
  // Classify has let through only grayscale, the 32-bit and the 16-bit colour formats, which is
  // why the default can stand for the two 444 layouts.
  switch (_source_format) {
    case grayscale:
      ConvertFromGray(destination, _destination_modulo, _destination_format, source, _source_modulo, _width, _height);
      break;
    case bgr:
    case bgra:
      ConvertFrom32(destination, _destination_modulo, _destination_format, source, _source_modulo, _source_format,
                    _width, _height);
      break;
    case bgr_565:
      ConvertFrom565(destination, _destination_modulo, _destination_format, source, _source_modulo, _width, _height);
      break;
    case bgr_555:
    case bgra_5551:
      ConvertFrom555(destination, _destination_modulo, _destination_format, source, _source_modulo, _source_format,
                     _width, _height);
      break;
    default: // bgr_444, bgra_4444
      ConvertFrom444(destination, _destination_modulo, _destination_format, source, _source_modulo, _source_format,
                     _width, _height);
      break;
  }
  return true;
}

void image_c::ChangeFormat(format_e _format)
{
  if (!IsValid() || _format == format)
    return;
  // Only the label changes; the buffer and the modulo stay.
  if (IsRetagPair(format, _format)) {
    format = _format;
    return;
  }
  // A target the image cannot hold would leave an unwritten buffer behind:
  // refuse it and keep the pixels.
  if (::GetBitsPerPixel(_format) == 0 ||
      (::IsCompressed(_format) && (!IsPowerOfTwo(width) || !IsPowerOfTwo(height))))
    throw std::invalid_argument(change_format_signature);

  // Equal bits per pixel are not enough to share the buffer: grayscale and dxt5 both have 8, but
  // their layouts differ, so the compressed flag has to match too. bgr_565 to bgr_444 runs in
  // place; bgr to bgr_565 needs a new buffer.
  const bool new_buffer =
    ::GetBitsPerPixel(_format) != GetBitsPerPixel() || ::IsCompressed(_format) != IsCompressed();
  uint8* pixels = new_buffer ? AllocatePixels(width, height, _format, change_format_signature) : data;
  // A new buffer is packed, but a conversion in place has to keep the old row spacing.
  const int new_modulo = new_buffer ? 0 : modulo;
  try {
    // The result needs no test, because the checks above and AllocatePixels already ensure that
    // both blocks are valid; an unsupported pair arrives as an exception before any pixel is
    // written.
    ConvertPixels(pixels, new_modulo, _format, data, modulo, format, width, height);
  } catch (...) {
    // In place, pixels is the image's own buffer, which must survive the failure.
    if (new_buffer)
      FreePixels(pixels);
    throw;
  }
  // The old buffer was the source of the conversion, so it can go only now.
  if (new_buffer)
    FreePixels(data);
  data = pixels;
  modulo = new_modulo;
  format = _format;
}
