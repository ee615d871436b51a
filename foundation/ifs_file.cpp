/*
 * Holds a file's bytes in memory and hands them out as numbers, texts and nested blocks while a
 * position moves forward. The bytes lie in the object's own storage or in memory owned elsewhere;
 * data points at them in both cases, so the reading code is the same. Texts and blocks take an
 * aligned length first and then check that the rest fits. When it does not, the position stays
 * behind the length, whereas a single value that does not fit moves nothing.
 */
#include "foundation/ifs_file.h"

#include <cstring>

#include "foundation/file_access.h"
#include "foundation/file_error.h"
#include "foundation/memory_ceiling.h"
#include "foundation/reading_place.h"

ifs_file_c::ifs_file_c(const void* _memory, uint _size) {
  if (_memory != nullptr && _size > 0) {
    data = static_cast<uint8*>(const_cast<void*>(_memory));
    size = _size;
  }
}

ifs_file_c::ifs_file_c(const char* _name) {
  path = full_path_c(_name);
  // A disk that does not answer holds the reader here.
  reading_place_c::scope_c reading(path.GetData());
  std::unique_ptr<input_file_c> file = OpenInputFile(_name);
  const uint file_size = file->GetSize();
  if (file_size > most_whole_file_bytes)
    throw file_error_c(path, file_error_c::cause_invalid_data, "File too large");
  // The size is the file's (a pack entry's unpacked size): asked before a
  // byte is read, so that one file cannot take gigabytes under the ceiling.
  // This is the one place the buffer of a whole file is allocated.
  ReadNamingFile(_name, [file_size] { memory_ceiling_c::Ask(file_size); });
  // Whole 32-bit words, rounded up, give the bytes the alignment of a uint32: a file of 5 bytes
  // takes (5 + 3) / 4 = 2 words. The sum is made in 64 bits so that adding 3 cannot wrap.
  std::vector<uint32> bytes((static_cast<uint64>(file_size) + 3) / 4);
  uint loaded = file_size > 0 ? file->Load(bytes.data(), file_size) : 0;
  storage = std::move(bytes);
  // A reader that delivers less than it announced must not leave zeros
  // posing as content: the file ends where its bytes end.
  size = loaded < file_size ? loaded : file_size;
  data = size > 0 ? reinterpret_cast<uint8*>(storage.data()) : nullptr;
}

ifs_file_c::ifs_file_c(const ifs_file_c& _other) : ifs_file_c(_other, true) {}

// Without a copy, data points into the source's bytes and storage stays empty. The source's
// position is not taken over in either case.
ifs_file_c::ifs_file_c(const ifs_file_c& _other, bool _copy) {
  path = _other.path;
  packing = _other.packing;
  if (_copy) {
    TakeCopy(_other.data, _other.size);
  } else {
    data = _other.data;
    size = _other.size;
  }
}

ifs_file_c& ifs_file_c::operator=(const ifs_file_c& _other) {
  if (&_other == this)
    return *this;
  path = _other.path;
  packing = _other.packing;
  TakeCopy(_other.data, _other.size);
  position = 0;
  return *this;
}

ifs_file_c::ifs_file_c(ifs_file_c&& _other) noexcept {
  *this = std::move(_other);
}

ifs_file_c& ifs_file_c::operator=(ifs_file_c&& _other) noexcept {
  if (&_other == this)
    return *this;
  // The words move with their buffer, so an owned data pointer stays valid.
  path = std::move(_other.path);
  storage = std::move(_other.storage);
  data = _other.data;
  position = _other.position;
  size = _other.size;
  packing = _other.packing;
  _other.Empty();
  return *this;
}

// The target is computed in 64 bits so that it can be clamped instead of wrapping: position 4,
// offset -6 and origin 1 give -2, which becomes 0. An origin other than 1 or 2 counts from the
// start.
uint ifs_file_c::Seek(int _offset, int _origin) {
  int64 base = _origin == 1 ? position : _origin == 2 ? size : 0;
  int64 target = base + _offset;
  position = static_cast<uint>(target < 0 ? 0 : target > size ? size : target);
  return position;
}

uint ifs_file_c::Read(void* _buffer, uint _size) {
  uint count = _size < GetRemaining() ? _size : GetRemaining();
  // An empty file has a null data pointer, which memcpy must not be given even for 0 bytes.
  if (count > 0)
    std::memcpy(_buffer, data + position, count);
  position += count;
  return count;
}

template <typename value_t>
value_t ifs_file_c::PeekUnaligned() const {
  value_t value = 0;
  if (GetRemaining() >= sizeof(value_t))
    std::memcpy(&value, data + position, sizeof(value_t));
  return value;
}

template <typename value_t>
value_t ifs_file_c::ReadUnaligned() {
  value_t value = PeekUnaligned<value_t>();
  // The 0 from the peek may be a stored zero or a value that did not fit, so the fit is asked
  // again before moving.
  if (GetRemaining() >= sizeof(value_t))
    position += sizeof(value_t);
  return value;
}

uint8 ifs_file_c::PeekByte() const {
  return PeekUnaligned<uint8>();
}

uint16 ifs_file_c::PeekWord() const {
  return PeekUnaligned<uint16>();
}

uint32 ifs_file_c::PeekDword() const {
  return PeekUnaligned<uint32>();
}

uint8 ifs_file_c::ReadByte() {
  return ReadUnaligned<uint8>();
}

uint16 ifs_file_c::ReadWord() {
  return ReadUnaligned<uint16>();
}

