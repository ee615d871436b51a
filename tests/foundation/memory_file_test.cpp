/*
 * Pins down, byte by byte, the in-memory format that ofs_file_c writes and ifs_file_c reads. Typed
 * values go through << and >>, which first move to an aligned offset, while the raw calls such as
 * WriteWord and ReadWord work at the exact position. The packing is not stored in the bytes, so
 * writer and reader must be given the same one. The reading tests feed hand-made bytes with
 * lengths that do not fit, and expect the target to keep its old value. The rest cover who owns
 * the bytes: views, copies, nested blocks and a file written into itself.
 */
#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Takes the whole content from the start, wherever the position stands, so padding and zero-filled
// gaps are compared too.
std::vector<uint8> Bytes(const memory_file_c& _file) {
  return std::vector<uint8>(_file.GetData(), _file.GetData() + _file.GetSize());
}

// One write sequence and the complete file it must give. The packing is set before anything is
// written, and the expected bytes include the padding.
struct layout_case_t {
  const char* name;
  uint packing;
  std::function<void(ofs_file_c&)> write;
  std::vector<uint8> bytes;
};

// A value starts at the next multiple of min(packing, size). With packing 2, 'c' is at 0, the int
// at 2..5, 'd' at 6 and the ushort at 8, ten bytes in all. A text is an aligned four-byte length
// that leaves out the terminator, then the characters and the terminator, with no padding after
// it; an empty or null text is the length word alone.
TEST(MemoryFileLayout, ValuesAlignToTheSmallerOfPackingAndTheirSize) {
  const layout_case_t cases[] = {
      {"uchar then uint", 4, [](ofs_file_c& f) { f << uchar(1) << uint(2); }, {1, 0, 0, 0, 2, 0, 0, 0}},
      {"text then char", 4, [](ofs_file_c& f) { f << "ab" << 'c'; }, {2, 0, 0, 0, 'a', 'b', 0, 'c'}},
      {"char then text", 4, [](ofs_file_c& f) { f << 'c' << "ab"; }, {'c', 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 0}},
      {"char then short", 4, [](ofs_file_c& f) { f << 'c' << short(-2); }, {'c', 0, 0xFE, 0xFF}},
      {"bool then float", 4, [](ofs_file_c& f) { f << true << 1.0f; }, {1, 0, 0, 0, 0, 0, 0x80, 0x3F}},
      {"packing 2", 2, [](ofs_file_c& f) { f << 'c' << int(1) << 'd' << ushort(3); }, {'c', 0, 1, 0, 0, 0, 'd', 0, 3, 0}},
      {"packing 1", 1, [](ofs_file_c& f) { f << 'c' << uint(0x04030201); }, {'c', 1, 2, 3, 4}},
      {"long is four bytes", 4, [](ofs_file_c& f) { f << long(-1) << (unsigned long)(5); }, {0xFF, 0xFF, 0xFF, 0xFF, 5, 0, 0, 0}},
      {"empty text", 4, [](ofs_file_c& f) { f << 'x' << ""; }, {'x', 0, 0, 0, 0, 0, 0, 0}},
      {"null text", 4, [](ofs_file_c& f) { f << static_cast<const char*>(nullptr); }, {0, 0, 0, 0}},
      {"string_c", 4, [](ofs_file_c& f) { f << string_c("abc"); }, {3, 0, 0, 0, 'a', 'b', 'c', 0}},
      {"16-bit text", 4, [](ofs_file_c& f) { f << u"hi"; }, {2, 0, 0, 0, 'h', 0, 'i', 0, 0, 0}},
      {"raw bytes unaligned", 4, [](ofs_file_c& f) { f.WriteByte(9); f.WriteWord(0x0201); f.WriteDword(0x06050403); },
       {9, 1, 2, 3, 4, 5, 6}},
  };
  for (const layout_case_t& test : cases) {
    ofs_file_c file;
    file.SetPacking(test.packing);
    test.write(file);
    EXPECT_EQ(Bytes(file), test.bytes) << test.name;
  }
}

