#pragma once

#include "foundation/types.h"

#include <cstddef>

// One page of an Ogg image, in place.
struct ogg_page_t {
  size_t offset = 0;  // of its capture pattern "OggS"
  size_t size = 0;    // header, segment table and body
  const uint8* lacing = nullptr;
  int segments = 0;
  const uint8* body = nullptr;
  uint8 version = 0;
  uint8 flags = 0;
  uint32 serial = 0;
  uint32 sequence = 0;

  bool IsContinued() const { return (flags & 1) != 0; }
  bool IsFirst() const { return (flags & 2) != 0; }
  size_t GetEnd() const { return offset + size; }
};

// The pages of an Ogg image as libogg's sync finds them: from any offset,
// the first capture pattern that starts a whole page whose checksum holds;
// a page that would run past the image's end stops the sync there (it
// waits for bytes that never come). vorbisfile reads a seekable image from
// anywhere (it bisects for the links and reads backwards for the last
// page), so Check makes sure that wherever it starts it finds the pages a
// reading from the start finds, and no others.
class ogg_page_finder_c {
public:
  ogg_page_finder_c(const uint8* _data, size_t _size);

  // The first page at or after _from; false when the image or the sync
  // ends first.
  bool Find(size_t _from, ogg_page_t& _page) const;
  // Reads the image from its start: throws file_error_c (cause 12) naming
  // _path when a whole page with a good checksum starts inside another page
  // or past where the sync from the start stops, or when too many capture
  // patterns start no good page (each costs a checksum over up to 64 KiB).
  void Check(const char* _path) const;

private:
  enum class found_e { page, bad, stop };
  // What the sync finds at _offset, where a capture pattern starts.
  found_e ReadPageAt(size_t _offset, ogg_page_t& _page) const;
  // The next capture pattern at or after _from; the image's size if none.
  size_t FindCapture(size_t _from) const;

  const uint8* data;
  size_t size;
};
