#pragma once

#include "foundation/types.h"

#include <memory>

// A byte and bit stream with an optional read cache (seekable streams) or
// write buffer (unseekable streams). Subclasses move the bytes (DoRead,
// DoPeek, DoWrite, DoSeek); this class keeps the position, the size, the
// buffers, the bit state and the flags.
//
// Streams can be chained: a stream with a parent hands every public
// operation to the last stream of the chain. Nothing here throws: failures
// answer 0, false or -1 and set the short-read or short-write flag.
class data_stream_c {
public:
  enum : uint32 {
    flag_open = 1,
    flag_readable = 2,
    flag_writable = 4,
    flag_seekable = 8,
    flag_growable = 0x10,
  };

  // Codes of Control.
  enum : int {
    control_position = 0,
    control_transferred = 1,
    control_read_end = 2,
    control_write_end = 3,
    control_size = 4,
    control_short_read = 9,
    control_take_short_read = 10,
    control_short_write = 11,
    control_take_short_write = 12,
    control_remaining = 13,
    control_remaining2 = 14,
    control_set_cache_size = 15,
    control_cache_size = 16,
    control_cache_ahead = 17,
    control_set_buffer_size = 18,
    control_buffer_size = 19,
    control_cache_index = 20,
    control_set_fill_value = 21,
    control_fill_value = 22,
    control_set_read_bit_order = 23,
    control_read_bit_order = 24,
    control_set_bit_order = 25,
    control_bit_order = 26,
    control_set_pad_bits = 27,
    control_pad_bits = 28,
    control_write_back_cache = 29, // + mode 0..2
    control_flush_write_buffer = 32, // + mode 0..2
    control_end_reading = 42,
    control_end_writing = 43,
    control_flush_writing = 44,
    control_at_end = 49,
    control_set_tee = 51,
  };

  data_stream_c();
  data_stream_c(const data_stream_c&) = delete;
  data_stream_c& operator=(const data_stream_c&) = delete;

  void Init(uint32 _flags, int64 _position, int64 _end);
  int Close();
  int Reset();

  // Links this stream in front of _parent; every operation then works on the
  // end of the chain. An owned parent is deleted when this stream closes.
  void AttachParent(data_stream_c* _parent, bool _owned);
  data_stream_c* GetParent() const { return parent; }

  int64 Read(void* _buffer, int64 _count);
  int64 Peek(void* _buffer, int64 _count);
  int64 Write(const void* _buffer, int64 _count);
  bool ReadExact(void* _buffer, int64 _count) { return _count > 0 && Read(_buffer, _count) == _count; }
  bool WriteExact(const void* _buffer, int64 _count) { return _count > 0 && Write(_buffer, _count) == _count; }

  int64 Seek(int64 _position);
  int64 SeekRelative(int64 _offset);
  int64 SeekFromEnd(int64 _offset);

  uint32 GetFlags() const;
  int SetCacheSize(int64 _size);
  int SetWriteBufferSize(int64 _size);

  // Typed reads: missing bytes read as the fill value when one is set,
  // otherwise as 0.
  uint8 ReadByte() { return ReadU8(); }
  uint8 PeekByte() { return PeekU8(); }
  bool WriteByte(uint8 _value) { return WriteU8(_value); }

  int8 ReadS8() { return int8(ReadU8()); }
  uint8 ReadU8();
  int16 ReadS16() { return int16(ReadU16()); }
  uint16 ReadU16();
  int16 ReadS16BE() { return int16(ReadU16BE()); }
  uint16 ReadU16BE();
  int32 ReadS32() { return int32(ReadU32()); }
  uint32 ReadU32();
  int32 ReadS32BE() { return int32(ReadU32BE()); }
  uint32 ReadU32BE();
  int64 ReadS64() { return int64(ReadU64()); }
  uint64 ReadU64();
  int64 ReadS64BE() { return int64(ReadU64BE()); }
  uint64 ReadU64BE();

  int8 PeekS8() { return int8(PeekU8()); }
  uint8 PeekU8();
  int16 PeekS16() { return int16(PeekU16()); }
  uint16 PeekU16();
  int16 PeekS16BE() { return int16(PeekU16BE()); }
  uint16 PeekU16BE();
  int32 PeekS32() { return int32(PeekU32()); }
  uint32 PeekU32();
  int32 PeekS32BE() { return int32(PeekU32BE()); }
  uint32 PeekU32BE();
  int64 PeekS64() { return int64(PeekU64()); }
  uint64 PeekU64();
  int64 PeekS64BE() { return int64(PeekU64BE()); }
  uint64 PeekU64BE();

  bool WriteU8(uint8 _value);
  bool WriteU16(uint16 _value);
  bool WriteU16BE(uint16 _value);
  bool WriteU32(uint32 _value);
  bool WriteU32BE(uint32 _value);
  bool WriteU64(uint64 _value);
  bool WriteU64BE(uint64 _value);