// One value read from a wrong offset shifts those after it, so the mixed sizes and odd-length
// texts check the alignment between neighbours as well as the values. Packing 8 places the
// four-byte values as packing 4 does, since the smaller of packing and size counts.
TEST(MemoryFileRoundTrip, EveryTypedValueReadsBackAtItsAlignedPlace) {
  for (uint packing : {1u, 2u, 4u, 8u}) {
    ofs_file_c out;
    out.SetPacking(packing);
    out << true << 'q' << uchar(200) << short(-1234) << ushort(54321) << int(-7) << uint(0xDEADBEEF) << long(-9)
        << (unsigned long)(0xFFFFFFFF) << 3.25f << "text" << string_c("name") << std::string("std") << u"w"
        << std::u16string(u"ide") << mbstring_c("mb") << wstring_c(u"wide") << 'z';

    // The reader only views the writer's buffer, so out must stay alive and unchanged while in is
    // read.
    ifs_file_c in(out.GetData(), out.GetSize());
    in.SetPacking(packing);
    bool b = false;
    char c = 0, z = 0;
    uchar uc = 0;
    short s = 0;
    ushort us = 0;
    int i = 0;
    uint u = 0;
    long l = 0;
    unsigned long ul = 0;
    float f = 0;
    string_c text, name;
    std::string standard;
    std::u16string w, ide;
    mbstring_c multibyte;
    wstring_c wide;
    in >> b >> c >> uc >> s >> us >> i >> u >> l >> ul >> f >> text >> name >> standard >> w >> ide >> multibyte >>
        wide >> z;
    EXPECT_TRUE(b);
    EXPECT_EQ(c, 'q');
    EXPECT_EQ(uc, 200);
    EXPECT_EQ(s, -1234);
    EXPECT_EQ(us, 54321);
    EXPECT_EQ(i, -7);
    EXPECT_EQ(u, 0xDEADBEEFu);
    EXPECT_EQ(l, -9);
    EXPECT_EQ(ul, 0xFFFFFFFFul);
    EXPECT_EQ(f, 3.25f);
    EXPECT_STREQ(text.GetData(), "text");
    EXPECT_STREQ(name.GetData(), "name");
    EXPECT_EQ(standard, "std");
    EXPECT_EQ(w, u"w");
    EXPECT_EQ(ide, u"ide");
    EXPECT_STREQ(multibyte.GetData(), "mb");
    EXPECT_EQ(wide.GetStdString(), u"wide");
    EXPECT_EQ(z, 'z') << "packing " << packing;
    // Both sides must end at the same offset: a reader that skipped or kept a different gap would
    // stop elsewhere.
    EXPECT_EQ(in.GetPosition(), out.GetSize()) << "packing " << packing;
  }
}

TEST(MemoryFileRead, AlignedReadsThatDoNotFitChangeNothing) {
  const uint8 bytes[8] = {0xAA, 1, 2, 3, 4, 5, 6, 7};
  ifs_file_c whole(bytes, 8);
  // From position 1 the int is aligned to offset 4, so bytes 4..7 are read, lowest byte first.
  whole.Seek(1, 0);
  int value = 0;
  whole >> value;
  EXPECT_EQ(value, 0x07060504);
  EXPECT_EQ(whole.GetPosition(), 8u);

  // Aligned to 4, the int would need bytes 4..7 of a six-byte file. The failed read does not even
  // consume the gap: the position stays at 1.
  ifs_file_c short_file(bytes, 6);
  short_file.Seek(1, 0);
  value = 42;
  short_file >> value;
  EXPECT_EQ(value, 42);
  EXPECT_EQ(short_file.GetPosition(), 1u);
  // Peeking aligns as well: four bytes straight from position 1 would have fitted in the six.
  EXPECT_FALSE(short_file.PeekInt().has_value());

  ifs_file_c packed(bytes, 8);
  packed.SetPacking(1);
  packed.Seek(1, 0);
  packed >> value;
  EXPECT_EQ(value, 0x04030201);
  EXPECT_EQ(packed.GetPosition(), 5u);
}

