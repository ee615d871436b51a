#pragma once

#include "audio/ogg_pages.h"
#include "foundation/types.h"

// The packets of one logical stream of an Ogg image, read in place from the
// page that begins the stream, in the pages that vorbisfile takes for them
// while it reads a link's headers (after the stream's first page, those of
// its serial number; the headers must be whole before a second link begins
// after the first). Their bits come least significant first, as Vorbis
// packs them.
//
// Where libogg would join the pages otherwise than a plain reading does (a
// page missing from the count, an unknown page version, a continuation
// flag out of step), or where a packet's bits end before the reader's
// read, the stream is damaged: file_error_c, cause 12, naming the path.
class ogg_packet_reader_c {
public:
  // At the first packet of _first, a page that begins a stream and whose
  // first packet ends on it.
  ogg_packet_reader_c(const ogg_page_finder_c& _pages, const ogg_page_t& _first, const char* _path);

  // Moves past what is left of the packet to the start of the next; false
  // when the image ends before that packet does (libvorbis never sees it).
  bool NextPacket();
  // _count bits (0 to 32) of the packet.
  uint32 ReadBits(int _count);
  void SkipBits(uint64 _count);

  // Rejects the stream as damaged, with _reason.
  [[noreturn]] void Refuse(const char* _reason) const;

private:
  struct position_t {
    ogg_page_t page;
    int segment = 0;         // the lacing value being read
    size_t segment_start = 0;  // its bytes' offset in the page's body
    size_t read = 0;         // of its bytes
    bool in_first_run = true;  // the run of first pages that begins the link
    int later_firsts = 0;    // first pages of other streams after that run
    // libogg counts on past 2^32 - 1: the page after that one is missing.
    uint64 next_sequence = 0;
  };

  // The stream's next page after _at's, as vorbisfile joins it (continuing
  // a packet or not); false at the end of the image.
  bool NextPage(position_t& _at, bool _continuing) const;
  // Past the current segment; false at the end of the image.
  bool NextSegment(position_t& _at) const;
  // Whether the packet at _at ends in the image.
  bool EndsInImage(position_t _at) const;
  // Moves to the packet's next byte, past whole segments; false at its end.
  bool HasByte();

  const ogg_page_finder_c& pages;
  const char* path;
  position_t at;
  uint32 bits = 0;    // of the byte being read
  int bits_left = 0;
};
