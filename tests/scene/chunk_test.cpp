/*
 * Checks the chunk format that scene files are built from: a tag, a version and a body with its
 * length in front, each starting at a multiple of four bytes. The writing tests compare exact
 * bytes, while the reading tests feed bytes made by hand to OpenChunk, ReadBlock and ReadSubChunk.
 * Besides the result they check the file position, since callers rely on it to tell an item that
 * was skipped from one that is still waiting. The last tests cover loading whole files and the
 * table of readers for foreign scene formats, which is shared state and must be emptied after use.
 */
#include "scene/chunk.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/memory_access.h"

namespace {

using namespace std::string_literals;

// The size is passed along because the data contains zero bytes, at which a plain C string would
// end.
std::string Bytes(const ofs_file_c& _file)
{
  return std::string(reinterpret_cast<const char*>(_file.GetData()), _file.GetSize());
}

// Puts the low byte first whatever the host's byte order, so 0x4C4C554E becomes the letters NULL.
std::string U32(uint32 _value)
{
  return std::string{static_cast<char>(_value), static_cast<char>(_value >> 8), static_cast<char>(_value >> 16),
                     static_cast<char>(_value >> 24)};
}

// Write adds the bytes as they are, whereas the stream operator for strings would add a length and
// a terminator.
ofs_file_c BytesFile(const std::string& _bytes)
{
  ofs_file_c file;
  file.Write(_bytes.data(), static_cast<uint>(_bytes.size()));
  return file;
}

TEST(ChunkTags, HoldTheLettersInReadingOrder)
{
  EXPECT_EQ(ChunkTag("NULL"), 0x4C4C554Eu);
  EXPECT_EQ(U32(ChunkTag("col5")), "col5");
  EXPECT_STREQ(GetChunkTagText(ChunkTag("SCNE")).GetData(), "SCNE");
  // From the low end the bytes are 00, 41, FF and 00. Only 41 is printable, as A, and the others
  // become question marks.
  EXPECT_STREQ(GetChunkTagText(0x00FF4100).GetData(), "?A??");

  struct case_t {
    uint32 tag;
    bool is_class;
  };
  // One small letter, one digit or a zero tag is enough to fail. Readers depend on this, because a
  // class chunk has a version word after its tag and a sub-chunk has none.
  for (const case_t& c : {case_t{ChunkTag("GEOM"), true}, case_t{ChunkTag("prnt"), false},
                          case_t{ChunkTag("col0"), false}, case_t{ChunkTag("GEOm"), false},
                          case_t{ChunkTag("AB1D"), false}, case_t{0, false}})
    EXPECT_EQ(IsClassChunkTag(c.tag), c.is_class) << GetChunkTagText(c.tag).GetData();
}

TEST(ChunkTags, EveryClassTagIsKnownOnceWithItsVersion)
{
  for (const chunk_type_t& type : chunk_types) {
    SCOPED_TRACE(type.class_name);
    EXPECT_TRUE(IsClassChunkTag(type.tag));
    // Comparing addresses also catches duplicates: a second entry with the same tag would be found
    // as the first one.
    EXPECT_EQ(FindChunkType(type.tag), &type);
    // A zero marks an unused slot in the list.
    for (uint32 sub : type.sub_chunks)
      if (sub != 0) {
        EXPECT_FALSE(IsClassChunkTag(sub)) << "a sub-chunk must not pass for a class chunk";
      }
  }
  // A changed version number makes readers refuse existing files, so these two are pinned.
  EXPECT_EQ(FindChunkType(ChunkTag("SCNE"))->version, 8u);
  EXPECT_EQ(FindChunkType(ChunkTag("WATR"))->version, 9u);
  EXPECT_EQ(FindChunkType(ChunkTag("XXXX")), nullptr);
}

TEST(ChunkWriting, FramesTagVersionAndBodyBlock)
{
  ofs_file_c body = BytesFile("abcde");
  ofs_file_c file;
  WriteChunk(file, null_object_chunk, body);
  // After a block of 5 bytes the next u32 starts 3 zero bytes later.
  file << uint(7);
  // The length word says 5, without the padding. The three zeros appear only when the next value
  // is written.
  EXPECT_EQ(Bytes(file), "NULL"s + U32(4) + U32(5) + "abcde" + "\0\0\0"s + U32(7));
}

TEST(ChunkWriting, StartsEachChunkFourAligned)
{
  ofs_file_c file;
  file << uchar(0xAA);
  WriteChunk(file, light_chunk, ofs_file_c());
  // The byte already in the file pushes the tag to offset 4, and an empty body still gets its
  // length word.
  EXPECT_EQ(Bytes(file), "\xAA\0\0\0"s + "LGHT" + U32(5) + U32(0));
}

// A nested object as a class would write it: the base part as a block, the
// own fields, then a member as a sub-chunk holding the member's chunk.
ofs_file_c WriteNested()
{
  ofs_file_c base;
  base << string_c("box");
  ofs_file_c member_body;
  member_body << 2.0f;
  ofs_file_c member;
  // The member is a complete chunk with its own tag and version, and it is then wrapped whole in
  // the sub-chunk.
  WriteChunk(member, still_map_chunk, member_body);

  ofs_file_c body;
  body << base;
  body << uchar(1);  // an odd field: the next value is realigned
  body << int(-2);
  WriteSubChunk(body, ChunkTag("colr"), member);

  ofs_file_c file;
  WriteChunk(file, sprite_chunk, body);
  return file;
}

TEST(ChunkWriting, NestsBaseBlocksFieldsAndSubChunks)
{
  // The string takes 4 bytes for its length and 4 for three letters and a terminator, so the block
  // is 8 bytes long.
  const std::string base = U32(8) + U32(3) + "box\0"s;
  const std::string member = "STIL"s + U32(4) + U32(4) + "\x00\x00\x00\x40"s;
  // The parts add up to 12 + 4 + 4 + 24 = 44 bytes. The sub-chunk has no version between its tag
  // and its length.
  const std::string body = base + "\x01\0\0\0"s + U32(0xFFFFFFFE) + "colr" + U32(member.size()) + member;
  EXPECT_EQ(Bytes(WriteNested()), "SPRT"s + U32(6) + U32(body.size()) + body);
}

TEST(ChunkReading, ReadsBackWhatWasWritten)
{
  ofs_file_c written = WriteNested();
  ifs_file_c file(written.GetData(), written.GetSize());

  ifs_file_c body;
  ASSERT_EQ(OpenChunk(file, sprite_chunk, body), chunk_open_e::opened);
  // OpenChunk moves the outer file past the whole body at once; from here on only the body is
  // read.
  EXPECT_EQ(file.GetRemaining(), 0u);
  ifs_file_c base;
  ASSERT_TRUE(ReadBlock(body, base));
  string_c name;
  base >> name;
  EXPECT_STREQ(name.GetData(), "box");
  uchar flag = 0;
  int value = 0;
  // No explicit skip is needed after the single byte, as reading the int moves to the next
  // multiple of four by itself.
  body >> flag >> value;
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(value, -2);

  uint32 tag = 0;
  ifs_file_c member;
  ASSERT_TRUE(ReadSubChunk(body, tag, member));
  EXPECT_EQ(tag, ChunkTag("colr"));
  ifs_file_c member_body;
  ASSERT_EQ(OpenChunk(member, still_map_chunk, member_body), chunk_open_e::opened);
  float scale = 0.0f;
  member_body >> scale;
  EXPECT_EQ(scale, 2.0f);
  // Running out exactly at the end of an item returns false, which lets a loop finish without an
  // exception.
  EXPECT_FALSE(ReadSubChunk(body, tag, member)) << "the body is used up";
}

TEST(ChunkReading, AnotherTagOrTooFewBytesConsumeNothing)
{
  // Another class, three bytes of the right tag, nothing at all and a zero tag must all leave the
  // file where it was, so that another reader can be tried.
  const std::string cases[] = {"LGHT"s + U32(5) + U32(0), "NUL"s, ""s, "\0\0\0\0"s};
  for (const std::string& bytes : cases) {
    ifs_file_c file(bytes.data(), static_cast<uint>(bytes.size()));
    ifs_file_c body;
    EXPECT_EQ(OpenChunk(file, null_object_chunk, body), chunk_open_e::absent);
    EXPECT_EQ(file.GetPosition(), 0u);
  }
}

TEST(ChunkReading, PeeksTheTagAtTheNextFourAlignedOffset)
{
  const std::string bytes = "\x01\0\0\0"s + "CMRA" + U32(3) + U32(0);
  ifs_file_c file(bytes.data(), static_cast<uint>(bytes.size()));
  // Reading one byte leaves the position at 1, while the tag waits at offset 4.
  file.ReadByte();
  uint32 tag = 0;
  ASSERT_TRUE(PeekChunkTag(file, tag));
  EXPECT_EQ(tag, ChunkTag("CMRA"));
  // Peeking looks ahead to the aligned offset but must not move there; OpenChunk below does its
  // own alignment.
  EXPECT_EQ(file.GetPosition(), 1u);
  ifs_file_c body;
  EXPECT_EQ(OpenChunk(file, camera_chunk, body), chunk_open_e::opened);
  EXPECT_EQ(file.GetRemaining(), 0u);
}

TEST(ChunkReading, ARefusedVersionIsSkippedWhole)
{
  // A child of an old version followed by one the reader takes: the refused
  // child's length word must not be read as the next tag.
  const std::string old_child = "NULL"s + U32(3) + U32(8) + "LGHT" + U32(5);
  const std::string good_child = "NULL"s + U32(4) + U32(4) + U32(42);
  const std::string bytes = old_child + good_child;
  ifs_file_c file(bytes.data(), static_cast<uint>(bytes.size()));

  ifs_file_c body;
  EXPECT_EQ(OpenChunk(file, null_object_chunk, body), chunk_open_e::refused);
  // The refused child takes 12 bytes of header and 8 of body, so the next tag is at offset 20.
  EXPECT_EQ(file.GetPosition(), old_child.size());
  EXPECT_EQ(body.GetSize(), 0u);
  ASSERT_EQ(OpenChunk(file, null_object_chunk, body), chunk_open_e::opened);
  EXPECT_EQ(body.ReadDword(), 42u);
}

struct toy_t {
  uint32 tag;
};

// A reader in the style of the classes' static Read.
template <const chunk_type_t& type>
toy_t* ReadToy(ifs_file_c& _file)
{
  ifs_file_c body;
  // Null covers both an absent and a refused chunk. Callers can tell them apart only by whether
  // the file position has moved.
  if (OpenChunk(_file, type, body) != chunk_open_e::opened) return nullptr;
  return new toy_t{type.tag};
}

TEST(ChunkReading, TheTryOrderStopsAtTheReaderThatRefusedTheItem)
{
  // A "SPRT" of an old version, then a "NULL": the sprite reader skips the
  // first item, and no later reader may take the "NULL" in its place.
  const std::string bytes = "SPRT"s + U32(5) + U32(0) + "NULL" + U32(4) + U32(0);
  ifs_file_c file(bytes.data(), static_cast<uint>(bytes.size()));
  auto read = [&] {
    // Each reader hands over a new object, so the result goes straight into an owner.
    return std::unique_ptr<toy_t>(ReadFirstAccepted<toy_t>(file, ReadToy<sprite_chunk>, ReadToy<null_object_chunk>));
  };
  EXPECT_EQ(read(), nullptr);
  // The refused sprite is just a 12-byte header. The position stops there, which shows that the
  // second reader was not given the next item in the same call.
  EXPECT_EQ(file.GetPosition(), 12u);
  std::unique_ptr<toy_t> second = read();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->tag, ChunkTag("NULL"));
  EXPECT_EQ(read(), nullptr) << "nothing left";
}