uint32 ifs_file_c::ReadDword() {
  return ReadUnaligned<uint32>();
}

ifs_file_c& ifs_file_c::operator>>(bool& _value) {
  // Read as a byte and compared, since copying a byte other than 0 or 1 into a bool is undefined.
  uint8 byte;
  if (TryReadAligned(byte))
    _value = byte != 0;
  return *this;
}

ifs_file_c& ifs_file_c::operator>>(long& _value) {
  // Where long is wider than 4 bytes the sign is extended: FF FF FF FF gives -1, while the
  // unsigned twin gives 4294967295.
  int32 value;
  if (TryReadAligned(value))
    _value = value;
  return *this;
}

ifs_file_c& ifs_file_c::operator>>(unsigned long& _value) {
  uint32 value;
  if (TryReadAligned(value))
    _value = value;
  return *this;
}

bool ifs_file_c::ReadLength(uint32& _length) {
  return TryReadAligned(_length);
}

// The terminator counts toward the bytes needed, but its value is not checked: a length of 5 takes
// 6 bytes in 1-byte units and 12 in 2-byte units.
const uint8* ifs_file_c::ReadText(uint _unit_size, uint32& _length) {
  // 64-bit arithmetic: a length near 2^32 must not wrap into "fits".
  uint64 bytes = (static_cast<uint64>(_length) + 1) * _unit_size;
  if (position + bytes > size)
    return nullptr;
  const uint8* text = data + position;
  position = static_cast<uint>(position + bytes);
  return text;
}

bool ifs_file_c::ExtractStoredText(std::string_view& _text) {
  uint32 length;
  if (!ReadLength(length))
    return false;
  // An empty text is its length word alone, with no terminator behind it; ReadText would take one
  // unit too many here.
  if (length == 0) {
    _text = std::string_view();
    return true;
  }
  const char* bytes = reinterpret_cast<const char*>(ReadText(1, length));
  if (bytes == nullptr)
    return false;
  _text = std::string_view(bytes, length);
  return true;
}

bool ifs_file_c::ExtractText(std::string_view& _text) {
  if (!ExtractStoredText(_text))
    return false;
  // Only the result is cut: a stored "ab\0cd" of length 5 gives "ab", yet the position has already
  // passed all 6 bytes.
  if (!_text.empty())
    _text = _text.substr(0, strnlen(_text.data(), _text.size()));
  return true;
}

ifs_file_c& ifs_file_c::operator>>(string_c& _text) {
  std::string_view text;
  if (ExtractText(text))
    _text = std::string(text);
  return *this;
}

ifs_file_c& ifs_file_c::operator>>(std::string& _text) {
  std::string_view text;
  if (ExtractText(text))
    _text.assign(text);
  return *this;
}

ifs_file_c& ifs_file_c::operator>>(mbstring_c& _text) {
  std::string_view text;
  if (ExtractText(text))
    _text = std::string(text);
  return *this;
}

bool ifs_file_c::ExtractText(std::u16string& _text) {
  uint32 length;
  if (!ReadLength(length))
    return false;
  _text.clear();
  if (length == 0)
    return true;
  const uint8* bytes = ReadText(2, length);
  if (bytes == nullptr)
    return false;
  for (uint32 i = 0; i < length; ++i) {
    char16_t unit;
    // Copied rather than read through a pointer, as the packing may leave the units at an odd
    // address.
    std::memcpy(&unit, bytes + 2 * static_cast<uint64>(i), 2);
    if (unit == 0)
      break;
    _text += unit;
  }
  return true;
}

ifs_file_c& ifs_file_c::operator>>(std::u16string& _text) {
  // Built in a local, because ExtractText clears its argument before it knows whether the units
  // fit; the target is replaced only on success.
  std::u16string text;
  if (ExtractText(text))
    _text = std::move(text);
  return *this;
}

ifs_file_c& ifs_file_c::operator>>(wstring_c& _text) {
  std::u16string text;
  if (ExtractText(text))
    _text = text;
  return *this;
}

// False tells the caller to leave the target alone. That includes a length of 0, for which the
// target has already been emptied here and given packing 4 instead of this file's.
bool ifs_file_c::ReadBlock(ifs_file_c& _nested, const uint8*& _bytes, uint32& _length) {
  if (!ReadLength(_length))
    return false;
  _nested.path = path;
  if (_length == 0) {
    _nested.Empty();
    _nested.packing = 4;
    return false;
  }
  // 64-bit arithmetic: a length such as 0xFFFFFFFF must not wrap into "fits".
  if (static_cast<uint64>(position) + _length > size)
    return false;
  _bytes = data + position;
  position += _length;
  return true;
}

ifs_file_c& ifs_file_c::operator>>(ifs_file_c& _nested) {
  // Extracting into itself would replace the very bytes being read, so nothing is read, not even
  // the length.
  if (&_nested == this)
    return *this;
  const uint8* bytes;
  uint32 length;
  if (!ReadBlock(_nested, bytes, length))
    return *this;
  _nested.Empty();
  _nested.data = const_cast<uint8*>(bytes);
  _nested.size = length;
  _nested.packing = packing;
  return *this;
}

ifs_file_c& ifs_file_c::ExtractNestedCopy(ifs_file_c& _nested) {
  if (&_nested == this)
    return *this;
  const uint8* bytes;
  uint32 length;
  if (!ReadBlock(_nested, bytes, length))
    return *this;
  _nested.TakeCopy(bytes, length);
  _nested.position = 0;
  _nested.packing = packing;
  return *this;
}
