#pragma once

#include <compare>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "foundation/bad_allocation.h"
#include "foundation/types.h"

// Shared machinery of the string classes: the buffer with its growth rules,
// and the position-based editing, searching and sub-string operations.
//
// Every text is NUL-terminated and never null. Empty texts point at one
// static unit per string class that holds 0 and is never written, so the
// many empty strings of the program own no memory. Buffers never shrink.

// Negative positions count from the end of the text. Returns false when the
// position is still negative after that.
inline bool ResolveTextPosition(int _position, uint32 _length, uint32& _result) {
  int64 position = _position;
  if (position < 0) {
    position += _length;
    if (position < 0)
      return false;
  }
  _result = static_cast<uint32>(position);
  return true;
}

// Each string class (owner_t) has an empty buffer of its own.
template <typename unit_t, typename owner_t>
class text_storage_c {
public:
  uint32 GetLength() const { return length; }
  uint32 GetCapacity() const { return capacity; }

  // True when the text is present, terminated exactly at its length and
  // fits its buffer.
  bool IsValid() const { return data != nullptr && data[length] == 0 && capacity >= length; }

protected:
  unit_t* data;
  uint32 length;
  uint32 capacity;

  text_storage_c() noexcept : data(EmptyBuffer()), length(0), capacity(0) {}
  ~text_storage_c() { Release(); }

  // Copies are deep and exact; moves hand the buffer over and leave the
  // source empty.
  text_storage_c(const text_storage_c& _other) : text_storage_c() { AssignUnits(_other.data, _other.length); }
  text_storage_c& operator=(const text_storage_c& _other) {
    if (&_other != this)
      AssignUnits(_other.data, _other.length);
    return *this;
  }
  text_storage_c(text_storage_c&& _other) noexcept
      : data(_other.data), length(_other.length), capacity(_other.capacity) {
    _other.data = EmptyBuffer();
    _other.length = _other.capacity = 0;
  }
  text_storage_c& operator=(text_storage_c&& _other) noexcept {
    if (&_other != this) {
      Release();
      data = _other.data;
      length = _other.length;
      capacity = _other.capacity;
      _other.data = EmptyBuffer();
      _other.length = _other.capacity = 0;
    }
    return *this;
  }

  static unit_t* EmptyBuffer() noexcept {
    static unit_t empty = 0;
    return &empty;
  }

  static uint32 UnitCount(const unit_t* _text) {
    if (_text == nullptr)
      return 0;
    size_t count = 0;
    while (_text[count] != 0)
      ++count;
    return CheckedLength(count);
  }

  // Lengths are 32-bit counts; a text that would not fit one is refused
  // like any other allocation failure.
  static uint32 CheckedLength(uint64 _length) {
    if (_length >= UINT32_MAX)
      throw bad_allocation_c();
    return static_cast<uint32>(_length);
  }

  bool Aliases(const unit_t* _text) const {
    return capacity > 0 && _text >= data && _text <= data + capacity;
  }

  // Assignment allocates exactly what the new text needs; the old text is
  // not carried over. The source may lie inside the current buffer.
  void AssignUnits(const unit_t* _text, uint32 _count) {
    if (_text == data && _count == length)
      return;
    if (_count > capacity) {
      unit_t* fresh = new unit_t[size_t(_count) + 1];
      std::memcpy(fresh, _text, _count * sizeof(unit_t));
      Release();
      data = fresh;
      capacity = _count;
    } else if (_count > 0) {
      std::memmove(data, _text, _count * sizeof(unit_t));
    }
    length = _count;
    if (capacity > 0)
      data[length] = 0;
  }

  // Appending and inserting grow to at least twice the capacity so that
  // building a text piece by piece stays linear.
  uint32 GrownCapacity(uint32 _needed) const {
    uint64 doubled = uint64(capacity) * 2;
    return CheckedLength(doubled > _needed ? doubled : _needed);
  }

