// The base library as scripts that modders write get it.
#include "foundation/lua_bridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

struct lua_closer_t {
  void operator()(lua_State* _state) const { lua_close(_state); }
};

class lua_script_base_test : public ::testing::Test {
protected:
  void SetUp() override { OpenScriptBaseLibrary(state.get()); }

  // Runs the chunk and returns its one result as text ("error: ..." when
  // it fails).
  std::string Run(const std::string& _chunk)
  {
    lua_State* lua = state.get();
    if (luaL_loadbuffer(lua, _chunk.data(), _chunk.size(), "chunk") != 0 || lua_pcall(lua, 0, 1, 0) != 0) {
      const std::string error = std::string("error: ") + lua_tostring(lua, -1);
      lua_pop(lua, 1);
      return error;
    }
    const char* text = lua_tostring(lua, -1);
    const std::string result = text != nullptr ? text : "(not text)";
    lua_pop(lua, 1);
    return result;
  }

  std::unique_ptr<lua_State, lua_closer_t> state{luaL_newstate()};
};

TEST_F(lua_script_base_test, WithholdsWhatReadsFilesCompilesOrFinalizes)
{
  EXPECT_EQ(Run("return type(dofile) .. type(loadfile) .. type(load) .. type(loadstring) .. type(newproxy) .. "
                "type(collectgarbage) .. type(gcinfo)"),
            "nilnilnilnilnilnilnil");
  EXPECT_EQ(Run("return type(pcall) .. type(xpcall) .. type(coroutine.wrap) .. type(setmetatable) .. type(unpack)"),
            "functionfunctionfunctionfunctionfunction");
}

// What a script sees of xpcall: the results, or the handler's answer to
// the error.
TEST_F(lua_script_base_test, XpcallAnswersAsLuasOwn)
{
  struct case_t {
    const char* chunk;
    const char* result;
  };
  const case_t cases[] = {
      {"local ok, a, b = xpcall(function() return 1, 2 end, print) return tostring(ok) .. a .. b", "true12"},
      {"return select('#', xpcall(function() end, print))", "1"},
      {"local ok, m = xpcall(function() error('bad', 0) end, function(e) return 'seen ' .. e end) "
       "return tostring(ok) .. ' ' .. m",
       "false seen bad"},
      {"local ok, m = xpcall(function() error('bad') end, function() error('worse') end) "
       "return tostring(ok) .. ' ' .. m",
       "false error in error handling"},
      {"return select(2, pcall(xpcall, function() end))", "bad argument #2 to '?' (value expected)"},
  };
  for (const case_t& entry : cases)
    EXPECT_EQ(Run(entry.chunk), entry.result) << entry.chunk;
}

int counted_hooks = 0;
bool hook_raises = false;

// Counts, and raises once when asked: an instruction budget that runs out.
void CountHook(lua_State* _state, lua_Debug*)
{
  ++counted_hooks;
  if (hook_raises) {
    hook_raises = false;
    luaL_error(_state, "budget spent");
  }
}

// The stock xpcall runs its handler inside the error, and an error raised
// by a hook leaves the hooks off there: an instruction budget kept by a
// hook could not stop a handler that loops.
TEST_F(lua_script_base_test, TheXpcallHandlerRunsUnderTheHooks)
{
  lua_sethook(state.get(), CountHook, LUA_MASKCOUNT, 100);
  counted_hooks = 0;
  hook_raises = true;
  EXPECT_EQ(Run("local n = 0 local ok, e = xpcall(function() while true do end end, function(e) "
                "for i = 1, 100000 do n = n + 1 end return e end) return n .. ' ' .. e"),
            "100000 budget spent");
  EXPECT_GT(counted_hooks, 1000);
}

// Lua 5.1 runs a precompiled chunk without checking its byte code: a chunk
// that must be text is refused by its first byte, whatever follows it, in
// one piece or in many.
TEST_F(lua_script_base_test, ATextChunkIsRefusedWhenPrecompiled)
{
  lua_State* lua = state.get();
  std::string compiled;
  ASSERT_EQ(luaL_loadbuffer(lua, "return 7", 8, "x"), 0);
  lua_dump(
      lua,
      [](lua_State*, const void* _bytes, size_t _size, void* _chunk) {
        static_cast<std::string*>(_chunk)->append(static_cast<const char*>(_bytes), _size);
        return 0;
      },
      &compiled);
  lua_pop(lua, 1);

  // Hands out the text in pieces of the size.
  struct reader_t {
    std::string text;
    size_t piece;
    size_t at = 0;
    static const char* Read(lua_State*, void* _data, size_t* _size)
    {
      auto& reader = *static_cast<reader_t*>(_data);
      *_size = std::min(reader.piece, reader.text.size() - reader.at);
      const char* piece = reader.text.data() + reader.at;
      reader.at += *_size;
      return *_size > 0 ? piece : nullptr;
    }
  };
  struct case_t {
    std::string chunk;
    const char* result;
  };
  const std::string refused = "error: scripts\\m.lua: precompiled Lua is refused: a script must be text";
  const case_t cases[] = {
      {"return 7", "7"},
      {"  return 'a' .. 'b'", "ab"},
      {"", "(not text)"},
      {compiled, refused.c_str()},
      {"\033 return 7", refused.c_str()},
      {"\033", refused.c_str()},
  };
  for (const case_t& entry : cases) {
    for (size_t piece : {size_t(1), size_t(3), size_t(512)}) {
      reader_t reader{entry.chunk, piece};
      std::string result;
      const lua_status_e status = LoadTextChunk(lua, reader_t::Read, &reader, "@scripts\\m.lua");
      if (status == lua_status_ok && lua_pcall(lua, 0, 1, 0) == 0) {
        const char* text = lua_tostring(lua, -1);
        result = text != nullptr ? text : "(not text)";
      } else {
        EXPECT_EQ(status, lua_status_syntax_error);
        result = std::string("error: ") + lua_tostring(lua, -1);
      }
      lua_pop(lua, 1);
      EXPECT_EQ(result, entry.result) << piece;
      EXPECT_EQ(lua_gettop(lua), 0);
    }
  }
}

} // namespace
