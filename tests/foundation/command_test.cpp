/*
 * Checks how a command line is split into a command name, positional words and name=value pairs,
 * and how those are read back as text, numbers, vectors and colours. Table cases feed one line
 * each to command_c, and WordsOf walks the positional words while FindValue looks up the pairs.
 * Index 0 is the command name, so parameters proper start at 1. The typed getters appear in two
 * forms: without a default a missing parameter raises command_error_c, which MissingOf turns into
 * comparable texts, and with a trailing default that default comes back.
 */
#include "foundation/command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using texts_t = std::vector<std::string>;

// Starts at index 0, so the command name comes first, and ends at the first null. An empty word is
// a pointer to an empty text, not null, so it does not cut the walk short.
texts_t WordsOf(const command_c& _command) {
  texts_t words;
  for (uint i = 0; _command.FindParameter(i); ++i) words.push_back(_command.FindParameter(i));
  return words;
}

// The first entry of words is the command name; words stays empty for a line that holds nothing
// but pairs or blanks. Pairs in named are looked up one by one, so a surplus pair in the command
// does not fail a case.
struct tokenize_case_t {
  const char* line;
  texts_t words;
  texts_t named; // "name=value" pairs in order
};

class command_tokenize_test : public testing::TestWithParam<tokenize_case_t> {};

TEST_P(command_tokenize_test, SplitsWordsAndNamedParameters) {
  const tokenize_case_t& c = GetParam();
  command_c command;
  const char* name = command.Tokenize(c.line);
  EXPECT_EQ(WordsOf(command), c.words);
  // Named pairs alone make no command: "a=1 b=2" gives a null name, from which no std::string may
  // be built.
  if (c.words.empty()) {
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(command.GetCommand(), nullptr);
  } else {
    EXPECT_EQ(std::string(name), c.words[0]);
  }
  // The count leaves out the command name: {"title", "Main menu"} counts 1. A line without words
  // counts 0, not -1.
  EXPECT_EQ(command.GetParameterCount(), c.words.empty() ? 0 : int(c.words.size()) - 1);
  for (const std::string& pair : c.named) {
    // Cutting at the first '=' matches the tokenizer: "k=a=b" is the name "k" with the value
    // "a=b".
    const size_t equals = pair.find('=');
    const char* value = command.FindValue(pair.substr(0, equals).c_str());
    ASSERT_NE(value, nullptr) << pair;
    EXPECT_EQ(std::string(value), pair.substr(equals + 1));
  }
}

// Quotes and angle brackets group text and may start inside a word, so "ab<c d>e" is the one word
// "abc de". Braces also squeeze runs of blanks: "{  c   d }" loses its leading run and keeps one
// trailing space. A group left open runs to the end of the line, and a closing mark without an
// opener is an ordinary character. Quoting does not hide '=', so "a=b" in quotes is still a named
// pair.
INSTANTIATE_TEST_SUITE_P(
    Lines, command_tokenize_test,
    testing::Values(
        tokenize_case_t{"title <Main menu> size=12", {"title", "Main menu"}, {"size=12"}},
        tokenize_case_t{"title \"Main menu\" size=12", {"title", "Main menu"}, {"size=12"}},
        tokenize_case_t{"x ab<c d>e", {"x", "abc de"}, {}},
        tokenize_case_t{"x {  c   d }", {"x", "c d "}, {}},
        tokenize_case_t{"x {1\t\t2}", {"x", "1 2"}, {}},
        tokenize_case_t{"a=1 b=2", {}, {"a=1", "b=2"}},
        tokenize_case_t{"n=1 cmd p", {"cmd", "p"}, {"n=1"}},
        tokenize_case_t{"x \"\" <>", {"x", "", ""}, {}},
        tokenize_case_t{"x \"a=b\"", {"x"}, {"a=b"}},
        tokenize_case_t{"x k=\"a b\"", {"x"}, {"k=a b"}},
        tokenize_case_t{"x k=a=b", {"x"}, {"k=a=b"}},
        tokenize_case_t{"x =v", {"x"}, {"=v"}},
        tokenize_case_t{"x \"unclosed rest", {"x", "unclosed rest"}, {}},
        tokenize_case_t{"x <open", {"x", "open"}, {}},
        tokenize_case_t{"x {1  2", {"x", "1 2"}, {}},
        tokenize_case_t{"x a>b}c", {"x", "a>b}c"}, {}},
        tokenize_case_t{"  \t x\r\ny  ", {"x", "y"}, {}},
        tokenize_case_t{" \t ", {}, {}},
        tokenize_case_t{"", {}, {}}));