  void InsertUnits(uint32 _at, const unit_t* _text, uint32 _count) {
    if (_count == 0)
      return;
    uint32 new_length = CheckedLength(uint64(length) + _count);
    if (new_length > capacity) {
      uint32 new_capacity = GrownCapacity(new_length);
      unit_t* fresh = new unit_t[size_t(new_capacity) + 1];
      std::memcpy(fresh, data, _at * sizeof(unit_t));
      std::memcpy(fresh + _at, _text, _count * sizeof(unit_t));
      std::memcpy(fresh + _at + _count, data + _at, (length - _at + 1) * sizeof(unit_t));
      Release();
      data = fresh;
      capacity = new_capacity;
    } else if (Aliases(_text)) {
      std::vector<unit_t> copy(_text, _text + _count);
      std::memmove(data + _at + _count, data + _at, (length - _at + 1) * sizeof(unit_t));
      std::memcpy(data + _at, copy.data(), _count * sizeof(unit_t));
    } else {
      std::memmove(data + _at + _count, data + _at, (length - _at + 1) * sizeof(unit_t));
      std::memcpy(data + _at, _text, _count * sizeof(unit_t));
    }
    length = new_length;
  }

  void AppendUnits(const unit_t* _text, uint32 _count) { InsertUnits(length, _text, _count); }

  // _at must lie inside the text; the count is clipped to its end.
  void EraseUnits(uint32 _at, uint32 _count) {
    if (_count > length - _at)
      _count = length - _at;
    std::memmove(data + _at, data + _at + _count, (length - _at - _count + 1) * sizeof(unit_t));
    length -= _count;
  }

  void TruncateUnits(uint32 _at) {
    if (_at >= length)
      return;
    length = _at;
    data[length] = 0;
  }

  void ReserveUnits(uint32 _count) {
    if (_count <= capacity)
      return;
    unit_t* fresh = new unit_t[size_t(_count) + 1];
    std::memcpy(fresh, data, (length + 1) * sizeof(unit_t));
    Release();
    data = fresh;
    capacity = _count;
  }

  void ClearUnits() {
    length = 0;
    if (capacity > 0)
      data[0] = 0;
  }

private:
  void Release() noexcept {
    if (data != EmptyBuffer())
      delete[] data;
  }
};

// Folds 'A'..'Z' to lower case and leaves every other unit alone; no locale.
template <typename unit_t>
constexpr unit_t FoldAsciiCase(unit_t _unit) {
  return (_unit >= 'A' && _unit <= 'Z') ? unit_t(_unit - 'A' + 'a') : _unit;
}

template <typename unit_t>
constexpr bool IsAsciiLetter(unit_t _unit) {
  return (_unit >= 'A' && _unit <= 'Z') || (_unit >= 'a' && _unit <= 'z');
}

// Case-insensitive ordering of two NUL-terminated texts: folded units compare
// as unsigned values, and a text that ends first orders first.
template <typename unit_t>
std::weak_ordering CompareFoldedText(const unit_t* _left, const unit_t* _right) {
  using unsigned_t = std::make_unsigned_t<unit_t>;
  static const unit_t empty = 0;
  if (_left == nullptr)
    _left = &empty;
  if (_right == nullptr)
    _right = &empty;
  for (;; ++_left, ++_right) {
    unsigned_t left = unsigned_t(FoldAsciiCase(*_left));
    unsigned_t right = unsigned_t(FoldAsciiCase(*_right));
    if (left != right)
      return left < right ? std::weak_ordering::less : std::weak_ordering::greater;
    if (left == 0)
      return std::weak_ordering::equivalent;
  }
}

// The operations that the string classes share. Positions and counts are
// in the derived class's positions: units for the 8-bit and 16-bit strings,
// characters for the multibyte string, which supplies PositionCount,
// PositionOffset (unit offset of a position) and UpdatePositions (after an
// edit) of its own. Each editing operation returns the string for chaining;
// out-of-range positions clip or leave the string unchanged, never fail.
template <typename unit_t, typename derived_t>
class basic_text_c : public text_storage_c<unit_t, derived_t> {
public:
  // The text at a position: negative counts from the end (still negative:
  // the start); at or past the end: the terminator.
  unit_t* GetData(int _position = 0) { return this->data + Self().PositionOffset(ClampedPosition(_position)); }
  const unit_t* GetData(int _position = 0) const {
    return this->data + Self().PositionOffset(ClampedPosition(_position));
  }

