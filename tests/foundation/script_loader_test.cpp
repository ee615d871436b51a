/*
 * Runs script_loader_c over small text files held in memory and checks the commands it reports,
 * the places it gives for them and the errors it raises. The usual path is a memory_reader_c
 * filled with files, then a loader built on one path, then GetNextCommand until it returns null.
 * The reader has to come first, since the loader already raises for a missing file in its
 * constructor. The later tests throw from inside RunCommand and check how the error leaves it.
 */
#include "foundation/script_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/command_file_error.h"
#include "foundation/file_error.h"
#include "foundation/memory_ceiling.h"
#include "support/memory_access.h"

namespace {

using texts_t = std::vector<std::string>;
using commands_t = std::vector<texts_t>;

// Counts up from index 0, the command's own name, until FindParameter returns null. Named values
// take no index, so "title <Main menu> size=12" gives the two words "title" and "Main menu".
texts_t WordsOf(const command_c& _command) {
  texts_t words;
  for (uint i = 0; _command.FindParameter(i); ++i) words.push_back(_command.FindParameter(i));
  return words;
}

// Every command of the file as its positional words.
commands_t ReadAll(script_loader_c& _loader) {
  commands_t commands;
  while (const char* name = _loader.GetNextCommand()) {
    commands.push_back(WordsOf(_loader));
    EXPECT_EQ(std::string(name), commands.back().at(0));
  }
  EXPECT_EQ(_loader.GetNextCommand(), nullptr); // stays exhausted
  return commands;
}

struct file_case_t {
  const char* label;
  std::string content;
  commands_t commands;
};

class script_loader_lines_test : public testing::TestWithParam<file_case_t> {};

// Reads one file to its end and compares the word lists. Progress must be exactly 1 afterwards,
// also for the empty file, which yields no command.
TEST_P(script_loader_lines_test, AssemblesLogicalLines) {
  const file_case_t& c = GetParam();
  velmora_test::memory_reader_c reader;
  reader.AddFile("test.txt", c.content);
  script_loader_c loader("test.txt");
  EXPECT_EQ(ReadAll(loader), c.commands);
  EXPECT_EQ(loader.GetProgress(), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Files, script_loader_lines_test,
    testing::Values(
        file_case_t{"Comment", "title <Main menu> size=12 // note\n", {{"title", "Main menu"}}},
        file_case_t{"NamedOnlySkipped", "a=1 b=2\nnext\n", {{"next"}}},
        file_case_t{"BlankAndCommentLines", "; c\n// c\n\n \t \r\n\tx\n\n", {{"x"}}},
        file_case_t{"LoneSlashesDropped", "path data/menu", {{"path", "datamenu"}}},
        file_case_t{"SlashAtEnd", "path data/", {{"path", "data"}}},
        file_case_t{"Backslash", "path data\\menu", {{"path", "data\\menu"}}},
        file_case_t{"CommentInsideQuotes", "say <a;b>\nsay \"c//d\"", {{"say", "a"}, {"say", "c"}}},
        file_case_t{"Continuation", "move 1 2 \\ // more\n   3\n", {{"move", "1", "2", "3"}}},
        file_case_t{"ContinuationCrLf", "move 1\\\r\n\t2\r\nnext", {{"move", "1", "2"}, {"next"}}},
        file_case_t{"ContinuationPastCommentAndSlash", "x \\ / ; c\nz", {{"x", "z"}}},
        file_case_t{"ContinuationJoinsWords", "x a\\\nb", {{"x", "a", "b"}}},
        file_case_t{"BackslashInWord", "set x\\y", {{"set", "x\\y"}}},
        file_case_t{"BackslashBeforeWord", "set \\  y", {{"set", "\\", "y"}}},
        file_case_t{"BackslashLastByte", "end \\", {{"end"}}},
        file_case_t{"BackslashBeforeFileEnd", "end a\\ \t", {{"end", "a"}}},
        file_case_t{"NulInAComment", std::string("a b // c\0d\n; \0\ne", 16), {{"a", "b"}, {"e"}}},
        file_case_t{"CarriageReturnsOnly", "a\rb\r", {{"a"}, {"b"}}},
        file_case_t{"UnclosedQuoteEndsAtLineEnd", "a \"x y\nb", {{"a", "x y"}, {"b"}}},
        file_case_t{"Empty", "", {}}),
    [](const testing::TestParamInfo<file_case_t>& _info) { return _info.param.label; });

// Named values belong to one command: size is 12 on the first line, where the commented size=13 is
// ignored, and is gone once "next" is read. An unsigned index reaches the positional words, a text
// the named values.
TEST(script_loader_test, NamedParametersOfTheCurrentCommand) {
  velmora_test::memory_reader_c reader;
  reader.AddFile("t.txt", "title <Main menu> size=12 // size=13\nnext\n");
  script_loader_c loader("t.txt");
  ASSERT_STREQ(loader.GetNextCommand(), "title");
  EXPECT_EQ(loader.GetInt("size"), 12);
  EXPECT_STREQ(loader.GetParameter(1u), "Main menu");
  ASSERT_STREQ(loader.GetNextCommand(), "next");
  EXPECT_EQ(loader.FindValue("size"), nullptr);
}

// The expected order shows the nesting: "a", then "m1" from more.txt, "l" from last.txt, and back
// out to "m2" and "b". The keyword is matched without regard to case and words after the path are
// ignored. An included path is not taken relative to the including file: more.txt lies in
// data\common yet names data\last.txt in full.
TEST(script_loader_test, IncludeReadsTheNamedFileInPlace) {
  velmora_test::memory_reader_c reader;
  reader.AddFile("data\\main.txt", "a\n#INCLUDE <data\\common\\more.txt> ignored\nb\n");
  reader.AddFile("data\\common\\more.txt", "m1 k=1\n#include \"data\\last.txt\"\nm2\n");
  reader.AddFile("data\\last.txt", "l");
  script_loader_c loader("data/main.txt");
  EXPECT_STREQ(loader.GetPath(), "data\\main.txt");
  std::vector<std::string> names;
  while (const char* name = loader.GetNextCommand()) {
    names.push_back(name);
    if (names.back() == "m1") {
      EXPECT_EQ(loader.GetInt("k"), 1); // the outer reader holds the command
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a", "m1", "l", "m2", "b"}));
}

// Messages about a command name its file and its first line, also inside an
// included file, across comments, joined lines and CR LF endings.
TEST(script_loader_test, CommandsKnowTheirFileAndLine) {
  velmora_test::memory_reader_c reader;
  reader.AddFile("main.txt", "// head\r\n\r\na \\\r\n  b\r\n#include <inc.txt>\nc\n");
  reader.AddFile("inc.txt", "\n\nx\n");
  script_loader_c loader("main.txt");
  EXPECT_EQ(loader.GetCommandLine(), 0);
  const std::pair<const char*, int> expected[] = {{"a", 3}, {"x", 3}, {"c", 6}};
  for (const auto& [name, line] : expected) {
    ASSERT_STREQ(loader.GetNextCommand(), name);
    EXPECT_EQ(loader.GetCommandLine(), line) << name;
    EXPECT_STREQ(loader.GetCommandPath(), std::string(name) == "x" ? "inc.txt" : "main.txt");
  }
}

// Any word of a command may name a file: one that holds a NUL byte is
// refused as a name, told as the file spells it, with its file and line,
// and never read with its halves joined.
TEST(script_loader_test, AWordHoldingANulIsRefusedWithItsPlace) {
  using namespace std::string_literals;
  const struct {
    const char* what;
    std::string content;
    const char* told;
    const char* message;
    size_t commands_before;
  } cases[] = {
      {"a name", "geom lamp.lwo\0.missing\n"s, "lamp.lwo\\x00.missing", "t.txt:1: Invalid path", 0},
      {"the command's own word", "x\r\n\r\ng\0eom a\n"s, "g\\x00eom", "t.txt:3: Invalid path", 1},
      {"a joined line", "x\nmove 1 \\\n  2\0\n"s, "2\\x00", "t.txt:3: Invalid path", 1},
      {"an included file", "a\n#include <inc.txt>\n"s, "\\x00b", "inc.txt:2: Invalid path", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    velmora_test::memory_reader_c reader;
    reader.AddFile("t.txt", c.content);
    reader.AddFile("inc.txt", "i\n\0b\n"s);
    script_loader_c loader("t.txt");
    size_t commands = 0;
    try {
      while (loader.GetNextCommand())
        ++commands;
      ADD_FAILURE() << "no file_error_c";
    } catch (const file_error_c& error) {
      EXPECT_EQ(error.GetCause(), file_error_c::cause_invalid_path);
      EXPECT_STREQ(error.path.GetData(), c.told);
      EXPECT_STREQ(error.what(), c.message);
    }
    EXPECT_EQ(commands, c.commands_before);
  }
}

// The value 1 has to wait until GetNextCommand has returned null. main.txt ends in its #include
// without a line end, so none of its bytes are left while "x" and "y" are still being delivered.
TEST(script_loader_test, ProgressReachesOneOnlyAtTheEnd) {
  velmora_test::memory_reader_c reader;
  reader.AddFile("main.txt", "a\n#include <inc.txt>");
  reader.AddFile("inc.txt", "x\ny\n");
  script_loader_c loader("main.txt");
  EXPECT_EQ(loader.GetProgress(), 0.0f);
  ASSERT_STREQ(loader.GetNextCommand(), "a");
  EXPECT_GT(loader.GetProgress(), 0.0f);
  EXPECT_LT(loader.GetProgress(), 1.0f);
  ASSERT_STREQ(loader.GetNextCommand(), "x");
  EXPECT_LT(loader.GetProgress(), 1.0f); // every byte read, but the included file is open
  ASSERT_STREQ(loader.GetNextCommand(), "y");
  EXPECT_LT(loader.GetProgress(), 1.0f);
  EXPECT_EQ(loader.GetNextCommand(), nullptr);
  EXPECT_EQ(loader.GetProgress(), 1.0f);
}

TEST(script_loader_test, EmptyFileIsFinishedAtOnce) {
  velmora_test::memory_reader_c reader;
  reader.AddFile("empty.txt", "");
  script_loader_c loader("empty.txt");
  EXPECT_EQ(loader.GetNextCommand(), nullptr);
  EXPECT_EQ(loader.GetProgress(), 1.0f);
}

TEST(script_loader_test, RewindStartsOverAndClosesTheInclude) {
  velmora_test::memory_reader_c reader;
  reader.AddFile("main.txt", "#include <inc.txt>\nb\n");
  reader.AddFile("inc.txt", "x\ny\n");
  script_loader_c loader("main.txt");
  ASSERT_STREQ(loader.GetNextCommand(), "x");
  // Called in the middle of inc.txt, with "y" still unread. Had the include stayed open, the next
  // command would be "y"; getting "x" again shows that the loader went back to the start of
  // main.txt.
  loader.Rewind();
  EXPECT_EQ(loader.GetCommand(), nullptr);
  EXPECT_EQ(loader.GetProgress(), 0.0f);
  EXPECT_EQ(ReadAll(loader), (commands_t{{"x"}, {"y"}, {"b"}}));
}

// The missing path is word 1 of the include, and that index is what the error carries as its
// parameter. It comes out of GetNextCommand itself, since the loader handles #include while
// looking for the next command.
TEST(script_loader_test, IncludeWithoutPathRaisesCommandErrorNamingItsLine) {
  velmora_test::memory_reader_c reader;
  reader.AddFile("main.txt", "a\n#include <inc.txt>\n");
  reader.AddFile("inc.txt", "x\n\n#include\n");
  script_loader_c loader("main.txt");
  ASSERT_STREQ(loader.GetNextCommand(), "a");
  ASSERT_STREQ(loader.GetNextCommand(), "x");
  try {
    loader.GetNextCommand();
    FAIL() << "no command_error_c";
  } catch (const command_error_c& error) {
    EXPECT_STREQ(error.command.GetData(), "#include");
    EXPECT_STREQ(error.parameter.GetData(), "1");
    EXPECT_STREQ(error.what(), "inc.txt:3: Parameter not found!");
  }
}

// Shows two moments of failure. The loader's own file is opened in the constructor, an included
// one when its #include is reached, so building the loader on main.txt succeeds.
TEST(script_loader_test, MissingFilesRaiseFileErrors) {
  velmora_test::memory_reader_c reader;
  reader.AddFile("main.txt", "#include <gone.txt>\n");
  try {
    script_loader_c loader("nothing.txt");
    FAIL() << "no file_error_c";
  } catch (const file_error_c& error) {
    EXPECT_EQ(error.GetCause(), file_error_c::cause_does_not_exist);
    EXPECT_STREQ(error.path.GetData(), "nothing.txt");
  }
  script_loader_c loader("main.txt");
  try {
    loader.GetNextCommand();
    FAIL() << "no file_error_c";
  } catch (const file_error_c& error) {
    EXPECT_EQ(error.GetCause(), file_error_c::cause_does_not_exist);
    EXPECT_STREQ(error.path.GetData(), "gone.txt");
    // The path member names the file that is gone, while the text names the place of the #include
    // that asked for it.
    EXPECT_STREQ(error.what(), "main.txt:1: File does not exist");
  }
}

TEST(script_loader_test, IncludeCycleIsRefusedNamingTheFile) {
  velmora_test::memory_reader_c reader;
  reader.AddFile("a.txt", "first\n#include <b.txt>\n");
  reader.AddFile("b.txt", "#include <a.txt>\n");
  script_loader_c loader("a.txt");
  ASSERT_STREQ(loader.GetNextCommand(), "first");
  try {
    while (loader.GetNextCommand()) {
    }
    FAIL() << "no file_error_c";
  } catch (const file_error_c& error) {
    EXPECT_EQ(error.GetCause(), file_error_c::cause_invalid_data);
    EXPECT_NE(std::string(error.what()).find("#include"), std::string::npos);
    const std::string path = error.path.GetData();
    // Which of the two files is named depends on where the cycle is stopped, so both are accepted.
    EXPECT_TRUE(path == "a.txt" || path == "b.txt") << path;
  }
}

// What the includes of one file read in all is bounded, in files and in
// bytes, however the tree is laid out; past a bound the file whose
// "#include" passed it is refused, and nothing past it is loaded.
TEST(script_loader_test, IncludesReadPastTheirBoundsAreRefusedNamingTheIncludingFile) {
  const int most_files = script_loader_c::max_included_files;
  const uint most_bytes = script_loader_c::max_included_bytes;
  const auto repeat = [](int _count, const std::string& _line) {
    std::string text;
    for (int i = 0; i < _count; ++i)
      text += _line;
    return text;
  };
  struct case_t {
    const char* what;
    std::map<std::string, std::string> files;
    // Empty: every command is read.
    std::string refused_path;
    std::string message;
  };
  std::map<std::string, std::string> doubling;
  // Each file includes the next twice: 2^12 - 2 includes from 12 files.
  for (int i = 0; i < 11; ++i)
    doubling["t" + std::to_string(i) + ".txt"] = repeat(2, "#include <t" + std::to_string(i + 1) + ".txt>\n");
  // Including t1.txt costs 1, its first include of t2.txt costs 1, and the tree under t2.txt costs
  // 2 + 4 + ... + 512 = 1022. That spends the 1024 allowed, so the second line of t1.txt is
  // refused as number 1025.
  doubling["t11.txt"] = "leaf\n";
  const case_t cases[] = {
      {"a tree that doubles", doubling, "t1.txt", "t1.txt:2: #include reads more than 1024 files in all"},
      {"as many files as allowed", {{"t0.txt", repeat(most_files, "#include <e.txt>\n")}, {"e.txt", ""}}, "", ""},
      {"one file more",
       {{"t0.txt", repeat(most_files + 1, "#include <e.txt>\n")}, {"e.txt", ""}},
       "t0.txt",
       "t0.txt:1025: #include reads more than 1024 files in all"},
      {"one large file",
       {{"t0.txt", "a\n#include <big.txt>\n"}, {"big.txt", std::string(most_bytes + 1, ' ')}},
       "t0.txt",
       "t0.txt:2: #include reads more than 16 MiB in all"},
      {"files that add up",
       {{"t0.txt", "#include <part.txt>\n#include <part.txt>\n"}, {"part.txt", std::string(most_bytes / 2 + 1, ' ')}},
       "t0.txt",
       "t0.txt:2: #include reads more than 16 MiB in all"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    velmora_test::memory_reader_c reader;
    reader.files = c.files;
    script_loader_c loader("t0.txt");
    try {
      while (loader.GetNextCommand()) {
      }
      EXPECT_EQ(c.refused_path, "") << "read whole";
    } catch (const file_error_c& error) {
      EXPECT_EQ(error.path.GetData(), c.refused_path);
      EXPECT_EQ(error.GetCause(), file_error_c::cause_invalid_data);
      EXPECT_STREQ(error.what(), c.message.c_str());
    }
    // The extra one is t0.txt itself, which is loaded without being included.
    EXPECT_LE(std::count_if(reader.calls.begin(), reader.calls.end(),
                            [](const std::string& _call) { return _call.starts_with("load "); }),
              most_files + 1);
    // big.txt alone is larger than the byte bound, so it has to be refused before its content is
    // loaded.
    for (const std::string& call : reader.calls)
      EXPECT_FALSE(call.starts_with("load big.txt")) << call;
  }
}

// Builds a chain of exactly max_include_depth includes, which takes one file more than that. The
// first call must go down the whole chain to "deepest", and the second must climb back out through
// the finished files to null.
TEST(script_loader_test, IncludesUpToTheDepthLimitAreRead) {
  velmora_test::memory_reader_c reader;
  const int depth = script_loader_c::max_include_depth;
  const auto name = [](int _i) { return std::string("f").append(std::to_string(_i)).append(".txt"); };
  for (int i = 0; i < depth; ++i) {
    reader.AddFile(name(i), std::string("#include <").append(name(i + 1)).append(">\n"));
  }
  reader.AddFile(name(depth), "deepest\n");
  script_loader_c loader("f0.txt");
  EXPECT_STREQ(loader.GetNextCommand(), "deepest");
  EXPECT_EQ(loader.GetNextCommand(), nullptr);
}

// Whatever the work of a command raises leaves naming the command's file
// and line, of its kind where callers tell kinds apart; an error that names
// a place already, of a file read inside the command, keeps it.
TEST(script_loader_test, ACommandsErrorsNameItsFileAndLine) {
  struct case_t {
    const char* what;
    const char* command;  // where it fails
    std::function<void(const script_loader_c&)> fail;
    const char* message;
    const char* path;  // of the place told
    int line;
  };
  // Reads a second script while a command of the first is running. The error gets inner.txt:2 in
  // the nested RunCommand and must pass through the outer one without gaining t.txt:3.
  const auto inner = [](const char* _text) {
    return [_text](const script_loader_c&) {
      script_loader_c nested("inner.txt");
      while (nested.GetNextCommand())
        nested.RunCommand([&] { throw std::runtime_error(_text); });
    };
  };
  const case_t cases[] = {
      {"a missing parameter", "b", [](const script_loader_c& _line) { _line.GetFloat(4u); },
       "t.txt:3: Parameter not found!", "t.txt", 3},
      {"a file it names", "b",
       [](const script_loader_c&) { throw file_error_c("gone.k7s", file_error_c::cause_does_not_exist); },
       "t.txt:3: File does not exist", "t.txt", 3},
      {"a value it refuses", "b", [](const script_loader_c&) { throw std::runtime_error("slot -1 out of range"); },
       "t.txt:3: slot -1 out of range", "t.txt", 3},
      {"the memory ceiling", "b",
       [](const script_loader_c&) { throw memory_ceiling_error_c(nullptr, "the game holds too much memory"); },
       "t.txt:3: the game holds too much memory", nullptr, 0},
      {"a command of an included file", "x", [](const script_loader_c&) { throw std::runtime_error("bad"); },
       "inc.txt:2: bad", "inc.txt", 2},
      {"a command after the included file", "d", [](const script_loader_c&) { throw std::runtime_error("bad"); },
       "t.txt:6: bad", "t.txt", 6},
      {"a file the command reads", "b", inner("bad"), "inner.txt:2: bad", "inner.txt", 2},
      {"the ceiling told of a file the command reads", "b",
       [](const script_loader_c&) {
         // The error already names a file through NamingFile, so its text stays as it is and no
         // line of t.txt is put in front.
         throw memory_ceiling_error_c(nullptr, "too much").NamingFile("scene.k7s");
       },
       "file \"scene.k7s\": too much", nullptr, 0},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    velmora_test::memory_reader_c reader;
    reader.AddFile("t.txt", "a\n\n  b 1 2\n#include <inc.txt>\n\nd\n");
    reader.AddFile("inc.txt", "// x\nx\n");
    reader.AddFile("inner.txt", "\nin\n");
    script_loader_c loader("t.txt");
    bool failed = false;
    try {
      while (const char* command = loader.GetNextCommand())
        loader.RunCommand([&] {
          if (std::string(command) == c.command)
            c.fail(loader);
        });
    } catch (const std::exception& error) {
      failed = true;
      EXPECT_STREQ(error.what(), c.message);
      const auto* place = dynamic_cast<const command_place_t*>(&error);
      ASSERT_EQ(place != nullptr, c.path != nullptr);
      if (place != nullptr) {
        EXPECT_STREQ(place->path.GetData(), c.path);
        EXPECT_EQ(place->line, c.line);
      }
    }
    // Without this a case in which nothing is thrown would pass unnoticed.
    EXPECT_TRUE(failed);
  }
}

// A file of many commands passes the memory ceiling as what they describe
// is built: the command read last is named.
TEST(script_loader_test, TheCeilingPassedWhileReadingNamesTheCommandReadLast) {
  velmora_test::memory_reader_c reader;
  reader.AddFile("t.txt", "a\n\nb\nc\n");
  script_loader_c loader("t.txt");
  ASSERT_STREQ(loader.GetNextCommand(), "a");
  ASSERT_STREQ(loader.GetNextCommand(), "b");
  std::string error;
  {
    // Sets a ceiling at half of what is held already, so the next allocation that is counted
    // passes it. The text is copied into a string declared outside the block, so the check can run
    // after the scope has ended.
    const memory_ceiling_c::scope_c below({memory_ceiling_c::GetHeld() / 2, 0});
    try {
      loader.GetNextCommand();
    } catch (const memory_ceiling_error_c& _error) {
      error = _error.what();
    }
  }
  EXPECT_EQ(error.rfind("t.txt:3: the game holds too much memory", 0), 0u) << error;
}

// Callers tell errors apart by their kinds: each keeps its kind and what
// it carries beside its text.
TEST(script_loader_test, AnErrorNamingItsPlaceKeepsItsKind) {
  velmora_test::memory_reader_c reader;
  reader.AddFile("t.txt", "\nb 1\n");
  script_loader_c loader("t.txt");
  ASSERT_STREQ(loader.GetNextCommand(), "b");
  try {
    // Asks for a value under either of two names. "b 1" has neither, and the error's parameter
    // lists both, joined as "speed | rate".
    loader.RunCommand([&] { loader.GetParameter("speed", "rate"); });
    ADD_FAILURE() << "no command_error_c";
  } catch (const command_error_c& error) {
    EXPECT_STREQ(error.command.GetData(), "b");
    EXPECT_STREQ(error.parameter.GetData(), "speed | rate");
  }
  try {
    loader.RunCommand([] { throw file_error_c("gone.k7s", file_error_c::cause_does_not_exist); });
    ADD_FAILURE() << "no file_error_c";
  } catch (const file_error_c& error) {
    // Still the file that was missing, not t.txt: the place of the command is kept apart from the
    // path of the error.
    EXPECT_STREQ(error.path.GetData(), "gone.k7s");
    EXPECT_EQ(error.GetCause(), file_error_c::cause_does_not_exist);
  }
  EXPECT_THROW(loader.RunCommand([] { throw memory_ceiling_error_c(nullptr, "too much"); }), memory_ceiling_error_c);
  // What is no error of the file (a stop asked for) and a failed allocation
  // leave untouched.
  EXPECT_THROW(loader.RunCommand([] { throw 7; }), int);
  try {
    loader.RunCommand([] { throw std::bad_alloc(); });
    ADD_FAILURE() << "no bad_alloc";
  } catch (const std::bad_alloc& error) {
    EXPECT_EQ(dynamic_cast<const command_place_t*>(&error), nullptr);
  }
  // The value of the work comes back.
  EXPECT_EQ(loader.RunCommand([&] { return loader.GetInt(1u); }), 1);
}

} // namespace
