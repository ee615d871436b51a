#pragma once

#include "audio/stream_ring.h"
#include "audio/waveout/waveout_buffer.h"

#include <memory>

class waveout_sound_system_c;

// The stream part on the wave-out device: the ring is the device's queue of
// blocks, one block and header per segment. A segment has played when the
// device is done with its header; a header left unprepared, because no data
// came for it, counts as played once no other block of the ring is queued.
// Play and Stop restart and pause the device; the settings keep the base's
// false.
class waveout_streamed_source_c : public waveout_buffer_c, public stream_ring_c {
public:
  bool Play() override { return stream_ring_c::Play(); }
  bool Stop() override { return stream_ring_c::Stop(); }

protected:
  waveout_streamed_source_c(waveout_sound_system_c* _system, float _buffer_length, stream_pacer_c* _pacer);
  waveout_streamed_source_c(const waveout_streamed_source_c& _other);
  ~waveout_streamed_source_c() override;

  void OpenDevice(const wave_format_t& _format, int _segment_count, int _segment_bytes) override;
  unsigned WriteSegments(int _first, int _count) override;
  bool IsSegmentPlayed(int _segment) override;
  bool StartDevice() override { return waveout_buffer_c::Play(); }
  bool PauseDevice() override { return waveout_buffer_c::Stop(); }
  void CloseDevice() override;
  void ThrowThreadError() override;

private:
  std::unique_ptr<wave_out_header_t[]> headers;
  int header_count = 0;
  uint32 segment_size = 0;
};
