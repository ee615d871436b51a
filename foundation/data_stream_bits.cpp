/*
 * Reads and writes runs of up to 32 bits at any bit offset, on top of the byte routines of the
 * stream. Reading and writing keep separate bit counts and bit orders. On a seekable stream
 * position stays on the partly used byte, which is read or merged again by the next call. An
 * unseekable stream cannot go back, so it holds that byte in read_byte or write_bits, and
 * FlushPendingBits has to send an unfinished one.
 */
#include "foundation/data_stream.h"

#include <algorithm>
#include <cstring>

namespace {

// Bit _index of the byte run in the given order: least significant first
// (0) takes bit i of a byte as its i-th bit, most significant first (1)
// takes bit 7 - i.
uint32 GetBit(const uint8* _bytes, int _index, int _order)
{
  // Index 10 lies in byte 1, at shift 2 in order 0 and at shift 5 in order 1.
  int shift = _order ? 7 - (_index & 7) : (_index & 7);
  return (_bytes[_index >> 3] >> shift) & 1u;
}

void SetBit(uint8* _bytes, int _index, int _order, uint32 _bit)
{
  int shift = _order ? 7 - (_index & 7) : (_index & 7);
  // Clears the bit before setting it, so old contents do not show through; _bit has to be 0 or 1.
  _bytes[_index >> 3] = uint8((_bytes[_index >> 3] & ~(1u << shift)) | (_bit << shift));
}

// Multi-bit values: least significant first puts the first bit at bit 0 of
// the value, most significant first at its highest bit.
uint32 Extract(const uint8* _bytes, int _first, int _count, int _order)
{
  // The first 3 bits of 0xA6 are 0, 1, 1 in order 0, giving 6, and 1, 0, 1 in order 1, giving 5.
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

// The inverse of Extract: it yields the bit that belongs at place _i of the run.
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
  // Five bytes are enough: 7 bits already used plus 32 wanted make 39.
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
      // Steps back onto the last byte if it has bits left. From bit 5, reading 6 bits makes 11:
      // two bytes are read, position goes back one and the next bit is 3. After a short read the
      // bit position restarts at 0.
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
    // The last byte fetched may have unused bits, and the device cannot deliver it again.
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
    // From bit 5, skipping 20 bits makes 25: position moves 3 bytes and the bit position becomes
    // 1.
    int64 total = read_bit_position + _count;
    Seek(position + total / 8);
    read_bit_position = int(total & 7);
    return;
  }
  // Uses up the held byte first, then skips whole bytes, and reads the last few bits so that
  // read_byte is loaded for the next call.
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
  // On an unseekable stream the partly used byte has already been consumed, so resetting the bit
  // position is enough.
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
    // Peeking past the end is normal when appending, so it must not show up as a short read. Only
    // the got bytes are copied, which leaves the pad value in the others.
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
  // With 6 bits pending, 5 more make 11: two bytes are written, position returns to the second and
  // 3 bits count as used.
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
  // Only the lowest bit of pad_bits is used here, repeated in each free place.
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
