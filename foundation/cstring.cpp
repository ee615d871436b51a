/*
 * Copies, appends and duplicates NUL-terminated strings; the bounded routines count characters
 * without the NUL, so a limit of 3 needs 4 bytes of room.
 */
#include "foundation/cstring.h"

#include <cstring>

char* StringEnd(char* _source) { return _source + std::strlen(_source); }

const char* StringEnd(const char* _source) { return _source + std::strlen(_source); }

char* CopyStringEnd(char* _destination, const char* _source) {
  if (_source == nullptr)
    _source = "";
  // The NUL is copied before the test ends the loop, so _destination stops on it and a further
  // piece can be written from there.
  while ((*_destination = *_source++) != 0)
    ++_destination;
  return _destination;
}

char* CopyString(char* _destination, const char* _source, uint _count) {
  uint copied = 0;
  if (_source != nullptr)
    for (; copied < _count && _source[copied] != 0; ++copied)
      _destination[copied] = _source[copied];
  _destination[copied] = 0;
  return _destination;
}

char* AppendString(char* _destination, const char* _source, uint _limit) {
  size_t length = std::strlen(_destination);
  if (length >= _limit)
    return _destination;
  if (_source != nullptr)
    for (; length < _limit && *_source != 0; ++length)
      _destination[length] = *_source++;
  _destination[length] = 0;
  return _destination;
}

char* DuplicateString(const char* _source) {
  if (_source == nullptr)
    return nullptr;
  // Counts the NUL in, so memcpy copies it too.
  size_t size = std::strlen(_source) + 1;
  char* copy = new char[size];
  std::memcpy(copy, _source, size);
  return copy;
}
