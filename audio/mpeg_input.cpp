/*
 * Keeps a sliding window of the input in memory and finds, checks and steps over MPEG frame
 * headers in it. ParseHeader calls FindSync until a header agrees with the reference one, and
 * FindSync has FillWindow drop consumed bytes and read more. They share reader.position, in bits,
 * and frame_start, in bytes, both counted from the start of the window, so FillWindow must shift
 * them along with the data. ProbeHeader stands apart: it reads headers straight from the input and
 * leaves the window alone.
 */
#include "audio/mpeg_audio_stream.h"
#include "audio/mpeg_tables.h"

#include <algorithm>
#include <cstring>

void mpeg_audio_stream_c::FillWindow()
{
  int64 held_bits = int64(window_held) * 8;
  // EndFrame can set a position beyond the bytes held; without this limit the byte count for
  // memmove would go negative.
  if (reader.position > held_bits)
    reader.position = held_bits;
  int consumed = int(reader.position >> 3);
  if (window_held - consumed > window_threshold)
    return;
  std::memmove(window.data(), window.data() + consumed, size_t(window_held - consumed));
  window_held -= consumed;
  reader.position -= int64(consumed) * 8;
  frame_start -= consumed;
  int64 got = input->Read(window.data() + window_held, window_size - window_held);
  window_held += int(std::clamp<int64>(got, 0, window_size - window_held));
  // A parent that answers nothing without admitting its end would keep this
  // loop going for ever: an empty read ends it too.
  while (window_held < 2048 && !input->Control(control_read_end, nullptr, 0)) {
    got = input->Read(window.data() + window_held, window_size - window_held);
    if (got <= 0)
      break;
    window_held += int(std::min<int64>(got, window_size - window_held));
  }
  std::memset(window.data() + window_held, 0, window.size() - size_t(window_held));
}

int mpeg_audio_stream_c::FindSync()
{
  reader.position = (reader.position + 7) & ~int64(7);
  FillWindow();
  if (window_held < 4)
    return 0;
  const uint8* bytes = window.data();
  int at = int(reader.position >> 3);
  for (;;) {
    while (at + 1 < window_held && !(bytes[at] == 0xFF && bytes[at + 1] >= 0xE0))
      ++at;
    if (at + 1 < window_held) {
      // A run of 0xFF bytes synchronises on its last 0xFF.
      while (at + 2 < window_held && bytes[at + 1] == 0xFF && bytes[at + 2] >= 0xE0)
        ++at;
      frame_start = at;
      // The sync word is eleven set bits, so the header fields start 3 bits into the second byte.
      reader.position = int64(at + 1) * 8 + 3;
      return 1;
    }
    // Keep the last byte: it may be the first half of a sync word.
    reader.position = int64(std::min(at, window_held)) * 8;
    FillWindow();
    if (window_held < 4)
      return 0;
    at = int(reader.position >> 3);
  }
}

int mpeg_audio_stream_c::ParseHeader(bool _take_reference)
{
  for (;;) {
    if (!FindSync()) {
      // Index 0 tells the layer decoders that the input has ended. It is unambiguous because the
      // test below refuses frames that carry it.
      header.bitrate_index = 0;
      return 0;
    }
    header.version = mpeg_tables::Version(GetBits(2));
    header.layer = 3 - int(GetBits(2));
    header.crc = GetBits(1) == 0;
    header.bitrate_index = int(GetBits(4));
    header.rate_index = int(GetBits(2));
    header.padding = int(GetBits(1));
    GetBits(1);
    header.mode = int(GetBits(2));
    header.mode_extension = int(GetBits(2));
    GetBits(4);
    // Joint stereo counts as plain stereo, since a stream may switch between the two from frame to
    // frame.
    int channel_class = header.mode == 1 ? 0 : header.mode;
    if (_take_reference) {
      reference_layer = header.layer;
      reference_rate_index = header.rate_index;
      reference_version = header.version;
      reference_class = channel_class;
    }
    // The reserved values are refused even as a reference, and MPEG 2.5
    // exists only for Layer III: such a header would give a rate of 0 and
    // divide by it further on.
    bool defined = header.version != 3 && header.layer != 3 && header.rate_index != 3 &&
                   (header.version != 2 || header.layer == 2);
    if (defined && header.version == reference_version && header.layer == reference_layer &&
        header.rate_index == reference_rate_index && channel_class == reference_class &&
        header.bitrate_index != 0 && header.bitrate_index != 15) {
      if (header.crc)
        GetBits(16);
      return 1;
    }
    // The 32 header bits less 20 leave bit 12, which FindSync rounds up to 16: the search goes on
    // at the third byte of the refused header.
    reader.position -= 20;
  }
}

int mpeg_audio_stream_c::ProbeHeader(int& _version, int& _layer, int& _rate, int& _two_channels, int& _bitrate)
{
  bool seekable = (input->GetFlags() & flag_seekable) != 0;
  if (seekable)
    input->Seek(0);
  uint8 bytes[4] = {};
  int64 sum = 0;
  for (int frames = 0;;) {
    uint8 peeked[4];
    // After the first frame a short peek keeps the previous header in bytes, so a stream that ends
    // early repeats its last bitrate in the average of 8.
    if (input->Peek(peeked, 4) == 4)
      std::memcpy(bytes, peeked, 4);
    else if (frames == 0)
      return 0;
    if (bytes[0] != 0xFF || bytes[1] < 0xE0)
      return 0;
    _version = mpeg_tables::Version(bytes[1] >> 3);
    _layer = 3 - ((bytes[1] >> 1) & 3);
    if (_version == 3 || _layer == 3 || (_version == 2 && _layer != 2))
      return 0;
    _two_channels = (bytes[3] >> 6) != 3;
    _rate = mpeg_tables::SamplingRate(_version, (bytes[2] >> 2) & 3);
    _bitrate = mpeg_tables::Bitrate(_version, _layer, bytes[2] >> 4) * 1000;
    if (_rate == 0 || _bitrate == 0)
      return 0;
    if (!seekable || _layer != 2)
      return 1;
    sum += _bitrate;
    if (++frames == 8)
      break;
    int padding = (bytes[2] >> 1) & 1;
    // At 128000 bit/s and 44100 Hz, 144 * 128000 / 44100 gives 417 bytes, plus one when padded.
    input->SeekRelative(int64(_bitrate) * (_version == 0 ? 144 : 72) / _rate + padding);
  }
  _bitrate = int(sum / 8);
  input->Seek(0);
  return 1;
}

int mpeg_audio_stream_c::CurrentBitrate() const
{
  return mpeg_tables::Bitrate(header.version, header.layer, header.bitrate_index) * 1000;
}

int mpeg_audio_stream_c::CurrentRate() const
{
  return mpeg_tables::SamplingRate(header.version, header.rate_index);
}

void mpeg_audio_stream_c::EndFrame(int64 _frame_bytes)
{
  // Counting from frame_start, not from the current position, skips unread bits and undoes an
  // overrun.
  reader.position = (int64(frame_start) + _frame_bytes) * 8;
}
