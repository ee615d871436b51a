/*
 * Checks that ParseCommandLine splits its line at blanks and slashes, switches debug_mode on for a
 * debug token in upper or lower case, and copies another token into script_buffer. Both are
 * globals, so the tests set them to a known state before parsing.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(command_line_test, TokensSwitchDebugModeOrNameTheScript)
{
  struct case_t {
    const char* line;
    bool debug;
    std::string script;
  };
  // The last script token wins, and a slash separates as a blank does: data/scripts/m01.lua leaves
  // only m01.lua.
  const case_t cases[] = {
      {"", false, ""},
      {"debug", true, ""},
      {"DeBuG", true, ""},
      {"/debug", true, ""},
      {"  \t /DEBUG\t", true, ""},
      {"debug data\\scripts\\m01.lua", true, "data\\scripts\\m01.lua"},
      {"data\\scripts\\m01.lua /debug", true, "data\\scripts\\m01.lua"},
      {"data\\scripts\\m01.lua\tdata\\scripts\\m02.lua", false, "data\\scripts\\m02.lua"},
      {"data/scripts/m01.lua", false, "m01.lua"},
      {"debugger", false, "debugger"},
      {"m01.lua debug m02.lua", true, "m02.lua"},
  };
  for (const case_t& entry : cases) {
    debug_mode = false;
    script_buffer[0] = '\0';
    ParseCommandLine(entry.line);
    EXPECT_EQ(debug_mode, entry.debug) << entry.line;
    EXPECT_EQ(std::string(script_buffer), entry.script) << entry.line;
  }
}

TEST(command_line_test, LongTokenIsCutToTheBufferAndShorterOnesOverwriteIt)
{
  debug_mode = false;
  script_buffer[0] = '\0';
  const std::string long_token(1500, 'x');
  ParseCommandLine(long_token.c_str());
  EXPECT_EQ(std::string(script_buffer), std::string(script_buffer_size - 1, 'x'));
  ParseCommandLine((long_token + " short.lua").c_str());
  EXPECT_EQ(std::string(script_buffer), "short.lua");
  // A null line is accepted and leaves the previous script in place.
  ParseCommandLine(nullptr);
  EXPECT_EQ(std::string(script_buffer), "short.lua");
  EXPECT_FALSE(debug_mode);
}

} // namespace
