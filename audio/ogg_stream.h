#pragma once

#include "audio/streamed_source.h"

#include <memory>

struct OggVorbis_File;

// An Ogg Vorbis stream: vorbisfile decodes the file image in memory through
// callbacks that read, seek and tell within the image. It delivers 16-bit
// signed little-endian PCM at the file's own rate and channel count.
class ogg_stream_c : public virtual streamed_source_c {
public:
  // Reads the file and opens the decoder; file_error_c cause 11 ("Unknown
  // file format") with the path when vorbisfile refuses the image.
  ogg_stream_c(sound_system_c* _system, const char* _path, int _flags);
  // Opens a fresh decoder on a copy of the image: the copy starts at the
  // beginning.
  ogg_stream_c(const ogg_stream_c& _other);
  ogg_stream_c& operator=(const ogg_stream_c& _other);
  ~ogg_stream_c() override;

  sound_source_c* Clone() const override;
  // Back to the start, then decodes and drops the PCM up to _seconds (0 for
  // negative times). False when the start cannot be reached or the data
  // ends first.
  bool Seek(float _seconds) override;
  // Of the current logical stream; 0 when there is none.
  int GetChannels() override;
  int GetSampleRate() override;
  int GetBitsPerSample() override { return 16; }
  // Of the whole stream; 0 when that is not known.
  float GetDuration() override;
  unsigned Pull(void* _buffer, unsigned _count) override;

private:
  void OpenDecoder();
  void CloseDecoder();

  // The vorbisfile callbacks over the image.
  static size_t ReadImage(void* _pointer, size_t _size, size_t _count, void* _stream);
  static int SeekImage(void* _stream, int64 _offset, int _origin);
  static int CloseImage(void* _stream);
  static long TellImage(void* _stream);

  std::unique_ptr<OggVorbis_File> vorbis;
  bool open = false;
  int64 position = 0;   // read position in the image
  int bitstream = 0;    // the logical stream ov_read last reported
};
