/*
 * Plays a source's PCM through a borrowed device, from a ring of memory owned here. ClaimDevice
 * takes the device and allocates the ring, WriteSegment fills and queues a block, IsSegmentDone
 * takes it back, and ReleaseRing undoes the claim. Queued headers point straight into the ring, so
 * the device must give its blocks up before that memory goes.
 */
#include "audio/waveout/waveout_buffer.h"

#include "audio/waveout/waveout_error.h"
#include "audio/waveout/waveout_sound_system.h"
#include "foundation/usage_record.h"
#include "platform/wave_out.h"

#include <algorithm>

waveout_buffer_c::waveout_buffer_c(waveout_sound_system_c* _system) : system(_system) {}

waveout_buffer_c::waveout_buffer_c(const waveout_buffer_c& _other) : sound_source_c(_other), system(_other.system) {}

waveout_buffer_c::~waveout_buffer_c() {
  ReleaseRing();
}

bool waveout_buffer_c::Play() {
  if (device == nullptr || device->Restart() != wave_out_ok) return false;
  usage_record_c::Count("sound", "wave-out");
  return true;
}

bool waveout_buffer_c::Stop() {
  return device != nullptr && device->Pause() == wave_out_ok;
}

void waveout_buffer_c::ClaimDevice(uint32 _ring_bytes) {
  // Without this, a source that already holds the device would be refused by its own loan.
  ReleaseRing();
  device = system->AcquireDevice();
  if (device == nullptr) throw waveout_error_c();
  try {
    ring = std::make_unique<uint8[]>(_ring_bytes);
    ring_bytes = _ring_bytes;
    CheckWaveOutResult(*device, device->Pause());
  } catch (...) {
    ReleaseRing();
    throw;
  }
}

void waveout_buffer_c::ReleaseRing() {
  // The reset must precede freeing the ring, and the loan ends last, once nothing here is queued.
  if (device != nullptr) device->Reset();
  ring.reset();
  ring_bytes = 0;
  if (device != nullptr) system->ReleaseDevice();
  device = nullptr;
}

unsigned waveout_buffer_c::WriteSegment(wave_out_header_t& _header, uint32 _offset, uint32 _count) {
  if (device == nullptr || ring == nullptr || _offset > ring_bytes) return 0;
  // The check above keeps the subtraction from wrapping: a ring of 4096 with _offset 3072 cuts
  // 2048 to 1024.
  _count = std::min(_count, ring_bytes - _offset);
  _header.flags = 0;
  uint8* block = ring.get() + _offset;
  const unsigned delivered = _count > 0 ? std::min(Read(block, _count), _count) : 0u;
  if (delivered == 0) return 0;
  _header.data = block;
  _header.length = delivered;
  if (device->PrepareHeader(_header) != wave_out_ok) return 0;
  if (device->Write(_header) != wave_out_ok) {
    device->UnprepareHeader(_header);
    return 0;
  }
  return delivered;
}

bool waveout_buffer_c::IsSegmentDone(wave_out_header_t& _header) {
  if (device == nullptr || ring == nullptr) return true;
  const uint32 flags = _header.flags;
  if (!(flags & wave_out_prepared)) return true;
  // Prepared but not done means the device still reads the block.
  if (!(flags & wave_out_done)) return false;
  device->UnprepareHeader(_header);
  return true;
}