TEST(command_test, TokenizeReplacesThePreviousCommand) {
  command_c command("first a k=1");
  command.Tokenize("second");
  EXPECT_EQ(WordsOf(command), (texts_t{"second"}));
  EXPECT_EQ(command.FindValue("k"), nullptr);
}

// The argument is text held by the command being replaced, so Tokenize must not give up the old
// words before it has read the line. Word 1 is "b c", which splits again into two words.
TEST(command_test, TokenizeOfItsOwnWordIsSafe) {
  command_c command("first \"b c\"");
  command.Tokenize(command.FindParameter(1));
  EXPECT_EQ(WordsOf(command), (texts_t{"b", "c"}));
}

// With two names, the earliest entry matching either one wins, whatever the order of the
// arguments. A null second name matches nothing.
TEST(command_test, NamesCompareWithoutCaseAndTheFirstWins) {
  const command_c command("x Speed=1 SPEED=2 rate=3");
  EXPECT_STREQ(command.FindValue("speed"), "1");
  EXPECT_STREQ(command.FindValue(string_c("sPeEd")), "1");
  EXPECT_STREQ(command.FindValue("missing", "RATE"), "3");
  EXPECT_STREQ(command.FindValue("rate", "speed"), "1"); // entries are walked in line order
  EXPECT_EQ(command.FindValue("missing", nullptr), nullptr);
}

// A number is read from the start of the text and the rest is ignored: "12abc" gives 12 and "junk"
// gives 0. Malformed text therefore raises nothing; that is kept for a parameter that is absent.
TEST(command_test, NumbersConvertLikeTheCLibrary) {
  const command_c command("x 12abc -3.5 \"\" junk n=7 f=0.25");
  EXPECT_EQ(command.GetInt(1u), 12);
  EXPECT_FLOAT_EQ(command.GetFloat(2u), -3.5f);
  EXPECT_EQ(command.GetInt(3u), 0); // present but empty is not missing
  EXPECT_EQ(command.GetInt(4u), 0);
  EXPECT_EQ(command.GetInt("n"), 7);
  EXPECT_EQ(command.GetInt(string_c("N")), 7);
  EXPECT_FLOAT_EQ(command.GetFloat("f"), 0.25f);
  EXPECT_STREQ(command.GetParameter(3u), "");
}

// One input text and the components expected from it, shared by the colour and the vector suites.
struct vector_case_t {
  const char* text;
  float x, y, z;
};

class command_color_test : public testing::TestWithParam<vector_case_t> {};

TEST_P(command_color_test, ReadsBothRanges) {
  const vector_case_t& c = GetParam();
  const command_c command((std::string("col ") + c.text).c_str());
  const vector3_c color = command.GetColor(1u);
  EXPECT_FLOAT_EQ(color.x, c.x);
  EXPECT_FLOAT_EQ(color.y, c.y);
  EXPECT_FLOAT_EQ(color.z, c.z);
}

// A component above 1 is taken as part of a 0 to 255 range and divided by 255, so 2 becomes 2/255
// and 128 about 0.502. Where nothing exceeds 1 the values stay as they are, which is why <1 1 1>
// is full white. Missing components are 0.
INSTANTIATE_TEST_SUITE_P(Words, command_color_test,
                         testing::Values(vector_case_t{"<255 0 0>", 1.0f, 0.0f, 0.0f},
                                         vector_case_t{"<1 0 0>", 1.0f, 0.0f, 0.0f},
                                         vector_case_t{"<2 0 0>", 2.0f / 255.0f, 0.0f, 0.0f},
                                         vector_case_t{"{255 128 0}", 1.0f, 128.0f / 255.0f, 0.0f},
                                         vector_case_t{"<1 1 1>", 1.0f, 1.0f, 1.0f},
                                         vector_case_t{"<1 0.5>", 1.0f, 0.5f, 0.0f},
                                         vector_case_t{"<255>", 1.0f, 0.0f, 0.0f},
                                         vector_case_t{"none", 0.0f, 0.0f, 0.0f}));

class command_vector_test : public testing::TestWithParam<vector_case_t> {};

TEST_P(command_vector_test, MissingComponentsAreZero) {
  const vector_case_t& c = GetParam();
  const command_c command((std::string("pos p=") + c.text).c_str());
  const vector3_c vector = command.GetVector("p");
  EXPECT_FLOAT_EQ(vector.x, c.x);
  EXPECT_FLOAT_EQ(vector.y, c.y);
  EXPECT_FLOAT_EQ(vector.z, c.z);
  const vector2_c vector2 = command.GetVector2("p");
  EXPECT_FLOAT_EQ(vector2.x, c.x);
  EXPECT_FLOAT_EQ(vector2.y, c.y);
}

