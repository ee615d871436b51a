/*
 * Moves bytes between callers and the four device hooks, through a cache or a write buffer when
 * one is set. A public call first goes to the last stream of the chain, checks its flags and then
 * enters ReadThrough, PeekThrough or WriteThrough. Seekable streams share one cache between reads
 * and writes, while unseekable ones read through the cache, write through a separate buffer and
 * count the bytes in transferred. Init has to run before any transfer, since a new stream has no
 * flags, and Close passes through DoClose, whose base form writes out what is pending.
 */
#include "foundation/data_stream.h"
#include "foundation/byte_swap.h"

#include <algorithm>
#include <cstring>

data_stream_c::data_stream_c()
{
  Init(0, 0, 0);
  // Init sets flag_open; clearing it again keeps Close from calling DoClose on a stream that was
  // never opened.
  flags = 0;
}

data_stream_c::~data_stream_c()
{
  // Subclasses close in their own destructors, while their DoClose still
  // exists; what is left here is the base's own state.
  Close();
}

data_stream_c* data_stream_c::Last()
{
  data_stream_c* stream = this;
  while (stream->parent)
    stream = stream->parent;
  return stream;
}

const data_stream_c* data_stream_c::Last() const
{
  const data_stream_c* stream = this;
  while (stream->parent)
    stream = stream->parent;
  return stream;
}

void data_stream_c::Init(uint32 _flags, int64 _position, int64 _end)
{
  // Buffers are dropped here without being written out, so a stream in use has to be closed before
  // it is set up again.
  cache_heap.reset();
  cache = nullptr;
  cache_size = cache_fill = cache_index = cache_offset = 0;
  cache_dirty = false;
  buffer_heap.reset();
  write_buffer = nullptr;
  write_buffer_size = write_buffer_fill = 0;
  read_bit_order = read_bit_position = 0;
  read_byte = 0;
  write_bit_order = write_bit_count = 0;
  write_bits = 0;
  pad_bits = 0;
  fill_value = -1;
  short_read = short_write = false;
  position = std::max<int64>(_position, 0);
  transferred = 0;
  end = std::max<int64>(_end, 0);
  parent = nullptr;
  owns_parent = false;
  tee = nullptr;
  flags = _flags | flag_open;
}

void data_stream_c::AttachParent(data_stream_c* _parent, bool _owned)
{
  // A stream that was its own parent would make Last loop forever.
  if (_parent == this)
    return;
  parent = _parent;
  owns_parent = _parent && _owned;
  // The chain now speaks for this stream: its own counters mean nothing.
  position = transferred = end = 0;
  flags &= ~(flag_readable | flag_writable | flag_seekable | flag_growable);
}

int data_stream_c::Close()
{
  if (parent) {
    // The far end closes first. A negative result leaves the link in place, so the parent can
    // still be reached for another Close.
    int result = parent->Close();
    if (result < 0)
      return result;
    if (owns_parent)
      delete parent;
    parent = nullptr;
    owns_parent = false;
    return 0;
  }
  if (!(flags & flag_open))
    return 0;
  int result = DoClose();
  // After a failure the flags are not cleared here, so a later Close calls DoClose again.
  if (result < 0)
    return result;
  flags = 0;
  position = end = 0;
  parent = nullptr;
  return 0;
}

int data_stream_c::DoClose()
{
  return Reset();
}

int data_stream_c::Reset()
{
  // Pending bits go first: on an unseekable stream their last byte may land in the write buffer,
  // which is flushed further down.
  FlushPendingBits();
  WriteBackCache(1);
  EmptyCache();
  // Only a heap cache is given up; one of up to 8 bytes lives in cache_inline and keeps its size.
  if (cache_heap) {
    cache_heap.reset();
    cache = nullptr;
    cache_size = 0;
  }
  if (Seekable()) {
    // Read-ahead or a write-back can leave the device away from the logical position, so it is
    // moved there and its answer is taken over.
    position = DoSeek(position);
  } else {
    FlushWriteBuffer(1);
    buffer_heap.reset();
    write_buffer = nullptr;
    write_buffer_size = write_buffer_fill = 0;
  }
  read_bit_position = 0;
  return 0;
}

int64 data_stream_c::DoRead(void*, int64) { return 0; }
int64 data_stream_c::DoPeek(void*, int64) { return 0; }
int64 data_stream_c::DoWrite(const void*, int64) { return 0; }
int64 data_stream_c::DoSeek(int64) { return 0; }

// The device (DoRead/DoWrite) stands at the logical position whenever the
// cache is empty; the cache code seeks it explicitly before each use.
void data_stream_c::SyncDevice()
{
  if (Seekable())
    DoSeek(position);
}

