/*
 * Feeds token_reader_c short texts from memory and checks how it splits them into words, numbers,
 * vectors, lines and quoted text. All reads on a reader move one shared position, so each
 * expectation depends on the calls before it. When the text runs out, the Try forms return false,
 * while the plain forms raise file_error_c with the end-of-file cause.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/file_error.h"
#include "foundation/path.h"
#include "support/memory_access.h"
#include "scenefiles/token_reader.h"

namespace {

// The reader over a file held in memory; the file outlives nothing the
// reader needs, since the reader keeps a copy of the text.
struct reader_fixture_t {
  // The members are built in the order they are declared: file takes its pointer and size from
  // bytes, and reader takes file, so that order must stay.
  explicit reader_fixture_t(const std::string& _text) : bytes(_text), file(bytes.data(), static_cast<uint>(bytes.size())), reader(file) {}
  std::string bytes;
  ifs_file_c file;
  token_reader_c reader;
};

// Passes only if the action raises file_error_c with this cause and text. A normal return is
// recorded as a failure, and an exception of another type leaves the helper and fails the test.
template <typename action_t>
void ExpectEndOfFile(action_t&& _action)
{
  try {
    _action();
    ADD_FAILURE() << "file_error_c cause 10 expected";
  } catch (const file_error_c& error) {
    EXPECT_EQ(error.GetCause(), file_error_c::cause_unexpected_end_of_file);
    EXPECT_STREQ(error.what(), "Unexpected end of file");
  }
}

} // namespace

TEST(TokenReaderTest, EmptyTextHasNoWord)
{
  reader_fixture_t empty("");
  string_c word("x");
  EXPECT_FALSE(empty.reader.TryReadWord(word));
  ExpectEndOfFile([&] { empty.reader.ReadWord(); });
  reader_fixture_t blanks(" \t\r\n\v\f ");
  EXPECT_FALSE(blanks.reader.TryReadWord(word));
}

TEST(TokenReaderTest, NumbersConvertAsTheCLibraryDoes)
{
  struct case_t {
    const char* word;
    int integer;
    float number;
  };
  // Conversion takes the longest numeric start of the word and gives 0 if there is none. The
  // integer read of 1e3 stops at the e and yields 1, while the float read yields 1000. Integers
  // beyond 32 bits stop at the nearest limit.
  const case_t cases[] = {
      {"12abc", 12, 12.0f},  {"abc", 0, 0.0f},          {"1e3", 1, 1000.0f},
      {"-7", -7, -7.0f},     {"+3.5", 3, 3.5f},         {"99999999999", INT32_MAX, 99999999999.0f},
      {"-99999999999", INT32_MIN, -99999999999.0f},
  };
  for (const case_t& test : cases) {
    // The word is written twice because ReadInt uses up the first copy and ReadFloat needs its
    // own.
    reader_fixture_t text(std::string(test.word) + " " + test.word);
    EXPECT_EQ(text.reader.ReadInt(), test.integer) << test.word;
    EXPECT_FLOAT_EQ(text.reader.ReadFloat(), test.number) << test.word;
  }
}

TEST(TokenReaderTest, VectorsAndAngles)
{
  reader_fixture_t text("1 2.5 -3\n90 0 -180\n4 5");
  const vector3_c vector = text.reader.ReadVector();
  EXPECT_EQ(vector, vector3_c(1.0f, 2.5f, -3.0f));
  const vector3_c angles = text.reader.ReadAngles();
  // Angles are written in degrees and returned in radians: 90 * pi / 180 = 1.5707964.
  EXPECT_FLOAT_EQ(angles.x, 1.5707964f);
  EXPECT_EQ(angles.y, 0.0f);
  EXPECT_FLOAT_EQ(angles.z, -3.1415927f);
  ExpectEndOfFile([&] { text.reader.ReadVector(); });
}

TEST(TokenReaderTest, LineAfterAKeywordIsTheNextLine)
{
  reader_fixture_t text("ObjectName   \n\n  the object name  \nNext");
  EXPECT_EQ(text.reader.ReadWord(), "ObjectName");
  // The blanks left after the keyword, the empty line and the indent are all skipped, but blanks
  // at the end of the line are kept.
  EXPECT_EQ(text.reader.ReadLine(), "the object name  ");
  EXPECT_EQ(text.reader.ReadLine(), "Next");
  string_c line;
  EXPECT_FALSE(text.reader.TryReadLine(line));
  ExpectEndOfFile([&] { text.reader.ReadLine(); });
}

TEST(TokenReaderTest, LongLineIsReturnedInPieces)
{
  const std::string long_line(1500, 'a');
  reader_fixture_t text(long_line + "\nshort");
  EXPECT_EQ(text.reader.ReadLine().GetLength(), 1023u);
  // The rest of an overlong line is not lost: the next read returns the remaining 477 characters.
  EXPECT_EQ(text.reader.ReadLine().GetLength(), 1500u - 1023u);
  EXPECT_EQ(text.reader.ReadLine(), "short");
}

TEST(TokenReaderTest, LongWordKeepsItsStart)
{
  reader_fixture_t text(std::string(2000, 'w') + " next");
  EXPECT_EQ(text.reader.ReadWord().GetLength(), 1023u);
  // Unlike a line, a word is cut for good: the 977 characters past the limit are dropped, so the
  // next read starts at the following word.
  EXPECT_EQ(text.reader.ReadWord(), "next");
}

TEST(TokenReaderTest, QuotedTextSpansLinesWithoutEscapes)
{
  reader_fixture_t text("  \"first line\nsecond \\\" rest");
  // A backslash is an ordinary character here, so the quote after it still closes the text.
  EXPECT_EQ(text.reader.ReadQuoted(), "first line\nsecond \\");
  EXPECT_EQ(text.reader.ReadWord(), "rest");
}

TEST(TokenReaderTest, QuotedTextFailures)
{
  reader_fixture_t unquoted("word next");
  ExpectEndOfFile([&] { unquoted.reader.ReadQuoted(); });
  EXPECT_EQ(unquoted.reader.ReadWord(), "ord");  // only the first character was consumed

  reader_fixture_t unterminated("\"never closed");
  string_c quoted;
  EXPECT_FALSE(unterminated.reader.TryReadQuoted(quoted));
  reader_fixture_t empty("   ");
  EXPECT_FALSE(empty.reader.TryReadQuoted(quoted));
}

TEST(TokenReaderTest, NulAndCarriageReturnNeverReachTheReads)
{
  using namespace std::string_literals;
  // The s suffix keeps the embedded NUL in the string; a plain literal would end at "ab". NUL and
  // carriage return are removed rather than treated as blanks, so the characters on either side
  // join into one word.
  reader_fixture_t text("ab\0cd e\rf\r\nline two\r\n"s);
  EXPECT_EQ(text.reader.ReadWord(), "abcd");
  EXPECT_EQ(text.reader.ReadWord(), "ef");
  EXPECT_EQ(text.reader.ReadLine(), "line two");
}

TEST(TokenReaderTest, StartsAtTheFilePosition)
{
  const std::string bytes = "skip these words";
  ifs_file_c file(bytes.data(), static_cast<uint>(bytes.size()));
  file.Seek(5, 0);
  token_reader_c reader(file);
  EXPECT_EQ(reader.ReadWord(), "these");
}

TEST(TokenReaderTest, ErrorsNameTheFile)
{
  velmora_test::memory_reader_c files;
  // The file is stored under its full path but opened by the relative one, and the error is
  // expected to carry the full path.
  files.AddFile(MakeFullPath("scenes\\short.lws").GetData(), "LWSC\n");
  ifs_file_c file("scenes\\short.lws");
  token_reader_c reader(file);
  EXPECT_EQ(reader.ReadWord(), "LWSC");
  try {
    reader.ReadInt();
    ADD_FAILURE() << "file_error_c expected";
  } catch (const file_error_c& error) {
    EXPECT_EQ(error.path, MakeFullPath("scenes\\short.lws"));
  }
}
