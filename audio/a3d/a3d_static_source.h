#pragma once

#include "audio/a3d/a3d_buffer.h"
#include "audio/static_source.h"

// A wave held whole in one voice. Sources of the same sound (file, format,
// size and 2D flag) share their data by duplication.
class a3d_static_source_c : public static_source_c, public a3d_buffer_c {
public:
  // file_error_c from the wave, a3d_error_c when no voice can be had;
  // either way nothing stays registered.
  a3d_static_source_c(a3d_sound_system_c* _system, const char* _path, int _flags);
  // A voice over the same data with every setting of the other's voice.
  a3d_static_source_c(const a3d_static_source_c& _other);
  a3d_static_source_c& operator=(const a3d_static_source_c&) = delete;
  ~a3d_static_source_c() override;

  sound_source_c* Clone() const override;
  // A playing source restarts at once with the new setting.
  bool SetLoop(bool _loop) override;
  bool GetLoop() const { return loop; }
};
