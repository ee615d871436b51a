#include "audio/sound_system.h"

#include "audio/static_source.h"

#include <stdexcept>

// The base factories make plain, silent sources of the format classes.

sound_source_c* sound_system_c::CreateStaticSource(const char* _path, int _flags) {
  return new static_source_c(this, _path, _flags);
}

// Until the stream classes join the library, asking the base for a stream is
// refused like a clone a back end cannot make.

sound_source_c* sound_system_c::CreateMp3Stream(const char*, float, int) {
  throw std::logic_error("sound_source_c* sound_system_c::CreateMp3Stream(const char* _path, float _buffer_length, int _flags)");
}

sound_source_c* sound_system_c::CreateOggStream(const char*, float, int) {
  throw std::logic_error("sound_source_c* sound_system_c::CreateOggStream(const char* _path, float _buffer_length, int _flags)");
}
