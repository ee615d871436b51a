#include "foundation/data_stream.h"

#include <algorithm>
#include <cstring>

namespace {

// Bit _index of the byte run in the given order: least significant first
// (0) takes bit i of a byte as its i-th bit, most significant first (1)
// takes bit 7 - i.
uint32 GetBit(const uint8* _bytes, int _index, int _order)
{
  int shift = _order ? 7 - (_index & 7) : (_index & 7);
  return (_bytes[_index >> 3] >> shift) & 1u;
}

void SetBit(uint8* _bytes, int _index, int _order, uint32 _bit)
{
  int shift = _order ? 7 - (_index & 7) : (_index & 7);
  _bytes[_index >> 3] = uint8((_bytes[_index >> 3] & ~(1u << shift)) | (_bit << shift));
}

// Multi-bit values: least significant first puts the first bit at bit 0 of
// the value, most significant first at its highest bit.
uint32 Extract(const uint8* _bytes, int _first, int _count, int _order)
{
  uint32 value = 0;
  for (int i = 0; i < _count; ++i) {
    uint32 bit = GetBit(_bytes, _first + i, _order);
    if (_order)
      value = (value << 1) | bit;
    else
      value |= bit << i;
  }
  return value;
}

uint32 BitOfValue(uint32 _value, int _i, int _count, int _order)
{
  return _order ? (_value >> (_count - 1 - _i)) & 1u : (_value >> _i) & 1u;
}

} // namespace

uint32 data_stream_c::ReadBitsAt(int _count, bool _peek)
{
  if (!(flags & flag_readable) || _count <= 0)
    return 0;
  _count = std::min(_count, 32);
  uint8 bytes[5] = {};
  int total = read_bit_position + _count;
  if (Seekable()) {
    int needed = (total + 7) / 8;
    int64 start = position;
    int64 got = ReadThrough(bytes, needed);
    uint32 value = Extract(bytes, read_bit_position, _count, read_bit_order);
    if (_peek) {
      Seek(start);
    } else if ((total & 7) != 0 && got == needed) {
      Seek(position - 1);
      read_bit_position = total & 7;
    } else {
      read_bit_position = 0;
    }
    return value;
  }
  // Unseekable: the partly used byte waits in read_byte.
  int have = read_bit_position ? 1 : 0;
  bytes[0] = read_byte;
  int needed = (total + 7) / 8 - have;
  if (needed > 0) {
    if (_peek)
      PeekThrough(bytes + have, needed);
    else
      ReadThrough(bytes + have, needed);
  }
  uint32 value = Extract(bytes, read_bit_position, _count, read_bit_order);
  if (!_peek) {
    if (needed > 0)
      read_byte = bytes[have + needed - 1];
    read_bit_position = total & 7;
  }
  return value;
}

uint32 data_stream_c::ReadBits(int _count)
{
  if (parent)
    return Last()->ReadBits(_count);
  return ReadBitsAt(_count, false);
}

uint32 data_stream_c::PeekBits(int _count)
{
  if (parent)
    return Last()->PeekBits(_count);
  return ReadBitsAt(_count, true);
}

void data_stream_c::SkipBits(int64 _count)
{
  if (parent)
    return Last()->SkipBits(_count);
  if (!(flags & flag_readable) || _count <= 0)
    return;
  if (Seekable()) {
    int64 total = read_bit_position + _count;
    Seek(position + total / 8);
    read_bit_position = int(total & 7);
    return;
  }
  if (read_bit_position) {
    int rest = 8 - read_bit_position;
    if (_count < rest) {
      read_bit_position += int(_count);
      return;
    }
    _count -= rest;
    read_bit_position = 0;
  }
  if (_count >= 8)
    Read(nullptr, _count / 8);
  if (_count & 7)
    ReadBitsAt(int(_count & 7), false);
}

void data_stream_c::AlignToByte()
{
  if (parent)
    return Last()->AlignToByte();
  if (read_bit_position && Seekable())
    Seek(position + 1);
  read_bit_position = 0;
}

bool data_stream_c::WriteBits(uint32 _value, int _count)
{
  if (parent)
    return Last()->WriteBits(_value, _count);
  if (!(flags & flag_writable) || _count <= 0)
    return false;
  _count = std::min(_count, 32);
  if (!Seekable()) {
    for (int i = 0; i < _count; ++i) {
      uint32 bit = BitOfValue(_value, i, _count, write_bit_order);
      int shift = write_bit_order ? 7 - write_bit_count : write_bit_count;
      write_bits |= bit << shift;
      if (++write_bit_count == 8) {
        uint8 byte = uint8(write_bits);
        write_bits = 0;
        write_bit_count = 0;
        if (WriteThrough(&byte, 1) != 1)
          return false;
      }
    }
    return true;
  }
  // Seekable: merge the bits into the bytes already there (missing ones
  // read as the pad value) and write them back.
  int total = write_bit_count + _count;
  int needed = (total + 7) / 8;
  uint8 bytes[5];
  std::memset(bytes, pad_bits, sizeof bytes);
  if (flags & flag_readable) {
    uint8 existing[5];
    bool short_before = short_read;
    int64 got = PeekThrough(existing, needed);
    short_read = short_before;
    std::memcpy(bytes, existing, size_t(got));
  }
  for (int i = 0; i < _count; ++i)
    SetBit(bytes, write_bit_count + i, write_bit_order, BitOfValue(_value, i, _count, write_bit_order));
  int64 written = WriteThrough(bytes, needed);
  if (written != needed) {
    write_bit_count = 0;
    return false;
  }
  if (total & 7) {
    Seek(position - 1);
    write_bit_count = total & 7;
  } else {
    write_bit_count = 0;
  }
  return true;
}

