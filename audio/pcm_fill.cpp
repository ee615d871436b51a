/*
 * Makes a single read from a source and overwrites whatever it left short, so a partial read ends
 * in silence, not stale bytes.
 */
#include "audio/pcm_fill.h"

#include "audio/sound_source.h"

#include <cstring>

unsigned FillWithPcm(sound_source_c& _source, void* _buffer, unsigned _count) {
  unsigned delivered = _count > 0 ? _source.Read(_buffer, _count) : 0;
  if (delivered > _count) delivered = _count;
  if (delivered < _count) {
    const int silence = _source.GetBitsPerSample() == 8 ? 0x80 : 0;
    std::memset(static_cast<unsigned char*>(_buffer) + delivered, silence, _count - delivered);
  }
  return delivered;
}