TEST(ChunkReading, AGroupBodyLoopStepsOverEveryItemItCannotUse)
{
  // Children and members of a group as a group reader meets them: a child
  // it takes, one of an old version, one of a class it does not know, a
  // member, and a last child.
  const std::string bytes = "NULL"s + U32(4) + U32(4) + U32(1) + "NULL" + U32(3) + U32(4) + U32(2) + "XXXX" +
                            U32(1) + U32(4) + U32(3) + "prnt" + U32(4) + U32(7) + "SPRT" + U32(6) + U32(0);
  ifs_file_c body(bytes.data(), static_cast<uint>(bytes.size()));
  std::vector<std::string> items;
  // Fewer than four bytes cannot hold another tag.
  while (body.GetRemaining() >= 4) {
    // The start is kept because a null child has two meanings: a moved position means refused and
    // skipped, an unmoved one means no reader knows the tag.
    const uint start = body.GetPosition();
    std::unique_ptr<toy_t> child(
        ReadFirstAccepted<toy_t>(body, ReadToy<null_object_chunk>, ReadToy<sprite_chunk>));
    if (child != nullptr) {
      items.push_back("child " + std::string(GetChunkTagText(child->tag).GetData()));
      continue;
    }
    uint32 tag;
    ifs_file_c block;
    if (body.GetPosition() != start) continue;  // a refused child, already skipped
    // Every item must be passed by one of the two calls, or the loop would never end.
    ASSERT_TRUE(ReadSubChunk(body, tag, block));
    items.push_back("item " + std::string(GetChunkTagText(tag).GetData()));
  }
  // The child of the old version leaves no trace, and the items after it are still read in step.
  EXPECT_EQ(items, (std::vector<std::string>{"child NULL", "item XXXX", "item prnt", "child SPRT"}));
}

