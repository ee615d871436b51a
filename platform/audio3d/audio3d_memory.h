#pragma once

#include "platform/audio3d/audio3d_device.h"

#include <vector>

// The sound memory behind one or more voices: the bytes as the program
// wrote them and, for a whole sound, the library buffer that holds a copy.
// Voices that share it play the same data (duplicated buffers).
class audio3d_memory_c {
public:
  audio3d_memory_c(const audio3d_format_t& _format, uint32 _bytes);
  ~audio3d_memory_c();
  audio3d_memory_c(const audio3d_memory_c&) = delete;
  audio3d_memory_c& operator=(const audio3d_memory_c&) = delete;

  // Uploads the bytes to the library buffer. Voices that play it are
  // detached for that (the library will not change a buffer in use) and
  // attached again, stopped. Returns the buffer, 0 on failure.
  uint32 Upload(const std::vector<uint32>& _sources);
  uint32 GetBuffer() const { return buffer; }
  // The library format code for the bytes.
  int GetAlFormat() const;

  audio3d_format_t format;
  std::vector<uint8> bytes;
  std::vector<uint8> staging;  // what a Lock hands out until Unlock
  bool uploaded = false;
  bool lost = false;
  int users = 0;

private:
  uint32 buffer = 0;  // ALuint
};
