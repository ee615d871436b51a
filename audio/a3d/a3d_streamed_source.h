#pragma once

#include "audio/a3d/a3d_buffer.h"
#include "audio/stream_ring.h"

// The stream part on an A3D voice: a looping voice cut into the ring's
// segments, a notification at the end of each (the last at the start). Its
// refill thread runs from the opening of the ring to its closing and finds
// nothing to do while the stream does not play.
class a3d_streamed_source_c : public a3d_buffer_c, public stream_ring_c {
public:
  bool Play() override { return stream_ring_c::Play(); }
  bool Stop() override { return stream_ring_c::Stop(); }
  bool Update() override { return stream_ring_c::Update(); }
  bool IsPlaying() override { return stream_ring_c::IsPlaying(); }

protected:
  a3d_streamed_source_c(a3d_sound_system_c* _system, const char* _path, float _buffer_length);
  a3d_streamed_source_c(const a3d_streamed_source_c& _other);
  ~a3d_streamed_source_c() override;

  void OpenDevice(const wave_format_t& _format, int _segment_count, int _segment_bytes) override;
  unsigned WriteSegments(int _first, int _count) override;
  bool IsSegmentPlayed(int _segment) override;
  bool StartDevice() override { return a3d_buffer_c::Play(); }
  bool PauseDevice() override { return a3d_buffer_c::Stop(); }
  void CloseDevice() override;
  void ThrowThreadError() override;

private:
  uint32 segment_size = 0;
};
