#pragma once

// Widening of 3-byte pixels (blue, green, red, as 24-bit files store them)
// into 4-byte bgr pixels whose fourth byte is 0.

#include "foundation/types.h"

#include <cstddef>

// Widens _count pixels from _source into _target (the two must not
// overlap). Reads exactly 3 x _count bytes and writes 4 x _count. Runs the
// SSSE3 form when the processor has it (chosen once), the scalar one
// otherwise. _stream asks for stores that bypass the caches, for outputs
// far larger than they are (as memcpy does for large copies): it spares
// reading every target line before writing it, but leaves nothing cached.
void WidenBgrPixels(uint8* _target, const uint8* _source, std::size_t _count, bool _stream);

// Both forms stay callable so that they can be compared; the SSSE3 one only
// where HasSsse3 is true. The scalar form always stores through the caches.
void WidenBgrPixelsScalar(uint8* _target, const uint8* _source, std::size_t _count);
void WidenBgrPixelsSsse3(uint8* _target, const uint8* _source, std::size_t _count, bool _stream);
bool HasSsse3();
