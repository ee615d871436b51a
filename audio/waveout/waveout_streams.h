#pragma once

#include "audio/locked_stream.h"
#include "audio/mp3_stream.h"
#include "audio/ogg_stream.h"
#include "audio/waveout/waveout_streamed_source.h"

// The wave-out back end's playing streams. Creation claims the device
// (waveout_error_c while another stream holds it) and fills the whole ring;
// Clone is refused with std::logic_error.
class waveout_mp3_stream_c : public locked_stream_c<mp3_stream_c, waveout_streamed_source_c> {
public:
  waveout_mp3_stream_c(waveout_sound_system_c* _system, const char* _path, float _buffer_length, int _flags);
  // Needs the device to itself: fails while the original lives.
  waveout_mp3_stream_c(const waveout_mp3_stream_c& _other);
  waveout_mp3_stream_c& operator=(const waveout_mp3_stream_c& _other);
  ~waveout_mp3_stream_c() override;

  sound_source_c* Clone() const override;
};

class waveout_ogg_stream_c : public locked_stream_c<ogg_stream_c, waveout_streamed_source_c> {
public:
  waveout_ogg_stream_c(waveout_sound_system_c* _system, const char* _path, float _buffer_length, int _flags);
  waveout_ogg_stream_c(const waveout_ogg_stream_c& _other);
  waveout_ogg_stream_c& operator=(const waveout_ogg_stream_c& _other);
  ~waveout_ogg_stream_c() override;

  sound_source_c* Clone() const override;
};
