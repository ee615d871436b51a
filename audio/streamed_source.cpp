/*
 * Turns a decoder's Pull and Seek into one read that can loop, over a file image held in memory.
 * Callers of Read see a short count only when the stream does not loop or cannot go on.
 */
#include "audio/streamed_source.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

streamed_source_c::streamed_source_c(sound_system_c* _system, const char* _path, int _flags)
    : sound_source_c(_system, _flags), file(_path) {}

streamed_source_c::streamed_source_c(const streamed_source_c& _other)
    : sound_source_c(_other), file(_other.file), loop_start(_other.loop_start), loop(_other.loop) {}

streamed_source_c& streamed_source_c::operator=(const streamed_source_c& _other) {
  if (this != &_other) {
    sound_source_c::operator=(_other);
    file = _other.file;
    loop_start = _other.loop_start;
    loop = _other.loop;
  }
  return *this;
}

streamed_source_c::~streamed_source_c() = default;

unsigned streamed_source_c::Read(void* _buffer, unsigned _count) {
  unsigned char* bytes = static_cast<unsigned char*>(_buffer);
  // Clamped so that a Pull reporting too much cannot make _count - done wrap around.
  unsigned done = std::min(Pull(bytes, _count), _count);
  while (loop && done < _count) {
    if (!Seek(loop_start)) break;
    const unsigned more = std::min(Pull(bytes + done, _count - done), _count - done);
    // Without this a loop start at the end of the data would repeat forever.
    if (more == 0) break;
    done += more;
  }
  return done;
}

bool streamed_source_c::SetLoopStart(float _seconds) {
  // Not a number fails the comparison too and becomes 0.
  loop_start = _seconds > 0.0f ? _seconds : 0.0f;
  return true;
}

bool streamed_source_c::SetLoop(bool _loop) {
  loop = _loop;
  return true;
}

int64 PcmBytesAt(float _seconds, int _sample_rate, int _channels) {
  if (!(_seconds > 0.0f) || _sample_rate <= 0 || _channels <= 0) return 0;
  // Converting a float beyond the integer range is undefined: stop at a
  // count no stream reaches.
  const double frames = std::floor(double(_sample_rate) * double(_seconds));
  const double limit = double(INT64_MAX / 4) / double(_channels * 2);
  // Infinity ends here too; limit counts frames, so the product stays within about a quarter of
  // the int64 range.
  if (frames >= limit) return int64(limit) * _channels * 2;
  // 1.5 s at 11025 Hz mono: 16537.5 frames become 16537, so 33074 bytes, and the offset never
  // splits a frame.
  return int64(frames) * _channels * 2;
}
