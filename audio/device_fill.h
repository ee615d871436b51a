#pragma once

#include "audio/wave_format.h"
#include "foundation/types.h"
#include "platform/audio3d/audio3d_device.h"

#include <vector>

class sound_source_c;
class vector3_c;
class matrix33_c;

// What the two 3D back ends share on their way to the 3D sound device.

// Locks [_offset, _offset + _count) of the voice, fills it from the source's
// Read with silence after what it delivered (FillWithPcm) and unlocks it.
// The bytes delivered; 0 when the range cannot be locked, with the lock's
// result in _lock_result. What Read throws passes, the range unlocked.
unsigned FillVoice(sound_source_c& _source, audio3d_voice_c& _voice, uint32 _offset, uint32 _count,
                   uint32* _lock_result = nullptr);

// A whole sound of _bytes is about to be made on the device: asks the
// game's memory ceiling (memory_ceiling_c) for what making it holds at
// once (the device's bytes, the copy a lock hands out and the file it is
// read from; the sound library's copy is made once the last two are gone).
void AskForWholeSound(uint32 _bytes);

// The device's form of a PCM record; no channels (a format no voice takes)
// for anything but PCM.
audio3d_format_t DeviceFormat(const wave_format_t& _format);

// Where the segments of a ring of _count segments of _bytes end, as a
// voice's notification offsets: the end of each, the last one at the start
// of the ring (0).
std::vector<uint32> SegmentEnds(int _count, uint32 _bytes);

audio3d_vector_t DeviceVector(const vector3_c& _vector);
// A rotation's front direction (row 2) and up direction (row 1).
audio3d_vector_t FrontOf(const matrix33_c& _rotation);
audio3d_vector_t UpOf(const matrix33_c& _rotation);