TEST(ChunkReading, TruncatedChunksRaiseTheEndOfFileError)
{
  struct case_t {
    const char* name;
    std::string bytes;
  };
  // The tag matches in each case, so missing bytes are an error here and not an absent chunk. With
  // 32-bit sums 12 + 0xFFFFFFFD would wrap to 9, inside the 16 bytes given, so the length has to
  // be compared with what remains. Refusing a version does not excuse a length past the end.
  const case_t cases[] = {
      {"tag alone", "NULL"s},
      {"tag and version", "NULL"s + U32(4)},
      {"length past the end", "NULL"s + U32(4) + U32(5) + "abcd"},
      {"length near 2^32", "NULL"s + U32(4) + U32(0xFFFFFFFD) + "abcd"},
      {"refused and truncated", "NULL"s + U32(9) + U32(100)},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    ifs_file_c file(c.bytes.data(), static_cast<uint>(c.bytes.size()));
    ifs_file_c body;
    try {
      OpenChunk(file, null_object_chunk, body);
      ADD_FAILURE() << "a truncated chunk must raise";
    } catch (const file_error_c& error) {
      EXPECT_EQ(error.GetCause(), file_error_c::cause_unexpected_end_of_file);
    }
  }
}

TEST(ChunkReading, AChildRunningPastItsParentRaises)
{
  // The parent's block ends before the child's stated length does, though
  // the file itself would hold it.
  const std::string child = "NULL"s + U32(4) + U32(8) + U32(1);
  // The child states 8 bytes but its parent holds only 4 of them. The value after the parent would
  // supply the rest, so the limit has to be the parent's end.
  const std::string bytes = "AGGR"s + U32(5) + U32(child.size()) + child + U32(2);
  ifs_file_c file(bytes.data(), static_cast<uint>(bytes.size()));
  ifs_file_c body;
  ASSERT_EQ(OpenChunk(file, aggregate_chunk, body), chunk_open_e::opened);
  ifs_file_c child_body;
  EXPECT_THROW(OpenChunk(body, null_object_chunk, child_body), file_error_c);
}

