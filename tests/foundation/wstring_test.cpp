/*
 * Checks a string of 16-bit units against std::u16string as the reference, from construction and
 * growth to comparison, editing, formatting and streams. Most tests build a string, apply an
 * operation and hand the result to ExpectText, which compares text and length and asks the string
 * whether it is valid. Capacity and data pointers are looked at where memory use is part of the
 * contract: empty strings hold no buffer, and growth follows fixed steps.
 */
#include "foundation/wstring.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <vector>

namespace {

// Empty strings are expected to share one address, so comparing a data pointer with this one shows
// whether a string holds a buffer of its own. The static string keeps the address valid while the
// tests run.
const char16_t* SharedEmpty() {
  static const wstring_c empty;
  return empty.GetData();
}

std::string Narrow(const std::u16string& _text) {
  std::string narrow;
  for (char16_t unit : _text)
    narrow.push_back(unit < 0x80 ? char(unit) : '?');
  return narrow;
}

void ExpectText(const wstring_c& _string, const std::u16string& _text) {
  EXPECT_EQ(_string.GetStdString(), _text) << Narrow(_text);
  EXPECT_EQ(_string.GetLength(), _text.size());
  EXPECT_TRUE(_string.IsValid());
}

TEST(WideStringEmpty, EmptySourcesOwnNoMemory) {
  const char* null_ansi = nullptr;
  const char16_t* null_wide = nullptr;
  std::vector<wstring_c> empties;
  empties.emplace_back();
  empties.emplace_back(null_ansi);
  empties.emplace_back("");
  empties.emplace_back(string_c());
  empties.emplace_back(null_wide);
  empties.emplace_back(u"");
  // A zero unit counts as no text, not as a string of length one.
  empties.emplace_back(u'\0');
  empties.push_back(wstring_c(u"abc").Right(0));
  empties.push_back(Format(u"%ls", L""));
  for (const wstring_c& empty : empties) {
    EXPECT_EQ(empty.GetData(), SharedEmpty());
    EXPECT_EQ(empty.GetCapacity(), 0u);
    EXPECT_TRUE(empty.IsValid());
  }
  wstring_c text(u"abc");
  text += u'\0';
  ExpectText(text, u"abc");
}

// Narrow text is read as in Windows-1252: byte 0x80 gives U+20AC and 0xE9 gives U+00E9. Numbers
// and bools become their printed text.
TEST(WideStringSources, ValuesAndAnsiText) {
  struct {
    wstring_c value;
    std::u16string text;
  } const cases[] = {
      {wstring_c("abc"), u"abc"},
      {wstring_c(std::string("caf\xE9")), u"caf\u00E9"},
      {wstring_c(string_c("\x80")), u"\u20AC"},
      {wstring_c(0.25f), u"0.25"},
      {wstring_c(3.0), u"3"},
      {wstring_c(true), u"true"},
      {wstring_c(-5), u"-5"},
      {wstring_c(7u), u"7"},
      {wstring_c(u'x'), u"x"},
      {wstring_c(std::u16string(u"\u6F22")), u"\u6F22"},
  };
  for (const auto& c : cases)
    ExpectText(c.value, c.text);

  wstring_c built("ab");
  EXPECT_EQ(built.GetCapacity(), 2u);
  built += "cd";  // appending converted text follows the append growth
  EXPECT_EQ(built.GetCapacity(), 4u);
  // The comparison is a bool, so this appends the word "true" and not a character.
  built += 'e' == 'e';
  ExpectText(built, u"abcdtrue");
  built = "\xE9";
  ExpectText(built, u"\u00E9");
  ExpectText(wstring_c(u"n") + 1 + u'=' + 2.5f, u"n1=2.5");
  ExpectText(false + wstring_c(u"!"), u"false!");
  ExpectText(u"<" + wstring_c(u"x") + std::u16string(u">"), u"<x>");
}

// An append that does not fit doubles the capacity, or takes the needed length where doubling is
// not enough: 0 grows to 5, then 6 units give 10. Assignment keeps a buffer that is big enough and
// otherwise allocates what the new text needs, here 7.
TEST(WideStringGrowth, AppendDoublesAndAssignmentIsExact) {
  wstring_c text;
  text += u"abcde";
  EXPECT_EQ(text.GetCapacity(), 5u);
  text += u'f';
  EXPECT_EQ(text.GetCapacity(), 10u);
  text = u"xy";
  EXPECT_EQ(text.GetCapacity(), 10u);
  wstring_c exact(u"abc");
  exact = u"abcdefg";
  EXPECT_EQ(exact.GetCapacity(), 7u);
  // The source is the buffer being replaced: 7 units become 14, so the old text must be copied
  // before its memory goes.
  exact += exact;
  ExpectText(exact, u"abcdefgabcdefg");
}

// Letters fold to lower case before comparing: 'Z' becomes 'z' (0x7A) and sorts after '_' (0x5F),
// where an unfolded 'Z' (0x5A) would sort before it. Units compare as unsigned, so 0xD800 is above
// 0xFF.
TEST(WideStringCompare, FoldsAsciiLettersOnly) {
  struct {
    std::u16string left;
    std::u16string right;
    int expected;
  } const cases[] = {
      {u"ABC", u"abc", 0},          {u"Z", u"_", 1},    {u"a_", u"aB", -1},          {u"", u"", 0},
      {u"\u00C9", u"\u00E9", -1},  // only ASCII letters fold
      {u"\uFF21", u"a", 1},         {u"ab", u"abc", -1}, {std::u16string(1, char16_t(0xD800)), u"\u00FF", 1},
  };
  for (const auto& c : cases) {
    wstring_c left(c.left);
    wstring_c right(c.right);
    SCOPED_TRACE(Narrow(c.left) + " vs " + Narrow(c.right));
    EXPECT_EQ(left == right, c.expected == 0);
    EXPECT_EQ(left != c.right, c.expected != 0);
    EXPECT_EQ(left < right, c.expected < 0);
    EXPECT_EQ(left <= c.right.c_str(), c.expected <= 0);
    EXPECT_EQ(c.left.c_str() > right, c.expected > 0);
    EXPECT_EQ(c.left >= right, c.expected >= 0);
  }
  const char16_t* null_wide = nullptr;
  EXPECT_TRUE(wstring_c() == null_wide);
  EXPECT_TRUE(wstring_c(u"q") == u'Q');
  EXPECT_TRUE(wstring_c() == u'\0');
}

// A negative position counts from the end: -1 is 'f', and Mid(-3, 2) starts at 'd'. Positions too
// far left stop at the first unit, those too far right at the terminator, and a count is cut to
// what is left.
TEST(WideStringEdit, PositionsAreUnits) {
  const wstring_c text(u"abcdef");
  EXPECT_EQ(*text.GetData(-1), u'f');
  EXPECT_EQ(*text.GetData(-100), u'a');
  EXPECT_EQ(*text.GetData(10), 0);
  ExpectText(text.Mid(-3, 2), u"de");
  ExpectText(text.Left(10), u"abcdef");
  ExpectText(text.Right(2), u"ef");
  ExpectText(wstring_c(text).Erase(1, 100), u"a");
  ExpectText(wstring_c(text).Erase(9, 1), u"abcdef");
  ExpectText(wstring_c(text).Truncate(-1), u"abcde");
  ExpectText(wstring_c(text).Crop(1, 3), u"bcd");
  ExpectText(wstring_c(text).Insert(-1, u'X'), u"abcdeXf");
  ExpectText(wstring_c(text).Insert(99, 42), u"abcdef42");
  ExpectText(wstring_c(u"aZ\u00E9").ToUpper(), u"AZ\u00E9");
  ExpectText(wstring_c(u"aZ\u00C9").ToLower(), u"az\u00C9");
}

// A negative start searches backwards from that position. In "abcd" with start -1 and count 3 the
// units d, c, b are looked at, so 'b' is found at 1.
TEST(WideStringFind, UnitsAndAsciiCase) {
  struct {
    std::u16string text;
    char16_t sought;
    int start;
    uint count;
    int expected;
  } const cases[] = {
      {u"xAy", u'a', 0, UINT_MAX, 1},       {u"abca", u'a', -1, UINT_MAX, 3}, {u"abc", 0, 0, UINT_MAX, -1},
      {u"\u00E9\u00C9", u'\u00C9', 0, UINT_MAX, 1}, {u"abcd", u'd', 0, 3, -1},  {u"abcd", u'b', -1, 3, 1},
      {u"", u'a', -1, UINT_MAX, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wstring_c(c.text).Find(c.sought, c.start, c.count), c.expected) << Narrow(c.text);
  EXPECT_EQ(wstring_c(u"xAy").Find(u'a'), 1);
  EXPECT_EQ(wstring_c(u"abca").Find(u'A', -1), 3);
}

TEST(WideStringConvert, ToValues) {
  struct {
    std::u16string text;
    bool as_bool;
    int as_int;
    double as_double;
  } const cases[] = {
      {u"TRUE", true, 0, 0.0}, {u"yes", false, 0, 0.0}, {u"1", false, 1, 1.0},
      {u" -12.5z", false, -12, -12.5}, {u"", false, 0, 0.0}, {u"\u00E9", false, 0, 0.0},
  };
  for (const auto& c : cases) {
    wstring_c text(c.text);
    EXPECT_EQ(text.ToBool(), c.as_bool) << Narrow(c.text);
    EXPECT_EQ(text.ToInt(), c.as_int) << Narrow(c.text);
    // A negative number wraps: -12 reads as 4294967284.
    EXPECT_EQ(text.ToUnsigned(), uint(c.as_int)) << Narrow(c.text);
    EXPECT_DOUBLE_EQ(text.ToDouble(), c.as_double) << Narrow(c.text);
    EXPECT_FLOAT_EQ(text.ToFloat(), float(c.as_double)) << Narrow(c.text);
  }
  EXPECT_EQ(wstring_c(u"\u6F22a").ToChar(), u'\u6F22');
}

TEST(WideStringFormat, FormatsThroughTheWidePrintf) {
  ExpectText(Format(u"%d-%u-%g-%ls-%s", -3, 4u, 0.5, L"w\u00E9", "n"), u"-3-4-0.5-w\u00E9-n");
  ExpectText(Format(u"\u6F22%d", 1), u"\u6F221");
  ExpectText(Format(u"%ls", L"\U0001F600"), u"\U0001F600");  // above 16 bits: a surrogate pair
  const char16_t* null_format = nullptr;
  EXPECT_EQ(Format(null_format).GetLength(), 0u);
  EXPECT_EQ(Format(u"").GetLength(), 0u);
  EXPECT_EQ(Format(u"%s", "\xFF").GetLength(), 0u);  // not text in this locale: an error
}

TEST(WideStringFormat, ResultIsCutAt1023Units) {
  struct {
    size_t input;
    size_t expected;
  } const cases[] = {{1022, 1022}, {1023, 1023}, {1024, 1023}, {4000, 1023}};
  for (const auto& c : cases) {
    std::wstring long_text(c.input, L'x');
    wstring_c formatted = Format(u"%ls", long_text.c_str());
    EXPECT_EQ(formatted.GetLength(), c.expected) << c.input;
    EXPECT_TRUE(formatted.IsValid());
    EXPECT_TRUE(formatted.GetStdString() == std::u16string(c.expected, u'x'));
    wstring_c text(u"[]");
    text.InsertFormat(1, u"%ls", long_text.c_str());
    // The limit applies to the formatted text alone, so the brackets around it survive: 1023 + 2
    // units.
    EXPECT_EQ(text.GetLength(), c.expected + 2) << c.input;
    EXPECT_EQ(*text.GetData(-1), u']');
  }
  // Surrogate pairs widen to one wchar_t each; the cut never halves one.
  std::wstring pairs(600, L'\U0001F600');
  // 600 pairs make 1200 units. Cutting at 1023 would leave 511 pairs and half of another, so the
  // result ends at 1022.
  wstring_c formatted = Format(u"%ls", pairs.c_str());
  EXPECT_EQ(formatted.GetLength(), 1022u);
  EXPECT_EQ(*formatted.GetData(-1), char16_t(0xDE00));
}

TEST(WideStringFormat, InsertFormat) {
  wstring_c text(u"abc");
  text.InsertFormat(-1, u"<%d>", 7);
  ExpectText(text, u"ab<7>c");
  text.InsertFormat(0, u"");
  text.InsertFormat(0, nullptr);
  ExpectText(text, u"ab<7>c");
}

TEST(WideStringStream, ReadsWordsAndWritesText) {
  std::basic_istringstream<char16_t> input(u"  one\ttwo\n\u6F22\u5B57 ");
  wstring_c word(u"old");
  std::vector<std::u16string> words;
  while (input >> word)
    words.push_back(word.GetStdString());
  EXPECT_EQ(words, (std::vector<std::u16string>{u"one", u"two", u"\u6F22\u5B57"}));
  EXPECT_TRUE(input.eof());
  // The extraction that ends the loop finds no word and leaves the last one in place.
  ExpectText(word, u"\u6F22\u5B57");

  std::basic_istringstream<char16_t> long_input(std::u16string(2000, u'w') + u" next");
  long_input >> word;
  EXPECT_EQ(word.GetLength(), 1023u);
  // The rest of the overlong word was dropped by the previous read, so this one gives the next
  // word and not the remaining 977 units.
  long_input >> word;
  ExpectText(word, u"next");

  std::basic_ostringstream<char16_t> output;
  output << wstring_c(u"a\u6F22") << wstring_c();
  EXPECT_EQ(output.str(), u"a\u6F22");
}

}  // namespace
