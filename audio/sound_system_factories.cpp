#include "audio/sound_system.h"

#include "audio/mp3_stream.h"
#include "audio/ogg_stream.h"
#include "audio/static_source.h"

// The base factories make plain, silent sources of the format classes.

sound_source_c* sound_system_c::CreateStaticSource(const char* _path, int _flags) {
  return new static_source_c(this, _path, _flags);
}

sound_source_c* sound_system_c::CreateMp3Stream(const char* _path, float, int _flags) {
  return new mp3_stream_c(this, _path, _flags);
}

sound_source_c* sound_system_c::CreateOggStream(const char* _path, float, int _flags) {
  return new ogg_stream_c(this, _path, _flags);
}