// Raw reads ignore alignment, so the word comes from offset 1. A ReadDword with two bytes left
// gives 0 and does not move, whereas Read hands over the part that is there. Tell and Seek take 0
// for the start, 1 for the current position and 2 for the end, and a reader's Seek is clamped to
// the data.
TEST(MemoryFileRead, RawReadsPeeksTellAndSeekStayInsideTheData) {
  const uint8 bytes[5] = {1, 2, 3, 4, 5};
  ifs_file_c file(bytes, 5);
  EXPECT_EQ(file.PeekDword(), 0x04030201u);
  EXPECT_EQ(file.GetPosition(), 0u);
  EXPECT_EQ(file.ReadByte(), 1);
  EXPECT_EQ(file.ReadWord(), 0x0302);
  EXPECT_EQ(file.ReadDword(), 0u);
  EXPECT_EQ(file.GetPosition(), 3u);
  // Measured from the end: position 3 of 5 gives -2.
  EXPECT_EQ(file.Tell(2), -2);
  EXPECT_EQ(file.Tell(1), 0);
  EXPECT_EQ(*file.GetCurrent(), 4);
  EXPECT_EQ(file.GetRemaining(), 2u);
  char buffer[8] = {};
  EXPECT_EQ(file.Read(buffer, 8), 2u);
  EXPECT_EQ(buffer[1], 5);
  EXPECT_EQ(file.GetCurrent(), nullptr);
  EXPECT_EQ(file.ReadByte(), 0);
  EXPECT_EQ(file.Read(buffer, 8), 0u);
  EXPECT_EQ(file.Seek(-100, 1), 0u);
  EXPECT_EQ(file.Seek(100, 0), 5u);
  EXPECT_EQ(file.Seek(-1, 2), 4u);

  ifs_file_c null_memory(nullptr, 10);
  EXPECT_EQ(null_memory.GetSize(), 0u);
  EXPECT_EQ(null_memory.GetData(), nullptr);
  ifs_file_c zero_size(bytes, 0);
  EXPECT_EQ(zero_size.GetData(), nullptr);
}

// A file holding an aligned length word followed by the given bytes.
std::vector<uint8> WithLength(uint32 _length, std::vector<uint8> _rest) {
  // Sized at once: GCC 12 at -O2 takes an insert after a 4-byte vector for an
  // overflow of it (-Warray-bounds) where there is none.
  std::vector<uint8> bytes(4 + _rest.size());
  // The length is stored as given and not checked against _rest, so that a case can claim more
  // bytes than follow.
  std::memcpy(bytes.data(), &_length, 4);
  std::copy(_rest.begin(), _rest.end(), bytes.begin() + 4);
  return bytes;
}

// Once the length word is read it stays consumed, even when the text behind it does not fit; only
// a file too short for the length leaves the position at 0. The terminator must fit too: length 3
// needs four bytes. An embedded NUL cuts the result, yet the position still passes the full stored
// length. Length 0xFFFFFFFF plus the terminator would wrap to 0 in 32 bits and seem to fit.
TEST(MemoryFileText, ShortOrOverlongTextsLeaveTheTargetAlone) {
  const struct {
    const char* name;
    std::vector<uint8> bytes;
    const char* expected;
    uint position;
  } cases[] = {
      {"whole text", WithLength(3, {'a', 'b', 'c', 0}), "abc", 8},
      {"embedded NUL cuts the text", WithLength(3, {'a', 0, 'c', 0}), "a", 8},
      {"empty", WithLength(0, {}), "", 4},
      {"terminator missing", WithLength(3, {'a', 'b', 'c'}), "old", 4},
      {"length past the end", WithLength(100, {'a', 'b'}), "old", 4},
      {"length that would wrap", WithLength(0xFFFFFFFF, {'a', 'b', 0}), "old", 4},
      {"no room for the length", {1, 2}, "old", 0},
  };
  for (const auto& test : cases) {
    ifs_file_c file(test.bytes.data(), static_cast<uint>(test.bytes.size()));
    string_c text("old");
    file >> text;
    EXPECT_STREQ(text.GetData(), test.expected) << test.name;
    EXPECT_EQ(file.GetPosition(), test.position) << test.name;

    ifs_file_c again(test.bytes.data(), static_cast<uint>(test.bytes.size()));
    std::string standard = "old";
    again >> standard;
    EXPECT_EQ(standard, test.expected) << test.name;
  }

  // 16-bit text: 2L + 2 bytes, and a wrapping length must not fit either.
  for (uint32 length : {2u, 0x80000000u, 0xFFFFFFFFu}) {
    // Four bytes follow the length. Length 2 needs six; 0x80000000 would need 0x100000002, which
    // in 32 bits wraps to 2 and would seem to fit, and 0xFFFFFFFF wraps to 0.
    std::vector<uint8> wide = WithLength(length, {'a', 0, 0, 0});
    ifs_file_c file(wide.data(), static_cast<uint>(wide.size()));
    std::u16string text = u"old";
    file >> text;
    EXPECT_EQ(text, u"old") << length;
    EXPECT_EQ(file.GetPosition(), 4u) << length;
    file.Seek(0, 0);
    wstring_c wide_text(u"old");
    file >> wide_text;
    EXPECT_EQ(wide_text.GetStdString(), u"old") << length;
  }
}

