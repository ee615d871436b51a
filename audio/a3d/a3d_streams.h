#pragma once

#include "audio/a3d/a3d_streamed_source.h"
#include "audio/locked_stream.h"
#include "audio/mp3_stream.h"
#include "audio/ogg_stream.h"

// The A3D back end's playing streams. Creation fills the whole ring;
// a ring without a whole segment throws a3d_error_c. Clone makes a stream of
// the same file with its own ring and thread, starting at the beginning.
class a3d_mp3_stream_c : public locked_stream_c<mp3_stream_c, a3d_streamed_source_c> {
public:
  a3d_mp3_stream_c(a3d_sound_system_c* _system, const char* _path, float _buffer_length, int _flags);
  a3d_mp3_stream_c(const a3d_mp3_stream_c& _other);
  a3d_mp3_stream_c& operator=(const a3d_mp3_stream_c& _other);
  ~a3d_mp3_stream_c() override;

  sound_source_c* Clone() const override;
};

class a3d_ogg_stream_c : public locked_stream_c<ogg_stream_c, a3d_streamed_source_c> {
public:
  a3d_ogg_stream_c(a3d_sound_system_c* _system, const char* _path, float _buffer_length, int _flags);
  a3d_ogg_stream_c(const a3d_ogg_stream_c& _other);
  a3d_ogg_stream_c& operator=(const a3d_ogg_stream_c& _other);
  ~a3d_ogg_stream_c() override;

  sound_source_c* Clone() const override;
};
