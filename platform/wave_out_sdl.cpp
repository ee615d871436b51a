/*
 * Plays caller-owned PCM blocks through one SDL audio device. Write appends a header to the queue,
 * FillStream copies its bytes out on SDL's audio thread, and Finish hands the header back by its
 * flags. The queue, the offset into its head block and the paused flag are shared between the
 * caller and that thread. A device id of 0 means closed, and every operation but Open is then
 * refused.
 */
#include "platform/wave_out.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <deque>

namespace {

// Blocks go to SDL through its audio callback: the callback takes bytes from
// the head of the queue and marks each header done as soon as its last byte
// has been handed over. While paused, or when the queue runs dry, it plays
// silence. Every change of the queue is made under SDL's device lock, which
// the callback runs under.
class sdl_wave_out_c : public wave_out_c {
public:
  ~sdl_wave_out_c() override {
    // Reset comes first because Close refuses while blocks are queued.
    if (device != 0) {
      Reset();
      Close();
    }
  }

  uint32 Open(const wave_out_format_t& _format) override {
    if (device != 0) return wave_out_allocated;
    if (_format.format_tag != 1 || _format.channels < 1 || _format.channels > 2 ||
        (_format.bits_per_sample != 8 && _format.bits_per_sample != 16) || _format.sample_rate == 0 ||
        _format.sample_rate > 384000)
      return wave_out_bad_format;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return wave_out_no_driver;
    SDL_AudioSpec wanted;
    SDL_zero(wanted);
    wanted.freq = static_cast<int>(_format.sample_rate);
    wanted.format = _format.bits_per_sample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    wanted.channels = static_cast<Uint8>(_format.channels);
    wanted.samples = 1024;
    wanted.callback = &sdl_wave_out_c::Feed;
    wanted.userdata = this;
    SDL_AudioSpec obtained;
    // No changes allowed: SDL converts to whatever the hardware takes.
    device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) {
      // Gives back the count taken above, so that a failed Open leaves the audio subsystem as it
      // found it; after a successful one, Close does this.
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return wave_out_no_driver;
    }
    // SDL opens a device paused, so the callback cannot run before the silence byte is set; for
    // unsigned 8-bit samples that byte is not 0.
    silence = obtained.silence;
    paused = false;
    SDL_PauseAudioDevice(device, 0);
    return wave_out_ok;
  }

  uint32 Close() override {
    if (device == 0) return wave_out_invalid_handle;
    {
      // The lock ends with this block, before the device is closed: closing waits for the audio
      // thread, which may itself be waiting for the lock.
      locked_t hold(device);
      if (!queue.empty()) return wave_out_still_playing;
    }
    SDL_CloseAudioDevice(device);
    device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return wave_out_ok;
  }

  uint32 Pause() override {
    if (device == 0) return wave_out_invalid_handle;
    locked_t hold(device);
    // Only the flag changes. SDL goes on calling back and gets silence, while the queue and offset
    // stay put, so Restart continues at the very next byte.
    paused = true;
    return wave_out_ok;
  }

  uint32 Restart() override {
    if (device == 0) return wave_out_invalid_handle;
    locked_t hold(device);
    paused = false;
    return wave_out_ok;
  }

  uint32 Reset() override {
    if (device == 0) return wave_out_invalid_handle;
    locked_t hold(device);
    for (wave_out_header_t* header : queue) Finish(*header);
    queue.clear();
    // The offset belongs to the head block just dropped; left as it was, it would skip the start
    // of the next block written.
    offset = 0;
    return wave_out_ok;
  }

  uint32 PrepareHeader(wave_out_header_t& _header) override {
    if (device == 0) return wave_out_invalid_handle;
    // An empty block may have no data: FillStream finishes it without reading the pointer.
    if (_header.data == nullptr && _header.length > 0) return wave_out_invalid_param;
    _header.flags |= wave_out_prepared;
    return wave_out_ok;
  }

  uint32 UnprepareHeader(wave_out_header_t& _header) override {
    if (device == 0) return wave_out_invalid_handle;
    if (_header.flags & wave_out_queued) return wave_out_still_playing;
    _header.flags &= ~uint32(wave_out_prepared);
    return wave_out_ok;
  }

  uint32 Write(wave_out_header_t& _header) override {
    if (device == 0) return wave_out_invalid_handle;
    if (!(_header.flags & wave_out_prepared)) return wave_out_unprepared;
    if (_header.flags & wave_out_queued) return wave_out_still_playing;
    locked_t hold(device);
    // A prepared header played before goes from 0x3 (prepared, done) to 0x12 (prepared, queued),
    // and Finish takes it back to 0x3. The flags are set before the header is queued and under the
    // lock, so the callback cannot finish it first.
    _header.flags = (_header.flags & ~uint32(wave_out_done)) | wave_out_queued;
    queue.push_back(&_header);
    return wave_out_ok;
  }

private:
  struct locked_t {
    explicit locked_t(SDL_AudioDeviceID _device) : device(_device) { SDL_LockAudioDevice(device); }
    ~locked_t() { SDL_UnlockAudioDevice(device); }
    SDL_AudioDeviceID device;
  };

  static void Finish(wave_out_header_t& _header) {
    _header.flags = (_header.flags & ~uint32(wave_out_queued)) | wave_out_done;
  }

  static void Feed(void* _self, Uint8* _stream, int _length) {
    static_cast<sdl_wave_out_c*>(_self)->FillStream(_stream, static_cast<uint32>(_length));
  }

  // Fills one buffer from as many blocks as it takes. For 4096 bytes with blocks of 1000 and 6000
  // queued, it copies 1000, finishes the first block, copies 3096 of the second and keeps that as
  // the offset; the next call starts there.
  void FillStream(Uint8* _stream, uint32 _length) {
    uint32 filled = 0;
    while (!paused && filled < _length && !queue.empty()) {
      wave_out_header_t& head = *queue.front();
      const uint32 take = std::min(_length - filled, head.length - offset);
      if (take > 0) std::memcpy(_stream + filled, head.data + offset, take);
      filled += take;
      offset += take;
      // Also true at once for a block of length 0, which is finished without a byte copied, so the
      // loop always moves on.
      if (offset >= head.length) {
        // Once marked done the header is its owner's again, so nothing reads it after this;
        // pop_front only drops the pointer.
        Finish(head);
        queue.pop_front();
        offset = 0;
      }
    }
    if (filled < _length) std::memset(_stream + filled, silence, _length - filled);
  }

  SDL_AudioDeviceID device = 0;
  Uint8 silence = 0;
  bool paused = false;
  std::deque<wave_out_header_t*> queue;
  uint32 offset = 0;  // bytes of the head block already played
};

} // namespace

std::unique_ptr<wave_out_c> CreateWaveOut() {
  return std::make_unique<sdl_wave_out_c>();
}
