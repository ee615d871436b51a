#include "audio/mp3_stream.h"

#include "foundation/file_error.h"
#include "foundation/usage_record.h"

#include <algorithm>

namespace {

constexpr uint32 id3v2_mask = 0xFFFFFF00;
constexpr uint32 id3v2_id = 0x49443300;  // "ID3" in the top three bytes
constexpr int max_junk = 1024;
constexpr int64 id3v1_size = 128;

bool IsSyncWord(uint16 _value) {
  // 0xFFFF is a run of set bits, not the start of a frame.
  return _value >= 0xFFF0 && _value <= 0xFFFE;
}

} // namespace

mp3_stream_c::mp3_stream_c(sound_system_c* _system, const char* _path, int _flags)
    : sound_source_c(_system, _flags), streamed_source_c(_system, _path, _flags) {
  OpenDecoder();
  usage_record_c::Count("decoder", "mp3");
}

mp3_stream_c::mp3_stream_c(const mp3_stream_c& _other) : sound_source_c(_other), streamed_source_c(_other) {
  OpenDecoder();
}

mp3_stream_c& mp3_stream_c::operator=(const mp3_stream_c& _other) {
  if (this != &_other) {
    CloseDecoder();
    streamed_source_c::operator=(_other);
    OpenDecoder();
  }
  return *this;
}

mp3_stream_c::~mp3_stream_c() {
  CloseDecoder();
}

sound_source_c* mp3_stream_c::Clone() const {
  return new mp3_stream_c(*this);
}

void mp3_stream_c::OpenDecoder() {
  channels = 0;
  sample_rate = 0;
  const int64 size = file.GetSize();
  // The image is only read: the stream is opened without the writable mode.
  memory.Open(const_cast<uint8*>(file.GetData()), size, 0);

  if ((memory.PeekU32BE() & id3v2_mask) == id3v2_id) {
    // Id, version and flags, then the tag's size in four bytes of 7 bits.
    memory.SeekRelative(6);
    const int64 b0 = memory.ReadU8(), b1 = memory.ReadU8(), b2 = memory.ReadU8(), b3 = memory.ReadU8();
    const int64 tag = (b0 << 21) + (b1 << 14) + (b2 << 7) + b3;
    const int64 here = memory.Control(data_stream_c::control_position, nullptr, 0);
    memory.Seek(std::min(here + tag, size));
    audio_start = memory.Control(data_stream_c::control_position, nullptr, 0);
    audio_end = size;
  } else {
    if (memory.PeekU16BE() < 0xFFF0) {
      for (int skipped = 0; skipped < max_junk; ++skipped) {
        if (memory.Control(data_stream_c::control_position, nullptr, 0) >= size) break;
        memory.ReadU8();
        if (IsSyncWord(memory.PeekU16BE())) break;
      }
    }
    audio_start = memory.Control(data_stream_c::control_position, nullptr, 0);
    audio_end = size;
    if (size >= id3v1_size) {
      const uint8* tag = file.GetData() + size - id3v1_size;
      if (tag[0] == 'T' && tag[1] == 'A' && tag[2] == 'G') audio_end = std::max(audio_start, size - id3v1_size);
    }
  }

  int rate = 0;
  int stereo = 0;
  if (window.Open(&memory, audio_start, audio_end - audio_start) != 0 ||
      decoder.Open(&window, rate, stereo, 1, 0, mpeg_audio_stream_c::channels_source) != 0) {
    CloseDecoder();
    throw file_error_c(file.GetPath(), file_error_c::cause_unknown_format);
  }
  sample_rate = rate;
  channels = stereo ? 2 : 1;
}

void mp3_stream_c::CloseDecoder() {
  decoder.Close();
  window.Close();
  memory.Close();
}

bool mp3_stream_c::Seek(float _seconds) {
  const int64 target = PcmBytesAt(_seconds, sample_rate, channels);
  decoder.Seek(target);
  // The decoder still delivers its last block from its end position, so a
  // looping read whose loop start lies at or beyond the end would replay
  // that block for ever: such a seek is reported as failed.
  return target == 0 || target < decoder.Control(data_stream_c::control_size, nullptr, 0);
}

float mp3_stream_c::GetDuration() {
  const unsigned bytes_per_second = static_cast<unsigned>(channels) * static_cast<unsigned>(sample_rate) * 2u;
  if (bytes_per_second == 0) return 0.0f;
  const int64 end = decoder.Control(data_stream_c::control_size, nullptr, 0);
  return static_cast<float>(end) / static_cast<float>(bytes_per_second);
}

unsigned mp3_stream_c::Pull(void* _buffer, unsigned _count) {
  if (_count == 0) return 0;
  const int64 got = decoder.Read(_buffer, _count);
  return got > 0 ? static_cast<unsigned>(std::min<int64>(got, _count)) : 0u;
}
