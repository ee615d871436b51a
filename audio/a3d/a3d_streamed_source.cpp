/*
 * Serves the stream ring with an A3D voice, turning its segment numbers into byte ranges and
 * notifications. OpenDevice sets segment_size, on which WriteSegments relies, and CloseDevice
 * clears it with the voice.
 */
#include "audio/a3d/a3d_streamed_source.h"

#include "audio/a3d/a3d_error.h"
#include "audio/device_fill.h"
#include "platform/audio3d/audio3d_device.h"

a3d_streamed_source_c::a3d_streamed_source_c(a3d_sound_system_c* _system, const char* _path, float _buffer_length)
    : a3d_buffer_c(_system, _path, true), stream_ring_c(_buffer_length, _system->GetPacer(), thread_always_runs) {}

a3d_streamed_source_c::a3d_streamed_source_c(const a3d_streamed_source_c& _other)
    : sound_source_c(_other), streamed_source_c(_other), a3d_buffer_c(_other), stream_ring_c(_other) {}

a3d_streamed_source_c::~a3d_streamed_source_c() {
  // Closed here because in the destructor of stream_ring_c a virtual call would no longer reach
  // this class's CloseDevice.
  CloseRing();
}

void a3d_streamed_source_c::OpenDevice(const wave_format_t& _format, int _segment_count, int _segment_bytes) {
  // A ring without a whole segment has nothing to play: no voice is made.
  if (_segment_count <= 0 || _segment_bytes <= 0) throw a3d_error_c();
  CreateBuffer(_format, uint32(_segment_count) * uint32(_segment_bytes));
  // Without notifications the ring could not learn which segments have played, so the voice is
  // given back.
  if (GetBuffer()->SetNotifications(SegmentEnds(_segment_count, uint32(_segment_bytes))) != audio3d_ok) {
    ReleaseBuffer();
    throw a3d_error_c();
  }
  segment_size = uint32(_segment_bytes);
}

unsigned a3d_streamed_source_c::WriteSegments(int _first, int _count) {
  if (_count <= 0) return 0;
  // With segments of 4096 bytes, three from segment 2 on are 12288 bytes at offset 8192.
  return Fill(uint32(_first) * segment_size, uint32(_count) * segment_size);
}

bool a3d_streamed_source_c::IsSegmentPlayed(int _segment) {
  return GetBuffer() != nullptr && GetBuffer()->TakeNotification(_segment);
}

void a3d_streamed_source_c::CloseDevice() {
  if (GetBuffer() != nullptr) GetBuffer()->ClearNotifications();
  ReleaseBuffer();
  segment_size = 0;
}

void a3d_streamed_source_c::ThrowThreadError() {
  throw a3d_error_c();
}
