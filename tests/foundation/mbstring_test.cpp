/*
 * Tests a string class that stores bytes but counts and indexes characters of one or two bytes.
 * Which bytes begin a pair depends on a code page set globally: the fixture installs a double-byte
 * page for its tests and resets it afterwards, and the plain tests run with the default page.
 * Results are mostly checked for bytes, character count and internal validity together, since a
 * wrong step over a pair can damage any of these.
 */
#include "foundation/mbstring.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <vector>

namespace {

// The bytes are taken by length, so text past a misplaced terminator or a wrong length shows up
// too.
void ExpectText(const mbstring_c& _string, const std::string& _bytes, uint32 _count) {
  EXPECT_EQ(std::string(_string.GetData(), _string.GetLength()), _bytes);
  EXPECT_EQ(_string.GetCount(), _count) << _bytes;
  EXPECT_TRUE(_string.IsValid()) << _bytes;
}

// A double-byte code page shaped like CP932: lead bytes 0x81-0x9F and
// 0xE0-0xFC, and the full-width Latin letters as double-byte case pairs.
class DoubleByteCodePage : public ::testing::Test {
protected:
  void SetUp() override {
    page.AddLeadBytes(0x81, 0x9F);
    page.AddLeadBytes(0xE0, 0xFC);
    // The third argument is the first lower-case code: the 26 letters 0x8260 to 0x8279 map to
    // 0x8281 to 0x829A.
    page.AddCaseRange(0x8260, 0x8279, 0x8281);  // full-width A-Z, a-z
    SetMultibyteCodePage(&page);
  }
  // The setting is global and page is a member of the fixture, so it has to be reset before the
  // fixture is destroyed; the default-page tests depend on it as well.
  void TearDown() override { SetMultibyteCodePage(nullptr); }