TEST(ChunkReading, BlocksKeepDefaultsWhenMissingAndRaiseWhenCut)
{
  const std::string empty;
  ifs_file_c none(empty.data(), 0);
  ifs_file_c block;
  // A missing block is not an error: the caller gets false and an empty block, so its fields keep
  // their defaults.
  EXPECT_FALSE(ReadBlock(none, block));
  EXPECT_EQ(block.GetSize(), 0u);

  const std::string cut = U32(6) + "abc";
  ifs_file_c file(cut.data(), static_cast<uint>(cut.size()));
  EXPECT_THROW(ReadBlock(file, block), file_error_c);

  // A block of length zero is present but empty, which gives true, and reading goes on right after
  // the length word.
  const std::string zero = U32(0) + U32(9);
  ifs_file_c zero_file(zero.data(), static_cast<uint>(zero.size()));
  EXPECT_TRUE(ReadBlock(zero_file, block));
  EXPECT_EQ(block.GetSize(), 0u);
  EXPECT_EQ(zero_file.ReadDword(), 9u);
}

TEST(ChunkReading, SubChunksAreSkippedWholeWhateverTheirKind)
{
  // An unknown member, an unknown class chunk and a known member in a body.
  const std::string bytes = "zzzz"s + U32(3) + "abc\0"s + "QQQQ"s + U32(1) + U32(4) + U32(0xDEAD) + "trgt" +
                            U32(4) + U32(5);
  ifs_file_c body(bytes.data(), static_cast<uint>(bytes.size()));
  std::vector<std::string> tags;
  uint32 tag;
  ifs_file_c block;
  // QQQQ is a class tag, so the word after it is a version. Taken for a length, that 1 would put
  // the reader out of step before it reached trgt.
  while (ReadSubChunk(body, tag, block)) {
    tags.push_back(GetChunkTagText(tag).GetData());
    if (tag == ChunkTag("trgt")) {
      EXPECT_EQ(block.ReadDword(), 5u);
    }
  }
  EXPECT_EQ(tags, (std::vector<std::string>{"zzzz", "QQQQ", "trgt"}));
  EXPECT_EQ(body.GetRemaining(), 0u);
}

TEST(ChunkReading, CutSubChunksRaise)
{
  // One tag has no length, one sub-chunk has 4 of its 8 bytes, and one class chunk stops after its
  // version.
  for (const std::string& bytes : {"prnt"s, "prnt"s + U32(8) + U32(1), "PRNT"s + U32(1)}) {
    ifs_file_c body(bytes.data(), static_cast<uint>(bytes.size()));
    uint32 tag;
    ifs_file_c block;
    EXPECT_THROW(ReadSubChunk(body, tag, block), file_error_c);
  }
}