bool data_stream_c::FlushPendingBits()
{
  if (write_bit_count == 0)
    return true;
  if (Seekable()) {
    // The partial byte is already written; step past it.
    write_bit_count = 0;
    Seek(position + 1);
    return true;
  }
  uint32 pad = pad_bits;
  for (int i = write_bit_count; i < 8; ++i) {
    int shift = write_bit_order ? 7 - i : i;
    write_bits |= (pad & 1u) << shift;
  }
  uint8 byte = uint8(write_bits);
  write_bits = 0;
  write_bit_count = 0;
  return WriteThrough(&byte, 1) == 1;
}

bool data_stream_c::FlushBits()
{
  if (parent)
    return Last()->FlushBits();
  return FlushPendingBits();
}

int64 data_stream_c::Control(int _code, void* _pointer, int64 _value)
{
  if (parent)
    return parent->Control(_code, _pointer, _value);
  switch (_code) {
  case control_position:
    return position;
  case control_transferred:
    return Seekable() ? position : transferred;
  case control_read_end:
    if (!(flags & flag_readable))
      return 1;
    if (cache_fill > cache_index)
      return 0;
    return Control(control_at_end, nullptr, 0);
  case control_write_end:
    if (!(flags & flag_writable))
      return 1;
    if (Seekable())
      return position == end && !(flags & flag_growable) ? 1 : 0;
    return 0;
  case control_size:
    return end;
  case control_short_read:
    return short_read ? 1 : 0;
  case control_take_short_read: {
    bool was = short_read;
    short_read = false;
    return was ? 1 : 0;
  }
  case control_short_write:
    return short_write ? 1 : 0;
  case control_take_short_write: {
    bool was = short_write;
    short_write = false;
    return was ? 1 : 0;
  }
  case control_remaining:
  case control_remaining2:
    return end - position;
  case control_set_cache_size:
    return SetCacheSize(_value);
  case control_cache_size:
    return cache_size;
  case control_cache_ahead:
    return cache_fill - cache_index;
  case control_set_buffer_size:
    return Seekable() ? SetCacheSize(_value) : SetWriteBufferSize(_value);
  case control_buffer_size:
    return Seekable() ? cache_size : write_buffer_size;
  case control_cache_index:
    return cache_index;
  case control_set_fill_value: {
    int previous = fill_value;
    fill_value = _value < 0 ? -1 : int(_value & 0xFF);
    return previous;
  }
  case control_fill_value:
    return fill_value;
  case control_set_read_bit_order: {
    int previous = read_bit_order;
    read_bit_order = _value != 0;
    return previous;
  }
  case control_read_bit_order:
    return read_bit_order;
  case control_set_bit_order: {
    int& order = Seekable() ? read_bit_order : write_bit_order;
    int previous = order;
    order = _value != 0;
    return previous;
  }
  case control_bit_order:
    return Seekable() ? read_bit_order : write_bit_order;
  case control_set_pad_bits: {
    int previous = pad_bits;
    pad_bits = _value ? 0xFF : 0;
    return previous;
  }
  case control_pad_bits:
    return pad_bits;
  case control_write_back_cache:
  case control_write_back_cache + 1:
  case control_write_back_cache + 2:
    return WriteBackCache(_code - control_write_back_cache) ? 1 : 0;
  case control_flush_write_buffer:
  case control_flush_write_buffer + 1:
  case control_flush_write_buffer + 2:
    return FlushWriteBuffer(_code - control_flush_write_buffer) ? 1 : 0;
  case control_end_reading:
    if (flags & flag_readable) {
      AlignToByte();
      if (!WriteBackCache(2))
        return 0;
      if (!Seekable())
        flags &= ~flag_readable;
    }
    return 1;
  case control_end_writing:
    if (!(flags & flag_writable))
      return 0;
    if (!FlushPendingBits() || !FlushWriteBuffer(0))
      return 0;
    flags &= ~flag_writable;
    return 1;
  case control_flush_writing:
    if (flags & flag_writable) {
      FlushPendingBits();
      FlushWriteBuffer(1);
    }
    return 1;
  case control_at_end:
    return position == end ? 1 : 0;
  case control_set_tee:
    tee = static_cast<data_stream_c*>(_pointer);
    if (tee == this)
      tee = nullptr; // a stream teeing into itself would recurse without end
    return 0;
  default:
    return 0;
  }
}
