#include "audio/ogg_stream.h"

#include "audio/vorbis_headers.h"
#include "foundation/file_error.h"
#include "foundation/memory_ceiling.h"
#include "foundation/usage_record.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

ogg_stream_c::ogg_stream_c(sound_system_c* _system, const char* _path, int _flags)
    : sound_source_c(_system, _flags), streamed_source_c(_system, _path, _flags),
      vorbis(std::make_unique<OggVorbis_File>()) {
  OpenDecoder();
  usage_record_c::Count("decoder", "ogg");
}

ogg_stream_c::ogg_stream_c(const ogg_stream_c& _other)
    : sound_source_c(_other), streamed_source_c(_other), vorbis(std::make_unique<OggVorbis_File>()) {
  OpenDecoder();
}

ogg_stream_c& ogg_stream_c::operator=(const ogg_stream_c& _other) {
  if (this != &_other) {
    CloseDecoder();
    streamed_source_c::operator=(_other);
    OpenDecoder();
  }
  return *this;
}

ogg_stream_c::~ogg_stream_c() {
  CloseDecoder();
}

sound_source_c* ogg_stream_c::Clone() const {
  return new ogg_stream_c(*this);
}

void ogg_stream_c::OpenDecoder() {
  position = 0;
  // libvorbis unpacks every link's headers with plain malloc as vorbisfile
  // opens the image, and keeps each link's books ready to decode once it
  // played: what they declare is asked for first. The refusal names the
  // ceiling as the ceiling's own refusals do.
  const uint64 bytes = MeasureVorbisImage(file.GetData(), file.GetSize(), file.GetPath());
  if (bytes > SIZE_MAX || !memory_ceiling_c::Fits(size_t(bytes))) {
    char message[192];
    std::snprintf(message, sizeof(message),
                  "Vorbis headers too large to unpack (%llu MiB): the game would hold too much memory (%s)",
                  static_cast<unsigned long long>(bytes >> 20), memory_ceiling_c::DescribeCeiling().c_str());
    throw file_error_c(file.GetPath(), file_error_c::cause_invalid_data, message);
  }
  const ov_callbacks callbacks = {&ogg_stream_c::ReadImage, &ogg_stream_c::SeekImage, &ogg_stream_c::CloseImage,
                                  &ogg_stream_c::TellImage};
  std::memset(vorbis.get(), 0, sizeof(OggVorbis_File));
  // On failure vorbisfile clears the state itself.
  if (ov_open_callbacks(this, vorbis.get(), nullptr, 0, callbacks) < 0)
    throw file_error_c(file.GetPath(), file_error_c::cause_unknown_format);
  open = true;
  // vorbisfile leaves a chained image whose first link's sound fits on one
  // page at the second link: it would never play the first. A start it
  // cannot reach leaves the stream where it is, playing the links after.
  if (ov_pcm_tell(vorbis.get()) != 0) ov_pcm_seek(vorbis.get(), 0);
}

void ogg_stream_c::CloseDecoder() {
  if (open) ov_clear(vorbis.get());
  open = false;
}

size_t ogg_stream_c::ReadImage(void* _pointer, size_t _size, size_t _count, void* _stream) {
  ogg_stream_c& self = *static_cast<ogg_stream_c*>(_stream);
  if (_size == 0 || _count == 0) return 0;
  const size_t remaining = static_cast<size_t>(self.file.GetSize() - self.position);
  const size_t whole = std::min(_count, remaining / _size);
  if (whole > 0) std::memcpy(_pointer, self.file.GetData() + self.position, whole * _size);
  self.position += static_cast<int64>(whole * _size);
  return whole;
}

int ogg_stream_c::SeekImage(void* _stream, int64 _offset, int _origin) {
  ogg_stream_c& self = *static_cast<ogg_stream_c*>(_stream);
  const int64 size = self.file.GetSize();
  int64 base;
  switch (_origin) {
  case SEEK_SET:
    base = 0;
    break;
  case SEEK_CUR:
    base = self.position;
    break;
  case SEEK_END:
    base = size;
    break;
  default:
    return -1;
  }
  // Offsets far outside the image are refused before they can overflow.
  if (_offset < -size - 1 || _offset > size + 1) return -1;
  const int64 target = base + _offset;
  // The end itself is a valid position: vorbisfile seeks there to learn the
  // stream's length.
  if (target < 0 || target > size) return -1;
  self.position = target;
  return 0;
}

int ogg_stream_c::CloseImage(void*) {
  // The image belongs to the stream.
  return 0;
}

long ogg_stream_c::TellImage(void* _stream) {
  return static_cast<long>(static_cast<ogg_stream_c*>(_stream)->position);
}

unsigned ogg_stream_c::Pull(void* _buffer, unsigned _count) {
  if (!open) return 0;
  char* bytes = static_cast<char*>(_buffer);
  unsigned done = 0;
  while (done < _count) {
    const int ask = static_cast<int>(std::min<unsigned>(_count - done, INT_MAX));
    const long got = ov_read(vorbis.get(), bytes + done, ask, 0, 2, 1, &bitstream);
    if (got <= 0) break;
    done += static_cast<unsigned>(std::min<long>(got, ask));
  }
  return done;
}

bool ogg_stream_c::Seek(float _seconds) {
  if (!open || ov_pcm_seek(vorbis.get(), 0) != 0) return false;
  int64 skip = PcmBytesAt(_seconds, GetSampleRate(), GetChannels());
  char scratch[4096];
  while (skip > 0) {
    const int ask = static_cast<int>(std::min<int64>(skip, sizeof(scratch)));
    const long got = ov_read(vorbis.get(), scratch, ask, 0, 2, 1, &bitstream);
    if (got < 1) return false;
    skip -= got;
  }
  return true;
}

int ogg_stream_c::GetChannels() {
  const vorbis_info* info = open ? ov_info(vorbis.get(), -1) : nullptr;
  return info != nullptr ? info->channels : 0;
}

int ogg_stream_c::GetSampleRate() {
  const vorbis_info* info = open ? ov_info(vorbis.get(), -1) : nullptr;
  return info != nullptr ? static_cast<int>(std::min<long>(info->rate, INT_MAX)) : 0;
}

float ogg_stream_c::GetDuration() {
  const double total = open ? ov_time_total(vorbis.get(), -1) : 0.0;
  return total > 0.0 ? static_cast<float>(total) : 0.0f;
}
