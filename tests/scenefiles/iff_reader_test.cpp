/*
 * Builds small chunk files as strings and walks them with iff_chunk_c, checking headers, typed
 * reads and limits. BE16, BE32 and Chunk produce the bytes, OpenWhole opens the outermost chunk,
 * and OpenSubChunk steps through its contents by moving the parent's cursor. A chunk points into
 * the string it was opened on, so the tests keep that string in a named variable. Two kinds of
 * failure are told apart: a chunk that does not fit opens empty with tag 0, while a read past the
 * body throws.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/expect_file_error.h"
#include "foundation/file_error.h"
#include "scenefiles/iff_reader.h"

namespace {

// Highest byte first: 0x01020304 becomes the bytes 01 02 03 04. The brace list keeps zero bytes,
// which a C string would end at.
std::string BE32(uint32 _value)
{
  return std::string{static_cast<char>(_value >> 24), static_cast<char>(_value >> 16), static_cast<char>(_value >> 8),
                     static_cast<char>(_value)};
}

std::string BE16(uint16 _value)
{
  return std::string{static_cast<char>(_value >> 8), static_cast<char>(_value)};
}

// A chunk (4-byte length) or sub-chunk (2-byte length) with its pad byte.
std::string Chunk(const std::string& _tag, const std::string& _body, bool _sub = false)
{
  // The length field holds the body size without the pad. A sub-chunk with body "12345" stores 5
  // and takes 4 + 2 + 5 + 1 = 12 bytes.
  std::string bytes = _tag + (_sub ? BE16(static_cast<uint16>(_body.size())) : BE32(static_cast<uint32>(_body.size())));
  bytes += _body;
  if (_body.size() % 2 == 1)
    bytes += '\0';
  return bytes;
}

// Chunks view the bytes: they must outlive the chunk, so no temporaries.
iff_chunk_c OpenWhole(std::string&& _bytes, uint* _consumed = nullptr) = delete;
// The final 4 is the width of the length field. The path given here is the one ExpectEndOfFile
// looks for in the error.
iff_chunk_c OpenWhole(const std::string& _bytes, uint* _consumed = nullptr)
{
  iff_chunk_c chunk;
  chunk.Open("objects\\test.lwo", _bytes.data(), static_cast<uint>(_bytes.size()), _consumed, 4);
  return chunk;
}

// Fails when the action returns normally or throws a file_error_c with another cause or path. An
// exception of another type passes through to the test framework.
template <typename action_t>
void ExpectEndOfFile(action_t&& _action, const char* _path = "objects\\test.lwo")
{
  try {
    _action();
    ADD_FAILURE() << "file_error_c cause 10 expected";
  } catch (const file_error_c& error) {
    EXPECT_EQ(error.GetCause(), file_error_c::cause_unexpected_end_of_file);
    EXPECT_EQ(error.path, _path);
  }
}

} // namespace

TEST(IffChunkTest, SmallestFormOpensAndEndsItsLoop)
{
  // 4 bytes of tag, 4 of length and 4 of body: consumed counts the header too, hence 12 against a
  // size of 4.
  const std::string bytes = "FORM" + BE32(4) + "LWO2";
  uint consumed = 0;
  iff_chunk_c form = OpenWhole(bytes, &consumed);
  EXPECT_EQ(form.tag, IffTag("FORM"));
  EXPECT_EQ(form.size, 4u);
  EXPECT_EQ(consumed, 12u);
  EXPECT_EQ(form.ReadID4(), IffTag("LWO2"));
  // Nothing is left after the type word, so the result is an empty chunk, which is what ends a
  // reader's loop.
  iff_chunk_c next = form.OpenSubChunk(4);
  EXPECT_EQ(next.tag, 0u);
  EXPECT_EQ(next.remaining, 0u);
}

TEST(IffChunkTest, OddSubChunkIsFollowedByItsPadByte)
{
  const std::string body = Chunk("AAAA", "12345", true) + Chunk("BBBB", "xy", true);
  const std::string parent_bytes = Chunk("SURF", body);
  iff_chunk_c parent = OpenWhole(parent_bytes);
  iff_chunk_c first = parent.OpenSubChunk(2);
  EXPECT_EQ(first.size, 5u);
  // The parent has already moved past body and pad when the sub-chunk is opened, without the
  // sub-chunk being read. The second header takes 6 more bytes, which puts its data 12 after the
  // first.
  EXPECT_EQ(parent.cursor - first.data, 5 + 1);  // the next one begins 12 bytes after the first
  iff_chunk_c second = parent.OpenSubChunk(2);
  EXPECT_EQ(second.tag, IffTag("BBBB"));
  EXPECT_EQ(second.data - first.data, 12);
  EXPECT_EQ(parent.remaining, 0u);
}

TEST(IffChunkTest, ChunksThatDoNotFitOpenEmpty)
{
  struct case_t {
    const char* label;
    std::string body;
  };
  // In order: 3 bytes are present but the odd length needs a fourth for the pad; 40 bytes are
  // claimed where 3 remain; 5 bytes remain where a header takes 6.
  const case_t cases[] = {
      {"odd last sub-chunk without its pad", std::string("AAAA") + BE16(3) + "abc"},
      {"length past the parent", std::string("AAAA") + BE16(40) + "abc"},
      {"header cut short", std::string("AAAA") + std::string(1, '\0')},
  };
  for (const case_t& test : cases) {
    const std::string bytes = Chunk("PRNT", test.body);
    iff_chunk_c parent = OpenWhole(bytes);
    // The bodies have odd sizes, 9, 9 and 5, so the parent itself is padded. Its remaining count
    // leaves that pad out, so a sub-chunk cannot borrow it.
    ASSERT_EQ(parent.remaining, test.body.size());
    iff_chunk_c sub = parent.OpenSubChunk(2);
    EXPECT_EQ(sub.tag, 0u) << test.label;
    EXPECT_EQ(sub.data, nullptr) << test.label;
    // A failed open leaves the parent's cursor where it was.
    EXPECT_EQ(parent.remaining, test.body.size()) << test.label;
  }
}

TEST(IffChunkTest, HugeLengthDoesNotWrap)
{
  // Adding the 8 header bytes to this length in 32 bits would give 7, which seems to fit into the
  // 12 bytes present.
  const std::string bytes = "FORM" + BE32(0xFFFFFFFFu) + "LWO2";
  // Starts nonzero to show that a failed open writes 0.
  uint consumed = 7;
  iff_chunk_c form = OpenWhole(bytes, &consumed);
  EXPECT_EQ(form.tag, 0u);
  EXPECT_EQ(consumed, 0u);
}

TEST(IffChunkTest, TypedValuesAreBigEndian)
{
  // The parts add up to 19 bytes. 0xFFFE is -2 as a signed value, 0x3F800000 is 1.0 as a float,
  // the colour takes four bytes but drops the lowest, and 0xFF80 is -128 / 256 = -0.5.
  const std::string body = BE16(0xFFFE) + BE32(0x01020304) + BE32(0x3F800000) + std::string("\x80") + BE16(0x0180) +
                           BE32(0xAABBCC00) + BE16(0xFF80);
  const std::string chunk_bytes = Chunk("DATA", body);
  iff_chunk_c chunk = OpenWhole(chunk_bytes);
  EXPECT_EQ(chunk.ReadI2(), -2);
  EXPECT_EQ(chunk.ReadU4(), 0x01020304u);
  EXPECT_EQ(chunk.ReadF4(), 1.0f);
  EXPECT_EQ(chunk.ReadU1(), 0x80u);
  EXPECT_EQ(chunk.ReadU2(), 0x0180u);
  EXPECT_EQ(chunk.ReadColor24(), 0xAABBCCu);
  EXPECT_FLOAT_EQ(chunk.ReadFixed8(), -0.5f);
  EXPECT_EQ(chunk.remaining, 0u);
  chunk.Rewind();
  EXPECT_EQ(chunk.remaining, chunk.size);
  EXPECT_EQ(chunk.ReadU2(), 0xFFFEu);
}

TEST(IffChunkTest, VariableIndexTakesTwoOrFourBytes)
{
  // The explicit size is needed because the literal begins with a zero byte. 00 05 is a two-byte
  // index; a first byte of FF announces four bytes, whose lower three give 0x012345.
  const std::string chunk_bytes = Chunk("POLS", std::string("\x00\x05\xFF\x01\x23\x45", 6));
  iff_chunk_c chunk = OpenWhole(chunk_bytes);
  EXPECT_EQ(chunk.ReadVX(), 5u);
  EXPECT_EQ(chunk.remaining, 4u);
  EXPECT_EQ(chunk.ReadVX(), 0x012345u);
  EXPECT_EQ(chunk.remaining, 0u);
}

TEST(IffChunkTest, ReadsPastTheBodyRaiseAndKeepTheCursor)
{
  // The pad makes four bytes available in the buffer, but the body has three, so a four-byte read
  // must still fail.
  const std::string chunk_bytes = Chunk("DATA", "abc");
  iff_chunk_c chunk = OpenWhole(chunk_bytes);
  ExpectEndOfFile([&] { chunk.ReadU4(); });
  EXPECT_EQ(chunk.remaining, 3u);
  // The FF asks for a four-byte index and the body ends after three. The cursor must not stay
  // behind the marker byte.
  const std::string cut_bytes = Chunk("DATA", std::string("\xFF\x01\x23", 3));
  iff_chunk_c cut = OpenWhole(cut_bytes);
  ExpectEndOfFile([&] { cut.ReadVX(); });
  EXPECT_EQ(cut.remaining, 3u);
  const std::string vector_bytes = Chunk("DATA", std::string(11, '\0'));
  iff_chunk_c vector = OpenWhole(vector_bytes);
  ExpectEndOfFile([&] { vector.ReadVec12(); });
  // A chunk that was not opened has no path, so the error carries an empty one.
  iff_chunk_c empty;
  ExpectEndOfFile([&] { empty.Take(1); }, "");
}

TEST(IffChunkTest, StringsTakeEvenLengths)
{
  // "abc" and its NUL fill 4 bytes; "ab" and its NUL take 3 plus one pad; the empty string takes
  // 2. The lone X has no terminator.
  const std::string body = std::string("abc\0", 4) + std::string("ab\0\0", 4) + std::string("\0\0", 2) + "X";
  const std::string chunk_bytes = Chunk("TAGS", body);
  iff_chunk_c chunk = OpenWhole(chunk_bytes);
  EXPECT_STREQ(chunk.ReadString(), "abc");
  EXPECT_EQ(chunk.remaining, body.size() - 4);
  EXPECT_STREQ(chunk.ReadString(), "ab");
  EXPECT_EQ(chunk.remaining, body.size() - 8);
  EXPECT_STREQ(chunk.ReadString(), "");
  EXPECT_EQ(chunk.remaining, 1u);
  ExpectEndOfFile([&] { chunk.ReadString(); });  // no NUL among the remaining bytes
  EXPECT_EQ(chunk.remaining, 1u);
}

TEST(IffChunkTest, StringEndingTheBodyNeedsNoPad)
{
  // Three bytes, an odd length with the string's pad falling outside the body: the reader stops at
  // the end and does not raise.
  const std::string chunk_bytes = Chunk("TAGS", std::string("ab\0", 3));
  iff_chunk_c chunk = OpenWhole(chunk_bytes);
  EXPECT_STREQ(chunk.ReadString(), "ab");
  EXPECT_EQ(chunk.remaining, 0u);
}

TEST(IffChunkTest, FileNamesDropTheDevice)
{
  struct case_t {
    const char* stored;
    const char* name;
    const char* name_v1;
  };
  // Everything up to the colon goes and slashes become backslashes. The V1 reader also drops a
  // separator left at the front, so "C:/x/y.tga" gives "x\y.tga" there and "\x\y.tga" otherwise.
  const case_t cases[] = {
      {"Images:textures/wall.tga", "textures\\wall.tga", "textures\\wall.tga"},
      {"C:/x/y.tga", "\\x\\y.tga", "x\\y.tga"},
      {"plain/name.tga", "plain\\name.tga", "plain\\name.tga"},
      {"D:\\a.tga", "\\a.tga", "a.tga"},
  };
  for (const case_t& test : cases) {
    // The name is stored twice, once for each reader. Padding to an even length makes the second
    // copy start where the first read stops: "plain/name.tga" with its NUL has 15 bytes and
    // becomes 16.
    std::string body = std::string(test.stored) + '\0';
    if (body.size() % 2)
      body += '\0';
    const std::string chunk_bytes = Chunk("CLIP", body + body);
    iff_chunk_c chunk = OpenWhole(chunk_bytes);
    EXPECT_EQ(chunk.ReadFileName(), test.name) << test.stored;
    EXPECT_EQ(chunk.ReadFileNameV1(), test.name_v1) << test.stored;
  }
}

TEST(IffChunkTest, ReaderLoopsWalkNestedChunksAndStopAtEmptyOnes)
{
  const std::string surface = Chunk("COLR", std::string(12, '\0') + BE16(0), true) + Chunk("ZERO", "", true) +
                              Chunk("DIFF", BE32(0x3F000000), true);
  const std::string bytes = Chunk("FORM", "LWO2" + Chunk("TAGS", std::string("Hull\0", 5)) + Chunk("SURF", surface));
  iff_chunk_c form = OpenWhole(bytes);
  ASSERT_EQ(form.tag, IffTag("FORM"));
  EXPECT_EQ(form.ReadID4(), IffTag("LWO2"));
  std::vector<uint32> chunks;
  std::vector<uint32> subs;
  // An empty chunk stands both for the end and for a chunk with no body, so this loop form cannot
  // pass a zero-length chunk.
  for (iff_chunk_c chunk = form.OpenSubChunk(4); chunk.remaining > 0; chunk = form.OpenSubChunk(4)) {
    chunks.push_back(chunk.tag);
    if (chunk.tag != IffTag("SURF"))
      continue;
    for (iff_chunk_c sub = chunk.OpenSubChunk(2); sub.remaining > 0; sub = chunk.OpenSubChunk(2))
      subs.push_back(sub.tag);
    // The header of ZERO has been taken, leaving DIFF unread with its 6-byte header and 4-byte
    // value.
    EXPECT_EQ(chunk.remaining, 6u + 4u);  // the loop stopped at the empty sub-chunk
  }
  EXPECT_EQ(chunks, (std::vector<uint32>{IffTag("TAGS"), IffTag("SURF")}));
  EXPECT_EQ(subs, std::vector<uint32>{IffTag("COLR")});
}
