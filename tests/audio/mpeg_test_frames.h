#pragma once

// Builders of small MPEG audio streams for the decoder tests: frames whose
// header fields the test chooses, with silence or a simple signal in one
// subband.

#include "foundation/types.h"

#include <vector>

namespace mpeg_test {

class bit_writer_c {
public:
  void Put(uint32 _value, int _count)
  {
    for (int i = _count - 1; i >= 0; --i) {
      if (bits % 8 == 0)
        bytes.push_back(0);
      if ((_value >> i) & 1)
        bytes.back() |= uint8(0x80 >> (bits % 8));
      ++bits;
    }
  }
  std::vector<uint8> bytes;
  int bits = 0;
};

struct frame_t {
  int version_bits = 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG 2.5, 1 reserved
  int layer_bits = 2;   // 3 Layer I, 2 Layer II, 1 Layer III, 0 reserved
  int bitrate_index = 4;
  int rate_index = 1; // 48 kHz for MPEG-1
  int padding = 0;
  int mode = 0; // 0 stereo, 3 single channel
  bool crc = false;
  int frame_bytes = 192; // total length, header included
  bool signal = false;   // one allocated subband (0) with a varying signal
  int scalefactor = 10;
  int phase = 0;
};

inline void PutHeader(bit_writer_c& _writer, const frame_t& _frame)
{
  _writer.Put(0x7FF, 11);
  _writer.Put(uint32(_frame.version_bits), 2);
  _writer.Put(uint32(_frame.layer_bits), 2);
  _writer.Put(_frame.crc ? 0 : 1, 1);
  _writer.Put(uint32(_frame.bitrate_index), 4);
  _writer.Put(uint32(_frame.rate_index), 2);
  _writer.Put(uint32(_frame.padding), 1);
  _writer.Put(0, 1);
  _writer.Put(uint32(_frame.mode), 2);
  _writer.Put(0, 2);
  _writer.Put(0, 4);
  if (_frame.crc)
    _writer.Put(0xBEEF, 16);
}

// Layer I: allocation 4 (5-bit samples) in subband 0 of every channel.
inline std::vector<uint8> Layer1Frame(frame_t _frame)
{
  _frame.layer_bits = 3;
  bit_writer_c writer;
  PutHeader(writer, _frame);
  int channels = _frame.mode == 3 ? 1 : 2;
  for (int band = 0; band < 32; ++band)
    for (int channel = 0; channel < channels; ++channel)
      writer.Put(band == 0 && _frame.signal ? 4 : 0, 4);
  if (_frame.signal) {
    for (int channel = 0; channel < channels; ++channel)
      writer.Put(uint32(_frame.scalefactor), 6);
    for (int slot = 0; slot < 12; ++slot)
      for (int channel = 0; channel < channels; ++channel)
        writer.Put(uint32((slot * 5 + _frame.phase + channel * 9) % 31), 5);
  }
  writer.bytes.resize(size_t(_frame.frame_bytes), 0);
  return writer.bytes;
}

// Layer II, MPEG-1 at 48 kHz and at most 48 kbit/s per channel (eight
// subbands; allocation 4 selects 15 levels in 4 bits in subband 0).
inline std::vector<uint8> Layer2Frame(frame_t _frame)
{
  _frame.layer_bits = 2;
  bit_writer_c writer;
  PutHeader(writer, _frame);
  int channels = _frame.mode == 3 ? 1 : 2;
  for (int band = 0; band < 8; ++band)
    for (int channel = 0; channel < channels; ++channel)
      writer.Put(band == 0 && _frame.signal ? 4 : 0, band < 2 ? 4 : 3);
  if (_frame.signal) {
    for (int channel = 0; channel < channels; ++channel)
      writer.Put(2, 2); // one scalefactor for the three parts
    for (int channel = 0; channel < channels; ++channel)
      writer.Put(uint32(_frame.scalefactor), 6);
    for (int granule = 0; granule < 12; ++granule)
      for (int channel = 0; channel < channels; ++channel)
        for (int k = 0; k < 3; ++k)
          writer.Put(uint32((granule * 3 + k + _frame.phase + channel * 4) % 15), 4);
  }
  writer.bytes.resize(size_t(_frame.frame_bytes), 0);
  return writer.bytes;
}

// A Layer II stream of _count frames (MPEG-1, 48 kHz, 64 kbit/s for two
// channels, 48 kbit/s for one: both pick the eight-subband table).
inline std::vector<uint8> Layer2Stream(int _count, int _mode = 0, bool _signal = true)
{
  std::vector<uint8> stream;
  for (int i = 0; i < _count; ++i) {
    frame_t frame;
    frame.mode = _mode;
    if (_mode == 3) {
      frame.bitrate_index = 2;
      frame.frame_bytes = 144;
    }
    frame.signal = _signal;
    frame.phase = i;
    std::vector<uint8> bytes = Layer2Frame(frame);
    stream.insert(stream.end(), bytes.begin(), bytes.end());
  }
  return stream;
}

// A Layer I stream of _count frames (MPEG-1, 44.1 kHz, 256 kbit/s: 69 or,
// with padding, 70 slots of 4 bytes).
inline std::vector<uint8> Layer1Stream(int _count, int _mode = 0)
{
  std::vector<uint8> stream;
  int64 remainder = 0;
  for (int i = 0; i < _count; ++i) {
    frame_t frame;
    frame.bitrate_index = 8;
    frame.rate_index = 0;
    frame.mode = _mode;
    frame.signal = true;
    frame.phase = i;
    // 12 x 256000 / 44100 slots = 69.66...: pad when the fraction carries.
    remainder += 12 * 256000 % 44100;
    frame.padding = remainder >= 44100 ? 1 : 0;
    if (frame.padding)
      remainder -= 44100;
    frame.frame_bytes = (12 * 256000 / 44100 + frame.padding) * 4;
    std::vector<uint8> bytes = Layer1Frame(frame);
    stream.insert(stream.end(), bytes.begin(), bytes.end());
  }
  return stream;
}

} // namespace mpeg_test
