#include "image/bgr_widen.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define VELMORA_WIDEN_SSSE3 1
#endif

void WidenBgrPixelsScalar(uint8* _target, const uint8* _source, std::size_t _count)
{
  // Four pixels through whole words; the loads cover exactly their 12 bytes.
  std::size_t i = 0;
  for (; i + 4 <= _count; i += 4, _source += 12, _target += 16) {
    uint64 low;
    uint32 high;
    std::memcpy(&low, _source, 8);
    std::memcpy(&high, _source + 8, 4);
    const uint64 first = (low & 0xFFFFFF) | ((low >> 24) & 0xFFFFFF) << 32;
    const uint64 second = (low >> 48) | uint64(high & 0xFF) << 16 | uint64(high >> 8) << 32;
    std::memcpy(_target, &first, 8);
    std::memcpy(_target + 8, &second, 8);
  }
  for (; i < _count; ++i, _source += 3, _target += 4) {
    _target[0] = _source[0];
    _target[1] = _source[1];
    _target[2] = _source[2];
    _target[3] = 0;
  }
}

#if VELMORA_WIDEN_SSSE3

bool HasSsse3()
{
  return __builtin_cpu_supports("ssse3");
}

namespace {

// Sixteen pixels from three 16-byte loads: each output word is one byte
// shuffle of the 12 bytes of its four pixels, the fourth bytes zeroed by
// the shuffle. The loads cover exactly the 48 bytes of the sixteen pixels.
template <bool stream>
__attribute__((target("ssse3"))) std::size_t WidenSixteens(uint8* _target, const uint8* _source, std::size_t _count)
{
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const auto store = [](uint8* _at, __m128i _pixels) {
    if constexpr (stream)
      _mm_stream_si128(reinterpret_cast<__m128i*>(_at), _pixels);
    else
      _mm_storeu_si128(reinterpret_cast<__m128i*>(_at), _pixels);
  };
  std::size_t i = 0;
  for (; i + 16 <= _count; i += 16, _source += 48, _target += 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(_source));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(_source + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(_source + 32));
    store(_target, _mm_shuffle_epi8(a, spread));
    store(_target + 16, _mm_shuffle_epi8(_mm_alignr_epi8(b, a, 12), spread));
    store(_target + 32, _mm_shuffle_epi8(_mm_alignr_epi8(c, b, 8), spread));
    store(_target + 48, _mm_shuffle_epi8(_mm_srli_si128(c, 4), spread));
  }
  if constexpr (stream)
    _mm_sfence();
  return i;
}

} // namespace

void WidenBgrPixelsSsse3(uint8* _target, const uint8* _source, std::size_t _count, bool _stream)
{
  std::size_t done = 0;
  const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(_target);
  if (_stream && (address & 3) == 0) {
    // Streaming stores need a 16-byte aligned target: up to three pixels go
    // first on their own.
    done = std::min<std::size_t>(_count, ((16 - (address & 15)) & 15) / 4);
    WidenBgrPixelsScalar(_target, _source, done);
    done += WidenSixteens<true>(_target + 4 * done, _source + 3 * done, _count - done);
  }
  done += WidenSixteens<false>(_target + 4 * done, _source + 3 * done, _count - done);
  WidenBgrPixelsScalar(_target + 4 * done, _source + 3 * done, _count - done);
}

#else

bool HasSsse3()
{
  return false;
}

void WidenBgrPixelsSsse3(uint8* _target, const uint8* _source, std::size_t _count, bool)
{
  WidenBgrPixelsScalar(_target, _source, _count);
}

#endif

void WidenBgrPixels(uint8* _target, const uint8* _source, std::size_t _count, bool _stream)
{
  static const bool ssse3 = HasSsse3();
  if (ssse3)
    WidenBgrPixelsSsse3(_target, _source, _count, _stream);
  else
    WidenBgrPixelsScalar(_target, _source, _count);
}
