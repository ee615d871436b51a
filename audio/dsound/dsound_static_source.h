#pragma once

#include "audio/dsound/dsound_buffer.h"
#include "audio/static_source.h"

// A wave played from a static buffer holding the whole sound. Sources of
// the same file with the same flags share the buffer's memory.
class dsound_static_source_c : public static_source_c, public dsound_buffer_c {
public:
  // file_error_c from the wave, dsound_error_c when no buffer can be had;
  // either way nothing stays registered.
  dsound_static_source_c(dsound_sound_system_c* _system, const char* _path, int _flags);
  // A buffer over the same memory, with the other's frequency, volume, pan,
  // play position and 3D settings.
  dsound_static_source_c(const dsound_static_source_c& _other);
  dsound_static_source_c& operator=(const dsound_static_source_c&) = delete;
  ~dsound_static_source_c() override;

  sound_source_c* Clone() const override;
  // Changes the looping play flag; a playing source restarts with it at once.
  bool SetLoop(bool _loop) override;
};
