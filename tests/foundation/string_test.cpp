/*
 * Checks string_c, a text class with its own buffer, through its public calls: conversion, growth,
 * comparison, positions, edits, formatting and streams. Table tests build a string per case and
 * pass the result to ExpectText, which checks text, length and IsValid together. Buffer rules are
 * checked through pointers and GetCapacity, with SharedEmpty giving the address that an empty
 * string without memory must have. Negative positions count from the end, but what happens outside
 * the text differs from call to call, as the tables spell out.
 */
#include "foundation/string.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <vector>

namespace {

const char* SharedEmpty() {
  static const string_c empty;
  return empty.GetData();
}

void ExpectText(const string_c& _string, const char* _text) {
  EXPECT_STREQ(_string.GetData(), _text);
  EXPECT_EQ(_string.GetLength(), std::strlen(_text));
  EXPECT_TRUE(_string.IsValid());
}

// Reaches the empty text through construction, cuts, joins, assignment and formatting. Comparing
// the pointer, not just the text, shows that the results share a buffer. Mid(5, 1) is empty
// because it starts past the end of "abc".
TEST(StringEmpty, EveryEmptyFormSharesOneBufferAndOwnsNoMemory) {
  const char* null_text = nullptr;
  std::vector<string_c> empties;
  empties.emplace_back();
  empties.emplace_back("");
  empties.emplace_back(null_text);
  empties.emplace_back('\0');
  empties.emplace_back(std::string());
  empties.push_back(string_c("abc").Left(0));
  empties.push_back(string_c("abc").Mid(5, 1));
  empties.push_back(string_c() + "");
  string_c assigned;
  assigned = "";
  empties.push_back(assigned);
  assigned += null_text;
  empties.push_back(assigned);
  empties.push_back(Format("%s", ""));
  for (const string_c& empty : empties) {
    EXPECT_EQ(empty.GetData(), SharedEmpty());
    EXPECT_EQ(empty.GetLength(), 0u);
    EXPECT_EQ(empty.GetCapacity(), 0u);
    EXPECT_TRUE(empty.IsValid());
  }
}

// Unlike a string that was empty from the start, one that has held text keeps its own buffer of 5
// at length 0. Refilling it with "hello" fits, so the saved pointer stays comparable from case to
// case.
TEST(StringEmpty, EmptyingKeepsTheBuffer) {
  string_c text("hello");
  const char* buffer = text.GetData();
  const char* null_text = nullptr;
  struct {
    const char* name;
    void (*empty)(string_c&);
  } const cases[] = {
      {"Clear", [](string_c& _s) { _s.Clear(); }},
      {"empty C string", [](string_c& _s) { _s = ""; }},
      {"NUL char", [](string_c& _s) { _s = '\0'; }},
      {"Truncate(0)", [](string_c& _s) { _s.Truncate(0); }},
      {"Crop(0, 0)", [](string_c& _s) { _s.Crop(0, 0); }},
  };
  for (const auto& c : cases) {
    text = "hello";
    c.empty(text);
    ExpectText(text, "");
    EXPECT_EQ(text.GetCapacity(), 5u) << c.name;
    EXPECT_EQ(text.GetData(), buffer) << c.name;
  }
  text = null_text;
  EXPECT_EQ(text.GetCapacity(), 5u);
  text = "hello";
  text = nullptr;
  ExpectText(text, "");
  EXPECT_EQ(text.GetCapacity(), 5u);
}

// Appending takes the larger of the length needed and twice the old capacity: 5 becomes 10 for the
// sixth character, then 26 for twenty more. Assignment that has to grow and copying take just the
// length needed, so the copy of "ab" has 2 although its source has room for 26. Insert grows as
// appending does, from 4 to 8 for one character.
TEST(StringGrowth, AppendDoublesAndAssignmentIsExact) {
  string_c text;
  text += "abcde";
  EXPECT_EQ(text.GetCapacity(), 5u);
  text += 'f';
  EXPECT_EQ(text.GetCapacity(), 10u);
  text += "ghijklmnopqrstuvwxyz";  // 26 needed, twice 10 is less
  EXPECT_EQ(text.GetCapacity(), 26u);
  ExpectText(text, "abcdefghijklmnopqrstuvwxyz");

  text = "ab";  // fits: no new buffer, no shrink
  EXPECT_EQ(text.GetCapacity(), 26u);
  ExpectText(text, "ab");

  string_c exact("abc");
  EXPECT_EQ(exact.GetCapacity(), 3u);
  exact = "abcdefg";
  EXPECT_EQ(exact.GetCapacity(), 7u);
  string_c copy(text);
  EXPECT_EQ(copy.GetCapacity(), 2u);

  string_c inserted("abcd");
  inserted.Insert(2, 'x');
  EXPECT_EQ(inserted.GetCapacity(), 8u);
  ExpectText(inserted, "abxcd");
}

TEST(StringGrowth, ReserveKeepsTextAndNeverShrinks) {
  string_c text("abc");
  text.Reserve(1);
  EXPECT_EQ(text.GetCapacity(), 3u);
  text.Reserve(40);
  EXPECT_EQ(text.GetCapacity(), 40u);
  ExpectText(text, "abc");
  text += "def";
  EXPECT_EQ(text.GetCapacity(), 40u);
  string_c empty;
  empty.Reserve(0);
  EXPECT_EQ(empty.GetData(), SharedEmpty());
}

TEST(StringValue, CopiesAreDeepAndMovesLeaveTheSourceEmpty) {
  string_c original("abc");
  // Room for 20 makes the source's capacity differ from its length, so the tests below can tell
  // that the copy takes 3. The later assignment reuses the 15 its target already has.
  original.Reserve(20);
  string_c copy(original);
  EXPECT_NE(copy.GetData(), original.GetData());
  EXPECT_EQ(copy.GetCapacity(), 3u);  // a copy is an assignment: exact
  copy.ToUpper();
  ExpectText(original, "abc");

  string_c assigned("longer than abc");
  assigned = original;
  EXPECT_EQ(assigned.GetCapacity(), 15u);
  ExpectText(assigned, "abc");

  // A move hands over the buffer itself, so the same address travels to moved and back. The string
  // moved from stays usable, which the assignment back into original relies on.
  const char* buffer = original.GetData();
  string_c moved(std::move(original));
  EXPECT_EQ(moved.GetData(), buffer);
  EXPECT_EQ(original.GetData(), SharedEmpty());
  EXPECT_TRUE(original.IsValid());
  original = std::move(moved);
  EXPECT_EQ(original.GetData(), buffer);
  EXPECT_EQ(moved.GetCapacity(), 0u);
  ExpectText(original, "abc");
}

// 4000000000u is above INT_MAX and would come out negative if it went through int. A NUL character
// gives an empty text, not a string of length 1.
TEST(StringSources, ValuesBecomeText) {
  const char* null_text = nullptr;
  struct {
    string_c value;
    const char* text;
  } const cases[] = {
      {string_c(3.0f), "3"},
      {string_c(0.5), "0.5"},
      {string_c(1e20), "1e+20"},
      {string_c(-0.125f), "-0.125"},
      {string_c(false), "false"},
      {string_c(true), "true"},
      {string_c(-12), "-12"},
      {string_c(INT_MIN), "-2147483648"},
      {string_c(4000000000u), "4000000000"},
      {string_c('x'), "x"},
      {string_c('\0'), ""},
      {string_c(null_text), ""},
      {string_c(std::string("ab")), "ab"},
      {string_c(string_c("cd")), "cd"},
  };
  for (const auto& c : cases)
    ExpectText(c.value, c.text);
}

// Each += picks the conversion for its source type: the bool gives the word "true", the character
// a comma, and the NUL character adds nothing. The sums below have the string_c now on the left,
// now on the right.
TEST(StringSources, EveryFamilyTakesEverySource) {
  string_c text("n=");
  text += 7;
  text += ',';
  text += 2u;
  text += ',';
  text += true;
  text += std::string(",");
  text += 1.5f;
  text += '\0';
  ExpectText(text, "n=7,2,true,1.5");

  text = 42;
  ExpectText(text, "42");
  text = 0.25;
  ExpectText(text, "0.25");
  text = std::string("s");
  ExpectText(text, "s");

  ExpectText(string_c("a") + 1, "a1");
  ExpectText(2u + string_c("b"), "2b");
  ExpectText("x" + string_c("y") + 'z', "xyz");
  ExpectText(std::string("p") + string_c("q"), "pq");
  ExpectText(false + string_c("!"), "false!");
  ExpectText(string_c("v") + 2.5, "v2.5");

  // A std::string with a C text stays a std::string.
  char tail[] = "r";
  const std::string head("s");
  EXPECT_EQ(head + tail, "sr");
  EXPECT_EQ(tail + head, "rs");
}

// Whether the global operator+ templates join the two; a qualified name
// leaves the standard library's operators out.
template <typename left_t, typename right_t>
concept joined_by_string_c = requires(const left_t& _left, const right_t& _right) { ::operator+(_left, _right); };

struct derived_text_c : string_c {};

// Checked while compiling, so a wrong operator+ stops the build rather than failing a test. One
// operand must be a string_c or derived from it.
static_assert(joined_by_string_c<string_c, char*>);
static_assert(joined_by_string_c<const char*, string_c>);
static_assert(joined_by_string_c<std::string, string_c>);
static_assert(joined_by_string_c<string_c, std::string>);
static_assert(joined_by_string_c<derived_text_c, int>);
static_assert(joined_by_string_c<char, derived_text_c>);
// A std::string operand is never turned into a string_c to meet them: with
// a C text that competed with the standard library's own operator.
static_assert(!joined_by_string_c<std::string, int>);
static_assert(!joined_by_string_c<double, std::string>);
static_assert(!joined_by_string_c<std::string, char>);
static_assert(!joined_by_string_c<std::string, char*>);

// Uses sources that lie inside the target. The first append has to grow from 3, so the old text
// must outlive the copy into the new buffer. Insert(1, text) splits its own source: "a" stays in
// front while "bc" moves to the end, giving a + abc + bc.
TEST(StringSources, OwnTextAsSource) {
  string_c text("abc");
  text += text;
  ExpectText(text, "abcabc");

  text.Reserve(20);
  text += text;  // no growth: appends from its own buffer
  ExpectText(text, "abcabcabcabc");

  const char* own = text.GetData();
  text = own;
  ExpectText(text, "abcabcabcabc");
  text = text.GetData(9);  // a tail of its own text
  ExpectText(text, "abc");

  const string_c& same = text;
  text = same;
  ExpectText(text, "abc");

  text.Insert(1, text);
  ExpectText(text, "aabcbc");
  // The tail "bc" starts at 4 of "aabcbc" and is pushed to 6 when two places are opened at the
  // front, so the copy has to follow it there.
  text.Insert(0, text.GetData(4));  // room enough, source moves with the tail
  ExpectText(text, "bcaabcbc");
}

// "Z" folds to 122 and sorts after "_" at 95, where folding to upper case would give 90 and the
// other order. "\xE9" is 233 as an unsigned byte and sorts after "e" at 101; as a signed one it
// would be negative and sort before it.
TEST(StringCompare, FoldsLettersToLowerCaseAndComparesUnsigned) {
  const char* null_text = nullptr;
  struct {
    const char* left;
    const char* right;
    int expected;  // sign of left - right
  } const cases[] = {
      {"ABC", "abc", 0},     {"Z", "_", 1},        {"a_", "aB", -1},   {"", "", 0},
      {"ab", "abc", -1},     {"abc", "ab", 1},     {"\xE9", "e", 1},   {"[", "a", -1},
      {"a1", "A_", -1},      {"MixedCase", "mixedcase", 0},            {"\x80", "\x7f", 1},
  };
  for (const auto& c : cases) {
    string_c left(c.left);
    string_c right(c.right);
    std::string right_std(c.right);
    SCOPED_TRACE(std::string(c.left) + " vs " + c.right);
    EXPECT_EQ(left == right, c.expected == 0);
    EXPECT_EQ(left != right, c.expected != 0);
    EXPECT_EQ(left < right, c.expected < 0);
    EXPECT_EQ(left <= right, c.expected <= 0);
    EXPECT_EQ(left > right, c.expected > 0);
    EXPECT_EQ(left >= right, c.expected >= 0);
    EXPECT_EQ(left < c.right, c.expected < 0);
    EXPECT_EQ(c.left < right, c.expected < 0);
    EXPECT_EQ(left > right_std, c.expected > 0);
    EXPECT_EQ(right_std < left, c.expected > 0);
    EXPECT_EQ(c.right == left, c.expected == 0);
  }
  EXPECT_TRUE(string_c() == null_text);
  EXPECT_TRUE(string_c() == nullptr);
  EXPECT_TRUE(nullptr < string_c("a"));
  EXPECT_TRUE(null_text == string_c());
  EXPECT_TRUE(string_c("a") > null_text);
  EXPECT_TRUE(string_c("A") == 'a');
  EXPECT_TRUE('b' > string_c("A"));
  EXPECT_TRUE(string_c() == '\0');
  EXPECT_TRUE(string_c("ab") > 'A');
}

// Position -1 is offset 2 of "abc". What lies before the start is moved to 0 and what lies past
// the end to the terminator at 3, so the result can be read in each case.
TEST(StringAccess, GetDataClipsPositions) {
  const string_c text("abc");
  struct {
    int position;
    char expected;
    int offset;
  } const cases[] = {
      {0, 'a', 0}, {2, 'c', 2}, {-1, 'c', 2}, {-3, 'a', 0}, {-100, 'a', 0}, {3, 0, 3}, {10, 0, 3}, {INT_MIN, 'a', 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(*text.GetData(c.position), c.expected) << c.position;
    EXPECT_EQ(text.GetData(c.position) - text.GetData(), c.offset) << c.position;
  }
  EXPECT_EQ(*string_c().GetData(-1), 0);
}

// ToBool wants the whole word "true" in either case: "1" and "true " are false. Numbers skip
// leading blanks and stop at the first character that does not fit, so "1e3" is 1 as an int and
// 1000 as a double.
TEST(StringConvert, ToValues) {
  struct {
    const char* text;
    bool as_bool;
    int as_int;
    double as_double;
  } const cases[] = {
      {"true", true, 0, 0.0},   {"TRUE", true, 0, 0.0},   {"TrUe", true, 0, 0.0}, {"1", false, 1, 1.0},
      {"yes", false, 0, 0.0},   {"true ", false, 0, 0.0}, {"", false, 0, 0.0},    {"  -42x", false, -42, -42.0},
      {"+7", false, 7, 7.0},    {"2.75", false, 2, 2.75}, {"1e3", false, 1, 1000.0},
  };
  for (const auto& c : cases) {
    string_c text(c.text);
    EXPECT_EQ(text.ToBool(), c.as_bool) << c.text;
    EXPECT_EQ(text.ToInt(), c.as_int) << c.text;
    EXPECT_EQ(text.ToUnsigned(), uint(c.as_int)) << c.text;
    EXPECT_DOUBLE_EQ(text.ToDouble(), c.as_double) << c.text;
    EXPECT_FLOAT_EQ(text.ToFloat(), float(c.as_double)) << c.text;
  }
  EXPECT_EQ(string_c("xy").ToChar(), 'x');
  EXPECT_EQ(string_c().ToChar(), 0);
  EXPECT_EQ(string_c("a b").GetStdString(), "a b");
}

// Count is limited to what is left after the position. A position outside the text leaves it as it
// is: -4 in "abc" is not moved to the start, as GetData would do.
TEST(StringEdit, Erase) {
  struct {
    int position;
    uint count;
    const char* expected;
  } const cases[] = {
      {1, 100, "a"}, {5, 1, "abc"}, {3, 1, "abc"}, {0, 0, "abc"}, {0, 1, "bc"}, {-1, 1, "ab"},
      {-3, 2, "c"},  {-4, 1, "abc"}, {1, 1, "ac"}, {0, UINT_MAX, ""},
  };
  for (const auto& c : cases) {
    string_c text("abc");
    ExpectText(text.Erase(c.position, c.count), c.expected);
  }
}

// The position is the new length, with -1 meaning 3 - 1 = 2 characters of "abc". -3 gives 0 and
// empties the text, while -4 is out of range and changes nothing.
TEST(StringEdit, Truncate) {
  struct {
    int position;
    const char* expected;
  } const cases[] = {{-1, "ab"}, {1, "a"}, {0, ""}, {3, "abc"}, {9, "abc"}, {-3, ""}, {-4, "abc"}};
  for (const auto& c : cases) {
    string_c text("abc");
    ExpectText(text.Truncate(c.position), c.expected);
  }
}

// A negative count is added to the length: of 6 characters, -5 leaves a count of 1, so (4, -5) is
// "e". A position out of range empties the text, where Erase and Truncate leave it alone.
TEST(StringEdit, Crop) {
  struct {
    int position;
    int count;
    const char* expected;
  } const cases[] = {
      {1, 3, "bcd"},  {0, 6, "abcdef"}, {-2, 5, "ef"}, {2, 100, "cdef"}, {4, -5, "e"},
      {0, -1, "abcde"}, {0, 0, ""},     {6, 1, ""},    {-7, 1, ""},      {-6, 2, "ab"},
  };
  for (const auto& c : cases) {
    string_c text("abcdef");
    ExpectText(text.Crop(c.position, c.count), c.expected);
  }
}

TEST(StringEdit, CaseChangesTouchAsciiLettersOnly) {
  string_c text("aZ_9\xE9q");
  ExpectText(text.ToUpper(), "AZ_9\xE9Q");
  ExpectText(text.ToLower(), "az_9\xE9q");
  string_c empty;
  empty.ToUpper();
  EXPECT_EQ(empty.GetData(), SharedEmpty());
}

// A start of 0 or more searches forward, a negative one backward from that place, and count limits
// how many characters are looked at. In "abcd", 'd' from 0 with count 3 sees a, b, c and fails;
// 'a' from -2 sees c, b, a and finds 0. '[' and '{' lie 32 apart like a letter's two cases, so
// folding must be limited to letters.
TEST(StringFind, DirectionsAndLimits) {
  struct {
    const char* text;
    char sought;
    int start;
    uint count;
    int expected;
  } const cases[] = {
      {"xAy", 'a', 0, UINT_MAX, 1},   {"xay", 'A', 0, UINT_MAX, 1},    {"abca", 'a', -1, UINT_MAX, 3},
      {"abca", 'a', -2, UINT_MAX, 0}, {"abca", 'a', 1, UINT_MAX, 3},   {"abca", 'a', 4, UINT_MAX, -1},
      {"abca", 'a', -9, UINT_MAX, 0}, {"abc", '\0', 0, UINT_MAX, -1},  {"", 'a', 0, UINT_MAX, -1},
      {"", 'a', -1, UINT_MAX, -1},    {"abcd", 'd', 0, 3, -1},         {"abcd", 'd', 1, 3, 3},
      {"abcd", 'a', -1, 3, -1},       {"abcd", 'b', -1, 3, 1},         {"abcd", 'a', 0, 0, -1},
      {"a_b", '_', 0, UINT_MAX, 1},   {"a[b", '{', 0, UINT_MAX, -1},   {"1x1", '1', -1, 1, 2},
      {"abcd", 'a', -2, 3, 0},        {"abcd", 'd', 2, UINT_MAX, 3},
  };
  for (const auto& c : cases) {
    string_c text(c.text);
    SCOPED_TRACE(std::string(c.text) + " " + c.sought + " " + std::to_string(c.start));
    EXPECT_EQ(text.Find(c.sought, c.start, c.count), c.expected);
    // UINT_MAX and 0 stand for leaving count and start out, so the shorter calls must give the
    // same answer.
    if (c.count == UINT_MAX) {
      EXPECT_EQ(text.Find(c.sought, c.start), c.expected);
      if (c.start == 0) {
        EXPECT_EQ(text.Find(c.sought), c.expected);
      }
    }
  }
}

// Counts too large are cut to the text, and Mid gives an empty result for a position outside it,
// such as 6 or -7. Results are sized exactly, so capacity equals length.
TEST(StringSub, LeftRightMid) {
  const string_c text("abcdef");
  struct {
    string_c result;
    const char* expected;
  } const cases[] = {
      {text.Left(2), "ab"},     {text.Left(10), "abcdef"},  {text.Left(0), ""},     {text.Right(2), "ef"},
      {text.Right(10), "abcdef"}, {text.Right(0), ""},      {text.Mid(-3, 2), "de"}, {text.Mid(1, 100), "bcdef"},
      {text.Mid(6, 1), ""},     {text.Mid(-7, 3), ""},      {text.Mid(2, 0), ""},   {text.Mid(0, 6), "abcdef"},
  };
  for (const auto& c : cases) {
    ExpectText(c.result, c.expected);
    EXPECT_EQ(c.result.GetCapacity(), c.result.GetLength());
  }
  ExpectText(text, "abcdef");
}

// Positions are clipped here, unlike in Erase: 99 appends and -9 goes to the front. -1 means
// before the last character, so appending needs a position of at least the length.
TEST(StringInsert, Positions) {
  struct {
    int position;
    const char* inserted;
    const char* expected;
  } const cases[] = {
      {-1, "X", "abXc"}, {99, "X", "abcX"}, {0, "X", "Xabc"}, {3, "XY", "abcXY"},
      {-3, "X", "Xabc"}, {-9, "X", "Xabc"}, {1, "", "abc"},   {1, nullptr, "abc"},
  };
  for (const auto& c : cases) {
    string_c text("abc");
    ExpectText(text.Insert(c.position, c.inserted), c.expected);
  }
  string_c text("ab");
  // Step by step: "a5b", then no change for the NUL, then "a50.5b" with 0.5 before the last
  // character, then "true" at the end.
  text.Insert(1, 5).Insert(0, '\0').Insert(-1, 0.5f).Insert(100, true);
  ExpectText(text, "a50.5btrue");
}

TEST(StringFormat, PrintfStyle) {
  ExpectText(Format("%s-%d-%u-%.2f-%c", "x", -3, 7u, 1.5, 'q'), "x--3-7-1.50-q");
  ExpectText(Format("%05d", 42), "00042");
  const char* null_format = nullptr;
  EXPECT_EQ(Format(null_format).GetData(), SharedEmpty());
}

// The limit applies to the formatted piece, not to the string it goes into: with 1022 x's
// InsertFormat keeps just the "1" of "12345", and the result with its angle brackets is 1025 long.
TEST(StringFormat, ResultIsCutAt1023Characters) {
  struct {
    size_t input;
    size_t expected;
  } const cases[] = {{1022, 1022}, {1023, 1023}, {1024, 1023}, {5000, 1023}, {100000, 1023}};
  for (const auto& c : cases) {
    std::string long_text(c.input, 'x');
    string_c formatted = Format("%s", long_text.c_str());
    EXPECT_EQ(formatted.GetLength(), c.expected) << c.input;
    EXPECT_EQ(formatted.GetStdString(), long_text.substr(0, c.expected));
    EXPECT_TRUE(formatted.IsValid());

    string_c text("<>");
    text.InsertFormat(1, "%s%d", long_text.c_str(), 12345);
    std::string expected = (long_text + "12345").substr(0, 1023);
    EXPECT_EQ(text.GetStdString(), "<" + expected + ">") << c.input;
  }
  EXPECT_EQ(Format("%1500d", 1).GetLength(), 1023u);
}

TEST(StringFormat, InsertFormat) {
  const char* null_format = nullptr;
  struct {
    int position;
    const char* format;
    const char* expected;
  } const cases[] = {
      {1, "%d", "a7bc"}, {-1, "<%d>", "ab<7>c"}, {50, "%d", "abc7"}, {-50, "%d", "7abc"},
      {1, "", "abc"},    {1, null_format, "abc"}, {1, "%s", "abc"},
  };
  for (const auto& c : cases) {
    string_c text("abc");
    // "%s" needs a text argument, so it cannot share the call that passes 7. The null check comes
    // first because a std::string cannot be built from null. With an empty format the 7 is
    // ignored.
    if (c.format != nullptr && std::string(c.format) == "%s")
      text.InsertFormat(c.position, "%s", "");
    else
      text.InsertFormat(c.position, c.format, 7);
    ExpectText(text, c.expected);
  }
}

TEST(StringStream, ReadsWordsAndWritesText) {
  std::istringstream input("  alpha\tBeta\n\ngamma");
  string_c word("old");
  std::vector<std::string> words;
  while (input >> word)
    words.push_back(word.GetStdString());
  EXPECT_EQ(words, (std::vector<std::string>{"alpha", "Beta", "gamma"}));
  ExpectText(word, "gamma");  // a failed read leaves the string

  std::ostringstream output;
  output << string_c("a b") << string_c() << '|';
  EXPECT_EQ(output.str(), "a b|");
}

// The rest of an overlong word is read and dropped: of 3000 characters 1023 are kept, and the
// following read must give "next", not the remaining 1977.
TEST(StringStream, LongWordsKeepTheirFirst1023Characters) {
  struct {
    size_t length;
    size_t kept;
  } const cases[] = {{1023, 1023}, {1024, 1023}, {3000, 1023}};
  for (const auto& c : cases) {
    std::istringstream input(std::string(c.length, 'w') + " next");
    string_c word;
    input >> word;
    EXPECT_EQ(word.GetLength(), c.kept) << c.length;
    input >> word;
    ExpectText(word, "next");
  }
}

}  // namespace
