#pragma once

class sound_source_c;

// Fills a device region of _count bytes from the source's Read and pads what
// the source did not deliver with silence (0x80 for 8-bit PCM, else 0).
// Returns the bytes the source delivered. What Read throws passes through:
// the device part decides whether that fails a creation or a Play.
unsigned FillWithPcm(sound_source_c& _source, void* _buffer, unsigned _count);
