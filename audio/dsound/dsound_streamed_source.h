#pragma once

#include "audio/dsound/dsound_buffer.h"
#include "audio/stream_ring.h"

// The stream part on a DirectSound buffer: a looping buffer cut into the
// ring's segments, with a position notification at the end of each (the
// last one at the start of the buffer). A segment has played once its
// notification has come. The settings are the buffer's; Play, Stop and
// Update are the refill protocol's.
class dsound_streamed_source_c : public dsound_buffer_c, public stream_ring_c {
public:
  bool Play() override { return stream_ring_c::Play(); }
  bool Stop() override { return stream_ring_c::Stop(); }
  bool Update() override { return stream_ring_c::Update(); }
  bool IsPlaying() override { return stream_ring_c::IsPlaying(); }

protected:
  dsound_streamed_source_c(dsound_sound_system_c* _system, const char* _path, float _buffer_length);
  dsound_streamed_source_c(const dsound_streamed_source_c& _other);
  ~dsound_streamed_source_c() override;

  void OpenDevice(const wave_format_t& _format, int _segment_count, int _segment_bytes) override;
  unsigned WriteSegments(int _first, int _count) override;
  bool IsSegmentPlayed(int _segment) override;
  bool StartDevice() override { return dsound_buffer_c::Play(); }
  bool PauseDevice() override { return dsound_buffer_c::Stop(); }
  void CloseDevice() override;
  void ThrowThreadError() override;

private:
  uint32 segment_size = 0;
};
