#pragma once

#include "audio/mpeg_audio_stream.h"
#include "audio/streamed_source.h"
#include "foundation/data_stream.h"

// An MP3 (MPEG audio) stream: the decoder reads a window of the file image
// that covers the MPEG audio data, past a leading ID3v2 tag or up to 1024
// bytes of leading junk, and short of a trailing ID3v1 tag. It delivers
// 16-bit PCM at the file's own rate and channel count.
class mp3_stream_c : public virtual streamed_source_c {
public:
  // Reads the file and opens the decoder; file_error_c cause 11 ("Unknown
  // file format") with the path when the decoder finds no stream there.
  mp3_stream_c(sound_system_c* _system, const char* _path, int _flags);
  // Opens a fresh decoder on a copy of the image: the copy starts at the
  // beginning.
  mp3_stream_c(const mp3_stream_c& _other);
  mp3_stream_c& operator=(const mp3_stream_c& _other);
  ~mp3_stream_c() override;

  sound_source_c* Clone() const override;
  // Moves the decoder to the PCM byte of _seconds (0 for negative times);
  // PCM already handed to a device is not touched. False when the time lies
  // at or beyond the end of the data (the decoder then stands at its end).
  bool Seek(float _seconds) override;
  int GetChannels() override { return channels; }
  int GetSampleRate() override { return sample_rate; }
  int GetBitsPerSample() override { return 16; }
  // The decoder's PCM byte count over bytes per second.
  float GetDuration() override;
  unsigned Pull(void* _buffer, unsigned _count) override;

  // The byte range of the image handed to the decoder.
  int64 GetAudioStart() const { return audio_start; }
  int64 GetAudioEnd() const { return audio_end; }

private:
  void OpenDecoder();
  void CloseDecoder();

  memory_stream_c memory;
  sub_stream_c window;
  mpeg_audio_stream_c decoder;
  int channels = 0;
  int sample_rate = 0;
  int64 audio_start = 0;
  int64 audio_end = 0;
};
