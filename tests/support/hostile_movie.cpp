/*
 * Builds MP4, Matroska and AVI files byte by byte, so that their tables can declare more than the
 * files hold. Small helpers turn numbers into bytes and wrap payloads in boxes, elements or
 * chunks, from the inside out, because each size in front is that of a finished payload. The MP4
 * makers return the file as a string, while the Matroska and AVI writers put theirs at a path and
 * say whether that worked. Places that headers name are computed from the lengths of the parts
 * ahead of them, so a change to a part's length must reach those sums too.
 */
#include "support/hostile_movie.h"

#include <zlib.h>

#include <cstring>
#include <fstream>

namespace velmora_test {

namespace {

// --- Bytes in either order.

std::string BigEndian(uint64 _value, int _bytes)
{
  // Filled from the last byte backwards; what does not fit is dropped from the top, so 0x12345 in
  // two bytes becomes 23 45.
  std::string bytes(size_t(_bytes), '\0');
  for (int i = _bytes - 1; i >= 0; --i, _value >>= 8)
    bytes[size_t(i)] = char(_value & 0xFF);
  return bytes;
}

std::string LittleEndian(uint64 _value, int _bytes)
{
  std::string bytes(size_t(_bytes), '\0');
  for (int i = 0; i < _bytes; ++i, _value >>= 8)
    bytes[size_t(i)] = char(_value & 0xFF);
  return bytes;
}

std::string B16(uint32 _value) { return BigEndian(_value, 2); }
std::string B32(uint32 _value) { return BigEndian(_value, 4); }
std::string L16(uint32 _value) { return LittleEndian(_value, 2); }
std::string L32(uint32 _value) { return LittleEndian(_value, 4); }

// --- MP4 boxes.

std::string Box(const char* _type, const std::string& _payload)
{
  // A box's size counts its own eight bytes of size and type.
  return B32(uint32(8 + _payload.size())) + std::string(_type, 4) + _payload;
}

std::string FullBox(const char* _type, uint32 _flags, const std::string& _payload)
{
  // The first of the four bytes is the version, 0 here, and the flags take the other three.
  return Box(_type, B32(_flags & 0xFFFFFF) + _payload);
}

std::string Matrix()
{
  // The identity: 0x10000 is 1.0 with 16 bits of fraction, and the last value is 1.0 with 30.
  return B32(0x10000) + B32(0) + B32(0) + B32(0) + B32(0x10000) + B32(0) + B32(0) + B32(0) + B32(0x40000000);
}

std::string MovieHeader(uint32 _next_track)
{
  // The time scale is 1000 units a second, the same as in each track's mdhd, so durations can be
  // copied between the two without conversion.
  return FullBox("mvhd", 0,
                 B32(0) + B32(0) + B32(1000) + B32(0) + B32(0x10000) + B16(0x100) + std::string(10, '\0') + Matrix() +
                   std::string(24, '\0') + B32(_next_track));
}

std::string SampleEntry(bool _picture)
{
  // A picture of 32 by 32 at 24 bits, or else mono sound of 16 bits at 8000 Hz. The six zeros and
  // the 1 that begin both are the reserved bytes and the data reference, which is the single one
  // in dref.
  if (_picture)
    return Box("jpeg", std::string(6, '\0') + B16(1) + std::string(16, '\0') + B16(32) + B16(32) + B32(0x480000) +
                         B32(0x480000) + B32(0) + B16(1) + std::string(32, '\0') + B16(0x18) + B16(0xFFFF));
  return Box("sowt", std::string(6, '\0') + B16(1) + B16(0) + B16(0) + B32(0) + B16(1) + B16(16) + B16(0) + B16(0) +
                       B32(8000u << 16));
}

std::string ChunkRuns(const mp4_track_t& _track)
{
  // The first run gives chunk 1 all the samples; each further run names the next chunk with one
  // sample. Three runs over 50 samples read (1, 50), (2, 1), (3, 1), though the track's stco lists
  // a single chunk.
  std::string runs = B32(_track.chunk_runs) + B32(1) + B32(_track.samples) + B32(1);
  for (uint32 run = 1; run < _track.chunk_runs; ++run)
    runs += B32(run + 1) + B32(1) + B32(1);
  return runs;
}

// A track whose tables declare _track.samples samples of its constant size,
// in one chunk at _chunk_offset (no chunk when _chunk_offset is 0).
std::string Track(uint32 _id, const mp4_track_t& _track, uint32 _chunk_offset)
{
  // Any handler other than "vide" is laid out as sound.
  const bool picture = std::strcmp(_track.handler, "vide") == 0;
  const std::string header =
    FullBox("tkhd", 3,
            B32(0) + B32(0) + B32(_id) + B32(0) + B32(0) + std::string(8, '\0') + B16(0) + B16(0) +
              B16(picture ? 0 : 0x100) + B16(0) + Matrix() + B32(picture ? 32u << 16 : 0) +
              B32(picture ? 32u << 16 : 0));
  const std::string media_header = FullBox("mdhd", 0, B32(0) + B32(0) + B32(1000) + B32(0) + B16(0x55C4) + B16(0));
  const std::string handler =
    FullBox("hdlr", 0, B32(0) + std::string(_track.handler, 4) + std::string(12, '\0') + std::string("x\0", 2));
  const std::string media_kind =
    picture ? FullBox("vmhd", 1, std::string(8, '\0')) : FullBox("smhd", 0, B16(0) + B16(0));
  // Flag 1 on the url box says that the media is in this same file, so no address follows.
  const std::string data_information = Box("dinf", FullBox("dref", 0, B32(1) + FullBox("url ", 1, "")));
  const bool chunk = _chunk_offset != 0;
  // One stts run and one constant size describe any number of samples in a few bytes, so the count
  // can be huge while the file stays small. Without a chunk the tables are still there but empty,
  // as a fragmented movie has them.
  const std::string sample_table = Box(
    "stbl", FullBox("stsd", 0, B32(1) + SampleEntry(picture)) +
              FullBox("stts", 0, chunk ? B32(1) + B32(_track.samples) + B32(1) : B32(0)) +
              FullBox("stsc", 0, chunk ? ChunkRuns(_track) : B32(0)) +
              FullBox("stsz", 0, chunk ? B32(_track.sample_size) + B32(_track.samples) : B32(0) + B32(0)) +
              FullBox("stco", 0, chunk ? B32(1) + B32(_chunk_offset) : B32(0)));
  // Each edit plays the whole track again, from its start at its rate.
  std::string edits;
  // The duration is in the movie's units. A sample lasts one unit of the track's equal scale, so
  // the number of samples serves as the length.
  for (uint32 edit = 0; edit < _track.edits; ++edit)
    edits += B32(_track.samples) + B32(0) + B32(0x10000);
  const std::string edit_list = _track.edits > 0 ? Box("edts", FullBox("elst", 0, B32(_track.edits) + edits)) : "";
  return Box("trak", header + edit_list +
                       Box("mdia", media_header + handler + Box("minf", media_kind + data_information + sample_table)));
}

std::string FileType()
{
  return Box("ftyp", std::string("isom") + B32(0x200) + "isomiso2mp41");
}

std::string Data(uint32 _bytes)
{
  return Box("mdat", std::string(_bytes, '\x5A'));
}

} // namespace

std::string MakeMp4(const std::vector<mp4_track_t>& _tracks, uint32 _data_bytes)
{
  // The data comes first, so that its place is known before the header.
  const std::string type = FileType();
  // The ftyp box takes 28 bytes and the mdat's header 8, so the chunk begins at 36. All tracks
  // point there and share the same data, whose length is the caller's choice and need not match
  // what the tables declare.
  const uint32 chunk = uint32(type.size() + 8);
  std::string movie = MovieHeader(uint32(_tracks.size() + 1));
  for (size_t index = 0; index < _tracks.size(); ++index)
    movie += Track(uint32(index + 1), _tracks[index], chunk);
  return type + Data(_data_bytes) + Box("moov", movie);
}

std::string MakeCompressedMp4(const std::vector<mp4_track_t>& _tracks)
{
  const std::string type = FileType();
  std::string movie = MovieHeader(uint32(_tracks.size() + 1));
  for (size_t index = 0; index < _tracks.size(); ++index)
    movie += Track(uint32(index + 1), _tracks[index], uint32(type.size() + 8));
  // The bound is room enough for the worst case; compress2 then puts the true length in
  // packed_size, and the string is cut to it.
  uLongf packed_size = compressBound(uLong(movie.size()));
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(movie.data()),
                uLong(movie.size()), Z_BEST_COMPRESSION) != Z_OK)
    return "";
  packed.resize(packed_size);
  // The size before packing stands ahead of the packed bytes, as a reader needs it to make room
  // for the result. Failure to compress has given an empty string by now.
  return type + Data(16) +
         Box("moov", Box("cmov", Box("dcom", "zlib") + Box("cmvd", B32(uint32(movie.size())) + packed)));
}

