/*
 * Builds Ogg Vorbis files in memory in two ways. One encodes sine tones with libvorbis, and its
 * result can be repeated as a chain of streams with serials of their own. The other writes the
 * Vorbis headers bit by bit, so that a caller chooses the codebooks and the vendor bytes, and adds
 * packets of silence. In both, libogg cuts the packets into pages, which are copied to the end of
 * the file's bytes as they come.
 */
#include "support/ogg_builder.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velmora_test {

namespace {

// The page points into the stream's own storage, so it is copied here before the next libogg call
// can change it.
void Append(std::vector<uint8>& _file, const ogg_page& _page) {
  _file.insert(_file.end(), _page.header, _page.header + _page.header_len);
  _file.insert(_file.end(), _page.body, _page.body + _page.body_len);
}

} // namespace

std::vector<uint8> MakeOggVorbis(int _channels, int _sample_rate, int _frames) {
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, _channels, _sample_rate, 0.2f) != 0) {
    vorbis_info_clear(&info);
    throw std::runtime_error("vorbisenc refused the format");
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 7);

  std::vector<uint8> file;
  ogg_packet header, header_comment, header_code;
  vorbis_analysis_headerout(&dsp, &comment, &header, &header_comment, &header_code);
  // libogg gives the first packet a page to itself. Flushing after all three headers makes the
  // audio start on a new page, as Vorbis requires.
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &header_comment);
  ogg_stream_packetin(&stream, &header_code);
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) Append(file, page);

  const int chunk = 1024;
  // 2500 frames go in as 1024, 1024 and 452, then a count of 0 ends the input and the last blocks
  // come out.
  for (int done = 0;;) {
    const int count = std::min(chunk, _frames - done);
    if (count > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp, count);
      // Channel c advances 0.05 * (c + 1) radians a sample, so channel 1 sounds an octave above
      // channel 0. Counting from done keeps the phase across chunks.
      for (int i = 0; i < count; ++i)
        for (int c = 0; c < _channels; ++c)
          buffer[c][i] = 0.25f * std::sin(float(done + i) * 0.05f * float(c + 1));
    }
    // A count of 0 marks the end of the data.
    vorbis_analysis_wrote(&dsp, std::max(count, 0));
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) Append(file, page);
      }
    }
    if (count <= 0) break;
    done += count;
  }
  while (ogg_stream_flush(&stream, &page) != 0) Append(file, page);

  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return file;
}

std::vector<uint8> MakeChainedOgg(const std::vector<uint8>& _link, int _count, uint32 _first_serial) {
  std::vector<uint8> file;
  file.reserve(_link.size() * size_t(std::max(_count, 0)));
  for (int k = 0; k < _count; ++k) {
    const size_t start = file.size();
    file.insert(file.end(), _link.begin(), _link.end());
    const uint32 serial = _first_serial + uint32(k);
    // Walks the pages of the new copy. Byte 26 of the 27-byte header counts the segments, whose
    // sizes follow and add up to the body: 255, 255 and 10 give a header of 30 and a body of 520,
    // so the next page is 550 bytes on. The checksum covers the serial and is therefore set after
    // it.
    for (size_t at = start; at + 27 <= file.size();) {
      ogg_page page;
      page.header = file.data() + at;
      page.header_len = 27 + file[at + 26];
      page.body = page.header + page.header_len;
      page.body_len = 0;
      for (int s = 0; s < file[at + 26]; ++s) page.body_len += file[at + 27 + size_t(s)];
      for (int b = 0; b < 4; ++b) page.header[14 + b] = uint8(serial >> (8 * b));
      ogg_page_checksum_set(&page);
      at += size_t(page.header_len + page.body_len);
    }
  }
  return file;
}

