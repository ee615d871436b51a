#pragma once

#include <cstring>
#include <exception>
#include <string>

#include "foundation/mbstring.h"
#include "foundation/memory_file.h"
#include "foundation/string.h"
#include "foundation/wstring.h"

// A growing whole output file in memory. Values go in little-endian at the
// position (typed ones aligned, raw ones not); growth zero-fills, so every
// alignment gap at the end is zero, while a gap skipped inside content
// written before is left as it was.
//
// Built with a name, it hands its whole content to the top writer of the
// writer stack when it is destroyed (and earlier on Flush and on assignment
// to it), so it is written in one piece. Built without one, it is memory
// only: its owner reads its size and bytes.
class ofs_file_c : public memory_file_c {
public:
  ofs_file_c() = default;
  explicit ofs_file_c(const char* _name);
  explicit ofs_file_c(const string_c& _name) : ofs_file_c(_name.GetData()) {}
  // The same path and a copy of the bytes; position 0.
  ofs_file_c(const ofs_file_c& _other);
  // A named file first hands its own content over, then takes the other's
  // path and a copy of its bytes; position 0.
  ofs_file_c& operator=(const ofs_file_c& _other);

  // A named file hands its content to the writer stack. A failed write is
  // raised from here when nothing else is unwinding; while an exception
  // unwinds through the file, raising would terminate the program, so the
  // failure is written to the standard error stream instead. Call Flush
  // first where a failure must be handled.
  ~ofs_file_c() noexcept(false);

  // Hands the content over now, as destruction does, and keeps it.
  void Flush();

  // Packing becomes the larger of the value and 1; the position is raised
  // to the next multiple of it, growing the file with zeros.
  void SetPacking(uint _packing);
  // Origin 0 start, 1 position, 2 end; a negative result becomes 0, one past
  // the end grows the file with zeros. Returns the new position.
  uint Seek(int _offset, int _origin);

  // Writable pointers into the bytes written so far: writers may seek past
  // the room they need, seek back and fill it through them.
  using memory_file_c::GetCurrent;
  uint8* GetCurrent() { return const_cast<uint8*>(memory_file_c::GetCurrent()); }
  using memory_file_c::PeekUChar;
  uchar* PeekUChar() { return const_cast<uchar*>(memory_file_c::PeekUChar()); }

  // Raw bytes at the position, unaligned; returns the size.
  uint Write(const void* _data, uint _size);
  void WriteByte(uint8 _value);
  void WriteWord(uint16 _value);
  void WriteDword(uint32 _value);

  // Aligned typed writes.
  ofs_file_c& operator<<(bool _value);
  ofs_file_c& operator<<(char _value) { return WriteAligned(_value); }
  ofs_file_c& operator<<(uchar _value) { return WriteAligned(_value); }
  ofs_file_c& operator<<(short _value) { return WriteAligned(_value); }
  ofs_file_c& operator<<(ushort _value) { return WriteAligned(_value); }
  ofs_file_c& operator<<(int _value) { return WriteAligned(_value); }
  ofs_file_c& operator<<(uint _value) { return WriteAligned(_value); }
  // long is 4 bytes in files whatever its size in this program.
  ofs_file_c& operator<<(long _value);
  ofs_file_c& operator<<(unsigned long _value);
  ofs_file_c& operator<<(float _value) { return WriteAligned(_value); }

  // Text: an aligned 32-bit length L, then (L > 0) the L characters and a
  // terminator, unaligned. A null text is empty.
  ofs_file_c& operator<<(const char* _text);
  ofs_file_c& operator<<(const string_c& _text);
  ofs_file_c& operator<<(const std::string& _text);
  ofs_file_c& operator<<(const mbstring_c& _text);
  ofs_file_c& operator<<(const char16_t* _text);
  ofs_file_c& operator<<(const std::u16string& _text);
  ofs_file_c& operator<<(const wstring_c& _text);

  // A nested block: the other file's size as an aligned 32-bit length, then
  // its bytes.
  ofs_file_c& operator<<(const ofs_file_c& _nested);

private:
  // Grows the content to at least the size, zero-filling the new bytes.
  void Grow(uint64 _size);
  // Stores the value at the aligned position, growing the file with zeros.
  template <typename value_t>
  ofs_file_c& WriteAligned(const value_t& _value) {
    uint64 offset = AlignedOffset(sizeof(value_t));
    Grow(offset + sizeof(value_t));
    std::memcpy(data + offset, &_value, sizeof(value_t));
    position = static_cast<uint>(offset + sizeof(value_t));
    return *this;
  }
  void WriteText(const void* _units, uint _unit_size, uint64 _length);
  void Deliver();

  int exceptions_at_construction = std::uncaught_exceptions();
};
