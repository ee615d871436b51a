/*
 * Connects the refill protocol of stream_ring_c to a DirectSound buffer. OpenDevice creates the
 * ring and its notifications, WriteSegments turns segment numbers into byte ranges, and
 * IsSegmentPlayed asks the voice for a segment's notification. CloseDevice gives the buffer back.
 */
#include "audio/dsound/dsound_streamed_source.h"

#include "audio/dsound/dsound_error.h"
#include "audio/device_fill.h"
#include "platform/audio3d/audio3d_device.h"

dsound_streamed_source_c::dsound_streamed_source_c(dsound_sound_system_c* _system, const char* _path,
                                                   float _buffer_length)
    : dsound_buffer_c(_system, _path, true), stream_ring_c(_buffer_length, _system->GetPacer()) {}

dsound_streamed_source_c::dsound_streamed_source_c(const dsound_streamed_source_c& _other)
    : sound_source_c(_other), streamed_source_c(_other), dsound_buffer_c(_other), stream_ring_c(_other) {}

dsound_streamed_source_c::~dsound_streamed_source_c() {
  // The ring is closed here because virtual calls made from the base destructors would no longer
  // reach this class's overrides.
  CloseRing();
}

void dsound_streamed_source_c::OpenDevice(const wave_format_t& _format, int _segment_count, int _segment_bytes) {
  // A ring without segments has no buffer to create.
  if (_segment_count <= 0 || _segment_bytes <= 0) throw dsound_error_c();
  SetUpBuffer(_format, uint32(_segment_count) * uint32(_segment_bytes));
  if (GetBuffer()->SetNotifications(SegmentEnds(_segment_count, uint32(_segment_bytes))) != audio3d_ok) {
    ReleaseBuffer();
    throw dsound_error_c();
  }
  // Set only once the buffer and its notifications are in place.
  segment_size = uint32(_segment_bytes);
}

unsigned dsound_streamed_source_c::WriteSegments(int _first, int _count) {
  if (_count <= 0) return 0;
  // With segments of 1000 bytes, a first segment of 2 and a count of 3 write 3000 bytes from
  // offset 2000.
  return WriteRange(uint32(_first) * segment_size, uint32(_count) * segment_size);
}

bool dsound_streamed_source_c::IsSegmentPlayed(int _segment) {
  return GetBuffer() != nullptr && GetBuffer()->TakeNotification(_segment);
}

void dsound_streamed_source_c::CloseDevice() {
  // Releasing the buffer ends its notifications with it.
  ReleaseBuffer();
  segment_size = 0;
}

void dsound_streamed_source_c::ThrowThreadError() {
  throw dsound_error_c();
}
