/*
 * Presents a byte range of another stream as a stream of its own. Open fits the range to the
 * parent and adopts its flags; transfers are then cut to the window and passed on. A seekable
 * parent is repositioned before each transfer, so its own position moves.
 */
#include "foundation/data_stream.h"

#include <algorithm>

sub_stream_c::~sub_stream_c()
{
  Close();
}

int sub_stream_c::Open(data_stream_c* _parent, int64 _offset, int64 _length)
{
  Close();
  // A refused Open leaves source null, and transfers then return 0.
  source = nullptr;
  if (!_parent || _parent == this)
    return -1;
  uint32 parent_flags = _parent->GetFlags() & ~uint32(flag_growable);
  if (!(parent_flags & flag_open))
    return -1;
  _offset = std::max<int64>(_offset, 0);
  _length = std::max<int64>(_length, 0);
  // With a parent of 100 bytes, offset 90 and length 20 leave 10 bytes; offset 120 leaves an empty
  // window at 100.
  if (parent_flags & flag_seekable) {
    int64 parent_end = _parent->Control(control_size, nullptr, 0);
    _offset = std::min(_offset, parent_end);
    _length = std::min(_length, parent_end - _offset);
  } else {
    if (!(parent_flags & flag_readable) || _offset != _parent->Control(control_position, nullptr, 0))
      return -1;
    // DoWrite seeks the parent unconditionally, which needs a seekable one.
    parent_flags &= ~uint32(flag_writable);
  }
  source = _parent;
  window_offset = _offset;
  window_position = 0;
  window_length = _length;
  Init(parent_flags, 0, _length);
  return 0;
}

int64 sub_stream_c::DoRead(void* _buffer, int64 _count)
{
  _count = std::min(_count, window_length - window_position);
  if (!source || _count <= 0)
    return 0;
  if (source->GetFlags() & flag_seekable)
    source->Seek(window_offset + window_position);
  int64 got = std::max<int64>(source->Read(_buffer, _count), 0);
  window_position += got;
  return got;
}

int64 sub_stream_c::DoPeek(void* _buffer, int64 _count)
{
  _count = std::min(_count, window_length - window_position);
  if (!source || _count <= 0)
    return 0;
  if (source->GetFlags() & flag_seekable)
    source->Seek(window_offset + window_position);
  return std::max<int64>(source->Peek(_buffer, _count), 0);
}

int64 sub_stream_c::DoWrite(const void* _buffer, int64 _count)
{
  _count = std::min(_count, window_length - window_position);
  if (!source || _count <= 0)
    return 0;
  source->Seek(window_offset + window_position);
  int64 put = std::max<int64>(source->Write(_buffer, _count), 0);
  // Advances only by what the parent accepted, so a short write resumes at the first byte not
  // written.
  window_position += put;
  return put;
}

int64 sub_stream_c::DoSeek(int64 _position)
{
  window_position = std::clamp<int64>(_position, 0, window_length);
  return window_position;
}