void data_stream_c::EmptyCache()
{
  // While the cache holds bytes, position equals cache_offset + cache_index; this sets the anchor
  // for the next fill. Dirty bytes are forgotten, so WriteBackCache has to run before.
  cache_fill = cache_index = 0;
  cache_offset = position;
  cache_dirty = false;
}

// Writes the whole filled part, and the bytes stay readable in the cache afterwards. After a
// partial write, mode 0 keeps the rest for another try, while other modes give it up and set
// short_write. With 10 bytes filled, index 10 and 4 written, mode 0 moves 6 bytes to the front,
// advances cache_offset by 4 and leaves fill and index at 6. On a seekable stream the device ends
// up behind the written bytes, not at position.
bool data_stream_c::WriteBackCache(int _mode)
{
  if (!cache_dirty || cache_fill == 0) {
    cache_dirty = false;
    return true;
  }
  if (Seekable())
    DoSeek(cache_offset);
  int64 written = std::max<int64>(DoWrite(cache, cache_fill), 0);
  if (written >= cache_fill) {
    cache_dirty = false;
    return true;
  }
  if (_mode == 0) {
    std::memmove(cache, cache + written, size_t(cache_fill - written));
    cache_offset += written;
    cache_fill -= written;
    cache_index = std::max<int64>(cache_index - written, 0);
  } else {
    short_write = true;
    cache_dirty = false;
  }
  return false;
}

// Mode 2 discards the bytes without writing, mode 0 keeps what the device did not take, and other
// modes drop that rest and set short_write. True means the buffer is now empty.
bool data_stream_c::FlushWriteBuffer(int _mode)
{
  if (write_buffer_fill == 0)
    return true;
  if (_mode == 2) {
    write_buffer_fill = 0;
    return true;
  }
  int64 written = std::max<int64>(DoWrite(write_buffer, write_buffer_fill), 0);
  if (written >= write_buffer_fill) {
    write_buffer_fill = 0;
    return true;
  }
  if (_mode == 0) {
    std::memmove(write_buffer, write_buffer + written, size_t(write_buffer_fill - written));
    write_buffer_fill -= written;
  } else {
    short_write = true;
    write_buffer_fill = 0;
  }
  return false;
}

// Replaces a buffer without saving its contents, so callers flush first. Sizes up to 8 use the
// inline array and need no allocation. If a larger allocation fails, pointer and size stay zero
// and the stream goes on unbuffered.
bool data_stream_c::SetBuffer(std::unique_ptr<uint8[]>& _heap, uint8* _inline, uint8*& _pointer, int64& _size,
                              int64 _new_size)
{
  _new_size = std::max<int64>(_new_size, 0);
  _heap.reset();
  _pointer = nullptr;
  _size = 0;
  if (_new_size == 0)
    return true;
  if (_new_size <= 8) {
    _pointer = _inline;
  } else {
    _heap.reset(new (std::nothrow) uint8[size_t(_new_size)]);
    if (!_heap)
      return false;
    _pointer = _heap.get();
  }
  _size = _new_size;
  return true;
}

int data_stream_c::SetCacheSize(int64 _size)
{
  if (parent)
    return Last()->SetCacheSize(_size);
  FlushPendingBits();
  // Mode 0 keeps bytes the device refused, and the old cache then stays in use.
  if (!WriteBackCache(0))
    return 0;
  if (cache_fill > cache_index && !Seekable())
    return 0; // read-ahead bytes of an unseekable stream cannot be fetched again
  EmptyCache();
  // The device may stand past the read-ahead just dropped. Uncached reads do not seek first, so it
  // has to be moved back here.
  SyncDevice();
  return SetBuffer(cache_heap, cache_inline, cache, cache_size, _size) ? 1 : 0;
}

int data_stream_c::SetWriteBufferSize(int64 _size)
{
  if (parent)
    return Last()->SetWriteBufferSize(_size);
  FlushPendingBits();
  if (!FlushWriteBuffer(0))
    return 0;
  return SetBuffer(buffer_heap, buffer_inline, write_buffer, write_buffer_size, _size) ? 1 : 0;
}

uint32 data_stream_c::GetFlags() const
{
  return Last()->flags;
}

// Whatever could not be read sets the flag and, with a fill value, reads as it.
void data_stream_c::NoteShortRead(uint8* _buffer, int64 _done, int64 _count)
{
  if (_done >= _count)
    return;
  short_read = true;
  // A negative fill value leaves the rest of the buffer as it was.
  if (fill_value >= 0)
    std::memset(_buffer + _done, fill_value, size_t(_count - _done));
}

