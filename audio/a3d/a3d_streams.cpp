/*
 * Completes the MP3 and Ogg streams by joining each decoder to the A3D ring. The outermost classes
 * open and close the ring, because its refill thread works through virtual methods of the whole
 * object.
 */
#include "audio/a3d/a3d_streams.h"

a3d_mp3_stream_c::a3d_mp3_stream_c(a3d_sound_system_c* _system, const char* _path, float _buffer_length,
                                         int _flags)
    : sound_source_c(_system, _flags), streamed_source_c(_system, _path, _flags),
      locked_stream_c(_system, _path, _flags, _system, _path, _buffer_length) {
  // Opened in the body, when all bases are built and the decoder can deliver sound.
  OpenRing();
}

a3d_mp3_stream_c::a3d_mp3_stream_c(const a3d_mp3_stream_c& _other)
    : sound_source_c(_other), streamed_source_c(_other), locked_stream_c(_other) {
  OpenRing();
}

a3d_mp3_stream_c& a3d_mp3_stream_c::operator=(const a3d_mp3_stream_c& _other) {
  AssignStream(_other);
  return *this;
}

a3d_mp3_stream_c::~a3d_mp3_stream_c() {
  // The refill thread has to end before parts of the object it reads through are destroyed.
  CloseRing();
}

sound_source_c* a3d_mp3_stream_c::Clone() const {
  return new a3d_mp3_stream_c(*this);
}

a3d_ogg_stream_c::a3d_ogg_stream_c(a3d_sound_system_c* _system, const char* _path, float _buffer_length,
                                         int _flags)
    : sound_source_c(_system, _flags), streamed_source_c(_system, _path, _flags),
      locked_stream_c(_system, _path, _flags, _system, _path, _buffer_length) {
  OpenRing();
}

a3d_ogg_stream_c::a3d_ogg_stream_c(const a3d_ogg_stream_c& _other)
    : sound_source_c(_other), streamed_source_c(_other), locked_stream_c(_other) {
  OpenRing();
}

a3d_ogg_stream_c& a3d_ogg_stream_c::operator=(const a3d_ogg_stream_c& _other) {
  AssignStream(_other);
  return *this;
}

a3d_ogg_stream_c::~a3d_ogg_stream_c() {
  // Closed this early for the same reason as the MP3 stream.
  CloseRing();
}

sound_source_c* a3d_ogg_stream_c::Clone() const {
  return new a3d_ogg_stream_c(*this);
}