TEST(MemoryFileNested, BlocksReadBackAsViewsWithOffsetsFromTheirStart) {
  // The inner file keeps its own layout: 'i' at 0 and the int at 4..7, whatever packing the outer
  // file has.
  ofs_file_c inner;
  inner << 'i' << int(77);
  ofs_file_c outer;
  outer.SetPacking(2);
  outer << 'o' << inner << 'e';
  // 'o', gap, length 8 at offset 2, the block at 6..13, 'e'.
  ASSERT_EQ(outer.GetSize(), 15u);

  ifs_file_c file(outer.GetData(), outer.GetSize());
  file.SetPacking(2);
  char o = 0, e = 0, i = 0;
  ifs_file_c block;
  file >> o >> block >> e;
  EXPECT_EQ(o, 'o');
  EXPECT_EQ(e, 'e');
  // The block points into the outer file's memory, so that memory must outlive it.
  EXPECT_EQ(block.GetData(), file.GetData() + 6);
  EXPECT_EQ(block.GetSize(), 8u);
  EXPECT_EQ(block.GetPacking(), 2u);
  // The block inherits packing 2, so the int is taken from block offset 2.
  int value = 0;
  // Bytes 2..5 of the block are 0, 0, 77, 0, hence 77 shifted up by 16 bits.
  block >> i >> value;
  EXPECT_EQ(i, 'i');
  EXPECT_EQ(value, 77 << 16);
  // With packing 4 it is at block offset 4 (outer offset 10); aligning in the
  // outer file would have given outer offset 8.
  ifs_file_c again(outer.GetData(), outer.GetSize());
  again.SetPacking(2);
  again >> o >> block;
  // Set after the extraction, because extracting gives the block the outer file's packing.
  block.SetPacking(4);
  block >> i >> value;
  EXPECT_EQ(value, 77);
}

// Length 0 is a valid block and empties the target, while a length that does not fit leaves the
// target on its earlier view. Added to position 4 in 32 bits, 0xFFFFFFFD would wrap to 1 and pass
// as inside the file.
TEST(MemoryFileNested, EmptyAndOverlongBlocksNeverReadPastTheData) {
  const uint8 original[] = {9, 9};
  const struct {
    const char* name;
    std::vector<uint8> bytes;
    bool emptied;
    uint position;
  } cases[] = {
      {"length 0", WithLength(0, {1, 2}), true, 4},
      {"one byte too long", WithLength(3, {1, 2}), false, 4},
      {"length 0xFFFFFFFF", WithLength(0xFFFFFFFF, {1, 2}), false, 4},
      {"length 0xFFFFFFFD", WithLength(0xFFFFFFFD, {1, 2}), false, 4},
  };
  for (const auto& test : cases) {
    ifs_file_c file(test.bytes.data(), static_cast<uint>(test.bytes.size()));
    ifs_file_c block(original, 2);
    file >> block;
    EXPECT_EQ(file.GetPosition(), test.position) << test.name;
    if (test.emptied) {
      EXPECT_EQ(block.GetSize(), 0u) << test.name;
      EXPECT_EQ(block.GetData(), nullptr) << test.name;
    } else {
      EXPECT_EQ(block.GetData(), original) << test.name;
      EXPECT_EQ(block.GetSize(), 2u) << test.name;
    }
  }
}

TEST(MemoryFileNested, TheCopyingTwinOutlivesItsOuterFile) {
  ifs_file_c block;
  {
    std::vector<uint8> bytes = WithLength(3, {'x', 'y', 'z'});
    ifs_file_c outer(bytes.data(), static_cast<uint>(bytes.size()));
    outer.ExtractNestedCopy(block);
    EXPECT_NE(block.GetData(), outer.GetData() + 4);
    // Clearing the source would show in the text below if the block still shared these bytes.
    std::fill(bytes.begin(), bytes.end(), 0);
  }
  ASSERT_EQ(block.GetSize(), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.GetData()), 3), "xyz");
}