std::string MakeFragmentedMp4(int _tracks, uint32 _run_samples, uint32 _sample_size)
{
  std::string tracks, defaults, runs;
  for (uint32 id = 1; id <= uint32(_tracks); ++id) {
    // An offset of 0 leaves the track's own tables empty; its samples come from the moof alone.
    tracks += Track(id, {"vide", 0, _sample_size}, 0);
    defaults += FullBox("trex", 0, B32(id) + B32(1) + B32(1) + B32(_sample_size) + B32(0));
    // The track's defaults: no per-sample field in the run.
    runs += Box("traf", FullBox("tfhd", 0x020000, B32(id)) + FullBox("trun", 0, B32(_run_samples)));
  }
  // A run without per-sample fields is a box of 16 bytes whatever number of samples it declares,
  // each of the size given in trex. The mdat at the end holds just 16 bytes of data.
  const std::string movie = Box("moov", MovieHeader(uint32(_tracks + 1)) + tracks + Box("mvex", defaults));
  return FileType() + movie + Box("moof", FullBox("mfhd", 0, B32(1)) + runs) + Data(16);
}

std::string MakeMp4WithKeys(int _count, uint32 _keys)
{
  const std::string type = FileType();
  std::string movie = MovieHeader(2) + Track(1, {"vide", 1, 16}, uint32(type.size() + 8));
  // Each keys box ends right after its count: it declares _keys entries and holds none. The boxes
  // repeat _count times side by side in the movie.
  for (int index = 0; index < _count; ++index)
    movie += Box("udta", FullBox("meta", 0,
                                 FullBox("hdlr", 0, B32(0) + "mdta" + std::string(12, '\0') + std::string(1, '\0')) +
                                   FullBox("keys", 0, B32(_keys))));
  return type + Data(16) + Box("moov", movie);
}

