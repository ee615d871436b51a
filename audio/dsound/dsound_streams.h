#pragma once

#include "audio/dsound/dsound_streamed_source.h"
#include "audio/locked_stream.h"
#include "audio/mp3_stream.h"
#include "audio/ogg_stream.h"

// The DirectSound back end's playing streams. Creation fills the whole ring;
// a ring without segments throws dsound_error_c. Clone makes a stream of
// the same file with its own ring (and thread), starting at the beginning.
class dsound_mp3_stream_c : public locked_stream_c<mp3_stream_c, dsound_streamed_source_c> {
public:
  dsound_mp3_stream_c(dsound_sound_system_c* _system, const char* _path, float _buffer_length, int _flags);
  dsound_mp3_stream_c(const dsound_mp3_stream_c& _other);
  dsound_mp3_stream_c& operator=(const dsound_mp3_stream_c& _other);
  ~dsound_mp3_stream_c() override;

  sound_source_c* Clone() const override;
};

class dsound_ogg_stream_c : public locked_stream_c<ogg_stream_c, dsound_streamed_source_c> {
public:
  dsound_ogg_stream_c(dsound_sound_system_c* _system, const char* _path, float _buffer_length, int _flags);
  dsound_ogg_stream_c(const dsound_ogg_stream_c& _other);
  dsound_ogg_stream_c& operator=(const dsound_ogg_stream_c& _other);
  ~dsound_ogg_stream_c() override;

  sound_source_c* Clone() const override;
};
