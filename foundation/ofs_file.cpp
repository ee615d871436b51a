/*
 * Builds a file's content in memory and hands it over whole to the top writer of the stack. Writes
 * first make room through Grow, which may move the bytes, then store and advance the position.
 * Typed values and length words go through WriteAligned, raw bytes through Write. Deliver serves
 * Flush, assignment and destruction, so a named file needs a writer on the stack at each of those
 * moments.
 */
#include "foundation/ofs_file.h"

#include <cstring>
#include <iostream>
#include <stdexcept>

#include "foundation/bound_text.h"
#include "foundation/file_access.h"
#include "foundation/file_error.h"

ofs_file_c::ofs_file_c(const char* _name) {
  path = full_path_c(_name);
}

ofs_file_c::ofs_file_c(const ofs_file_c& _other) : memory_file_c() {
  // The base starts empty rather than copied, because a copied data pointer would still refer to
  // the other file's storage.
  path = _other.path;
  packing = _other.packing;
  TakeCopy(_other.data, _other.size);
}

ofs_file_c& ofs_file_c::operator=(const ofs_file_c& _other) {
  // Delivery precedes the self-assignment test, so assigning a named file to itself still writes
  // it out.
  if (path.GetLength() > 0)
    Deliver();
  if (&_other == this) {
    position = 0;
    return *this;
  }
  path = _other.path;
  packing = _other.packing;
  TakeCopy(_other.data, _other.size);
  position = 0;
  return *this;
}

ofs_file_c::~ofs_file_c() noexcept(false) {
  if (path.GetLength() == 0)
    return;
  // A file built while one exception is already in flight stores 1, so a count of 1 here means
  // nothing new is unwinding and a failure may be raised.
  if (std::uncaught_exceptions() <= exceptions_at_construction) {
    Deliver();
    return;
  }
  try {
    Deliver();
  } catch (const file_error_c& _error) {
    std::cerr << _error;
  } catch (const std::exception& _error) {
    std::cerr << "ofs_file_c: path=\"" << TellableText(path.GetData()) << "\" " << PrintableText(_error.what()) << '\n';
  }
}

void ofs_file_c::Flush() {
  // Nothing records the delivery, so a named file is written whole again at destruction.
  Deliver();
}

void ofs_file_c::Deliver() {
  output_access_c* writer = output_access_c::GetTop();
  if (writer == nullptr)
    throw file_error_c(path, file_error_c::cause_unspecified, "No file writer");
  uint written = writer->Write(path.GetData(), data, size);
  // A writer that stores less than the whole file has lost data; saying
  // nothing would report that as success.
  if (written != size)
    throw file_error_c(path, file_error_c::cause_unspecified);
}

void ofs_file_c::Grow(uint64 _size) {
  if (_size <= size)
    return;
  // Sizes are kept in 32 bits; a larger one would wrap in the cast below.
  if (_size > 0xFFFFFFFFull)
    throw std::length_error("void ofs_file_c::Grow(uint64 _size)");
  uint64 words = (_size + 3) / 4;
  if (words > storage.size())
    storage.resize(words);
  data = reinterpret_cast<uint8*>(storage.data());
  std::memset(data + size, 0, _size - size);
  size = static_cast<uint>(_size);
}

void ofs_file_c::SetPacking(uint _packing) {
  packing = _packing > 1 ? _packing : 1;
  // At position 5 a packing of 4 gives (5 + 3) / 4 * 4 = 8; the minimum of 1 above prevents
  // division by zero.
  uint64 aligned = (static_cast<uint64>(position) + packing - 1) / packing * packing;
  Grow(aligned);
  position = static_cast<uint>(aligned);
}

uint ofs_file_c::Seek(int _offset, int _origin) {
  int64 base = _origin == 1 ? position : _origin == 2 ? size : 0;
  int64 target = base + _offset;
  if (target < 0)
    target = 0;
  // Grow comes first: if it throws, the position is unchanged.
  Grow(static_cast<uint64>(target));
  position = static_cast<uint>(target);
  return position;
}

