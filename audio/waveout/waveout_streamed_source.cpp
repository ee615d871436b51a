#include "audio/waveout/waveout_streamed_source.h"

#include "audio/waveout/waveout_error.h"
#include "platform/wave_out.h"

waveout_streamed_source_c::waveout_streamed_source_c(waveout_sound_system_c* _system, float _buffer_length,
                                                     stream_pacer_c* _pacer)
    : waveout_buffer_c(_system), stream_ring_c(_buffer_length, _pacer) {}

waveout_streamed_source_c::waveout_streamed_source_c(const waveout_streamed_source_c& _other)
    : sound_source_c(_other), streamed_source_c(_other), waveout_buffer_c(_other), stream_ring_c(_other) {}

waveout_streamed_source_c::~waveout_streamed_source_c() {
  CloseRing();
}

void waveout_streamed_source_c::OpenDevice(const wave_format_t&, int _segment_count, int _segment_bytes) {
  // The device keeps the format it was opened with; the stream's is not
  // converted.
  ClaimDevice(uint32(_segment_count) * uint32(_segment_bytes));
  headers = std::make_unique<wave_out_header_t[]>(size_t(_segment_count));
  header_count = _segment_count;
  segment_size = uint32(_segment_bytes);
}

unsigned waveout_streamed_source_c::WriteSegments(int _first, int _count) {
  unsigned written = 0;
  for (int k = _first; k < _first + _count && k < header_count; ++k)
    written += WriteSegment(headers[k], uint32(k) * segment_size, segment_size);
  return written;
}

bool waveout_streamed_source_c::IsSegmentPlayed(int _segment) {
  if (_segment < 0 || _segment >= header_count) return true;
  wave_out_header_t& header = headers[_segment];
  // A segment that got no data was never queued. Taken as played at once it
  // could be the segment where the data ended, and the stream would stop
  // while the blocks before it still wait to be heard: it has played only
  // once the device holds no other block.
  if (!(header.flags & wave_out_prepared) && GetDevice() != nullptr) {
    for (int k = 0; k < header_count; ++k) {
      const uint32 flags = headers[k].flags;
      if ((flags & wave_out_prepared) && !(flags & wave_out_done)) return false;
    }
  }
  return IsSegmentDone(header);
}

void waveout_streamed_source_c::CloseDevice() {
  // The device gives back every queued block before the headers go; each
  // is unprepared so the device keeps nothing of them.
  if (wave_out_c* device = GetDevice()) {
    device->Reset();
    for (int k = 0; k < header_count; ++k)
      if (headers[k].flags & wave_out_prepared) device->UnprepareHeader(headers[k]);
  }
  ReleaseRing();
  headers.reset();
  header_count = 0;
  segment_size = 0;
}

void waveout_streamed_source_c::ThrowThreadError() {
  throw waveout_error_c();
}
