#include "audio/ogg_packet_reader.h"

#include "foundation/file_error.h"

#include <algorithm>

ogg_packet_reader_c::ogg_packet_reader_c(const ogg_page_finder_c& _pages, const ogg_page_t& _first, const char* _path)
    : pages(_pages), path(_path) {
  at.page = _first;
  at.next_sequence = uint64(_first.sequence) + 1;
}

void ogg_packet_reader_c::Refuse(const char* _reason) const {
  throw file_error_c(path, file_error_c::cause_invalid_data, _reason);
}

bool ogg_packet_reader_c::NextPage(position_t& _at, bool _continuing) const {
  const uint32 serial = _at.page.serial;
  ogg_page_t next;
  for (size_t from = _at.page.GetEnd(); pages.Find(from, next); from = next.GetEnd()) {
    if (next.serial == serial) {
      _at.in_first_run = false;
      // libogg drops a page of another version, and marks a gap in the
      // count as a hole that fails the header; it joins a packet across
      // pages whatever their flags say.
      if (next.version != 0) Refuse("An Ogg page of an unknown version");
      if (next.sequence != _at.next_sequence) Refuse("An Ogg page is missing from a stream's headers");
      if (next.IsContinued() != _continuing) Refuse("An Ogg page is out of step with its packets");
      _at.next_sequence = uint64(next.sequence) + 1;
      _at.page = next;
      _at.segment = 0;
      _at.segment_start = 0;
      _at.read = 0;
      if (next.segments > 0) return true;
      continue;
    }
    // vorbisfile takes the first pages that begin the link together, then
    // looks for the headers' pages until a second link has begun.
    if (_at.in_first_run) {
      _at.in_first_run = next.IsFirst();
    } else if (next.IsFirst() && ++_at.later_firsts == 2) {
      Refuse("A Vorbis stream's headers end before the next link");
    }
  }
  return false;
}

bool ogg_packet_reader_c::NextSegment(position_t& _at) const {
  const uint8 lacing = _at.page.lacing[_at.segment];
  _at.segment_start += lacing;
  _at.read = 0;
  if (++_at.segment < _at.page.segments) return true;
  return NextPage(_at, lacing == 255);
}

bool ogg_packet_reader_c::EndsInImage(position_t _at) const {
  while (_at.page.lacing[_at.segment] == 255)
    if (!NextSegment(_at)) return false;
  return true;
}

bool ogg_packet_reader_c::NextPacket() {
  // To the packet's last segment, then past it.
  while (at.page.lacing[at.segment] == 255)
    if (!NextSegment(at)) return false;
  if (!NextSegment(at)) return false;
  bits_left = 0;
  return EndsInImage(at);
}

bool ogg_packet_reader_c::HasByte() {
  for (;;) {
    const uint8 lacing = at.page.lacing[at.segment];
    if (at.read < lacing) return true;
    // A packet is known to end in the image before it is read.
    if (lacing < 255 || !NextSegment(at)) return false;
  }
}

uint32 ogg_packet_reader_c::ReadBits(int _count) {
  uint32 value = 0;
  for (int done = 0; done < _count;) {
    if (bits_left == 0) {
      if (!HasByte()) Refuse("A Vorbis header ends early");
      bits = at.page.body[at.segment_start + at.read++];
      bits_left = 8;
    }
    const int take = std::min(_count - done, bits_left);
    value |= (bits & ((1u << take) - 1)) << done;
    bits >>= take;
    bits_left -= take;
    done += take;
  }
  return value;
}

void ogg_packet_reader_c::SkipBits(uint64 _count) {
  const int first = int(std::min<uint64>(_count, uint64(bits_left)));
  ReadBits(first);
  _count -= uint64(first);
  while (_count >= 8) {
    if (!HasByte()) Refuse("A Vorbis header ends early");
    const size_t step = size_t(std::min<uint64>(at.page.lacing[at.segment] - at.read, _count / 8));
    at.read += step;
    _count -= uint64(step) * 8;
  }
  ReadBits(int(_count));
}
