#include "audio/vorbis_headers.h"

#include "audio/ogg_packet_reader.h"
#include "audio/ogg_pages.h"
#include "foundation/file_error.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// libvorbis's decoder puts 12 bytes for each used entry of a book on the
// stack while it sorts the codewords; the reference encoder's largest book
// has 6561.
constexpr uint64 most_used_entries = 1 << 16;
// Streams beginning together in one link (each walked from its first
// page, to the next link): a file multiplexes a few at most.
constexpr int most_streams_together = 8;
// vorbisfile finds a chained file's links by a recursion a level deep for
// each link, about 300 bytes of stack a level: this many take 2.4 MiB of
// the main thread's 8, and a few tens of thousands overflow it.
constexpr int most_links = 8192;

// A block of _bytes as malloc hands it out: its header, and for a large one
// the pages it maps.
uint64 Block(uint64 _bytes) {
  return _bytes + (_bytes >= (uint64(128) << 10) ? 4096 : 32);
}

uint64 AddBytes(uint64 _a, uint64 _b) {
  return _a > UINT64_MAX - _b ? UINT64_MAX : _a + _b;
}

int CountBits(uint64 _value) {
  int bits = 0;
  for (; _value != 0; _value >>= 1) ++bits;
  return bits;
}

// The largest v whose _dimensions-th power is at most _entries: the values
// a lookup-1 book quantises.
uint64 CountLookup1Values(uint64 _entries, uint64 _dimensions) {
  if (_entries == 0) return 0;
  const auto fits = [&](uint64 _value) {
    uint64 power = 1;
    for (uint64 k = 0; k < _dimensions; ++k) {
      power *= _value;
      if (power > _entries) return false;
    }
    return true;
  };
  uint64 low = 1;
  uint64 high = _entries;
  while (low < high) {
    const uint64 middle = low + (high - low + 1) / 2;
    if (fits(middle))
      low = middle;
    else
      high = middle - 1;
  }
  return low;
}

struct book_t {
  uint64 entries = 0;
  uint64 dimensions = 0;
  bool lookup = false;
};

// What libvorbis and vorbisfile take for one stream.
struct stream_bytes_t {
  // Held from the opening on, for each link of a chained file: its unpacked
  // headers, each codebook at the larger of its unpacked and its
  // decode-ready form (a link's books stay ready to decode once it played).
  uint64 kept = 0;
  // Held for the link that decodes, one link at a time: the decoder, and
  // the unpacked books beside the ready ones while they are being made.
  uint64 decoding = 0;
};

class header_walk_c {
public:
  explicit header_walk_c(ogg_packet_reader_c& _reader) : reader(_reader) {}

  // The stream's three headers; nothing when the image ends before they do.
  stream_bytes_t Measure();

private:
  uint32 Read(int _bits) { return reader.ReadBits(_bits); }
  void Expect(bool _holds, const char* _reason) {
    if (!_holds) reader.Refuse(_reason);
  }
  void ExpectBook(uint64 _book) { Expect(_book < books, "A Vorbis setup header names a codebook it lacks"); }
  void ReadHeaderType(uint32 _type);
  void MeasureIdentification();
  void MeasureComments();
  void MeasureSetup();
  void MeasureBook(book_t& _book);
  void MeasureFloors();
  void MeasureResidues();
  void MeasureMappings();
  void MeasureModes();

  ogg_packet_reader_c& reader;
  stream_bytes_t bytes;
  uint64 channels = 0;
  uint64 short_block = 0;
  uint64 long_block = 0;
  uint64 books = 0;
  book_t book[256];
  // The largest book's codewords in entry order.
  uint64 most_making = 0;
  uint64 floors = 0;
  uint64 residues = 0;
  uint64 mappings = 0;
};

void header_walk_c::ReadHeaderType(uint32 _type) {
  bool vorbis = Read(8) == _type;
  for (const char letter : {'v', 'o', 'r', 'b', 'i', 's'}) vorbis = Read(8) == uint32(uint8(letter)) && vorbis;
  Expect(vorbis, "Vorbis headers out of order");
}

void header_walk_c::MeasureIdentification() {
  ReadHeaderType(1);
  const uint32 version = Read(32);
  channels = Read(8);
  const uint32 rate = Read(32);
  reader.SkipBits(3 * 32);
  short_block = uint64(1) << Read(4);
  long_block = uint64(1) << Read(4);
  Expect(version == 0 && channels > 0 && rate > 0 && short_block >= 64 && long_block >= short_block &&
             long_block <= 8192 && Read(1) == 1,
         "A damaged Vorbis identification header");
}