std::string MakeMp4WithTrackDefaults(uint32 _count)
{
  const std::string type = FileType();
  std::string defaults;
  // The movie has one track, with id 1, so defaults from id 2 on belong to no track. Each one
  // costs 32 bytes.
  for (uint32 id = 1; id <= _count; ++id)
    defaults += FullBox("trex", 0, B32(id) + B32(1) + B32(1) + B32(1) + B32(0));
  const std::string movie = MovieHeader(2) + Track(1, {"vide", 1, 16}, uint32(type.size() + 8)) + Box("mvex", defaults);
  return type + Data(16) + Box("moov", movie);
}

std::string MakeMp4WithNestedDescriptions(int _levels)
{
  // A picture entry's fields take 78 bytes; boxes of its own follow them.
  std::string descriptions = FullBox("stsd", 0, B32(1) + SampleEntry(true));
  // Wraps from the innermost outwards, each level adding 102 bytes: 16 for the stsd and its count,
  // 86 for the entry. Three levels mean two wraps around the first description.
  for (int level = 1; level < _levels; ++level)
    descriptions = FullBox("stsd", 0, B32(1) + Box("jpeg", std::string(78, '\0') + descriptions));
  const std::string type = FileType();
  const std::string movie = MovieHeader(2) + Track(1, {"vide", 1, 16}, uint32(type.size() + 8)) + descriptions;
  return type + Data(16) + Box("moov", movie);
}

