#include "audio/wave_data.h"

#include "foundation/file_error.h"
#include "foundation/ifs_file.h"
#include "foundation/path.h"

#include <cstring>

namespace {

// Loads the whole file named by its full path and hands its bytes and chunks
// to _use while the file image lives.
template <typename use_t>
void UseWaveFile(const string_c& _path, use_t&& _use) {
  // The stored path is already full: clear the current directory so that the
  // file shell takes it unchanged, and restore it however this ends.
  directory_cache_c cleared_directory;
  const ifs_file_c file(_path);
  wave_chunks_t chunks;
  switch (FindWaveChunks(file.GetData(), file.GetSize(), chunks)) {
  case wave_not_riff_wave:
    throw file_error_c(_path, file_error_c::cause_unknown_format);
  case wave_invalid:
    throw file_error_c(_path, file_error_c::cause_invalid_data);
  case wave_valid:
    break;
  }
  _use(file.GetData(), chunks);
}

} // namespace

wave_on_disk_c::wave_on_disk_c(const char* _path) : path(MakeFullPath(_path)) {
  UseWaveFile(path, [this](const uint8*, const wave_chunks_t& _chunks) {
    size = _chunks.data_size;
    format = _chunks.format;
  });
}

wave_c* wave_on_disk_c::Clone() const {
  return new wave_on_disk_c(*this);
}

unsigned wave_on_disk_c::Read(void* _buffer, unsigned _count) {
  // Errors are not swallowed here: a silent 0 would fill the device with
  // silence for a file that has gone, and report the fill as done.
  unsigned copied = 0;
  UseWaveFile(path, [&](const uint8* _bytes, const wave_chunks_t& _chunks) {
    copied = _chunks.data_size < _count ? _chunks.data_size : _count;
    if (copied > 0) std::memcpy(_buffer, _bytes + _chunks.data_offset, copied);
  });
  return copied;
}
