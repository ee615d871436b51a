/*
 * Checks how a name becomes a four-character class id and how the id turns back into text. Short
 * names are padded with blanks, other characters than letters and digits become blanks, and
 * whatever follows the fourth character is ignored.
 */
#include "world/class_id.h"

#include <string>

#include <gtest/gtest.h>

namespace {

std::string Text(class_id_t _id)
{
  // Four characters and the terminating zero.
  char buffer[5];
  return ClassIdToText(_id, buffer);
}

TEST(ClassId, FirstFourLettersAndDigitsOthersBlank)
{
  struct case_t {
    const char* name;
    const char* text;
  };
  for (const case_t& c : {case_t{"", "    "}, case_t{nullptr, "    "}, case_t{"ab", "ab  "},
                          case_t{"a-b", "a b "}, case_t{"buil_ding", "buil"},
                          case_t{"clou_d", "clou"}, case_t{"usrplane", "usrp"},
                          case_t{"aiplane", "aipl"}, case_t{"abc def", "abc "},
                          case_t{"abc_", "abc "}, case_t{"scr", "scr "},
                          case_t{"x9Z7", "x9Z7"}, case_t{"A.B.", "A B "},
                          case_t{"\xE9t\xE9s", " t s"}, case_t{"a\nb\tc", "a b "}})
    EXPECT_EQ(Text(MakeClassId(c.name)), c.text) << (c.name ? c.name : "(null)");
}

TEST(ClassId, FirstCharacterIsTheLowByte)
{
  // 'a' is 0x61 and lands in the lowest byte, 'd' is 0x64 in the highest; missing characters count
  // as blanks, 0x20.
  EXPECT_EQ(MakeClassId("abcd"), 0x64636261u);
  EXPECT_EQ(MakeClassId(""), 0x20202020u);
  EXPECT_EQ(MakeClassId("a"), 0x20202061u);
  // Compiles only while MakeClassId can be evaluated at compile time.
  static_assert(MakeClassId("scr") == MakeClassId("scr "));
}

TEST(ClassId, CaseIsKeptAndOnlyTheFirstFourCount)
{
  EXPECT_NE(MakeClassId("Bigp"), MakeClassId("bigp"));
  EXPECT_EQ(MakeClassId("rocket"), MakeClassId("rock_launcher"));
  EXPECT_EQ(MakeClassId("mete_or"), MakeClassId("mete"));
  EXPECT_EQ(MakeClassId("ab"), MakeClassId("ab_"));
  EXPECT_EQ(MakeClassId("ab"), MakeClassId("ab__"));
}

TEST(ClassId, TextKeepsBlanksAndEndsTheBuffer)
{
  // Filled with x's, so that the zero found at index 4 must have been written by the call.
  char buffer[6] = "xxxxx";
  EXPECT_EQ(ClassIdToText(MakeClassId("ab"), buffer), buffer);
  EXPECT_EQ(std::string(buffer), "ab  ");
  EXPECT_EQ(buffer[4], '\0');
}

} // namespace
