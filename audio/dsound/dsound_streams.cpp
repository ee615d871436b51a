/*
 * Ties the MP3 and Ogg decoders to DirectSound stream parts as two concrete classes of the same
 * shape. The ring draws its PCM through virtual calls into the decoder, so it may run only while
 * the whole object exists: construction opens it last and destruction closes it first.
 */
#include "audio/dsound/dsound_streams.h"

// The first three arguments of locked_stream_c serve the decoder; the rest are forwarded to the
// stream part, hence the repeated system and path.
dsound_mp3_stream_c::dsound_mp3_stream_c(dsound_sound_system_c* _system, const char* _path, float _buffer_length,
                                         int _flags)
    : sound_source_c(_system, _flags), streamed_source_c(_system, _path, _flags),
      locked_stream_c(_system, _path, _flags, _system, _path, _buffer_length) {
  OpenRing();
}

dsound_mp3_stream_c::dsound_mp3_stream_c(const dsound_mp3_stream_c& _other)
    : sound_source_c(_other), streamed_source_c(_other), locked_stream_c(_other) {
  OpenRing();
}

dsound_mp3_stream_c& dsound_mp3_stream_c::operator=(const dsound_mp3_stream_c& _other) {
  AssignStream(_other);
  return *this;
}

dsound_mp3_stream_c::~dsound_mp3_stream_c() {
  CloseRing();
}

sound_source_c* dsound_mp3_stream_c::Clone() const {
  return new dsound_mp3_stream_c(*this);
}

dsound_ogg_stream_c::dsound_ogg_stream_c(dsound_sound_system_c* _system, const char* _path, float _buffer_length,
                                         int _flags)
    : sound_source_c(_system, _flags), streamed_source_c(_system, _path, _flags),
      locked_stream_c(_system, _path, _flags, _system, _path, _buffer_length) {
  OpenRing();
}

dsound_ogg_stream_c::dsound_ogg_stream_c(const dsound_ogg_stream_c& _other)
    : sound_source_c(_other), streamed_source_c(_other), locked_stream_c(_other) {
  OpenRing();
}

dsound_ogg_stream_c& dsound_ogg_stream_c::operator=(const dsound_ogg_stream_c& _other) {
  // AssignStream ignores self-assignment and reopens the ring itself, so no OpenRing follows.
  AssignStream(_other);
  return *this;
}

dsound_ogg_stream_c::~dsound_ogg_stream_c() {
  CloseRing();
}

sound_source_c* dsound_ogg_stream_c::Clone() const {
  return new dsound_ogg_stream_c(*this);
}
