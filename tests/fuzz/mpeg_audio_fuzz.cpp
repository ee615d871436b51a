// Feeds arbitrary bytes to the MPEG audio decoder through a seekable memory
// stream or an unseekable pipe, with the output options, reads, peeks and
// seeks chosen by the first bytes.
#include "audio/mpeg_audio_stream.h"
#include "support/pipe_stream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size)
{
  if (_size < 4)
    return 0;
  uint8 options = _data[0];
  uint8 moves = _data[1];
  uint16 seek_fraction = uint16(_data[2] | _data[3] << 8);
  std::vector<uint8> bytes(_data + 4, _data + _size);

  memory_stream_c memory;
  memory.Open(bytes.data(), int64(bytes.size()), 0);
  velmora_test::pipe_stream_c pipe(bytes);
  data_stream_c* input = (options & 0x80) ? static_cast<data_stream_c*>(&pipe) : &memory;

  static const int channel_modes[4] = {0, 1, 2, -2};
  mpeg_audio_stream_c decoder;
  int rate = 0, stereo = 0;
  if (decoder.Open(input, rate, stereo, options & 1, (options >> 1) & 3, channel_modes[(options >> 3) & 3]) != 0)
    return 0;
  if (options & 0x20) {
    float gain = 0.5f;
    float bands[32];
    for (int i = 0; i < 32; ++i)
      bands[i] = float(i) / 31.0f;
    float matrix[9] = {1, 0.5f, 1, 0.5f, 1, 0.5f, 0.5f, 0.5f, 2};
    decoder.Control(mpeg_audio_stream_c::control_set_gain, &gain, 0);
    decoder.Control(mpeg_audio_stream_c::control_set_equalizer, bands, 0);
    decoder.Control(mpeg_audio_stream_c::control_set_channel_matrix, matrix, 0);
    // Layer III: the 576-line equaliser (other layers average it into bands).
    float lines[576];
    for (int i = 0; i < 576; ++i)
      lines[i] = float(i % 7) / 6.0f;
    decoder.Control(mpeg_audio_stream_c::control_set_line_equalizer, lines, 0);
  }
  if (options & 0x40)
    decoder.Control(mpeg_audio_stream_c::control_set_seek_without_priming, nullptr, 1);

  std::vector<uint8> out(20000);
  int64 size = decoder.Control(data_stream_c::control_size, nullptr, 0);
  // Bounded work per input: a few reads, peeks and seeks.
  for (int step = 0; step < 8; ++step) {
    switch ((moves >> (step % 4 * 2)) & 3) {
    case 0:
      decoder.Read(out.data(), int64(out.size()));
      break;
    case 1:
      decoder.Peek(out.data(), 777);
      break;
    case 2:
      decoder.Seek(size * seek_fraction / 65535);
      break;
    default:
      decoder.Read(nullptr, 5000);
      break;
    }
    if (decoder.Control(data_stream_c::control_read_end, nullptr, 0))
      break;
  }
  return 0;
}
