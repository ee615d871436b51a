/*
 * Finds whole pages in an Ogg image held in memory, without copying their bodies. FindCapture
 * proposes offsets where "OggS" stands, and ReadPageAt judges each as a page, a bad one or a stop.
 * Find returns the first page from an offset, while Check walks the image from the start and
 * throws on a page that this walk would pass over. Pages point into the image, so it must outlive
 * them.
 */
#include "audio/ogg_pages.h"

#include "foundation/file_error.h"

#include <ogg/ogg.h>

#include <cstring>

namespace {

constexpr size_t page_header_bytes = 27;
// A damaged stretch of a file shows a few; each one costs a checksum over
// what its page would hold.
constexpr int most_bad_captures = 64;

uint32 ReadLittle32(const uint8* _bytes) {
  return uint32(_bytes[0]) | uint32(_bytes[1]) << 8 | uint32(_bytes[2]) << 16 | uint32(_bytes[3]) << 24;
}

} // namespace

ogg_page_finder_c::ogg_page_finder_c(const uint8* _data, size_t _size) : data(_data), size(_data != nullptr ? _size : 0) {}

size_t ogg_page_finder_c::FindCapture(size_t _from) const {
  while (_from < size) {
    const void* found = std::memchr(data + _from, 'O', size - _from);
    if (found == nullptr) return size;
    const size_t at = size_t(static_cast<const uint8*>(found) - data);
    // The length test comes first, so an 'O' in the last three bytes is not compared past the end.
    if (size - at >= 4 && std::memcmp(data + at, "OggS", 4) == 0) return at;
    _from = at + 1;
  }
  return size;
}

ogg_page_finder_c::found_e ogg_page_finder_c::ReadPageAt(size_t _offset, ogg_page_t& _page) const {
  // Each length is tested before the bytes it covers are read, by subtraction from what is left,
  // so nothing can wrap. _page is filled only when a page is returned.
  const size_t left = size - _offset;
  if (left < page_header_bytes) return found_e::stop;
  const uint8* header = data + _offset;
  const int segments = header[26];
  const size_t header_bytes = page_header_bytes + size_t(segments);
  if (left < header_bytes) return found_e::stop;
  size_t body_bytes = 0;
  for (int k = 0; k < segments; ++k) body_bytes += header[page_header_bytes + size_t(k)];
  if (left - header_bytes < body_bytes) return found_e::stop;

  // The checksum as libogg computes it, over a copy of the header: it
  // writes its result there.
  unsigned char copy[page_header_bytes + 255];
  std::memcpy(copy, header, header_bytes);
  ogg_page page;
  page.header = copy;
  page.header_len = long(header_bytes);
  // libogg only reads the body.
  page.body = const_cast<unsigned char*>(header + header_bytes);
  page.body_len = long(body_bytes);
  ogg_page_checksum_set(&page);
  // Bytes 22 to 25 hold the checksum; ogg_page_checksum_set overwrites them in the copy, so the
  // image's own are still there to compare with.
  if (std::memcmp(copy + 22, header + 22, 4) != 0) return found_e::bad;

  _page.offset = _offset;
  _page.size = header_bytes + body_bytes;
  _page.lacing = header + page_header_bytes;
  _page.segments = segments;
  _page.body = header + header_bytes;
  _page.version = header[4];
  _page.flags = header[5];
  _page.serial = ReadLittle32(header + 14);
  _page.sequence = ReadLittle32(header + 18);
  return found_e::page;
}

bool ogg_page_finder_c::Find(size_t _from, ogg_page_t& _page) const {
  // After a bad capture the search goes on one byte later, not past the supposed page, since its
  // lengths may be damaged too.
  for (size_t at = FindCapture(_from); at < size; at = FindCapture(at + 1)) {
    switch (ReadPageAt(at, _page)) {
    case found_e::page:
      return true;
    case found_e::stop:
      return false;
    case found_e::bad:
      break;
    }
  }
  return false;
}

void ogg_page_finder_c::Check(const char* _path) const {
  int bad_captures = 0;
  const auto note_bad = [&] {
    // The count spans the whole image: the 64th bad capture passes and the 65th throws.
    if (++bad_captures > most_bad_captures)
      throw file_error_c(_path, file_error_c::cause_invalid_data, "Too many damaged Ogg pages");
  };
  const auto look_at = [&](size_t _at, const char* _hidden) {
    ogg_page_t other;
    const found_e found = ReadPageAt(_at, other);
    if (found == found_e::page) throw file_error_c(_path, file_error_c::cause_invalid_data, _hidden);
    if (found == found_e::bad) note_bad();
  };
  ogg_page_t page;
  size_t at = FindCapture(0);
  while (at < size) {
    const found_e found = ReadPageAt(at, page);
    // at stays on the stopped page, so the last loop starts just behind its first byte.
    if (found == found_e::stop) break;
    if (found == found_e::bad) {
      note_bad();
      at = FindCapture(at + 1);
      continue;
    }
    for (size_t inner = FindCapture(at + 1); inner < page.GetEnd(); inner = FindCapture(inner + 1))
      look_at(inner, "An Ogg page inside another page");
    at = FindCapture(page.GetEnd());
  }
  // Past a page that runs off the end only a reading from further on finds
  // anything.
  if (at < size)
    for (size_t hidden = FindCapture(at + 1); hidden < size; hidden = FindCapture(hidden + 1))
      look_at(hidden, "An Ogg page past the end of the stream");
}
