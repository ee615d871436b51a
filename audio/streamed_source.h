#pragma once

#include "audio/sound_source.h"
#include "foundation/ifs_file.h"

// A long sound decoded while it plays: the format part of every stream. It
// keeps the whole compressed file in memory for its life (refills never go
// to the file shell) and answers Read with the looping read: at the end of
// the data a looping stream seeks to its loop start and reads on.
//
// The decoder classes implement Pull and the queries; back ends join them
// with a device part that follows the refill protocol (see stream_ring_c).
// On its own a stream is silent: it decodes through Read, and every playback
// slot keeps the base's false.
class streamed_source_c : public virtual sound_source_c {
public:
  // Registers with the system and reads the whole file through the reader
  // stack (the file shell's file_error_c leaves the constructor, and then
  // nothing stays registered).
  streamed_source_c(sound_system_c* _system, const char* _path, int _flags);
  // Copies the image, the loop start and the loop setting.
  streamed_source_c(const streamed_source_c& _other);
  streamed_source_c& operator=(const streamed_source_c& _other);
  ~streamed_source_c() override;

  // Pull, and while the stream loops and falls short: Seek (through the
  // most derived class) to the loop start and Pull on. A seek that fails,
  // or a pull that delivers nothing right after a seek (the loop start lies
  // at or beyond the end), ends the read.
  unsigned Read(void* _buffer, unsigned _count) override;
  // Stores max(_seconds, 0); true.
  bool SetLoopStart(float _seconds) override;
  bool SetLoop(bool _loop) override;

  // Decodes the next PCM; fewer bytes only at the end of the data or on a
  // decoding error.
  virtual unsigned Pull(void* _buffer, unsigned _count) = 0;

  const ifs_file_c& GetFile() const { return file; }
  float GetLoopStart() const { return loop_start; }
  bool GetLoop() const { return loop; }

protected:
  ifs_file_c file;
  float loop_start = 0.0f;
  bool loop = false;
};

// The byte offset of _seconds into 16-bit PCM of the given rate and channel
// count: the integer part of rate x seconds (negative or not a number gives
// 0, beyond any stream gives the largest count) times channels times 2.
int64 PcmBytesAt(float _seconds, int _sample_rate, int _channels);