int64 data_stream_c::ReadThrough(uint8* _buffer, int64 _count)
{
  int64 done = 0;
  if (cache_size == 0) {
    // The clamp turns a negative answer of the device into 0 bytes, so position cannot run
    // backwards.
    done = std::clamp<int64>(DoRead(_buffer, _count), 0, _count);
    position += done;
  } else {
    while (done < _count) {
      int64 ahead = cache_fill - cache_index;
      if (ahead > 0) {
        int64 take = std::min(ahead, _count - done);
        std::memcpy(_buffer + done, cache + cache_index, size_t(take));
        cache_index += take;
        position += take;
        done += take;
        continue;
      }
      if (!WriteBackCache(1) && Seekable())
        break;
      EmptyCache();
      SyncDevice();
      int64 wanted = _count - done;
      // A rest at least as large as the cache goes straight to the caller in one device read, and
      // a short answer ends the request. With a 16-byte cache holding 6 unread bytes, a read of 40
      // copies those 6 and then asks the device for 34.
      if (wanted >= cache_size) {
        int64 got = std::clamp<int64>(DoRead(_buffer + done, wanted), 0, wanted);
        position += got;
        done += got;
        break;
      }
      // A smaller rest fills the whole cache and is copied on the next pass. A short fill is not
      // yet the end; only an empty one stops the loop.
      cache_fill = std::clamp<int64>(DoRead(cache, cache_size), 0, cache_size);
      if (cache_fill == 0)
        break;
    }
  }
  if (!Seekable())
    transferred += done;
  NoteShortRead(_buffer, done, _count);
  return done;
}

int64 data_stream_c::Read(void* _buffer, int64 _count)
{
  if (parent)
    return Last()->Read(_buffer, _count);
  if (!(flags & flag_readable) || _count <= 0)
    return 0;
  if (_buffer) {
    int64 done = ReadThrough(static_cast<uint8*>(_buffer), _count);
    // The tee gets just the bytes really read, not the fill values put after them.
    if (tee && done > 0)
      tee->Write(_buffer, done);
    return done;
  }
  // A null buffer skips data by reading it in pieces, so the tee still sees it: 600 bytes go as
  // 256, 256 and 88. A short piece ends the skip.
  uint8 chunk[256];
  int64 done = 0;
  while (done < _count) {
    int64 want = std::min<int64>(_count - done, sizeof chunk);
    int64 got = ReadThrough(chunk, want);
    if (tee && got > 0)
      tee->Write(chunk, got);
    done += got;
    if (got < want)
      break;
  }
  return done;
}

int64 data_stream_c::PeekThrough(uint8* _buffer, int64 _count)
{
  if (Seekable()) {
    if (cache_fill - cache_index >= _count) {
      std::memcpy(_buffer, cache + cache_index, size_t(_count));
      return _count;
    }
    // Too little is cached, so this reads for real and then goes back. The cache has to be
    // emptied, since it may now hold bytes from further on, and the second EmptyCache anchors it
    // at the position the device reported. Calling ReadThrough rather than Read keeps peeked bytes
    // out of the tee.
    int64 start = position;
    bool short_before = short_read;
    int64 done = ReadThrough(_buffer, _count);
    WriteBackCache(1);
    position = start;
    EmptyCache();
    position = std::max<int64>(DoSeek(start), 0);
    EmptyCache();
    short_read = short_before || done < _count;
    return done;
  }
  int64 done = 0;
  if (cache_size > 0) {
    // Unread bytes move to the front to make room for more behind them. With a size and fill of 8,
    // index 6 and a peek of 4, 2 bytes move, cache_offset grows by 6 and up to 6 more are read. A
    // cache full of unread bytes has no room and is left alone.
    if (cache_fill - cache_index < _count && cache_fill - cache_index < cache_size) {
      std::memmove(cache, cache + cache_index, size_t(cache_fill - cache_index));
      cache_offset += cache_index;
      cache_fill -= cache_index;
      cache_index = 0;
      cache_fill += std::clamp<int64>(DoRead(cache + cache_fill, cache_size - cache_fill), 0, cache_size - cache_fill);
    }
    done = std::min(cache_fill - cache_index, _count);
    std::memcpy(_buffer, cache + cache_index, size_t(done));
  }
  // The device stands behind the cached bytes, so DoPeek supplies the ones that follow them.
  if (done < _count)
    done += std::clamp<int64>(DoPeek(_buffer + done, _count - done), 0, _count - done);
  NoteShortRead(_buffer, done, _count);
  return done;
}