uint ofs_file_c::Write(const void* _data, uint _size) {
  if (_size == 0)
    return 0;
  // The source may lie in this file's own bytes, which growth can move.
  const uint8* source = static_cast<const uint8*>(_data);
  bool own = data != nullptr && source >= data && source < data + size;
  uint64 source_offset = own ? static_cast<uint64>(source - data) : 0;
  Grow(static_cast<uint64>(position) + _size);
  if (own)
    source = data + source_offset;
  // Source and target can overlap when a file copies from itself, which memcpy does not allow.
  std::memmove(data + position, source, _size);
  position += _size;
  return _size;
}

void ofs_file_c::WriteByte(uint8 _value) {
  Write(&_value, sizeof(_value));
}

void ofs_file_c::WriteWord(uint16 _value) {
  Write(&_value, sizeof(_value));
}

void ofs_file_c::WriteDword(uint32 _value) {
  Write(&_value, sizeof(_value));
}

ofs_file_c& ofs_file_c::operator<<(bool _value) {
  WriteAligned(static_cast<uint8>(_value ? 1 : 0));
  return *this;
}

ofs_file_c& ofs_file_c::operator<<(long _value) {
  WriteAligned(static_cast<int32>(_value));
  return *this;
}

ofs_file_c& ofs_file_c::operator<<(unsigned long _value) {
  WriteAligned(static_cast<uint32>(_value));
  return *this;
}

void ofs_file_c::WriteText(const void* _units, uint _unit_size, uint64 _length) {
  if (_length > 0xFFFFFFFFull)
    throw std::length_error("void ofs_file_c::WriteText(const void* _units, uint _unit_size, uint64 _length)");
  WriteAligned(static_cast<uint32>(_length));
  if (_length == 0)
    return;
  uint64 bytes = _length * _unit_size;
  // Written from position 0 with packing 4, "abc" puts 3 in bytes 0 to 3, the characters in 4 to 6
  // and a zero in 7, leaving the position at 8.
  uint64 end = position + bytes + _unit_size;
  Grow(end);
  std::memcpy(data + position, _units, bytes);
  std::memset(data + position + bytes, 0, _unit_size);
  position = static_cast<uint>(end);
}

ofs_file_c& ofs_file_c::operator<<(const char* _text) {
  // The string copy also protects text lying in this file's own bytes, which growth could move.
  std::string text = _text ? _text : "";
  WriteText(text.data(), 1, text.size());
  return *this;
}

ofs_file_c& ofs_file_c::operator<<(const string_c& _text) {
  WriteText(_text.GetData(), 1, _text.GetLength());
  return *this;
}

ofs_file_c& ofs_file_c::operator<<(const std::string& _text) {
  WriteText(_text.data(), 1, _text.size());
  return *this;
}

ofs_file_c& ofs_file_c::operator<<(const mbstring_c& _text) {
  WriteText(_text.GetData(), 1, _text.GetLength());
  return *this;
}

ofs_file_c& ofs_file_c::operator<<(const wstring_c& _text) {
  WriteText(_text.GetData(), 2, _text.GetLength());
  return *this;
}

ofs_file_c& ofs_file_c::operator<<(const char16_t* _text) {
  std::u16string text = _text ? _text : u"";
  WriteText(text.data(), 2, text.size());
  return *this;
}

ofs_file_c& ofs_file_c::operator<<(const std::u16string& _text) {
  WriteText(_text.data(), 2, _text.size());
  return *this;
}

ofs_file_c& ofs_file_c::operator<<(const ofs_file_c& _nested) {
  // Embedding a file in itself embeds what it held before the length word.
  std::vector<uint8> own;
  const uint8* bytes = _nested.data;
  uint length = _nested.size;
  if (&_nested == this) {
    own.assign(data, data + size);
    bytes = own.data();
  }
  // The length was read before this line because writing the word grows a file nested in itself: 4
  // bytes with the position at 4 become 12 in all.
  WriteAligned(static_cast<uint32>(length));
  if (length > 0)
    Write(bytes, length);
  return *this;
}
