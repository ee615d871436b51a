#pragma once

#include "foundation/types.h"

#include <atomic>
#include <memory>

// The wave-out device: a queue of PCM blocks played in the order they were
// written. The caller owns each block and its header; the device marks a
// header done once its block has played and then no longer touches it.
//
// Every operation answers a result code (0 success) and never throws.

enum wave_out_result_e : uint32 {
  wave_out_ok = 0,
  wave_out_error = 1,          // unspecified error
  wave_out_bad_device = 2,     // no such device
  wave_out_allocated = 4,      // the device is already in use
  wave_out_invalid_handle = 5, // the device is not open
  wave_out_no_driver = 6,      // no sound driver is present
  wave_out_no_memory = 7,      // out of memory
  wave_out_bad_error = 9,      // no text for this result
  wave_out_invalid_param = 11, // an argument is not valid
  wave_out_bad_format = 32,    // the PCM format cannot be played
  wave_out_still_playing = 33, // the header is still queued
  wave_out_unprepared = 34,    // the header has not been prepared
};

// Header flags.
enum wave_out_header_flags_e : uint32 {
  wave_out_done = 0x1,     // the device has finished with the block
  wave_out_prepared = 0x2, // prepared for writing
  wave_out_queued = 0x10,  // waiting in or playing from the queue
};

// One block of PCM. The device changes the flags from its own thread, so
// they are atomic; everything else belongs to the caller.
struct wave_out_header_t {
  const uint8* data = nullptr;
  uint32 length = 0;
  std::atomic<uint32> flags{0};
};

// The PCM format the device is opened with: PCM (tag 1), 8-bit unsigned or
// 16-bit signed little-endian samples, interleaved.
struct wave_out_format_t {
  uint16 format_tag = 1;
  uint16 channels = 2;
  uint32 sample_rate = 44100;
  uint16 bits_per_sample = 16;
};

class wave_out_c {
public:
  virtual ~wave_out_c() = default;

  // Opens the default device for the format; the device is not paused, so
  // written blocks play at once.
  virtual uint32 Open(const wave_out_format_t& _format) = 0;
  // Refused with wave_out_still_playing while blocks are queued.
  virtual uint32 Close() = 0;

  // Holds playback where it is; Restart goes on from there.
  virtual uint32 Pause() = 0;
  virtual uint32 Restart() = 0;
  // Drops every queued block, marking each header done (and no longer
  // queued); the paused state stays as it was.
  virtual uint32 Reset() = 0;

  virtual uint32 PrepareHeader(wave_out_header_t& _header) = 0;
  // Refused with wave_out_still_playing while the header is queued.
  virtual uint32 UnprepareHeader(wave_out_header_t& _header) = 0;
  // Queues a prepared header (done is cleared); refused for an unprepared or
  // already queued one.
  virtual uint32 Write(wave_out_header_t& _header) = 0;

  // Copies the text of a result, cut to fit and always terminated, into
  // _text. wave_out_bad_error for a result that has no text,
  // wave_out_invalid_param without room for it.
  virtual uint32 GetErrorText(uint32 _result, char* _text, uint32 _size);
};

// The device of this machine (SDL2 audio; SDL_AUDIODRIVER=dummy plays into
// nothing at the real rate).
std::unique_ptr<wave_out_c> CreateWaveOut();