  multibyte_code_page_c page;
};

// Two hiragana (a, i), a full-width 'A', ASCII around them.
const char* const two_double = "\x82\xA0\x82\xA2";
// Four characters in six bytes, starting at bytes 0, 1, 3 and 4. The literal is split because a
// hex escape takes in all hex digits that follow, so the b would become part of it.
const char* const mixed = "a\x82\xA0" "b\x83\x40";

TEST_F(DoubleByteCodePage, CountsCharactersNotBytes) {
  // A lead byte at the end of the text counts as one character, and in 81 5C 5C the first 5C
  // belongs to the pair while the second stands alone.
  struct {
    const char* text;
    uint32 count;
  } const cases[] = {
      {"", 0}, {"abc", 3}, {two_double, 2}, {mixed, 4}, {"ab\x81", 3} /* lead byte without trail */,
      {"\x81\x5C\x5C", 2}, {"\xE0\x40\xA0", 2} /* 0xA0 is single-byte here */,
  };
  for (const auto& c : cases)
    ExpectText(mbstring_c(c.text), c.text, c.count);
}

TEST_F(DoubleByteCodePage, PositionsStepOverWholeCharacters) {
  const mbstring_c text(two_double);
  ExpectText(text.Mid(1, 1), "\x82\xA2", 1);
  ExpectText(mbstring_c(text).Truncate(-1), "\x82\xA0", 1);
  EXPECT_EQ(text.GetChar(0), 0x82A0u);
  EXPECT_EQ(text.GetChar(-1), 0x82A2u);
  // A negative index counts from the end and stops at the first character, while an index past the
  // end gives 0.
  EXPECT_EQ(text.GetChar(-9), 0x82A0u);
  EXPECT_EQ(text.GetChar(2), 0u);
  EXPECT_EQ(text.ToChar(), 0x82A0u);

  const mbstring_c m(mixed);
  // Positions and counts are in characters: Mid(-3, 2) starts at character 1 and yields three
  // bytes. Counts past the end are cut, and Insert(99) appends. Adding 0u turns a char into a
  // uint, which selects the overload for character codes.
  struct {
    mbstring_c result;
    std::string bytes;
    uint32 count;
  } const cases[] = {
      {m.Left(2), "a\x82\xA0", 2},
      {m.Right(1), "\x83\x40", 1},
      {m.Mid(-3, 2), "\x82\xA0" "b", 2},
      {m.Mid(4, 1), "", 0},
      {mbstring_c(m).Erase(1, 2), "a\x83\x40", 2},
      {mbstring_c(m).Erase(-1, 9), "a\x82\xA0" "b", 3},
      {mbstring_c(m).Truncate(2), "a\x82\xA0", 2},
      {mbstring_c(m).Crop(1, 2), "\x82\xA0" "b", 2},
      {mbstring_c(m).Crop(1, -2), "\x82\xA0" "b", 2},
      {mbstring_c(m).Crop(1, -1), "", 0},
      {mbstring_c(m).Insert(1, 0x8140u), "a\x81\x40\x82\xA0" "b\x83\x40", 5},
      {mbstring_c(m).Insert(-1, "\x82\xA2"), "a\x82\xA0" "b\x82\xA2\x83\x40", 5},
      {mbstring_c(m).Insert(99, 'z' + 0u), "a\x82\xA0" "b\x83\x40z", 5},
  };
  for (const auto& c : cases)
    ExpectText(c.result, c.bytes, c.count);
  EXPECT_EQ(m.GetData(2) - m.GetData(), 3);
  EXPECT_EQ(m.GetData(-1) - m.GetData(), 4);
  EXPECT_EQ(m.GetData(50) - m.GetData(), 6);
}

TEST_F(DoubleByteCodePage, FindSkipsTrailBytes) {
  // The result is a character index. A negative start searches backward from there: 0x82A0 is
  // found at 1 from the end, but not when only two characters, 3 and 2, may be examined. Matching
  // ignores case, and code 0 never matches the terminator.
  struct {
    const char* text;
    uint sought;
    int start;
    uint count;
    int expected;
  } const cases[] = {
      {"\x81\x5C", '\\', 0, UINT_MAX, -1},  // 0x5C is the trail byte of one character
      {"\x81\x5C\\", '\\', 0, UINT_MAX, 1},
      {"\x82\x61", 'a', 0, UINT_MAX, -1},
      {"\x82\x61", 'A', 0, UINT_MAX, -1},
      {mixed, 0x8340, 0, UINT_MAX, 3},
      {mixed, 'B', 0, UINT_MAX, 2},
      {mixed, 0x82A0, -1, UINT_MAX, 1},
      {mixed, 0x82A0, -1, 2, -1},
      {mixed, 0x82A0, 2, UINT_MAX, -1},
      {"\x82\x60x\x82\x81", 0x8281, 0, UINT_MAX, 0},  // full-width 'a' finds 'A'
      {"\x82\x60x\x82\x81", 0x8260, -1, UINT_MAX, 2},
      {mixed, 0, 0, UINT_MAX, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mbstring_c(c.text).Find(c.sought, c.start, c.count), c.expected) << c.text << " " << c.sought;
  EXPECT_EQ(mbstring_c(mixed).Find(0x8340u), 3);
  EXPECT_EQ(mbstring_c(mixed).Find('a' + 0u, -1), 0);
}

TEST_F(DoubleByteCodePage, CaseRulesOfTheCodePage) {
  mbstring_c text("a\x82\x60" "b\x82\x81\x81\x5C");
  ExpectText(mbstring_c(text).ToUpper(), "A\x82\x60" "B\x82\x60\x81\x5C", 5);
  ExpectText(mbstring_c(text).ToLower(), "a\x82\x81" "b\x82\x81\x81\x5C", 5);

  // ASCII letters compare without case, folded to lower case: Z counts as 0x7A and so sorts after
  // the underscore, 0x5F, although 0x5A would sort before it.
  struct {
    const char* left;
    const char* right;
    int expected;
  } const cases[] = {
      {"A\x82\x60", "a\x82\x60", 0},
      {"\x82\x60", "\x82\x81", -1},  // double-byte characters compare by code
      {"\x82\xA0", "z", 1},
      {"\x81\x5C", "\x81", 1},
      {"Z", "_", 1},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    mbstring_c left(c.left);
    // Each row is tested with a literal on the right, a string on the right and a literal on the
    // left.
    EXPECT_EQ(left == c.right, c.expected == 0) << c.left << " " << c.right;
    EXPECT_EQ(left < mbstring_c(c.right), c.expected < 0) << c.left << " " << c.right;
    EXPECT_EQ(c.right < left, c.expected > 0) << c.left << " " << c.right;
  }
  EXPECT_TRUE(mbstring_c("\x81\x40") == 0x8140u);
  EXPECT_TRUE(mbstring_c("Q") == 'q' + 0u);
}

TEST_F(DoubleByteCodePage, StreamKeepsWholeCharacters) {
  // The pair begins at byte 1023 of the word. The read is cut before it, not between its two
  // bytes, and the rest of the word is dropped, so the following read gives "next".
  std::string long_word = std::string(1022, 'w') + "\x82\xA0" "tail";
  std::istringstream input(std::string(" ") + mixed + " " + long_word + " next");
  mbstring_c word;
  input >> word;
  ExpectText(word, mixed, 4);
  input >> word;
  ExpectText(word, std::string(1022, 'w'), 1022);
  input >> word;
  ExpectText(word, "next", 4);
}

TEST_F(DoubleByteCodePage, CopiesAndMovesKeepTheCount) {
  mbstring_c original(two_double);
  mbstring_c copy(original);
  ExpectText(copy, two_double, 2);
  mbstring_c moved(std::move(original));
  ExpectText(moved, two_double, 2);
  // A moved-from string is a valid empty string and can be assigned to again, as the next step
  // does.
  ExpectText(original, "", 0);
  original = std::move(moved);
  ExpectText(original, two_double, 2);
  ExpectText(moved, "", 0);
  moved = original;
  ExpectText(moved, two_double, 2);
}

TEST(MultibyteString, CharacterCodes) {
  // Codes above 0xFF are written high byte first. A zero trail byte or a code beyond 16 bits gives
  // an empty string; 0x10041 is not shortened to 'A'.
  struct {
    uint code;
    std::string bytes;
  } const cases[] = {
      {0x8140, "\x81\x40"}, {'a', "a"}, {0xE9, "\xE9"}, {0, ""}, {0x8100, ""}, {0x10041, ""},
  };
  for (const auto& c : cases) {
    mbstring_c text(c.code);
    EXPECT_EQ(std::string(text.GetData(), text.GetLength()), c.bytes) << c.code;
    EXPECT_TRUE(text.IsValid());
  }
}

TEST(MultibyteString, EmptySourcesShareTheEmptyBuffer) {
  // Typed null pointers pick the narrow and the wide constructor; a bare nullptr would not tell
  // which one is meant.
  const char* null_text = nullptr;
  const char16_t* null_wide = nullptr;
  const mbstring_c reference;
  std::vector<mbstring_c> empties;
  empties.emplace_back(null_text);
  empties.emplace_back("");
  empties.emplace_back(0u);
  empties.emplace_back(null_wide);
  empties.emplace_back(wstring_c());
  empties.emplace_back(string_c());
  // The requested range ends before the first character, so nothing is left of it.
  empties.push_back(mbstring_c("ab").Mid(-5, 1));
  for (const mbstring_c& empty : empties) {
    // Equal addresses show that no empty string has a buffer of its own.
    EXPECT_EQ(empty.GetData(), reference.GetData());
    EXPECT_EQ(empty.GetCapacity(), 0u);
    EXPECT_EQ(empty.GetCount(), 0u);
  }
}

TEST(MultibyteString, DefaultCodePageIsSingleByteLatin) {
  // The same bytes make one character under the fixture's page but two here.
  ExpectText(mbstring_c("\x82\xA0"), "\x82\xA0", 2);
  ExpectText(mbstring_c(u"caf\u00E9\u20AC"), "caf\xE9\x80", 5);
  // A character that the page lacks becomes a question mark.
  ExpectText(mbstring_c(std::u16string(u"x\u6F22")), "x?", 2);
  ExpectText(mbstring_c(std::string("ab")), "ab", 2);
  EXPECT_TRUE(mbstring_c("\xC9t\xC9") == "\xE9T\xE9");  // É and é are one letter here
  EXPECT_TRUE(mbstring_c("\x8A") == 0x9Au);
  EXPECT_FALSE(mbstring_c("\xD7") == "\xF7");  // × and ÷ are no letters
  // The upper case of 0xFF is 0x9F, not a fixed distance of 0x20 away, and 0xDF has no single-byte
  // upper case and stays.
  ExpectText(mbstring_c("\xE0\xFF\xDF").ToUpper(), "\xC0\x9F\xDF", 3);
  EXPECT_EQ(mbstring_c("x\xC9").Find(0xE9u), 1);
}

TEST(MultibyteString, GrowthAndJoining) {
  mbstring_c text;
  text += "\x82\xA0" "a";
  EXPECT_EQ(text.GetCapacity(), 3u);
  text += 'b' + 0u;
  // The fourth byte no longer fits, and capacity goes from 3 to 6 at once, which leaves room for
  // the next two appends.
  EXPECT_EQ(text.GetCapacity(), 6u);
  text += u"c";
  text += wstring_c(u"d");
  ExpectText(text, "\x82\xA0" "abcd", 6);
  text = "xy";
  // Assigning a shorter text keeps the larger buffer.
  EXPECT_EQ(text.GetCapacity(), 6u);
  ExpectText(mbstring_c("a") + "b" + 0x63u, "abc", 3);
  ExpectText("<" + mbstring_c("a") + mbstring_c(">"), "<a>", 3);

  std::ostringstream output;
  output << mbstring_c("a b");
  EXPECT_EQ(output.str(), "a b");
}

}  // namespace
