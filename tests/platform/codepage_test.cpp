#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePage, AnsiToWide) {
  struct {
    std::string ansi;
    std::u16string wide;
  } const cases[] = {
      {"", u""},
      {"abc", u"abc"},
      {"caf\xE9", u"caf\u00E9"},
      {"\x80 \x9F \x8C", u"\u20AC \u0178 \u0152"},  // the CP1252 letters above 0x7F
      {"\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},  // undefined bytes keep their value
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ConvertAnsiToWide(c.ansi), c.wide) << c.ansi;
}

TEST(CodePage, WideToAnsi) {
  struct {
    std::u16string wide;
    std::string ansi;
  } const cases[] = {
      {u"", ""},
      {u"abc", "abc"},
      {u"\u20AC\u00FF", "\x80\xFF"},
      {u"x\u6F22y", "x?y"},
      {u"\u0081\u009D\u0080", "\x81\x9D?"},  // undefined bytes come back, other controls do not                  // no mapping: the default character
      {u"\U0001F600!", "?!"},                // a surrogate pair is one character
      {std::u16string(u"\xD800z", 2), "?z"},  // lone surrogate
      {std::u16string(u"z\xD800", 2), "z?"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ConvertWideToAnsi(c.wide), c.ansi) << c.ansi;
}

TEST(CodePage, LongTextsRoundTrip) {
  std::string ansi;
  for (int i = 0; i < 5000; ++i)
    ansi.push_back(char(0x20 + i % 0xE0));
  EXPECT_TRUE(ConvertWideToAnsi(ConvertAnsiToWide(ansi)) == ansi);
}

}  // namespace
