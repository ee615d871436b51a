#include "foundation/file_name.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "foundation/bound_text.h"
#include "foundation/file_error.h"
#include "foundation/ifs_text_stream.h"

namespace {

using namespace std::string_literals;

// The error a check raises, none when the name passes.
std::optional<file_error_c> RefusalOf(const std::function<void()>& _check)
{
  try {
    _check();
  } catch (const file_error_c& error) {
    return error;
  }
  return std::nullopt;
}

// Every name from outside follows one rule: a NUL anywhere refuses the
// whole name, told with each NUL as "\x00"; a data file's name is told with
// the file and line that gave it, a binary file's closing NULs end the name.
TEST(FileName, ANameHoldingANulIsRefusedAndToldWithItsPlace)
{
  const struct {
    const char* what;
    std::function<void()> check;
    const char* told; // null: the name passes
    const char* message;
  } cases[] = {
      {"plain name", [] { CheckFileName("data\\x.txt"); }, nullptr, nullptr},
      {"script name", [] { CheckFileName("ground.k7s\0.png"s); }, "ground.k7s\\x00.png", "Invalid path"},
      {"data file and line", [] { CheckFileName("lamp.lwo\0.missing"s, "data\\a.lws", 4); }, "lamp.lwo\\x00.missing",
       "data\\a.lws:4: Invalid path"},
      {"data file without lines", [] { CheckFileName("\0\0x"s, "data\\a.lwo"); }, "\\x00\\x00x",
       "data\\a.lwo: Invalid path"},
      {"clean name from a data file", [] { CheckFileName("lamp.lwo", "data\\a.lws", 4); }, nullptr, nullptr},
      {"terminated name", [] { CheckTerminatedFileName("wood.tga\0\0"s, "data\\a.lwo"); }, nullptr, nullptr},
      {"only terminators", [] { CheckTerminatedFileName("\0\0"s, "data\\a.lwo"); }, nullptr, nullptr},
      {"NUL before the terminator", [] { CheckTerminatedFileName("wood.tga\0x\0"s, "data\\a.lwo"); }, "wood.tga\\x00x",
       "data\\a.lwo: Invalid path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<file_error_c> error = RefusalOf(c.check);
    ASSERT_EQ(error.has_value(), c.told != nullptr);
    if (!error)
      continue;
    EXPECT_EQ(error->GetCause(), file_error_c::cause_invalid_path);
    EXPECT_STREQ(error->path.GetData(), c.told);
    EXPECT_STREQ(error->what(), c.message);
  }
}

// The text readers leave NUL bytes out: the stream keeps where they stood,
// so a name read from it can be told as the file holds it.
TEST(FileName, TheTextStreamPutsTheNulsOfARangeBack)
{
  const std::string bytes = "a\0b\r\n\0\0c\0"s;
  ifs_text_stream_c stream(ifs_file_c(bytes.data(), static_cast<uint>(bytes.size())));
  std::string line;
  ASSERT_TRUE(std::getline(stream, line));
  EXPECT_EQ(line, "ab");
  const size_t second = stream.GetTextOffset();
  EXPECT_EQ(second, 3u);
  const struct {
    size_t first;
    size_t end;
    bool held;
    std::string file_text;
  } cases[] = {
      {0, 2, true, "a\0b"s},     {0, 1, true, "a\0"s},  {1, 2, true, "\0b"s},
      {2, 2, false, ""},         {3, 4, true, "\0\0c\0"s}, {4, 4, true, "\0"s},
      {0, 100, true, "a\0b\n\0\0c\0"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.end));
    EXPECT_EQ(stream.HeldNul(c.first, c.end), c.held);
    if (c.held) {
      EXPECT_EQ(stream.GetFileText(c.first, c.end), c.file_text);
    }
  }
  EXPECT_EQ(stream.GetLineAt(0), 1);
  EXPECT_EQ(stream.GetLineAt(second), 2);
  const std::string clean = "no nul\n";
  ifs_text_stream_c plain(ifs_file_c(clean.data(), static_cast<uint>(clean.size())));
  EXPECT_FALSE(plain.HeldNul(0, clean.size()));
}

} // namespace
