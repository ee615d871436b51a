#pragma once

#include "audio/riff_wave.h"
#include "audio/wave_format.h"
#include "foundation/string.h"
#include "foundation/types.h"

// Wave data behind a static source: its format, its size and its PCM.
class wave_c {
public:
  wave_c() = default;
  virtual ~wave_c() = default;

  // A new wave with the same content.
  virtual wave_c* Clone() const = 0;
  virtual const wave_format_t* GetFormat() const = 0;
  // Bytes of PCM.
  virtual unsigned GetSize() const = 0;
  // Copies the PCM from its start, at most _count bytes; returns the count.
  virtual unsigned Read(void* _buffer, unsigned _count) = 0;

protected:
  wave_c(const wave_c&) = default;
  wave_c& operator=(const wave_c&) = default;
};

// A RIFF/WAVE file that holds no samples: the constructor reads the file once
// for its format and data size, and every Read loads it again through the
// file shell (the device buffers keep the samples, not this object).
//
// The file is named by its full path against the current directory at
// construction, and is read with the current directory cleared, so later
// reads find the same file wherever the current directory has moved.
//
// Errors (file_error_c with the full path): whatever the file shell raises
// for a missing or unreadable file; cause 11 when the file is not RIFF/WAVE;
// cause 12 when it holds no usable "fmt " and "data" chunks. Read raises the
// same errors when the file can no longer be read or no longer holds a wave,
// so that a device is never filled with silence for a sound that has gone.
class wave_on_disk_c : public wave_c {
public:
  explicit wave_on_disk_c(const char* _path);
  wave_on_disk_c(const wave_on_disk_c& _other) = default;

  wave_c* Clone() const override;
  const wave_format_t* GetFormat() const override { return &format; }
  unsigned GetSize() const override { return size; }
  // Copies min(data size found now, _count) bytes.
  unsigned Read(void* _buffer, unsigned _count) override;

  const string_c& GetPath() const { return path; }

private:
  string_c path;
  uint32 size = 0;
  wave_format_t format;
};
