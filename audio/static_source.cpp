/*
 * Answers a source's format queries and PCM reads from one wave that it owns. The constructor
 * opens the wave, copies clone it so that each source has its own, and the queries and Read
 * forward to it.
 */
#include "audio/static_source.h"

#include "foundation/usage_record.h"

// A class derived from this one must construct the virtual base sound_source_c itself; the
// initialiser here counts only when this class is the most derived.
static_source_c::static_source_c(sound_system_c* _system, const char* _path, int _flags)
    : sound_source_c(_system, _flags), wave(std::make_unique<wave_on_disk_c>(_path)) {
  usage_record_c::Count("decoder", "wave");
}

static_source_c::static_source_c(const static_source_c& _other)
    : sound_source_c(_other), wave(_other.wave->Clone()) {}

static_source_c& static_source_c::operator=(const static_source_c& _other) {
  if (this != &_other) {
    // Cloned first: if that throws, both the registration and the old wave are still as they were.
    std::unique_ptr<wave_c> copy(_other.wave->Clone());
    sound_source_c::operator=(_other);
    wave = std::move(copy);
  }
  return *this;
}

static_source_c::~static_source_c() = default;

sound_source_c* static_source_c::Clone() const {
  return new static_source_c(*this);
}

unsigned static_source_c::Read(void* _buffer, unsigned _count) {
  return wave->Read(_buffer, _count);
}

int static_source_c::GetChannels() {
  return wave->GetFormat()->channels;
}

int static_source_c::GetSampleRate() {
  return static_cast<int>(wave->GetFormat()->sample_rate);
}

int static_source_c::GetBitsPerSample() {
  return wave->GetFormat()->bits_per_sample;
}

float static_source_c::GetDuration() {
  const wave_format_t& format = *wave->GetFormat();
  // Unsigned 32-bit arithmetic with the division by 8 last, as the devices
  // count bytes per second.
  const uint32 bytes_per_second =
      (static_cast<uint32>(format.bits_per_sample) * format.channels * format.sample_rate) >> 3;
  // A format chunk of 14 bytes has no bits per sample: no rate, no length.
  if (bytes_per_second == 0) return 0.0f;
  // 16 bits and 2 channels at 44100 Hz give 176400 bytes per second, so 352800 bytes last 2
  // seconds.
  return static_cast<float>(wave->GetSize()) / static_cast<float>(bytes_per_second);
}
