/*
 * Moves sound data and settings into the form the 3D device takes. FillVoice does its work inside
 * a lock, which it gives back whether the source delivers or throws. The other functions keep no
 * state and turn their arguments into device formats, vectors, ring offsets or a memory request.
 */
#include "audio/device_fill.h"

#include "audio/pcm_fill.h"
#include "foundation/memory_ceiling.h"
#include "foundation/matrix.h"
#include "foundation/vector.h"

unsigned FillVoice(sound_source_c& _source, audio3d_voice_c& _voice, uint32 _offset, uint32 _count,
                   uint32* _lock_result) {
  uint8* part = _voice.Lock(_offset, _count, _lock_result);
  if (part == nullptr) return 0;
  unsigned delivered = 0;
  try {
    delivered = FillWithPcm(_source, part, _count);
  } catch (...) {
    _voice.Unlock(_offset, _count);
    throw;
  }
  _voice.Unlock(_offset, _count);
  return delivered;
}

void AskForWholeSound(uint32 _bytes) {
  memory_ceiling_c::AskFor(_bytes, 3);
}

audio3d_format_t DeviceFormat(const wave_format_t& _format) {
  if (_format.format_tag != wave_format_pcm) return {};
  return {_format.channels, int(_format.sample_rate), _format.bits_per_sample};
}

std::vector<uint32> SegmentEnds(int _count, uint32 _bytes) {
  std::vector<uint32> ends(_count > 0 ? static_cast<size_t>(_count) : 0u, 0u);
  // Four segments of 1000 bytes give 1000, 2000, 3000 and 0, because the loop leaves the last
  // entry at its initial zero.
  for (int i = 0; i + 1 < _count; ++i) ends[i] = uint32(i + 1) * _bytes;
  return ends;
}

audio3d_vector_t DeviceVector(const vector3_c& _vector) {
  return {_vector.x, _vector.y, _vector.z};
}

audio3d_vector_t FrontOf(const matrix33_c& _rotation) {
  return {_rotation.m[2][0], _rotation.m[2][1], _rotation.m[2][2]};
}

audio3d_vector_t UpOf(const matrix33_c& _rotation) {
  return {_rotation.m[1][0], _rotation.m[1][1], _rotation.m[1][2]};
}
