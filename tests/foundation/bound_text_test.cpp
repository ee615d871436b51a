#include "foundation/bound_text.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

// A text from outside is told with every byte that could steer a terminal
// or that is no part of valid UTF-8 escaped; valid UTF-8 stays as it is.
TEST(PrintableText, EscapesControlsAndBytesOfNoUtf8)
{
  struct case_t {
    const char* what;
    std::string text;
    std::string printable;
  };
  const case_t cases[] = {
      {"plain", "data\\ground.k7s", "data\\ground.k7s"},
      {"UTF-8 of two, three and four bytes", "za\u017c\u00f3\u0142\u0107 \u20ac \U0001F600", "za\u017c\u00f3\u0142\u0107 \u20ac \U0001F600"},
      {"a terminal's escape", "\x1b[2Jname", "\\x1b[2Jname"},
      {"a byte of no UTF-8", "a\xff" "b", "a\\xffb"},
      {"line breaks, tab, delete", "a\nb\rc\td\x7f", "a\\x0ab\\x0dc\\x09d\\x7f"},
      {"a NUL", "a\0b"s, "a\\x00b"},
      {"a C1 control (CSI)", "a\xc2\x9b" "2J", "a\\xc2\\x9b2J"},
      {"the first letter past the C1 controls", "\xc2\xa0", "\xc2\xa0"},
      {"an overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
      {"an overlong of three bytes", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
      {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"a sequence cut short at the end", "ok\xe2\x82", "ok\\xe2\\x82"},
      {"a lone continuation byte", "\x80x", "\\x80x"},
      {"empty", "", ""},
  };
  for (const case_t& c : cases)
    EXPECT_EQ(PrintableText(c.text), c.printable) << c.what;
}

// Bounded first: the cut mark stays readable, and a sequence the cut
// splits is escaped.
TEST(PrintableText, TellableTextBoundsThenEscapes)
{
  EXPECT_EQ(TellableText("\x1b\x1b\x1b", 2), "\\x1b\\x1b [...]");
  EXPECT_EQ(TellableText("ab\xc5\xbc", 3), "ab\\xc5 [...]");
}

} // namespace