// Reading stops at the first component that is no number: "<4 x 5>" gives 4, 0, 0, and the 5 is
// not reached. Exponents are understood, so "2e1" is 20.
INSTANTIATE_TEST_SUITE_P(Words, command_vector_test,
                         testing::Values(vector_case_t{"<1 2 3>", 1.0f, 2.0f, 3.0f},
                                         vector_case_t{"{ -1.5  2e1 300 }", -1.5f, 20.0f, 300.0f},
                                         vector_case_t{"<1 2>", 1.0f, 2.0f, 0.0f},
                                         vector_case_t{"<4 x 5>", 4.0f, 0.0f, 0.0f},
                                         vector_case_t{"abc", 0.0f, 0.0f, 0.0f},
                                         vector_case_t{"\"\"", 0.0f, 0.0f, 0.0f}));

// What a strict getter raises, as command and parameter texts.
template <typename call_t>
std::pair<std::string, std::string> MissingOf(call_t _call) {
  try {
    _call();
  } catch (const command_error_c& error) {
    EXPECT_STREQ(error.what(), "Parameter not found!");
    return {error.command.GetData(), error.parameter.GetData()};
  }
  // The failure is recorded and the test goes on; the empty pair returned next also differs from
  // the expected results, since those name a parameter.
  ADD_FAILURE() << "no command_error_c";
  return {};
}

// "obj a b" fills indices 0 to 2, so 3 is the first one missing. An index is reported as decimal
// text, and two names are joined with " | ". The getter raises only when neither name matches, as
// the "speed", "rate" lookup shows.
TEST(command_test, StrictGettersNameTheMissingParameter) {
  const command_c command("obj a b rate=3");
  using result_t = std::pair<std::string, std::string>;
  EXPECT_EQ(MissingOf([&] { command.GetInt(5u); }), result_t("obj", "5"));
  EXPECT_EQ(MissingOf([&] { command.GetParameter(3u); }), result_t("obj", "3"));
  EXPECT_EQ(MissingOf([&] { command.GetFloat("speed"); }), result_t("obj", "speed"));
  EXPECT_EQ(MissingOf([&] { command.GetVector("speed", "pace"); }), result_t("obj", "speed | pace"));
  EXPECT_EQ(MissingOf([&] { command.GetColor(string_c("tint")); }), result_t("obj", "tint"));
  EXPECT_EQ(MissingOf([&] { command.GetVector2(9u); }), result_t("obj", "9"));
  EXPECT_FLOAT_EQ(command.GetFloat("speed", "rate"), 3.0f);

  const command_c unnamed("k=1");
  EXPECT_EQ(MissingOf([&] { unnamed.GetInt(1u); }), result_t("", "1"));
}

// The last argument is the default, and names before it are tried first: "speed" is missing but
// "rate" is 3, so the default 1.0 is not used.
TEST(command_test, DefaultsAreReturnedUnchanged) {
  const command_c command("obj a rate=3");
  EXPECT_EQ(command.GetInt(5u, 7), 7);
  EXPECT_EQ(command.GetInt("n", 7), 7);
  EXPECT_EQ(command.GetInt("n", "m", 7), 7);
  EXPECT_FLOAT_EQ(command.GetFloat("speed", "rate", 1.0f), 3.0f);
  EXPECT_FLOAT_EQ(command.GetFloat(4u, 2.5f), 2.5f);
  EXPECT_STREQ(command.GetString(1u, "d"), "a");
  EXPECT_STREQ(command.GetString(2u, "d"), "d");
  EXPECT_STREQ(command.GetString("x", "rate", "d"), "3");
  const vector3_c color = command.GetColor(7u, vector3_c(255.0f, 0.0f, 0.0f));
  EXPECT_FLOAT_EQ(color.x, 255.0f); // a default colour is not scaled
  const vector3_c vector = command.GetVector("v", vector3_c(1.0f, 2.0f, 3.0f));
  EXPECT_FLOAT_EQ(vector.z, 3.0f);
  const vector2_c vector2 = command.GetVector2("v", "w", vector2_c(4.0f, 5.0f));
  EXPECT_FLOAT_EQ(vector2.y, 5.0f);
}

// A null command is stored as an empty text. The copy has to carry the message and both texts,
// because an exception may be copied while it is thrown.
TEST(command_test, ErrorCopiesKeepMessageAndFields) {
  const command_error_c original(nullptr, "speed", "Parameter not found!");
  const command_error_c copy(original);
  EXPECT_STREQ(copy.what(), "Parameter not found!");
  EXPECT_STREQ(copy.command.GetData(), "");
  EXPECT_STREQ(copy.parameter.GetData(), "speed");
}

} // namespace