TEST(ChunkFiles, AnUnrecognisedFileRaisesUnknownFormatWithItsPath)
{
  velmora_test::memory_reader_c reader;
  reader.AddFile("scenes\\a.k7s", "NULL"s + U32(4) + U32(0));
  reader.AddFile("scenes\\b.k7s", "NULL"s + U32(3) + U32(0));

  // The forward slash in the request reaches the file stored under a backslash, and the error
  // below reports the backslash form too.
  std::unique_ptr<toy_t> toy(LoadChunkFile("scenes/a.k7s", ReadToy<null_object_chunk>));
  EXPECT_EQ(toy->tag, ChunkTag("NULL"));
  try {
    LoadChunkFile("scenes/b.k7s", ReadToy<null_object_chunk>);
    ADD_FAILURE() << "an old version must not load";
  } catch (const file_error_c& error) {
    // The reader only returns null for an old version; LoadChunkFile turns that into the
    // exception.
    EXPECT_EQ(error.GetCause(), file_error_c::cause_unknown_format);
    EXPECT_STREQ(error.path.GetData(), "scenes\\b.k7s");
    EXPECT_STREQ(error.what(), "Unknown file format");
  }
}

// Claims a file by its first byte alone, so the test can decide which readers compete for the same
// data.
class probe_reader_c : public foreign_scene_reader_c {
public:
  explicit probe_reader_c(char _first) : first(_first) {}
  bool Probe(const ifs_file_c& _file) const override
  {
    // The size is checked first, as an empty file has no first byte to look at.
    return _file.GetRemaining() > 0 && static_cast<char>(*_file.GetCurrent()) == first;
  }
  void Read(ifs_file_c&, scene_c&, renderer_c*) const override {}

  char first;
};

TEST(ForeignSceneReaders, AreTriedInFormatOrder)
{
  // Two readers accept an L, so only the order of the formats can decide between them.
  probe_reader_c lightwave('L'), lightwave_old('L'), ase('*'), max_3ds('M');
  RegisterForeignSceneReader(foreign_scene_ase, &ase);
  RegisterForeignSceneReader(foreign_scene_lightwave_old, &lightwave_old);
  RegisterForeignSceneReader(foreign_scene_3ds, &max_3ds);
  RegisterForeignSceneReader(static_cast<foreign_scene_format_e>(7), &lightwave);  // ignored

  const std::string lws = "LWSC", ase_text = "*3DSMAX", chunk = "SCNE";
  // The slot of the newer format is still empty, so the older reader gets the file. Below, the
  // newer one wins although it was registered last.
  EXPECT_EQ(FindForeignSceneReader(ifs_file_c(lws.data(), 4)), &lightwave_old);
  RegisterForeignSceneReader(foreign_scene_lightwave, &lightwave);
  EXPECT_EQ(FindForeignSceneReader(ifs_file_c(lws.data(), 4)), &lightwave);
  EXPECT_EQ(FindForeignSceneReader(ifs_file_c(ase_text.data(), 7)), &ase);
  EXPECT_EQ(FindForeignSceneReader(ifs_file_c(chunk.data(), 4)), nullptr) << "left to the SCNE chunk";
  EXPECT_EQ(GetForeignSceneReader(foreign_scene_3ds), &max_3ds);

  // The table outlives this test but the readers are local, so each slot is cleared before they go
  // out of scope.
  for (int format = 0; format < foreign_scene_format_count; ++format)
    RegisterForeignSceneReader(static_cast<foreign_scene_format_e>(format), nullptr);
  EXPECT_EQ(FindForeignSceneReader(ifs_file_c(lws.data(), 4)), nullptr);
}

TEST(ForeignSceneReaders, NameTheSceneAfterTheFileTitle)
{
  struct case_t {
    const char* path;
    const char* title;
  };
  // Only a dot after the last separator of either kind starts an extension, so v1.2 in a folder
  // name is left alone and sea.backup.ase loses just its last part. Null and empty paths both give
  // an empty title.
  for (const case_t& c : {case_t{"data\\levels\\sea.lws", "sea"}, case_t{"sea.backup.ase", "sea.backup"},
                          case_t{"data\\v1.2\\noext", "noext"}, case_t{"data/levels/sea.lws", "sea"},
                          case_t{"data\\v1.2/sea.lws", "sea"}, case_t{"data/v1.2\\noext", "noext"},
                          case_t{"plain", "plain"}, case_t{"", ""},
                          case_t{nullptr, ""}})
    EXPECT_STREQ(GetSceneFileTitle(c.path).GetData(), c.title) << (c.path ? c.path : "null");
}

} // namespace
