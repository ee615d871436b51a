/*
 * Answers numbered requests that read or change a stream's state, all through one entry point. A
 * stream with a parent passes the request on untouched, so the state that counts belongs to the
 * stream at the end of the parent chain. Yes-or-no queries answer 1 or 0, the setters for fill
 * value, bit order and pad bits return the previous setting, and an unknown code gives 0, the same
 * as a no.
 */
#include "foundation/data_stream.h"

// The numbered queries and switches of every stream.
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
    // Bytes left in the cache mean there is more to read, even when position has already reached
    // end.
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
    // A negative value is stored as -1; otherwise only the low byte is kept, so 300 becomes 44.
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
    // The offset from the base code, 0 to 2, is the argument, so these three codes must stay
    // consecutive.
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
    // A failed bit flush skips the buffer flush, and either failure leaves the stream writable, so
    // the request can be repeated.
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
    // The pointer must have been a data_stream_c* when it became void*; null removes the tee.
    tee = static_cast<data_stream_c*>(_pointer);
    if (tee == this)
      tee = nullptr; // a stream teeing into itself would recurse without end
    return 0;
  default:
    return 0;
  }
}
