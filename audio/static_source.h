#pragma once

#include "audio/sound_source.h"
#include "audio/wave_data.h"

#include <memory>

// A sound whose whole PCM goes to the device at once: the short effects of
// the game, from wave files. This is the format part: it answers Read and the
// four queries from its wave; on its own it is silent (every playback slot
// keeps the base's false), and back ends join it with a device part.
class static_source_c : public virtual sound_source_c {
public:
  // Registers with the system, then reads the wave's header (file_error_c
  // leaves the constructor, and then nothing stays registered).
  static_source_c(sound_system_c* _system, const char* _path, int _flags);
  // Registers with the other's system and flags and owns a clone of its wave.
  static_source_c(const static_source_c& _other);
  static_source_c& operator=(const static_source_c& _other);
  ~static_source_c() override;

  sound_source_c* Clone() const override;
  // The wave's PCM from its start, cut to _count. Throws file_error_c when
  // the wave file can no longer be read (see wave_on_disk_c).
  unsigned Read(void* _buffer, unsigned _count) override;
  int GetChannels() override;
  int GetSampleRate() override;
  int GetBitsPerSample() override;
  // Seconds of PCM; 0 when the format gives no bytes per second.
  float GetDuration() override;

  const wave_c& GetWave() const { return *wave; }

private:
  std::unique_ptr<wave_c> wave;
};
