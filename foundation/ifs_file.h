#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "foundation/mbstring.h"
#include "foundation/memory_file.h"
#include "foundation/string.h"
#include "foundation/wstring.h"

// A whole input file held in memory and parsed in place.
//
// Built from a name, it has the top reader open the file's full path once and takes size and bytes from
// that open (a missing file raises file_error_c cause 2 before anything is allocated; one of more than
// most_whole_file_bytes, cause 12). Built from memory, or
// as a nested block of another file, it is a view: it owns nothing and its
// owner must outlive it.
//
// Reading never throws and never reads past the end: a typed read that does
// not fit leaves its target and the position unchanged, raw reads return 0,
// peeks return null. Readers detect truncation from that.
class ifs_file_c : public memory_file_c {
public:
  // Empty: no content, position 0, packing 4, no path.
  ifs_file_c() = default;
  // A view of caller memory, neither owned nor copied.
  ifs_file_c(const void* _memory, uint _size);
  // Loads the whole file through the reader stack.
  explicit ifs_file_c(const char* _name);
  explicit ifs_file_c(const string_c& _name) : ifs_file_c(_name.GetData()) {}

  // Its own copy of every byte, whatever the source's position; position 0.
  ifs_file_c(const ifs_file_c& _other);
  // _copy false: a view of the source's bytes (the source must outlive it).
  ifs_file_c(const ifs_file_c& _other, bool _copy);
  ifs_file_c& operator=(const ifs_file_c& _other);
  ifs_file_c(ifs_file_c&& _other) noexcept;
  ifs_file_c& operator=(ifs_file_c&& _other) noexcept;

  // Packing becomes the larger of the value and 1.
  void SetPacking(uint _packing) { packing = _packing > 1 ? _packing : 1; }

  // Origin 0 start, 1 position, 2 end; the result is clamped to 0..size.
  uint Seek(int _offset, int _origin);

  // Copies the smaller of the size and the remaining bytes, advances by
  // that count and returns it.
  uint Read(void* _buffer, uint _size);
  // Unaligned little-endian reads; 0 without moving when they do not fit.
  uint8 ReadByte();
  uint16 ReadWord();
  uint32 ReadDword();
  uint8 PeekByte() const;
  uint16 PeekWord() const;
  uint32 PeekDword() const;

  // Aligned typed reads.
  ifs_file_c& operator>>(bool& _value);
  ifs_file_c& operator>>(char& _value) { return ReadAligned(_value); }
  ifs_file_c& operator>>(uchar& _value) { return ReadAligned(_value); }
  ifs_file_c& operator>>(short& _value) { return ReadAligned(_value); }
  ifs_file_c& operator>>(ushort& _value) { return ReadAligned(_value); }
  ifs_file_c& operator>>(int& _value) { return ReadAligned(_value); }
  ifs_file_c& operator>>(uint& _value) { return ReadAligned(_value); }
  // long is 4 bytes in files whatever its size in this program.
  ifs_file_c& operator>>(long& _value);
  ifs_file_c& operator>>(unsigned long& _value);
  ifs_file_c& operator>>(float& _value) { return ReadAligned(_value); }

  // Text: an aligned 32-bit length L, L characters and a terminator. The
  // target takes the text up to its first NUL; length 0 empties it; text
  // running past the end leaves it unchanged, the position after the length.
  ifs_file_c& operator>>(string_c& _text);
  ifs_file_c& operator>>(std::string& _text);
  ifs_file_c& operator>>(mbstring_c& _text);
  ifs_file_c& operator>>(std::u16string& _text);
  ifs_file_c& operator>>(wstring_c& _text);
  // The L characters of an 8-bit text as they are stored, NUL bytes and
  // all (a view of this file's bytes), for a reader that must see what the
  // text extraction cuts: a name that holds a NUL (CheckFileName). False,
  // as the extraction leaves its target, when no text fits.
  bool ExtractStoredText(std::string_view& _text);

  // A nested block: an aligned 32-bit length L and L bytes. The target
  // becomes a view of the bytes (this file must outlive it) with this file's
  // path and packing, and the position moves past them. L = 0 empties the
  // target; a block running past the end leaves the target as it was and
  // the position just after the length.
  ifs_file_c& operator>>(ifs_file_c& _nested);
  // The same, but the target gets its own copy of the block's bytes.
  ifs_file_c& ExtractNestedCopy(ifs_file_c& _nested);

private:
  // Reads the value at the aligned position; false, nothing changed, when
  // it does not fit.
  template <typename value_t>
  bool TryReadAligned(value_t& _value) {
    uint64 offset = AlignedOffset(sizeof(value_t));
    if (offset + sizeof(value_t) > size)
      return false;
    std::memcpy(&_value, data + offset, sizeof(value_t));
    position = static_cast<uint>(offset + sizeof(value_t));
    return true;
  }
  template <typename value_t>
  ifs_file_c& ReadAligned(value_t& _value) {
    TryReadAligned(_value);
    return *this;
  }
  // The value at the position, unaligned; 0 (and no move) when it does not fit.
  template <typename value_t>
  value_t PeekUnaligned() const;
  template <typename value_t>
  value_t ReadUnaligned();
  // Reads the length word of a text or block; false when it does not fit.
  bool ReadLength(uint32& _length);
  // Reads a text of L units of the given size; null when it does not fit.
  const uint8* ReadText(uint _unit_size, uint32& _length);
  // An 8-bit text up to its first NUL; false when the target stays as it was.
  bool ExtractText(std::string_view& _text);
  // A 16-bit text up to its first 0 unit; false when the target stays as it was.
  bool ExtractText(std::u16string& _text);
  // The block after the length word, or false when it does not fit.
  bool ReadBlock(ifs_file_c& _nested, const uint8*& _bytes, uint32& _length);
};