// Packs bits from the lowest up, as Vorbis reads them; used counts those taken in the last byte.
// In a new byte, Put(5, 3) gives 0x05, and Put(1, 1) after it 0x0D.
void vorbis_bits_c::Put(uint64 _value, int _bits) {
  for (int k = 0; k < _bits; ++k) {
    if (used == 8) {
      bytes.push_back(0);
      used = 0;
    }
    bytes.back() |= uint8(((_value >> k) & 1) << used);
    ++used;
  }
}

void vorbis_bits_c::PutZeros(uint64 _count) {
  // Whole bytes at once: value lists run to millions of bits.
  for (; _count > 0 && used != 8; --_count) Put(0, 1);
  // The last byte is full here and stays so, which keeps used at 8. With 3 bits used, 30 zeros go
  // as 5 bits, 3 bytes and 1 bit.
  bytes.insert(bytes.end(), size_t(_count / 8), uint8(0));
  Put(0, int(_count % 8));
}

namespace {

int CountBits(uint64 _value) {
  int bits = 0;
  for (; _value != 0; _value >>= 1) ++bits;
  return bits;
}

void PutHeaderType(vorbis_bits_c& _bits, int _type) {
  _bits.Put(uint64(_type), 8);
  for (const char letter : {'v', 'o', 'r', 'b', 'i', 's'}) _bits.Put(uint8(letter), 8);
}

void PutBook(vorbis_bits_c& _bits, const vorbis_book_t& _book) {
  _bits.Put(_book.sync, 24);
  _bits.Put(_book.dimensions, 16);
  _bits.Put(_book.entries, 24);
  // Ordered lengths that fill the tree: the entries of a power of two all at
  // one length, otherwise some one bit shorter.
  _bits.Put(1, 1);
  // For 6 entries length becomes 3, and 8 - 6 = 2 codes are one bit shorter: 2 of 2 bits and 4 of
  // 3 bits fill the tree, as 2/4 + 4/8 = 1. A single entry gets length 1; with none, no count is
  // written.
  const uint64 entries = _book.entries;
  int length = 1;
  while ((uint64(1) << length) < entries) ++length;
  std::vector<uint64> counts{entries};
  if (entries > 1 && (uint64(1) << length) != entries) {
    const uint64 shorter = (uint64(1) << length) - entries;
    counts = {shorter, entries - shorter};
    --length;
  }
  _bits.Put(uint64(length - 1), 5);
  uint64 done = 0;
  for (const uint64 count : counts) {
    if (done == entries) break;
    _bits.Put(count, CountBits(entries - done));
    done += count;
  }
  _bits.Put(_book.lookup, 4);
  if (_book.lookup == 0) return;
  _bits.Put(0, 32);  // minimum
  _bits.Put(0, 32);  // step
  _bits.Put(0, 4);   // one bit a value
  _bits.Put(0, 1);
  uint64 values = entries * _book.dimensions;
  if (_book.lookup == 1 && entries == 0) {
    values = 0;
  } else if (_book.lookup == 1) {
    // Finds the largest number whose power by the dimensions does not exceed entries: for 100
    // entries and 3 dimensions 4, as 64 fits and 125 does not. The inner loop stops once power is
    // past entries, which keeps it small.
    values = 1;
    while (true) {
      uint64 power = 1;
      for (uint32 d = 0; d < _book.dimensions && power <= entries; ++d) power *= values + 1;
      if (power > entries) break;
      ++values;
    }
  }
  _bits.PutZeros(values);
}

void Append(std::vector<uint8>& _file, ogg_stream_state& _stream, bool _flush) {
  ogg_page page;
  while ((_flush ? ogg_stream_flush(&_stream, &page) : ogg_stream_pageout(&_stream, &page)) != 0)
    Append(_file, page);
}

void PacketIn(ogg_stream_state& _stream, const std::vector<uint8>& _bytes, int64 _number, int64 _granule,
              bool _last) {
  ogg_packet packet{};
  // The cast only satisfies libogg's type: ogg_stream_packetin copies the bytes.
  packet.packet = const_cast<unsigned char*>(_bytes.data());
  packet.bytes = long(_bytes.size());
  packet.b_o_s = _number == 0;
  packet.e_o_s = _last;
  packet.granulepos = _granule;
  packet.packetno = _number;
  ogg_stream_packetin(&_stream, &packet);
}

} // namespace