void header_walk_c::MeasureComments() {
  ReadHeaderType(3);
  const uint64 vendor = Read(32);
  reader.SkipBits(vendor * 8);
  const uint64 comments = Read(32);
  uint64 packet = 7 + 4 + vendor + 4 + 1;
  bytes.kept += Block(vendor + 1) + Block((comments + 1) * 8) + Block((comments + 1) * 4);
  // Each length is read before its text: the count cannot run past the
  // packet's bytes.
  for (uint64 k = 0; k < comments; ++k) {
    const uint64 length = Read(32);
    reader.SkipBits(length * 8);
    bytes.kept += Block(length + 1);
    packet += 4 + length;
  }
  Expect(Read(1) == 1, "A damaged Vorbis comment header");
  // The packet joined from its pages, in vorbisfile's stream and in the
  // one a seek reads with.
  bytes.decoding += 2 * Block(packet);
}

void header_walk_c::MeasureBook(book_t& _book) {
  Expect(Read(24) == 0x564342, "A Vorbis codebook without its sync pattern");
  _book.dimensions = Read(16);
  _book.entries = Read(24);
  Expect(_book.dimensions > 0, "A Vorbis codebook of no dimensions");
  // libvorbis's own bound on the values a book holds.
  Expect(CountBits(_book.dimensions) + CountBits(_book.entries) <= 24, "A Vorbis codebook too large");

  // The code lengths: counted, with the share of the code tree each takes
  // (in 2^-32ths).
  uint64 used = 0;
  uint64 tree = 0;
  if (Read(1) == 0) {
    const bool sparse = Read(1) == 1;
    for (uint64 k = 0; k < _book.entries; ++k) {
      if (sparse && Read(1) == 0) continue;
      tree += uint64(1) << (32 - (Read(5) + 1));
      ++used;
    }
  } else {
    uint64 length = Read(5) + 1;
    for (uint64 k = 0; k < _book.entries; ++length) {
      const uint64 count = Read(CountBits(_book.entries - k));
      Expect(length <= 32 && count <= _book.entries - k && (count == 0 || (count - 1) >> (length - 1) <= 1),
             "A damaged Vorbis codebook");
      tree += count << (32 - length);
      used += count;
      k += count;
    }
  }
  Expect(used <= 1 || tree == uint64(1) << 32, "A Vorbis codebook whose code lengths do not make a whole tree");
  Expect(used <= most_used_entries, "A Vorbis codebook of more entries than the decoder takes");

  uint64 values = 0;
  const uint32 lookup = Read(4);
  Expect(lookup <= 2, "A Vorbis codebook of an unknown lookup type");
  _book.lookup = lookup != 0;
  if (_book.lookup) {
    reader.SkipBits(2 * 32);
    const uint64 value_bits = Read(4) + 1;
    Read(1);
    values = lookup == 1 ? CountLookup1Values(_book.entries, _book.dimensions) : _book.entries * _book.dimensions;
    reader.SkipBits(values * value_bits);
  }

  // As unpacked: the lengths and the quantised values (as longs).
  const uint64 unpacked = Block(128) + Block(_book.entries) + (values > 0 ? Block(values * 8) : 0);
  // As made ready to decode: the codewords, their entries and lengths, the
  // values of each used entry unpacked to floats, and the first lookup
  // table (of 2^5 to 2^8 entries by the used entries); the unpacked form is
  // freed after. While a book is made ready, its codewords are held once
  // more in entry order.
  uint64 ready = 0;
  uint64 making = 0;
  if (used > 0) {
    const int first_table_bits = std::clamp(CountBits(used) - 4, 5, 8);
    ready = Block(used * 4) + Block(used * 4) + Block(used) + Block(uint64(4) << first_table_bits);
    if (_book.lookup) ready += Block(used * _book.dimensions * 4);
    making = Block(used * 4);
  }
  bytes.kept += std::max(unpacked, ready);
  bytes.decoding += std::min(unpacked, ready);
  most_making = std::max(most_making, making);
}