  // Reads up to the delimiter (not stored) into _buffer, always terminated.
  // 1 when the delimiter was reached; 0 when the line did not fit (its rest
  // is skipped) or the data ended.
  int ReadLine(char* _buffer, int _size, char _delimiter = '\n');
  int ReadString(char* _buffer, int _size) { return ReadLine(_buffer, _size, '\0'); }
  bool WriteString(const char* _text); // with its NUL
  bool WriteStringNoTerminator(const char* _text);

  int ReadBit() { return int(ReadBits(1)); }
  int PeekBit() { return int(PeekBits(1)); }
  uint32 ReadBits(int _count);
  uint32 PeekBits(int _count);
  void SkipBits(int64 _count);
  void AlignToByte();
  bool WriteBit(int _value) { return WriteBits(_value & 1, 1); }
  bool WriteBits(uint32 _value, int _count);
  bool FlushBits();

  virtual ~data_stream_c();

protected:
  // The base DoClose is Reset.
  virtual int DoClose();
  virtual int64 DoRead(void* _buffer, int64 _count);
  virtual int64 DoPeek(void* _buffer, int64 _count);
  virtual int64 DoWrite(const void* _buffer, int64 _count);
  virtual int64 DoSeek(int64 _position);

public:
  virtual int64 Control(int _code, void* _pointer, int64 _value);

private:
  data_stream_c* Last();
  const data_stream_c* Last() const;
  bool Seekable() const { return (flags & flag_seekable) != 0; }

  int64 ReadThrough(uint8* _buffer, int64 _count);
  void NoteShortRead(uint8* _buffer, int64 _done, int64 _count);
  int64 PeekThrough(uint8* _buffer, int64 _count);
  int64 WriteThrough(const uint8* _buffer, int64 _count);
  void SyncDevice();
  void EmptyCache();
  bool WriteBackCache(int _mode);
  bool FlushWriteBuffer(int _mode);
  bool SetBuffer(std::unique_ptr<uint8[]>& _heap, uint8* _inline, uint8*& _pointer, int64& _size, int64 _new_size);
  uint64 ReadValue(int _bytes, bool _big_endian, bool _peek);
  bool WriteValue(uint64 _value, int _bytes, bool _big_endian);
  uint32 ReadBitsAt(int _count, bool _peek);
  bool FlushPendingBits();

  uint8 cache_inline[8];
  std::unique_ptr<uint8[]> cache_heap;
  uint8* cache = nullptr;
  int64 cache_size = 0;
  int64 cache_fill = 0;
  int64 cache_index = 0;
  int64 cache_offset = 0;
  bool cache_dirty = false;

  uint8 buffer_inline[8];
  std::unique_ptr<uint8[]> buffer_heap;
  uint8* write_buffer = nullptr;
  int64 write_buffer_size = 0;
  int64 write_buffer_fill = 0;

  int read_bit_order = 0; // 0 least significant bit first, 1 most significant first
  int read_bit_position = 0;
  uint8 read_byte = 0;
  int write_bit_order = 0;
  int write_bit_count = 0;
  uint32 write_bits = 0;
  uint8 pad_bits = 0;

  int fill_value = -1;
  bool short_read = false;
  bool short_write = false;

  int64 position = 0;
  int64 transferred = 0;
  int64 end = 0;

  data_stream_c* parent = nullptr;
  bool owns_parent = false;
  data_stream_c* tee = nullptr;
  uint32 flags = 0;
};

// A stream over a block of memory, fixed or growing. Buffers that the stream
// frees or reallocates (delete mode, growable streams) must come from
// std::malloc.
class memory_stream_c : public data_stream_c {
public:
  enum : int { mode_writable = 1, mode_delete = 2 };
  enum : int { control_set_truncate = 36, control_truncate = 37 };

  memory_stream_c() = default;
  ~memory_stream_c() override;

  int Open(void* _buffer, int64 _size, int _mode);
  int OpenGrowable(uint8** _buffer_variable, int64* _size_variable, int64 _reserve);
  int64 Resize(int64 _size);

  int64 Control(int _code, void* _pointer, int64 _value) override;

protected:
  int DoClose() override;
  int64 DoRead(void* _buffer, int64 _count) override;
  int64 DoPeek(void* _buffer, int64 _count) override;
  int64 DoWrite(const void* _buffer, int64 _count) override;
  int64 DoSeek(int64 _position) override;

private:
  void Forget();

  uint8* data = nullptr;
  int64* size_variable = nullptr;
  uint8** buffer_variable = nullptr;
  int64 size = 0;
  int64 offset = 0;
  int64 allocated = 0;
  int64 reserve = 0;
  bool delete_at_close = false;
  bool truncate_at_close = false;
};

// A window of a given length onto another stream, from an offset.
class sub_stream_c : public data_stream_c {
public:
  sub_stream_c() = default;
  ~sub_stream_c() override;

  int Open(data_stream_c* _parent, int64 _offset, int64 _length);

protected:
  int64 DoRead(void* _buffer, int64 _count) override;
  int64 DoPeek(void* _buffer, int64 _count) override;
  int64 DoWrite(const void* _buffer, int64 _count) override;
  int64 DoSeek(int64 _position) override;

private:
  data_stream_c* source = nullptr;
  int64 window_offset = 0;
  int64 window_position = 0;
  int64 window_length = 0;
};