int64 data_stream_c::Peek(void* _buffer, int64 _count)
{
  if (parent)
    return Last()->Peek(_buffer, _count);
  if (!(flags & flag_readable) || _count <= 0 || !_buffer)
    return 0;
  return PeekThrough(static_cast<uint8*>(_buffer), _count);
}

int64 data_stream_c::WriteThrough(const uint8* _buffer, int64 _count)
{
  int64 done = 0;
  if (Seekable()) {
    while (done < _count) {
      if (cache_size == 0) {
        done = std::clamp<int64>(DoWrite(_buffer, _count), 0, _count);
        position += done;
        break;
      }
      if (cache_fill == 0) {
        cache_offset = position;
        cache_index = 0;
        // A rest that would fill the cache bypasses it. The device is moved first, because cached
        // reads and writes can leave it elsewhere.
        if (_count - done >= cache_size) {
          SyncDevice();
          int64 put = std::clamp<int64>(DoWrite(_buffer + done, _count - done), 0, _count - done);
          position += put;
          done += put;
          break;
        }
      }
      // Writing starts at the cache index and may overwrite read-ahead. With size 16, fill 10 and
      // index 4, a write of 9 has room for 12 and leaves index and fill at 13. Bytes count as done
      // once cached, so a device failure may show only at a later write-back.
      int64 room = cache_size - cache_index;
      if (room == 0) {
        if (!WriteBackCache(1))
          break;
        EmptyCache();
        continue;
      }
      int64 take = std::min(room, _count - done);
      std::memcpy(cache + cache_index, _buffer + done, size_t(take));
      cache_index += take;
      cache_fill = std::max(cache_fill, cache_index);
      cache_dirty = true;
      position += take;
      done += take;
    }
    // Overwriting inside the stream leaves the end alone; only writing past it moves it.
    end = std::max(end, position);
  } else {
    if (write_buffer_size == 0) {
      done = std::clamp<int64>(DoWrite(_buffer, _count), 0, _count);
    } else {
      while (done < _count) {
        int64 room = write_buffer_size - write_buffer_fill;
        if (room == 0) {
          // A partial flush ends the write; the bytes the device did not take stay buffered.
          if (!FlushWriteBuffer(0))
            break;
          continue;
        }
        int64 take = std::min(room, _count - done);
        std::memcpy(write_buffer + write_buffer_fill, _buffer + done, size_t(take));
        write_buffer_fill += take;
        done += take;
      }
    }
    position += done;
    transferred += done;
  }
  if (done < _count)
    short_write = true;
  return done;
}

int64 data_stream_c::Write(const void* _buffer, int64 _count)
{
  if (parent)
    return Last()->Write(_buffer, _count);
  if (!(flags & flag_writable) || _count <= 0 || !_buffer)
    return 0;
  return WriteThrough(static_cast<const uint8*>(_buffer), _count);
}

int64 data_stream_c::Seek(int64 _position)
{
  if (parent)
    return Last()->Seek(_position);
  if (!Seekable() || _position == position)
    return position;
  int64 target = std::max<int64>(_position, 0);
  // A target inside the cached bytes moves only the index and keeps dirty data. The end is
  // included: with offset 100 and fill 32, targets 100 to 132 qualify, and at 132 the next read
  // refills or the next write appends.
  if (cache_fill > 0 && target >= cache_offset && target <= cache_offset + cache_fill) {
    cache_index = target - cache_offset;
    position = target;
  } else {
    bool cached = cache_size > 0;
    WriteBackCache(1);
    EmptyCache();
    // Only a cached stream limits the target to end; without a cache the range is left to DoSeek.
    if (cached)
      target = std::min(target, end);
    position = std::max<int64>(DoSeek(target), 0);
    EmptyCache();
  }
  if (tee)
    tee->Seek(position);
  return position;
}

int64 data_stream_c::SeekRelative(int64 _offset)
{
  // A linked stream's own counters are zeroed, so the offset has to be added to those of the last
  // stream.
  data_stream_c* last = Last();
  return last->Seek(last->position + _offset);
}

int64 data_stream_c::SeekFromEnd(int64 _offset)
{
  data_stream_c* last = Last();
  return last->Seek(last->end + _offset);
}

// Bytes come in and go out in little-endian order; the big-endian forms
// swap the value.
uint64 data_stream_c::ReadValue(int _bytes, bool _big_endian, bool _peek)
{
  // Zeroed so that missing bytes read as 0 without a fill value: bytes 01 02 at the end of the
  // data give 0x0201 from a 4-byte read, with short_read set.
  uint8 bytes[8] = {};
  if (_peek)
    Peek(bytes, _bytes);
  else
    Read(bytes, _bytes);
  uint64 value = 0;
  // Goes from the last byte down, so the first ends up lowest: bytes 12 34 give 0x3412, which the
  // swap turns into 0x1234 for the big-endian form.
  for (int i = _bytes - 1; i >= 0; --i)
    value = (value << 8) | bytes[i];
  if (!_big_endian)
    return value;
  switch (_bytes) {
  case 2: return SwapBytes16(uint16(value));
  case 4: return SwapBytes32(uint32(value));
  case 8: return SwapBytes64(value);
  default: return value;
  }
}