namespace {

// --- Matroska elements.

std::string Id(uint32 _id)
{
  // Matroska ids carry their own length in their leading bits, so dropping the zero bytes on top
  // is enough: 0xAE is written in one byte, 0x4286 in two, 0x1A45DFA3 in four.
  int bytes = 4;
  while (bytes > 1 && (_id >> (8 * (bytes - 1))) == 0)
    --bytes;
  return BigEndian(_id, bytes);
}

// Sizes in eight bytes, as a muxer that writes first and measures later.
std::string Size(uint64 _size)
{
  // The leading 0x01 marks a size of eight bytes, of which the other seven hold the value.
  return char(0x01) + BigEndian(_size, 7);
}

// All 56 value bits set is the format's mark for a size not known. The segment and the cluster use
// it, so neither has to be measured before the blocks are written.
constexpr uint64 unknown_size = 0x00FFFFFFFFFFFFFFull;

std::string Element(uint32 _id, const std::string& _payload)
{
  return Id(_id) + Size(_payload.size()) + _payload;
}

std::string Unsigned(uint32 _id, uint64 _value)
{
  // Zero still takes one byte, and 1000000 takes three. The test for 8 comes first because a shift
  // by 64 bits would be undefined.
  int bytes = 1;
  while (bytes < 8 && (_value >> (8 * bytes)) != 0)
    ++bytes;
  return Element(_id, BigEndian(_value, bytes));
}

std::string Text(uint32 _id, const std::string& _text)
{
  return Element(_id, _text);
}

std::string Float(uint32 _id, float _value)
{
  uint32 bits;
  std::memcpy(&bits, &_value, sizeof(bits));
  return Element(_id, B32(bits));
}

} // namespace

bool WriteMatroskaBlocks(const std::filesystem::path& _path, const matroska_blocks_t& _layout)
{
  // The header declares a Matroska file whose ids take up to four bytes and whose sizes up to
  // eight, which Id and Size keep to.
  const std::string header = Element(0x1A45DFA3, Unsigned(0x4286, 1) + Unsigned(0x42F7, 1) + Unsigned(0x42F2, 4) +
                                                   Unsigned(0x42F3, 8) + Text(0x4282, "matroska") +
                                                   Unsigned(0x4287, 4) + Unsigned(0x4285, 2));
  const std::string information =
    Element(0x1549A966, Unsigned(0x2AD7B1, 1000000) + Text(0x4D80, "velmora") + Text(0x5741, "velmora"));
  const std::string picture =
    Element(0xAE, Unsigned(0xD7, 1) + Unsigned(0x73C5, 1) + Unsigned(0x83, 1) + Text(0x86, "V_MPEG4/ISO/ASP") +
                    Element(0xE0, Unsigned(0xB0, 32) + Unsigned(0xBA, 32)));
  std::string sound;
  // Track 1 is the picture, so sound starts at 2. The sound tracks are declared without any data:
  // each block below names track 1.
  for (int track = 2; track < 2 + _layout.sound_tracks; ++track)
    sound += Element(0xAE, Unsigned(0xD7, uint64(track)) + Unsigned(0x73C5, uint64(track)) + Unsigned(0x83, 2) +
                             Text(0x86, "A_PCM/INT/LIT") +
                             Element(0xE1, Float(0xB5, 8000.0f) + Unsigned(0x9F, 1) + Unsigned(0x6264, 16)));
  std::string segment = information + Element(0x1654AE6B, picture + sound);
  if (_layout.cues > 0) {
    std::string points;
    points.reserve(size_t(_layout.cues) * 40);
    // Each in fifteen bytes or so, with one-byte sizes as a careful muxer
    // writes them: a time, then the track and the cluster's place.
    int place_bytes = 1;
    while (place_bytes < 8 && (_layout.cue_place >> (8 * place_bytes)) != 0)
      ++place_bytes;
    // 0x80 with a length in its low bits is a size written in one byte. With a place of one byte
    // the positions take 6 bytes, their element 8 and the whole point 15. The time has three
    // bytes, so it starts over after 2^24 points.
    const std::string positions = std::string("\xF7\x81\x01\xF1", 4) + char(0x80 | place_bytes) +
                                  BigEndian(_layout.cue_place, place_bytes);
    const std::string place = char(0xB7) + std::string(1, char(0x80 | positions.size())) + positions;
    for (uint32 index = 0; index < _layout.cues; ++index)
      points += char(0xBB) + std::string(1, char(0x80 | (5 + place.size()))) + std::string("\xB3\x83", 2) +
                BigEndian(index, 3) + place;
    segment += Element(0x1C53BB6B, points);
  }
  if (_layout.tags > 0) {
    // An empty target comes first, then the name and value pairs. Their letters are literals of
    // their own because "a" and "b" are hex digits, which the escape before them would take in.
    std::string tag = Element(0x63C0, "");
    tag.reserve(tag.size() + size_t(_layout.tags) * 11);
    // Each in eleven bytes: its name "a" and its value "b".
    for (uint32 index = 0; index < _layout.tags; ++index)
      tag += std::string("\x67\xC8\x88\x45\xA3\x81" "a" "\x44\x87\x81" "b", 11);
    segment += Element(0x1254C367, Element(0x7373, tag));
  }
  // One block: the element's id and a one-byte size, the track, the time
  // and the flags, then the frames (with their count when laced).
  const bool laced = _layout.frames > 1;
  // 0x81 is track number 1 in one byte, followed by a time of 0. Flag 0x80 marks a key frame and
  // 0x04 adds lacing with frames of equal size, so no sizes are listed.
  std::string block_payload = std::string(1, char(0x81)) + B16(0) + char(laced ? 0x84 : 0x80);
  // The count is stored less one, so four frames give 3; one byte reaches to 256 frames.
  if (laced)
    block_payload += char(_layout.frames - 1);
  block_payload += std::string(size_t(_layout.frames) * size_t(_layout.frame_bytes), '\x01');
  std::string block;
  // One byte can tell sizes up to 126, since 127 would give 0xFF, the mark for an unknown size.
  // Longer blocks get the eight-byte form.
  if (block_payload.size() < 127)
    block = std::string(1, char(0xA3)) + char(0x80 | block_payload.size()) + block_payload;
  else
    block = Element(0xA3, block_payload);
  std::ofstream file(_path, std::ios::binary);
  file << header << Id(0x18538067) << Size(unknown_size) << segment << Id(0x1F43B675) << Size(unknown_size)
       << Unsigned(0xE7, 0);
  // Stops at the first failed write, so a full disk does not cost the remaining rounds.
  for (uint32 index = 0; index < _layout.blocks && file; ++index)
    file << block;
  return bool(file);
}