  derived_t& Clear() {
    this->ClearUnits();
    Self().UpdatePositions();
    return Self();
  }

  // Removes up to _count positions from the position.
  derived_t& Erase(int _position, uint _count) {
    uint32 at;
    uint32 positions = Self().PositionCount();
    if (_count > 0 && ResolveTextPosition(_position, positions, at) && at < positions) {
      uint32 end = _count < positions - at ? at + _count : positions;
      uint32 from = Self().PositionOffset(at);
      this->EraseUnits(from, Self().PositionOffset(end) - from);
      Self().UpdatePositions();
    }
    return Self();
  }

  // Cuts the text at the position; Truncate(-1) drops the last position.
  derived_t& Truncate(int _position) {
    uint32 at;
    if (ResolveTextPosition(_position, Self().PositionCount(), at) && at < Self().PositionCount()) {
      this->TruncateUnits(Self().PositionOffset(at));
      Self().UpdatePositions();
    }
    return Self();
  }

  // Keeps _count positions from the position; a negative end counts from
  // the end of the text.
  derived_t& Crop(int _position, int _count) {
    uint32 at;
    uint32 positions = Self().PositionCount();
    if (_count == 0 || !ResolveTextPosition(_position, positions, at) || at >= positions)
      return Clear();
    int64 end = int64(at) + _count;
    if (end < 0)
      end += positions;
    uint32 kept_end = (end >= 0 && end < int64(positions)) ? uint32(end) : positions;
    if (kept_end <= at)
      return Clear();
    uint32 from = Self().PositionOffset(at);
    this->TruncateUnits(Self().PositionOffset(kept_end));
    this->EraseUnits(0, from);
    Self().UpdatePositions();
    return Self();
  }

  derived_t& ToLower() {
    for (uint32 i = 0; i < this->length; ++i)
      this->data[i] = FoldAsciiCase(this->data[i]);
    return Self();
  }

  derived_t& ToUpper() {
    for (uint32 i = 0; i < this->length; ++i)
      if (this->data[i] >= 'a' && this->data[i] <= 'z')
        this->data[i] = unit_t(this->data[i] - 'a' + 'A');
    return Self();
  }

  // Capacity (in units) becomes at least _count; the text stays.
  derived_t& Reserve(uint _count) {
    this->ReserveUnits(_count);
    return Self();
  }

  // Index of the first match from the start, or -1. Letters match in
  // either case; the terminator is never found.
  int Find(unit_t _unit) const { return Find(_unit, 0, UINT32_MAX); }

  // _start >= 0 searches forward to the end; _start < 0 searches backward
  // from length + _start (at least 0) down to the first unit.
  int Find(unit_t _unit, int _start) const { return Find(_unit, _start, UINT32_MAX); }

  // As above, limited to _count positions in the search direction.
  int Find(unit_t _unit, int _start, uint _count) const {
    uint32 first, last;
    if (_unit == 0 || !SearchRange(_start, _count, first, last))
      return -1;
    if (_start >= 0) {
      for (uint32 i = first; i <= last; ++i)
        if (Matches(this->data[i], _unit))
          return int(i);
    } else {
      for (uint32 i = last + 1; i-- > first;)
        if (Matches(this->data[i], _unit))
          return int(i);
    }
    return -1;
  }

  // The first _count positions (all when the text is shorter).
  derived_t Left(uint _count) const {
    uint32 positions = Self().PositionCount();
    return Slice(0, _count < positions ? _count : positions);
  }

  // The last _count positions (all when the text is shorter).
  derived_t Right(uint _count) const {
    uint32 positions = Self().PositionCount();
    uint32 count = _count < positions ? _count : positions;
    return Slice(positions - count, count);
  }