bool data_stream_c::WriteValue(uint64 _value, int _bytes, bool _big_endian)
{
  // Swapping first lets one little-endian loop serve both orders: 0x1234 becomes 0x3412 and goes
  // out as 12 34.
  if (_big_endian) {
    switch (_bytes) {
    case 2: _value = SwapBytes16(uint16(_value)); break;
    case 4: _value = SwapBytes32(uint32(_value)); break;
    case 8: _value = SwapBytes64(_value); break;
    default: break;
    }
  }
  uint8 bytes[8];
  for (int i = 0; i < _bytes; ++i)
    bytes[i] = uint8(_value >> (8 * i));
  return Write(bytes, _bytes) == _bytes;
}

uint8 data_stream_c::ReadU8() { return uint8(ReadValue(1, false, false)); }
uint16 data_stream_c::ReadU16() { return uint16(ReadValue(2, false, false)); }
uint16 data_stream_c::ReadU16BE() { return uint16(ReadValue(2, true, false)); }
uint32 data_stream_c::ReadU32() { return uint32(ReadValue(4, false, false)); }
uint32 data_stream_c::ReadU32BE() { return uint32(ReadValue(4, true, false)); }
uint64 data_stream_c::ReadU64() { return ReadValue(8, false, false); }
uint64 data_stream_c::ReadU64BE() { return ReadValue(8, true, false); }
uint8 data_stream_c::PeekU8() { return uint8(ReadValue(1, false, true)); }
uint16 data_stream_c::PeekU16() { return uint16(ReadValue(2, false, true)); }
uint16 data_stream_c::PeekU16BE() { return uint16(ReadValue(2, true, true)); }
uint32 data_stream_c::PeekU32() { return uint32(ReadValue(4, false, true)); }
uint32 data_stream_c::PeekU32BE() { return uint32(ReadValue(4, true, true)); }
uint64 data_stream_c::PeekU64() { return ReadValue(8, false, true); }
uint64 data_stream_c::PeekU64BE() { return ReadValue(8, true, true); }
bool data_stream_c::WriteU8(uint8 _value) { return WriteValue(_value, 1, false); }
bool data_stream_c::WriteU16(uint16 _value) { return WriteValue(_value, 2, false); }
bool data_stream_c::WriteU16BE(uint16 _value) { return WriteValue(_value, 2, true); }
bool data_stream_c::WriteU32(uint32 _value) { return WriteValue(_value, 4, false); }
bool data_stream_c::WriteU32BE(uint32 _value) { return WriteValue(_value, 4, true); }
bool data_stream_c::WriteU64(uint64 _value) { return WriteValue(_value, 8, false); }
bool data_stream_c::WriteU64BE(uint64 _value) { return WriteValue(_value, 8, true); }

int data_stream_c::ReadLine(char* _buffer, int _size, char _delimiter)
{
  if (!_buffer || _size <= 0)
    return 0;
  int length = 0;
  _buffer[0] = '\0';
  for (;;) {
    // Room for the NUL is kept back. The rest is read up to and including the delimiter, so the
    // next call starts on a new line: with size 4, "abcdef" leaves "abc" and skips "def".
    if (length == _size - 1) {
      _buffer[length] = '\0';
      char skipped;
      while (Read(&skipped, 1) == 1 && skipped != _delimiter) {
      }
      return 0;
    }
    char character;
    // At the end of the data the characters read so far stay in the buffer, so a last line without
    // a delimiter is delivered although the answer is 0.
    if (Read(&character, 1) != 1) {
      _buffer[length] = '\0';
      return 0;
    }
    if (character == _delimiter) {
      _buffer[length] = '\0';
      return 1;
    }
    _buffer[length++] = character;
  }
}

bool data_stream_c::WriteString(const char* _text)
{
  if (!_text)
    return false;
  int64 length = int64(std::strlen(_text)) + 1;
  return Write(_text, length) == length;
}

bool data_stream_c::WriteStringNoTerminator(const char* _text)
{
  if (!_text)
    return false;
  int64 length = int64(std::strlen(_text));
  // An empty text counts as written without a call to Write.
  return length == 0 || Write(_text, length) == length;
}
