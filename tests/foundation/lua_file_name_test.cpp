/*
 * ToFileName takes a file name from a Lua value, and these tests cover its three outcomes: a name,
 * no name, and a refusal by exception. Read puts a single value on an emptied Lua stack and folds
 * the outcome into its result and the error member, so a test must look at both to tell no name
 * from a refusal.
 */
#include "foundation/lua_file_name.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/bound_text.h"
#include "foundation/file_error.h"

namespace {

struct lua_state_deleter_t {
  void operator()(lua_State* _state) const { lua_close(_state); }
};

class LuaFileName : public testing::Test {
protected:
  // The name ToFileName reads from the value, or nullopt when it gives
  // none; a refusal is kept in error.
  std::optional<std::string> Read(const std::function<void(lua_State*)>& _push) {
    lua_settop(state.get(), 0);
    _push(state.get());
    error.reset();
    try {
      const char* name = ToFileName(state.get(), 1);
      // The name is copied at once, since the pointer belongs to a Lua string that may be
      // collected after the next Read clears the stack.
      return name != nullptr ? std::optional<std::string>(name) : std::nullopt;
    } catch (const file_error_c& refused) {
      error = refused;
    }
    return std::nullopt;
  }
  static std::function<void(lua_State*)> Bytes(const std::string& _bytes) {
    // The bytes are captured by value because the function outlives the argument, and pushed with
    // their length so that NULs survive.
    return [_bytes](lua_State* _state) { lua_pushlstring(_state, _bytes.data(), _bytes.size()); };
  }

  std::unique_ptr<lua_State, lua_state_deleter_t> state{luaL_newstate()};
  // Holds the refusal of the latest Read only, as each Read clears it first.
  std::optional<file_error_c> error;
};

TEST_F(LuaFileName, StringsAndNumbersAreNamesAndOtherValuesNone) {
  EXPECT_EQ(Read(Bytes("data\\sky\\up.dds")), "data\\sky\\up.dds");
  EXPECT_EQ(Read(Bytes("")), "");
  EXPECT_EQ(Read([](lua_State* _state) { lua_pushnumber(_state, 12); }), "12");
  for (const auto& push : {std::function<void(lua_State*)>([](lua_State* _state) { lua_pushnil(_state); }),
                           std::function<void(lua_State*)>([](lua_State* _state) { lua_pushboolean(_state, 1); }),
                           std::function<void(lua_State*)>([](lua_State* _state) { lua_newtable(_state); })}) {
    EXPECT_EQ(Read(push), std::nullopt);
    EXPECT_FALSE(error.has_value());
  }
}

// Wherever the NUL stands, the whole name is refused and told with it.
TEST_F(LuaFileName, ANameHoldingANulIsAnInvalidPath) {
  using namespace std::string_literals;
  // The s suffix keeps the NULs inside the names, where a plain literal would end at the first.
  // Each NUL is told as four characters, so the four bytes of the last case become ten.
  const struct {
    std::string name;
    const char* told;
  } cases[] = {
      {"ground.k7s\0.png"s, "ground.k7s\\x00.png"},
      {"\0data\\x.txt"s, "\\x00data\\x.txt"},
      {"data\\x.txt\0"s, "data\\x.txt\\x00"},
      {"a\0\0b"s, "a\\x00\\x00b"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(Read(Bytes(test.name)), std::nullopt) << test.told;
    ASSERT_TRUE(error.has_value()) << test.told;
    EXPECT_EQ(error->GetCause(), file_error_c::cause_invalid_path) << test.told;
    EXPECT_STREQ(error->what(), "Invalid path") << test.told;
    EXPECT_STREQ(error->path.GetData(), test.told);
  }
}

// A name of megabytes is told by its start, not spelled out whole.
TEST_F(LuaFileName, ALongNameIsToldByItsStart) {
  // The NUL comes first, so its escape must show in the part that is kept.
  const std::string name = std::string(1, '\0') + std::string(1 << 20, 'a');
  EXPECT_EQ(Read(Bytes(name)), std::nullopt);
  ASSERT_TRUE(error.has_value());
  const std::string told = error->path.GetData();
  EXPECT_EQ(told.rfind("\\x00aaa", 0), 0u) << told.substr(0, 16);
  // The cut mark is added on top of the limit, not counted within it.
  EXPECT_EQ(told.size(), most_told_text_bytes + std::string(text_cut_mark).size());
}

} // namespace