  // _count positions from the position, clipped at the end.
  derived_t Mid(int _position, uint _count) const {
    uint32 at;
    uint32 positions = Self().PositionCount();
    if (_count == 0 || !ResolveTextPosition(_position, positions, at) || at >= positions)
      return derived_t();
    uint32 rest = positions - at;
    return Slice(at, _count < rest ? _count : rest);
  }

protected:
  basic_text_c() noexcept = default;
  basic_text_c(const basic_text_c&) = default;
  basic_text_c(basic_text_c&&) noexcept = default;
  basic_text_c& operator=(const basic_text_c&) = default;
  basic_text_c& operator=(basic_text_c&&) noexcept = default;

  // Plain units: a position is a unit. The multibyte string hides these.
  uint32 PositionCount() const { return this->length; }
  uint32 PositionOffset(uint32 _position) const { return _position; }
  void UpdatePositions() {}

  // Insertion position: negative counts from the end and is raised to 0
  // when still negative; past the end appends.
  void InsertAt(int _position, const unit_t* _text, uint32 _count) {
    uint32 at;
    uint32 positions = Self().PositionCount();
    if (!ResolveTextPosition(_position, positions, at))
      at = 0;
    if (at > positions)
      at = positions;
    this->InsertUnits(Self().PositionOffset(at), _text, _count);
    Self().UpdatePositions();
  }

  // The positions a Find visits, lowest first: forward from _start to the
  // end, or backward from PositionCount() + _start (at least 0) to the
  // start, at most _count of them. False when there are none.
  bool SearchRange(int _start, uint _count, uint32& _first, uint32& _last) const {
    uint32 positions = Self().PositionCount();
    if (positions == 0 || _count == 0)
      return false;
    if (_start >= 0) {
      if (uint32(_start) >= positions)
        return false;
      _first = uint32(_start);
      uint64 last = uint64(_first) + _count - 1;
      _last = last < positions ? uint32(last) : positions - 1;
      return true;
    }
    int64 from = int64(positions) + _start;
    _last = from < 0 ? 0 : uint32(from);
    _first = _last + 1 > _count ? _last + 1 - _count : 0;
    return true;
  }

private:
  derived_t& Self() { return static_cast<derived_t&>(*this); }
  const derived_t& Self() const { return static_cast<const derived_t&>(*this); }

  uint32 ClampedPosition(int _position) const {
    uint32 at;
    uint32 positions = Self().PositionCount();
    if (!ResolveTextPosition(_position, positions, at))
      return 0;
    return at < positions ? at : positions;
  }

  static bool Matches(unit_t _unit, unit_t _sought) {
    if (IsAsciiLetter(_sought))
      return FoldAsciiCase(_unit) == FoldAsciiCase(_sought);
    return _unit == _sought;
  }

  derived_t Slice(uint32 _at, uint32 _count) const {
    uint32 from = Self().PositionOffset(_at);
    derived_t result;
    result.AssignUnits(this->data + from, Self().PositionOffset(_at + _count) - from);
    result.UpdatePositions();
    return result;
  }
};

// The text of a bool or a number as the string classes write it; ASCII only,
// so the 16-bit string widens it unit by unit.
struct value_text_t {
  char text[32];
  uint32 length;

  explicit value_text_t(bool _value) { Set(_value ? "true" : "false"); }
  explicit value_text_t(int _value) { Print("%d", _value); }
  explicit value_text_t(unsigned int _value) { Print("%u", _value); }
  explicit value_text_t(float _value) { Print("%g", double(_value)); }
  explicit value_text_t(double _value) { Print("%g", _value); }

private:
  void Set(const char* _text) {
    length = uint32(std::strlen(_text));
    std::memcpy(text, _text, length + 1);
  }
  template <typename value_t>
  void Print(const char* _format, value_t _value) {
    int written = std::snprintf(text, sizeof(text), _format, _value);
    length = written < 0 ? 0 : uint32(written < int(sizeof(text)) ? written : sizeof(text) - 1);
    text[length] = 0;
  }
};
