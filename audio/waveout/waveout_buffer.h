#pragma once

#include "audio/sound_source.h"
#include "foundation/types.h"

#include <memory>

class waveout_sound_system_c;
class wave_out_c;
struct wave_out_header_t;

// The device part of a wave-out source: the lent device and a ring of PCM
// blocks written to it. Play restarts the device and Stop pauses it (false
// without a device); every other setting keeps the base's false.
class waveout_buffer_c : public virtual sound_source_c {
public:
  bool Play() override;
  bool Stop() override;

protected:
  explicit waveout_buffer_c(waveout_sound_system_c* _system);
  // The same system; no device and no ring.
  waveout_buffer_c(const waveout_buffer_c& _other);
  waveout_buffer_c& operator=(const waveout_buffer_c&) = delete;
  ~waveout_buffer_c() override;

  // Releases what the source holds, borrows the device (waveout_error_c
  // without a message when another source holds it), allocates the ring and
  // pauses the device until Play. A device error releases and throws.
  void ClaimDevice(uint32 _ring_bytes);
  // Resets the device (it gives back every queued block), frees the ring and
  // gives the device back.
  void ReleaseRing();
  // Fills _count bytes of the ring at _offset from the source's Read and
  // queues them with _header: the bytes queued, 0 when nothing could be
  // (no data left, or a device error; the header stays unprepared).
  unsigned WriteSegment(wave_out_header_t& _header, uint32 _offset, uint32 _count);
  // Whether the device is done with the header (an unprepared header is);
  // a done header is unprepared on the way.
  bool IsSegmentDone(wave_out_header_t& _header);

  wave_out_c* GetDevice() const { return device; }

private:
  waveout_sound_system_c* system;
  wave_out_c* device = nullptr;
  std::unique_ptr<uint8[]> ring;
  uint32 ring_bytes = 0;
};