namespace {

// --- RIFF chunks.

std::string Chunk(const char* _id, const std::string& _payload)
{
  // The size is that of the payload alone, without the pad byte that keeps the next chunk at an
  // even place.
  std::string chunk = std::string(_id, 4) + L32(uint32(_payload.size())) + _payload;
  if (_payload.size() % 2 != 0)
    chunk += '\0';
  return chunk;
}

std::string List(const char* _type, const std::string& _payload)
{
  return Chunk("LIST", std::string(_type, 4) + _payload);
}

std::string StreamId(int _stream, const char* _kind)
{
  // Two decimal digits and the kind: stream 12 with "wb" gives "12wb". Streams up to 99 fit.
  return std::string(1, char('0' + _stream / 10)) + char('0' + _stream % 10) + _kind;
}

constexpr int avi_side = 16;
// Three bytes a pixel make rows of 48, already a multiple of four as bitmaps need, and 768 in all.
constexpr uint32 avi_frame_bytes = avi_side * avi_side * 3;

} // namespace

bool WriteAvi(const std::filesystem::path& _path, const avi_layout_t& _layout)
{
  const int streams = 1 + _layout.sound_tracks;
  // The flags say whether the file has an index.
  std::string main_header =
    Chunk("avih", L32(40000) + L32(0) + L32(0) + L32(_layout.index ? 0x10 : 0) + L32(1) + L32(0) +
                    L32(uint32(streams)) + L32(0) + L32(avi_side) + L32(avi_side) +
                    std::string(_layout.odd_main_header ? 17 : 16, '\0'));
  // Where the odd header's pad byte would be, a chunk of four bytes (JUNK)
  // begins. Read a byte further on, its id is "UNK" and its size's first
  // byte, and its size the rest of the size and its first byte: some 4 GB.
  if (_layout.odd_main_header)
    main_header.replace(main_header.size() - 1, 1, "JUNK" + L32(4) + std::string(4, '\xFF'));
  // The picture's chunk id is its stream's and "db"; its standard index,
  // when there is one, sits at the end of the data.
  const std::string picture_id = StreamId(0, "db");
  const std::string picture_list =
    Chunk("strh", std::string("vids") + "DIB " + L32(0) + L16(0) + L16(0) + L32(0) + L32(1) + L32(_layout.picture_rate) + L32(0) +
                    L32(1) + L32(0) + L32(0xFFFFFFFF) + L32(0) + L16(0) + L16(0) + L16(avi_side) + L16(avi_side) +
                    std::string(_layout.odd_picture_header ? 1 : 0, '\0')) +
    Chunk("strf", L32(40) + L32(avi_side) + L32(avi_side) + L16(1) + L16(24) + L32(0) + L32(avi_frame_bytes) +
                    std::string(16, '\0'));
  // Each sound track is mono with 8 bits at 8000 Hz, so a sample is one byte and the stream's
  // length equals its bytes.
  std::string sound_lists;
  for (int track = 0; track < _layout.sound_tracks; ++track)
    sound_lists += List("strl", Chunk("strh", std::string("auds") + std::string(4, '\0') + L32(0) + L16(0) + L16(0) +
                                                L32(0) + L32(1) + L32(8000) + L32(0) + L32(_layout.sound_bytes) +
                                                L32(0) + L32(0xFFFFFFFF) + L32(1) + std::string(8, '\0')) +
                                  Chunk("strf", L16(1) + L16(1) + L32(8000) + L32(8000) + L16(1) + L16(8) + L16(0)));

  // The data: the sound ahead of the picture, or after it. Offsets in the
  // index count from the list's type ("movi").
  const std::string sound_chunk =
    _layout.sound_tracks > 0 ? Chunk("01wb", std::string(_layout.sound_bytes, '\x80')) : "";
  std::string frame;
  for (uint32 index = 0; index < avi_frame_bytes; ++index)
    frame += char(index * 7);
  const std::string picture_chunk = Chunk(picture_id.c_str(), frame);
  // The junk is bare bytes without a chunk header, so a reader that walks the data chunk by chunk
  // meets it first.
  std::string data(_layout.junk_bytes, '\xFF');
  std::string empty_entries;
  for (uint32 index = 0; index < _layout.empty_pictures; ++index) {
    // The offset is taken before the chunk is added, and the 4 is for "movi" itself. Without junk,
    // two empty pictures are at 4 and 12.
    empty_entries += picture_id + L32(0x10) + L32(uint32(4 + data.size())) + L32(0);
    data += Chunk(picture_id.c_str(), "");
  }
  const uint32 junk = uint32(data.size());
  // By now junk covers the empty pictures too. With none of either and 100 bytes of sound, the
  // sound first is at 4 and the picture at 112; the picture first puts the sound at 780. Both
  // chunk lengths include any pad byte.
  const uint32 sound_offset = junk + uint32(_layout.sound_first ? 4 : 4 + picture_chunk.size());
  const uint32 picture_offset = junk + uint32(_layout.sound_first ? 4 + sound_chunk.size() : 4);
  data += _layout.sound_first ? sound_chunk + picture_chunk : picture_chunk + sound_chunk;
  const uint32 tiny_offset = uint32(4 + data.size());
  const std::string tiny_chunk = Chunk(picture_id.c_str(), std::string(1, '\x01'));
  data.reserve(data.size() + size_t(_layout.tiny_pictures) * tiny_chunk.size());
  for (uint32 index = 0; index < _layout.tiny_pictures; ++index)
    data += tiny_chunk;

  // The OpenDML index: one standard index after the data, named by each
  // entry of the super index in the picture's header. Its entries name
  // the picture's chunk, and a byte into it, by turns.
  // The places in the file of the indexes that run to its end: each
  // entry count is written once the file's size is known.
  std::vector<size_t> to_the_end;
  // The length of the result does not depend on the two arguments, as both go into fields of fixed
  // width. That allows a first call with zeros to measure the header and a second one with the
  // true values.
  const auto header = [&](uint64 _standard_at, uint32 _standard_bytes) {
    std::string list = picture_list;
    std::string elsewhere;
    if (_layout.super_entries > 0) {
      std::string super_index = L16(4) + char(0) + char(0) + L32(_layout.super_entries) + picture_id +
                                std::string(12, '\0');
      // Each entry is 16 bytes, the four 32-bit words announced by L16(4), and all name the same
      // standard index.
      for (uint32 index = 0; index < _layout.super_entries; ++index)
        super_index += LittleEndian(_standard_at, 8) + L32(_standard_bytes) + L32(_layout.standard_entries);
      if (_layout.odml_index_list)
        elsewhere = List(_layout.odml_index_list, Chunk("indx", super_index));
      else
        list += Chunk("indx", super_index);
    }
    // After "RIFF", the lists' headers and the main header.
    const size_t list_at = 12 + 12 + main_header.size() + 12;
    // A repeated call would otherwise add each place twice.
    to_the_end.clear();
    list.reserve(list.size() + size_t(_layout.indexes_to_the_end) * 32);
    for (uint32 index = 0; index < _layout.indexes_to_the_end; ++index) {
      // The place noted is that of the chunk's payload, after its id and size. The count, four
      // bytes in, stays 0 until write fills it.
      to_the_end.push_back(list_at + list.size() + 8);
      list += Chunk("indx", L16(4) + char(0) + char(0) + L32(0) + picture_id + std::string(12, '\0'));
    }
    std::string junk_chunks;
    for (uint32 index = 0; index < _layout.junk_chunks; ++index)
      junk_chunks += Chunk("JUNK", "");
    std::string header_list = List("hdrl", main_header + List("strl", list) + sound_lists + elsewhere + junk_chunks);
    // The odd header makes the list odd too: a reader that reads on through
    // the list, not over it, would find its pad byte before the data.
    if (_layout.odd_main_header)
      header_list.pop_back();
    return header_list;
  };
  const auto write = [&](std::string _riff) {
    std::string file = "RIFF" + L32(uint32(_riff.size())) + _riff;
    // Entries would start after the index's 24 bytes and take 16 each: an index at 300 in a file
    // of 1924 bytes declares (1924 - 324) / 16 = 100, read out of whatever follows it. The places
    // are those of the latest header call, so _riff must hold that header.
    for (const size_t at : to_the_end)
      file.replace(at + 4, 4, L32(uint32((file.size() - (at + 24)) / 16)));
    return WriteBytes(_path, file);
  };
  // The entries in the order of the chunks, as FFmpeg expects them.
  const auto sound_entries_of = [&](uint32 _declared) {
    // All tracks' entries lead to the one sound chunk, or to one byte further per track when they
    // are to differ. The declared size is a parameter because idx1 chunks can disagree about it.
    std::string sound_entries;
    for (int track = 0; track < _layout.sound_tracks; ++track)
      sound_entries += (_layout.sound_entry_id ? std::string(_layout.sound_entry_id, 4) : StreamId(1 + track, "wb")) +
                       L32(0x10) + L32(sound_offset + (_layout.sound_entries_apart ? uint32(track) : 0)) +
                       L32(_declared);
    return sound_entries;
  };
  const std::string sound_entries =
    sound_entries_of(_layout.declared_sound_bytes != 0 ? _layout.declared_sound_bytes : _layout.sound_bytes);
  const std::string picture_entry = picture_id + L32(0x10) + L32(picture_offset) + L32(avi_frame_bytes);
  std::string entries =
    empty_entries + (_layout.sound_first ? sound_entries + picture_entry : picture_entry + sound_entries);
  entries.reserve(entries.size() + 16 * (size_t(_layout.extra_entries) + _layout.tiny_pictures));
  // Millions of them, each laid out once.
  std::string extra_entry = picture_id + L32(0x10) + L32(0) + L32(avi_frame_bytes);
  // The offset is at byte 8 of an entry, after its id and flags. It alternates between 2 and 4
  // past the picture's own, so neighbours differ.
  for (uint32 extra = 0; extra < _layout.extra_entries; ++extra) {
    extra_entry.replace(8, 4, L32(picture_offset + 2 * (1 + extra % 2)));
    entries += extra_entry;
  }
  // A tiny chunk takes 10 bytes with its header and pad, so the offsets rise by 10.
  for (uint32 index = 0; index < _layout.tiny_pictures; ++index)
    entries += picture_id + L32(0x10) + L32(tiny_offset + uint32(index * tiny_chunk.size())) + L32(1);

  if (_layout.super_entries > 0) {
    // The file's place of the data's first byte ("movi") does not depend on
    // where the standard index is.
    const uint64 data_at = 12 + header(0, 0).size() + 8;
    const uint32 declared_entries =
      _layout.standard_entries_declared != 0 ? _layout.standard_entries_declared : _layout.standard_entries;
    // Offsets in a standard index count from this base. Adding 2^40 moves them far beyond the file
    // without touching the entries.
    const uint64 base = data_at + (_layout.standard_base_past_the_end ? uint64(1) << 40 : 0);
    std::string standard =
      L16(2) + char(0) + char(1) + L32(declared_entries) + picture_id + LittleEndian(base, 8) + L32(0);
    // Unlike idx1, these entries lead to a chunk's data and not to its header, hence the 8.
    for (uint32 index = 0; index < _layout.standard_entries; ++index)
      standard += L32(picture_offset + 8 + index % 2) + L32(_layout.standard_entry_bytes);
    // Must be taken before the index joins the data: it is the index's own place, right after the
    // chunks so far and the four bytes of "movi".
    const uint64 standard_at = data_at + 4 + data.size();
    data += Chunk("ix00", standard);
    const uint64 named_at = standard_at + (_layout.standard_index_past_the_end ? uint64(1) << 40 : 0);
    return write(std::string("AVI ") + header(named_at, uint32(standard.size() + 8)) + List("movi", data) +
                 (_layout.idx1_beside_odml ? Chunk("idx1", entries) : ""));
  }
  if (!_layout.index_chunks)
    return write(std::string("AVI ") + header(0, 0) + List("movi", data) +
                 (_layout.index ? Chunk("idx1", entries) : ""));
  // The idx1s before the last one tell the sound's true size.
  const std::string ids = _layout.index_chunks;
  // Without an idx1 in the list this stays past the end and matches no place.
  size_t last_index = ids.size();
  for (size_t at = 0; at + 4 <= ids.size(); at += 4)
    if (ids.compare(at, 4, "idx1") == 0)
      last_index = at;
  // Entries have 16 bytes each, so after two empty pictures with the picture first, the sound's
  // begin at 48. The replacement has the same length and shifts nothing behind it.
  const size_t sound_at = empty_entries.size() + (_layout.sound_first ? 0 : picture_entry.size());
  std::string true_entries = entries;
  true_entries.replace(sound_at, sound_entries.size(), sound_entries_of(_layout.sound_bytes));
  std::string after_data;
  // Four letters a chunk, in file order; "idx0" stands for an idx1 without entries. In
  // "idx1JUNKidx1" the first index tells the true size and the last, at 8, the declared one.
  for (size_t at = 0; at + 4 <= ids.size(); at += 4) {
    const std::string id = ids.substr(at, 4);
    if (id == "idx1")
      after_data += Chunk("idx1", at == last_index ? entries : true_entries);
    else if (id == "idx0")
      after_data += Chunk("idx1", "");
    else if (id == "LIST")
      after_data += List("INFO", "");
    else
      after_data += Chunk(id.c_str(), "");
  }
  return write(std::string("AVI ") + header(0, 0) + List("movi", data) + after_data);
}

avi_layout_t AviWithBothIndexes()
{
  // One standard entry of the full 768 bytes points at the frame's first byte, so both indexes
  // describe the same picture.
  avi_layout_t layout;
  layout.super_entries = 1;
  layout.standard_entries = 1;
  layout.standard_entry_bytes = avi_frame_bytes;
  layout.idx1_beside_odml = true;
  return layout;
}

bool WriteBytes(const std::filesystem::path& _path, const std::string& _bytes)
{
  std::ofstream file(_path, std::ios::binary);
  // Written by length, so zero bytes in the middle are kept; a file already at the path is
  // replaced.
  file.write(_bytes.data(), std::streamsize(_bytes.size()));
  return bool(file);
}

} // namespace velmora_test