// A copy or an assignment takes the bytes into its own memory and starts at position 0, even
// though the source had already read one byte. Passing false shares the source's memory instead.
TEST(MemoryFileCopy, CopiesOwnTheirBytesAndViewsShareThem) {
  const uint8 bytes[3] = {1, 2, 3};
  ifs_file_c view(bytes, 3);
  view.ReadByte();
  ifs_file_c copy(view);
  EXPECT_NE(copy.GetData(), bytes);
  EXPECT_EQ(copy.GetPosition(), 0u);
  EXPECT_EQ(copy.PeekByte(), 1);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(copy.GetData()) % 4, 0u);
  ifs_file_c shared(view, false);
  EXPECT_EQ(shared.GetData(), bytes);
  // Self-assignment must not drop the buffer it is about to copy from.
  copy = copy;
  EXPECT_EQ(copy.GetSize(), 3u);
  ifs_file_c assigned;
  assigned = view;
  EXPECT_NE(assigned.GetData(), bytes);
  EXPECT_EQ(assigned.ReadByte(), 1);
}

// Unlike a reader, a writer grows when it seeks past its end, filling with zeros; before the start
// it is clamped to 0.
TEST(MemoryFileWrite, SeekGrowsWithZerosAndGapsInsideContentStay) {
  ofs_file_c file;
  EXPECT_EQ(file.Seek(10, 0), 10u);
  EXPECT_EQ(Bytes(file), std::vector<uint8>(10, 0));
  EXPECT_EQ(file.Seek(-5, 0), 0u);
  EXPECT_EQ(file.Seek(-50, 2), 0u);

  ofs_file_c gaps;
  gaps.Write("\x11\x22\x33\x44\x55\x66", 6);
  gaps.Seek(1, 0);
  // Aligned from 1 to 4, the int overwrites 4..7 and extends the file to eight bytes. The skipped
  // bytes 1..3 keep their content instead of being zeroed.
  gaps << int(0);
  EXPECT_EQ(Bytes(gaps), (std::vector<uint8>{0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0}));

  ofs_file_c room;
  room << uint(1);
  // Reserves room to be filled directly: remember offset 4, seek eight bytes on so that the file
  // grows to 12, then go back. GetCurrent needs existing bytes at the position and is null at the
  // end.
  uint start = room.Seek(0, 1);
  room.Seek(8, 1);
  room.Seek(start, 0);
  ASSERT_NE(room.GetCurrent(), nullptr);
  std::memcpy(room.GetCurrent(), "ABCDEFGH", 8);
  EXPECT_EQ(room.GetSize(), 12u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(room.GetData()) + 4, 8), "ABCDEFGH");
  room.Seek(0, 2);
  EXPECT_EQ(room.GetCurrent(), nullptr);
  EXPECT_EQ(room.PeekUChar(), nullptr);

  ofs_file_c packed;
  packed.WriteByte(1);
  packed.SetPacking(0);
  EXPECT_EQ(packed.GetPacking(), 1u);
  // Changing the packing aligns the position at once, here from 1 to 8, and the file grows with
  // it. A packing of 0 counts as 1.
  packed.SetPacking(8);
  EXPECT_EQ(packed.GetPosition(), 8u);
  EXPECT_EQ(packed.GetSize(), 8u);
  EXPECT_EQ(packed.Write(nullptr, 0), 0u);
}

TEST(MemoryFileWrite, AFileEmbeddedInItselfHoldsItsFormerContent) {
  ofs_file_c file;
  file << uint(0x01020304);
  // The length and content are those from before the statement: 4, not the 8 the file holds once
  // the length word is added.
  file << file;
  EXPECT_EQ(Bytes(file), (std::vector<uint8>{4, 3, 2, 1, 4, 0, 0, 0, 4, 3, 2, 1}));
  ofs_file_c tail;
  tail.Write("abcd", 4);
  // The source lies in the file's own buffer, which may have to move as it grows; the bytes must
  // still arrive intact.
  tail.Write(tail.GetData() + 1, 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(tail.GetData()), tail.GetSize()), "abcdbcd");
}

} // namespace
