/*
 * Serves stream reads, writes and seeks from a block of memory, in one of two forms. Open wraps a
 * buffer of fixed size; OpenGrowable works on a block the caller reaches through two variables,
 * which Resize updates as the block moves or changes length. Writes past the end go through Resize
 * first and then store whatever fits. Closing trims the growable block, leaves it with the caller
 * and clears the state through Forget.
 */
#include "foundation/data_stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

memory_stream_c::~memory_stream_c()
{
  Close();
}

void memory_stream_c::Forget()
{
  data = nullptr;
  size_variable = nullptr;
  buffer_variable = nullptr;
  size = offset = allocated = reserve = 0;
  delete_at_close = truncate_at_close = false;
}

int memory_stream_c::Open(void* _buffer, int64 _size, int _mode)
{
  // Closing comes before the argument check, so a rejected call still ends the previous stream.
  Close();
  if (_size < 0 || (!_buffer && _size > 0))
    return -1;
  Forget();
  data = static_cast<uint8*>(_buffer);
  size = allocated = _size;
  delete_at_close = (_mode & mode_delete) != 0;
  uint32 stream_flags = flag_readable | flag_seekable;
  if (_mode & mode_writable)
    stream_flags |= flag_writable;
  Init(stream_flags, 0, _size);
  return 0;
}

int memory_stream_c::OpenGrowable(uint8** _buffer_variable, int64* _size_variable, int64 _reserve)
{
  Close();
  if (!_buffer_variable || !_size_variable || *_size_variable < 0 || (!*_buffer_variable && *_size_variable > 0))
    return -1;
  Forget();
  buffer_variable = _buffer_variable;
  size_variable = _size_variable;
  data = *_buffer_variable;
  size = allocated = *_size_variable;
  reserve = std::max<int64>(_reserve, 0);
  Init(flag_readable | flag_writable | flag_seekable | flag_growable, 0, size);
  return 0;
}

int64 memory_stream_c::Resize(int64 _size)
{
  if (!buffer_variable)
    return size;
  _size = std::max<int64>(_size, 0);
  if (_size > allocated) {
    // Growing 100 bytes to 120 with a reserve of 50 allocates 170, so later growth up to 170 needs
    // no reallocation.
    int64 wanted = _size + reserve;
    uint8* grown = static_cast<uint8*>(std::realloc(data, size_t(wanted)));
    if (!grown)
      return size;
    data = grown;
    allocated = wanted;
    *buffer_variable = data;
  }
  if (_size > size)
    std::memset(data + size, 0, size_t(_size - size));
  size = _size;
  *size_variable = size;
  offset = std::min(offset, size);
  return size;
}

int64 memory_stream_c::DoRead(void* _buffer, int64 _count)
{
  // The offset may lie past the end after a seek; the negative difference then clamps to 0.
  int64 take = std::clamp<int64>(size - offset, 0, _count);
  if (take > 0)
    std::memcpy(_buffer, data + offset, size_t(take));
  offset += take;
  return take;
}

int64 memory_stream_c::DoPeek(void* _buffer, int64 _count)
{
  int64 take = std::clamp<int64>(size - offset, 0, _count);
  if (take > 0)
    std::memcpy(_buffer, data + offset, size_t(take));
  return take;
}

int64 memory_stream_c::DoWrite(const void* _buffer, int64 _count)
{
  if (offset + _count > size)
    Resize(offset + _count);
  // A fixed buffer of 10 with offset 8 takes only 2 of 5 bytes, since Resize left its size alone.
  int64 take = std::clamp<int64>(size - offset, 0, _count);
  if (take > 0)
    std::memcpy(data + offset, _buffer, size_t(take));
  offset += take;
  return take;
}

int64 memory_stream_c::DoSeek(int64 _position)
{
  offset = std::max<int64>(_position, 0);
  return offset;
}

int memory_stream_c::DoClose()
{
  int result = Reset();
  if (truncate_at_close)
    Resize(offset);
  if (buffer_variable && *size_variable < allocated) {
    // Give back the growth reserve; a failed shrink keeps the larger block.
    if (*size_variable == 0) {
      // Freed directly, because realloc with size 0 has no portable result.
      std::free(data);
      data = nullptr;
      *buffer_variable = nullptr;
    } else if (uint8* shrunk = static_cast<uint8*>(std::realloc(data, size_t(*size_variable)))) {
      data = shrunk;
      *buffer_variable = data;
    }
  }
  // Only Open sets this flag, so a buffer given there with mode_delete must come from malloc or
  // its relatives.
  if (delete_at_close)
    std::free(data);
  Forget();
  return result;
}

int64 memory_stream_c::Control(int _code, void* _pointer, int64 _value)
{
  if (GetParent())
    return data_stream_c::Control(_code, _pointer, _value);
  switch (_code) {
  case control_set_truncate: {
    int64 previous = truncate_at_close ? 1 : 0;
    // Truncation can be armed only on a growable stream; a fixed buffer leaves it off.
    truncate_at_close = buffer_variable && _value != 0;
    return previous;
  }
  case control_truncate:
    return truncate_at_close ? 1 : 0;
  default:
    return data_stream_c::Control(_code, _pointer, _value);
  }
}
