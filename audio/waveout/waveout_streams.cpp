/*
 * Binds the MP3 and Ogg streams to the wave-out ring, adding only the steps that belong in the
 * most derived class. Each constructor sets up the virtual bases, then opens the ring; each
 * destructor closes it before any base is destroyed.
 */
#include "audio/waveout/waveout_streams.h"

#include "audio/waveout/waveout_sound_system.h"

#include <stdexcept>

waveout_mp3_stream_c::waveout_mp3_stream_c(waveout_sound_system_c* _system, const char* _path, float _buffer_length,
                                           int _flags)
    : sound_source_c(_system, _flags), streamed_source_c(_system, _path, _flags),
      locked_stream_c(_system, _path, _flags, _system, _buffer_length, _system->GetPacer()) {
  // Called from the body because virtual calls made in a base's constructor would not reach
  // overrides in classes not yet built. If it throws, this class's destructor does not run.
  OpenRing();
}

waveout_mp3_stream_c::waveout_mp3_stream_c(const waveout_mp3_stream_c& _other)
    : sound_source_c(_other), streamed_source_c(_other), locked_stream_c(_other) {
  OpenRing();
}

waveout_mp3_stream_c& waveout_mp3_stream_c::operator=(const waveout_mp3_stream_c& _other) {
  AssignStream(_other);
  return *this;
}

waveout_mp3_stream_c::~waveout_mp3_stream_c() {
  // Has to come before the base destructors, while the wave-out overrides can still be reached.
  CloseRing();
}

sound_source_c* waveout_mp3_stream_c::Clone() const {
  throw std::logic_error("sound_source_c* waveout_mp3_stream_c::Clone() const");
}

// The most derived class initialises the virtual bases, so sound_source_c and streamed_source_c
// are named here. _system is dereferenced for the pacer and must not be null.
waveout_ogg_stream_c::waveout_ogg_stream_c(waveout_sound_system_c* _system, const char* _path, float _buffer_length,
                                           int _flags)
    : sound_source_c(_system, _flags), streamed_source_c(_system, _path, _flags),
      locked_stream_c(_system, _path, _flags, _system, _buffer_length, _system->GetPacer()) {
  OpenRing();
}

waveout_ogg_stream_c::waveout_ogg_stream_c(const waveout_ogg_stream_c& _other)
    : sound_source_c(_other), streamed_source_c(_other), locked_stream_c(_other) {
  OpenRing();
}

waveout_ogg_stream_c& waveout_ogg_stream_c::operator=(const waveout_ogg_stream_c& _other) {
  // No OpenRing here, unlike in the copy constructor: this object already went through it when
  // constructed.
  AssignStream(_other);
  return *this;
}

waveout_ogg_stream_c::~waveout_ogg_stream_c() {
  CloseRing();
}

sound_source_c* waveout_ogg_stream_c::Clone() const {
  throw std::logic_error("sound_source_c* waveout_ogg_stream_c::Clone() const");
}