std::vector<uint8> MakeVorbisSetup(const std::vector<vorbis_book_t>& _books) {
  vorbis_bits_c bits;
  PutHeaderType(bits, 5);
  // Stored as one less, like the other counts here written as 0 for one, so _books must hold at
  // least one book.
  bits.Put(_books.size() - 1, 8);
  for (const vorbis_book_t& book : _books) PutBook(bits, book);
  bits.Put(0, 6);   // one time entry
  bits.Put(0, 16);  // of type 0
  bits.Put(0, 6);   // one floor
  bits.Put(1, 16);  // of type 1
  bits.Put(0, 5);   // no partitions
  bits.Put(0, 2);   // multiplier 1
  bits.Put(0, 4);   // range bits
  bits.Put(0, 6);   // one residue
  bits.Put(0, 16);  // of type 0
  bits.Put(0, 24);  // begin
  bits.Put(0, 24);  // end
  bits.Put(0, 24);  // partition size 1
  bits.Put(0, 6);   // one classification
  bits.Put(0, 8);   // from book 0
  bits.Put(0, 3);   // no cascade
  bits.Put(0, 1);
  bits.Put(0, 6);   // one mapping
  bits.Put(0, 16);  // of type 0
  bits.Put(0, 1);   // one submap
  bits.Put(0, 1);   // no coupling
  bits.Put(0, 2);
  bits.Put(0, 8);   // submap 0: time
  bits.Put(0, 8);   // floor
  bits.Put(0, 8);   // residue
  bits.Put(0, 6);   // one mode
  bits.Put(0, 1);   // short blocks
  bits.Put(0, 16);
  bits.Put(0, 16);
  bits.Put(0, 8);   // mapping 0
  bits.Put(1, 1);   // framing
  return bits.GetBytes();
}

std::vector<uint8> MakeOggVorbisWith(const std::vector<uint8>& _setup, int _serial, int _packets,
                                     const std::vector<uint8>& _vendor) {
  vorbis_bits_c identification;
  PutHeaderType(identification, 1);
  identification.Put(0, 32);     // version
  identification.Put(1, 8);      // channels
  identification.Put(8000, 32);  // rate
  identification.Put(0, 32);
  identification.Put(0, 32);
  identification.Put(0, 32);
  identification.Put(8, 4);   // 256
  identification.Put(11, 4);  // 2048
  identification.Put(1, 1);
  vorbis_bits_c comment;
  PutHeaderType(comment, 3);
  comment.Put(_vendor.size(), 32);
  for (const uint8 byte : _vendor) comment.Put(byte, 8);
  comment.Put(0, 32);
  comment.Put(1, 1);

  ogg_stream_state stream;
  ogg_stream_init(&stream, _serial);
  std::vector<uint8> file;
  PacketIn(stream, identification.GetBytes(), 0, 0, false);
  Append(file, stream, true);
  PacketIn(stream, comment.GetBytes(), 1, 0, false);
  PacketIn(stream, _setup, 2, 0, _packets == 0);
  Append(file, stream, true);
  // An audio packet of mode 0 whose one channel's floor is unused: a short
  // block of silence, 128 samples on from the one before.
  const std::vector<uint8> silence{0};
  // Numbers go on from the three headers. The first audio packet yields no samples, so three
  // packets have positions 0, 128 and 256. The last one ends the stream; without audio the setup
  // packet does.
  for (int k = 0; k < _packets; ++k) PacketIn(stream, silence, 3 + k, int64(k) * 128, k + 1 == _packets);
  Append(file, stream, true);
  ogg_stream_clear(&stream);
  return file;
}

} // namespace velmora_test