void header_walk_c::MeasureFloors() {
  floors = Read(6) + 1;
  for (uint64 f = 0; f < floors; ++f) {
    const uint32 type = Read(16);
    Expect(type <= 1, "A Vorbis floor of an unknown type");
    if (type == 0) {
      const uint64 order = Read(8);
      reader.SkipBits(16 + 16 + 6 + 8);
      const uint64 count = Read(4) + 1;
      uint64 widest = 0;
      for (uint64 k = 0; k < count; ++k) {
        const uint64 number = Read(8);
        ExpectBook(number);
        widest = std::max(widest, book[number].dimensions);
      }
      // Its settings; decoding, its maps for both block sizes, and for
      // each channel of a block the coefficients its widest book decodes.
      bytes.kept += Block(128);
      bytes.decoding += Block(256) + Block((short_block / 2 + 1) * 4) + Block((long_block / 2 + 1) * 4) +
                        channels * Block((order + widest + 1) * 4);
      continue;
    }
    const uint64 partitions = Read(5);
    uint64 partition_class[31];
    uint64 classes = 0;
    for (uint64 k = 0; k < partitions; ++k) {
      partition_class[k] = Read(4);
      classes = std::max(classes, partition_class[k] + 1);
    }
    uint64 class_dimensions[16];
    for (uint64 c = 0; c < classes; ++c) {
      class_dimensions[c] = Read(3) + 1;
      const uint32 subclasses = Read(2);
      if (subclasses != 0) ExpectBook(Read(8));
      // A subclass book one past its number, 0 for none.
      for (uint32 k = 0; k < (1u << subclasses); ++k)
        if (const uint64 number = Read(8); number != 0) ExpectBook(number - 1);
    }
    Read(2);
    const int range_bits = int(Read(4));
    uint64 posts = 0;
    for (uint64 k = 0; k < partitions; ++k) {
      posts += class_dimensions[partition_class[k]];
      Expect(posts <= 63, "A Vorbis floor of too many points");
      reader.SkipBits(class_dimensions[partition_class[k]] * uint64(range_bits));
    }
    // Its settings and, decoding, their lookup (about 1100 bytes each) and
    // each channel's points.
    bytes.kept += Block(1536);
    bytes.decoding += Block(1536) + channels * Block(posts * 4 + 8);
  }
}

void header_walk_c::MeasureResidues() {
  residues = Read(6) + 1;
  for (uint64 r = 0; r < residues; ++r) {
    Expect(Read(16) <= 2, "A Vorbis residue of an unknown type");
    reader.SkipBits(24 + 24 + 24);
    const uint64 classifications = Read(6) + 1;
    const uint64 group_book = Read(8);
    uint64 stage_books = 0;
    uint64 stage_lists = 0;
    for (uint64 k = 0; k < classifications; ++k) {
      uint64 cascade = Read(3);
      if (Read(1) == 1) cascade |= uint64(Read(5)) << 3;
      for (uint64 bits = cascade; bits != 0; bits >>= 1) stage_books += bits & 1;
      if (cascade != 0) stage_lists += Block(uint64(CountBits(cascade)) * 8);
    }
    for (uint64 k = 0; k < stage_books; ++k) ExpectBook(Read(8));
    ExpectBook(group_book);
    // Each classification word the group book decodes gets its own small
    // block: libvorbis bounds their number by the book's entries.
    const book_t& group = book[group_book];
    uint64 words = 1;
    for (uint64 d = 0; d < group.dimensions; ++d) {
      words *= classifications;
      Expect(words <= group.entries, "A Vorbis residue whose classes its codebook cannot hold");
    }
    // Its settings (2848 bytes, with room for 512 stage books) and,
    // decoding, their lookup.
    bytes.kept += Block(3072);
    bytes.decoding += Block(256) + Block(classifications * 8) + stage_lists + Block(words * 8) +
                      words * Block(group.dimensions * 4);
  }
}

void header_walk_c::MeasureMappings() {
  mappings = Read(6) + 1;
  const int channel_bits = CountBits(channels - 1);
  for (uint64 m = 0; m < mappings; ++m) {
    Expect(Read(16) == 0, "A Vorbis mapping of an unknown type");
    const uint64 submaps = Read(1) == 1 ? Read(4) + 1 : 1;
    if (Read(1) == 1) {
      const uint64 steps = Read(8) + 1;
      for (uint64 k = 0; k < steps; ++k) {
        const uint64 magnitude = Read(channel_bits);
        const uint64 angle = Read(channel_bits);
        Expect(magnitude != angle && magnitude < channels && angle < channels, "A damaged Vorbis mapping");
      }
    }
    Expect(Read(2) == 0, "A damaged Vorbis mapping");
    if (submaps > 1)
      for (uint64 c = 0; c < channels; ++c) Expect(Read(4) < submaps, "A damaged Vorbis mapping");
    for (uint64 k = 0; k < submaps; ++k) {
      Read(8);
      Expect(Read(8) < floors && Read(8) < residues, "A damaged Vorbis mapping");
    }
  }
  // Settings with room for 256 channels' coupling (about 3200 bytes).
  bytes.kept += mappings * Block(4096);
}

void header_walk_c::MeasureModes() {
  const uint64 modes = Read(6) + 1;
  for (uint64 k = 0; k < modes; ++k) {
    Read(1);
    const uint32 window = Read(16);
    const uint32 transform = Read(16);
    Expect(window == 0 && transform == 0 && Read(8) < mappings, "A damaged Vorbis mode");
  }
  bytes.kept += modes * Block(16);
}

void header_walk_c::MeasureSetup() {
  ReadHeaderType(5);
  books = Read(8) + 1;
  for (uint64 k = 0; k < books; ++k) MeasureBook(book[k]);
  // The decode-ready books' own records.
  bytes.kept += Block(books * 96);
  bytes.decoding += most_making;
  const uint64 times = Read(6) + 1;
  for (uint64 k = 0; k < times; ++k) Expect(Read(16) == 0, "A damaged Vorbis setup header");
  MeasureFloors();
  MeasureResidues();
  MeasureMappings();
  MeasureModes();
  Expect(Read(1) == 1, "A damaged Vorbis setup header");
}

stream_bytes_t header_walk_c::Measure() {
  MeasureIdentification();
  if (!reader.NextPacket()) return {};
  MeasureComments();
  if (!reader.NextPacket()) return {};
  MeasureSetup();
  // The link's codec setup (about 6 KiB of fixed tables) and vorbisfile's
  // record of it.
  bytes.kept += Block(8 << 10) + 256;
  // The decoder: its state, the transforms of both block sizes, for each
  // channel its output, and what a block decodes into, in a store that
  // grows to hold it (the old store beside the new one); vorbisfile's
  // buffer of the image and its two stream states.
  bytes.decoding += Block(4 << 10) + Block(short_block * 8) + Block(long_block * 8) + 2 * Block(channels * 8) +
                    channels * Block(long_block * 4) + 2 * channels * Block(long_block * 4) + Block(192 << 10);
  return bytes;
}

// Whether _page begins a Vorbis stream as vorbisfile finds one: the first
// packet of a first page of a stream, whole on it, an identification
// header.
bool BeginsVorbis(const ogg_page_t& _page) {
  if (!_page.IsFirst() || _page.IsContinued() || _page.version != 0) return false;
  size_t bytes = 0;
  for (int k = 0; k < _page.segments; ++k) {
    bytes += _page.lacing[k];
    if (_page.lacing[k] < 255)
      return bytes >= 7 && _page.body[0] == 1 && std::memcmp(_page.body + 1, "vorbis", 6) == 0;
  }
  return false;
}

} // namespace

uint64 MeasureVorbisImage(const uint8* _data, size_t _size, const char* _path) {
  const ogg_page_finder_c pages(_data, _size);
  pages.Check(_path);
  uint64 kept = 0;
  uint64 decoding = 0;
  int links = 0;
  bool beginning = false;
  int together = 0;
  ogg_page_t page;
  for (size_t from = 0; pages.Find(from, page); from = page.GetEnd()) {
    if (!page.IsFirst()) {
      beginning = false;
      together = 0;
      continue;
    }
    if (!beginning && ++links > most_links)
      throw file_error_c(_path, file_error_c::cause_invalid_data, "Too many links in a chained Ogg file");
    beginning = true;
    if (!BeginsVorbis(page)) continue;
    if (++together > most_streams_together)
      throw file_error_c(_path, file_error_c::cause_invalid_data, "Too many Vorbis streams begin together");
    ogg_packet_reader_c reader(pages, page, _path);
    const stream_bytes_t bytes = header_walk_c(reader).Measure();
    kept = AddBytes(kept, bytes.kept);
    decoding = std::max(decoding, bytes.decoding);
  }
  const uint64 bytes = AddBytes(kept, decoding);
  // What this count misses: malloc's own rounding and the smallest blocks.
  return AddBytes(bytes, bytes / 4);
}
