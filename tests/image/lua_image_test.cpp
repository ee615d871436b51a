/*
 * Drives the image library from Lua scripts and checks it from both sides: by asserts inside the
 * scripts, and in C++ on the image_c behind a script's global. Run executes one chunk and returns
 * the error text, so an empty string means that every assert held. Globals outlive a chunk, which
 * lets a test create an image in one Run and use it in the next or fetch it with GetImage; locals
 * do not. The tests that touch files declare their memory reader or recording writer before the
 * script that needs it.
 */
#include "image/lua_image.h"

#include "image/image.h"
#include "image_fixtures.h"
#include "support/memory_access.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using image_test::GetPixel;
using image_test::GetPixels;

// gtest constructs a new fixture object for each test, so a test gets its own Lua state and can't
// see another's globals.
class LuaImage : public testing::Test {
protected:
  void SetUp() override
  {
    state = luaL_newstate();
    // The scripts need assert, which comes from Lua's base library.
    OpenBaseLibrary(state);
    RegisterImageLibrary(state);
  }
  // Closing the state also deletes the images the scripts left alive.
  void TearDown() override { lua_close(state); }

  // Runs the chunk; the error message, or empty when it ran through.
  std::string Run(const std::string& _script)
  {
    // Remembered so that the stack can be put back to this height whether the chunk succeeded,
    // failed to compile or raised an error.
    const int top = lua_gettop(state);
    std::string message;
    // A chunk that doesn't compile is never called. Either failure leaves its error value on top
    // of the stack.
    if (luaL_loadstring(state, _script.c_str()) != 0 || CallLuaProtected(state, 0, 0) != lua_status_ok) {
      // Null when the error value is neither a string nor a number. The text is copied before
      // lua_settop, since Lua may free the string once it is off the stack.
      const char* text = lua_tostring(state, -1);
      message = text ? text : "(no message)";
    }
    lua_settop(state, top);
    return message;
  }

  // The image of a global image object.
  image_c* GetImage(const char* _global)
  {
    // The global has to hold an image object: indexing nil here would raise a Lua error outside
    // any protected call. The returned pointer still belongs to the script's object and is good
    // only until that image is deleted or the state closed.
    lua_getglobal(state, _global);
    lua_getfield(state, -1, "this");
    auto* image = static_cast<image_c*>(lua_touserdata(state, -1));
    lua_pop(state, 2);
    return image;
  }

  lua_State* state = nullptr;
};

TEST_F(LuaImage, ScriptCreatesViewsClonesAndQueriesImages)
{
  // modulo is what a row skips to reach the next one: the view is 4 wide in a parent of 8, so 4,
  // while the clone has rows of its own without a gap, so 0.
  ASSERT_EQ(Run(R"(
    a = image.new(8, 6, "BGRA")
    assert(a.class == "image")
    assert(a:width() == 8 and a:height() == 6 and a:modulo() == 0)
    assert(a:format() == "bgra" and a:bpp() == 32 and a:color_channels() == 3)
    assert(a:alpha_channel() == true and a:compressed() == false)
    a:fill({1, 0.5, 0})
    v = image.new(a, 2, 1, 4, 3)
    assert(v.class == "sub_image" and v:width() == 4 and v:height() == 3 and v:modulo() == 4)
    v:fill({0, 0, 2})
    c = image.clone(v)
    assert(c.class == "image" and c:modulo() == 0 and c:width() == 4)
    d = image.new(4, 4, "bgr_565")
    assert(d:format() == "bgr_565" and d:bpp() == 16)
    d:change_format("BGRA")
    assert(d:format() == "bgra")
    e = image.new(4, 4, "unspecified")
    assert(e:width() == 0 and e:format() == "unspecified")
    x = image.new(4, 4, "dxt1")
    assert(x:compressed() == true and x:alpha_channel() == true)
    image.delete(x)
    assert(x.this == nil)
  )"),
            "");
  const image_c* a = GetImage("a");
  // 0.5 * 255 = 127.5 is cut to 127, which is 0x7F.
  EXPECT_EQ(GetPixel(*a, 0, 0), 0x00FF7F00u) << "red 255, green 127, alpha 0";
  EXPECT_EQ(GetPixel(*a, 2, 1), 0x000000FFu) << "the view's fill, blue clamped to 255";
  // The view starts at x = 2 and is 4 wide, so it ends at column 5 and column 6 must keep the
  // first fill.
  EXPECT_EQ(GetPixel(*a, 6, 1), 0x00FF7F00u) << "right of the view";
  EXPECT_EQ(GetPixels(*GetImage("c")), std::vector<uint32>(12, 0x000000FFu));
}

TEST_F(LuaImage, ScaleTakesTheResampleByName)
{
  // Names match in any case; a missing or unknown name falls back to point instead of raising an
  // error.
  const struct {
    const char* call;
    resample_e resample;
  } cases[] = {
    {"s:scale(8, 8, 'Bicubic')", resample_e::bicubic},
    {"s:scale(8, 8, 'BILINEAR')", resample_e::bilinear},
    {"s:scale(8, 8)", resample_e::point},
    {"s:scale(8, 8, 'nearest')", resample_e::point},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.call);
    // The script scales the image in place, so each case needs a fresh 4 x 4 source.
    ASSERT_EQ(Run("s = image.new(4, 4, 'bgr')"), "");
    image_c* image = GetImage("s");
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
        image_test::SetPixel(*image, x, y, uint32((x * 60) << 16 | (y * 70) << 8 | (x * y * 13)));
    // Copied before the script runs, then scaled directly in C++ to give the pixels the script
    // must match.
    image_c expected(*image);
    expected.Scale(8, 8, test.resample);
    ASSERT_EQ(Run(test.call), "");
    EXPECT_EQ(GetPixels(*GetImage("s")), GetPixels(expected));
  }
}

TEST_F(LuaImage, MisuseRaisesLuaErrorsAndKeepsTheStateUsable)
{
  // Each error is a part of the message to look for. Deleting, scaling or converting a parent
  // replaces or frees the pixels its views point into, so a later use of such a view must raise an
  // error and not touch that memory.
  const struct {
    const char* script;
    const char* error;
  } cases[] = {
    {"local a = image.new(4, 4, 'bgr') image.delete(a) a:width()", "deleted image"},
    {"local a = image.new(4, 4, 'bgr') image.delete(a) image.delete(a)", "deleted image"},
    {"local a = image.new(8, 8, 'bgr') local v = image.new(a, 0, 0, 2, 2) image.delete(a) v:fill({1, 1, 1})",
     "deleted or reallocated"},
    {"local a = image.new(8, 8, 'bgr') local v = image.new(a, 0, 0, 2, 2) a:scale(16, 16) v:width()",
     "deleted or reallocated"},
    {"local a = image.new(8, 8, 'bgr') local v = image.new(a, 0, 0, 2, 2) a:change_format('bgr_565') v:width()",
     "deleted or reallocated"},
    {"local a = image.new(8, 8, 'bgr') local v = image.new(a, 1, 1, 4, 4) local w = image.new(v, 1, 1, 2, 2) "
     "image.delete(v) w:fill({1, 1, 1}) image.delete(a) w:fill({1, 1, 1})",
     "deleted or reallocated"},
    {"image.delete(5)", "table expected"},
    {"image.clone({})", "image object expected"},
    {"image.new({}, 0, 0, 1, 1)", "image object expected"},
    {"image.new(6, 4, 'dxt1')", "void image_c::Create(int _width, int _height, format_e _format)"},
    {"local a = image.new(4, 4, 'bgr') image.new(a, 0, 0, 2, 2):change_format('bgra_4444')",
     "void sub_image_c::ChangeFormat(format_e _format)"},
    {"local a = image.new(4, 4, 'dxt1') a:fill({1, 1, 1})", "void image_c::Fill(bgra_c _bgra)"},
    {"image.load('maps/missing.png')", "file path: \"maps\\missing.png\""},
  };
  // No file is added to this reader, so loading maps/missing.png has nothing to find.
  velmora_test::memory_reader_c reader;
  for (const auto& test : cases) {
    SCOPED_TRACE(test.script);
    const std::string error = Run(test.script);
    EXPECT_NE(error.find(test.error), std::string::npos) << error;
    // Runs in the same state after each error, to show that the library still works there.
    EXPECT_EQ(Run("assert(image.new(2, 2, 'bgr'):width() == 2)"), "");
  }
}

TEST_F(LuaImage, OrphanedViewsCanStillBeDeleted)
{
  // A view whose parent is gone can't be drawn on, but deleting it must still work and clear its
  // this field.
  EXPECT_EQ(Run("local a = image.new(8, 8, 'bgr') local v = image.new(a, 0, 0, 2, 2) "
                "image.delete(a) image.delete(v) assert(v.this == nil)"),
            "");
}

TEST_F(LuaImage, SaveChoosesTheTypeByTheEndingAndLoadReadsItBack)
{
  velmora_test::recording_writer_c writer;
  // The ending is matched without regard to case. The two other saves write nothing, yet raise no
  // error, or Run would return a message.
  ASSERT_EQ(Run("local a = image.new(2, 2, 'grayscale') a:fill({1, 1, 1}) "
                "image.save(a, 'out/a.PSD') image.save(a, 'out/a.jpeg') image.save(a, 'out/a')"),
            "");
  ASSERT_EQ(writer.writes.size(), 1u) << "endings that are no type save nothing";
  EXPECT_EQ(writer.writes[0].first, "out\\a.PSD");
  EXPECT_EQ(writer.writes[0].second.substr(0, 4), "8BPS");

  velmora_test::memory_reader_c reader;
  // The saved bytes are offered under the path the writer recorded, with the backslash that
  // replaces the script's slash.
  reader.AddFile("out\\a.PSD", writer.writes[0].second);
  ASSERT_EQ(Run("b = image.load('out/a.PSD') assert(b.class == 'image' and b:format() == 'grayscale')"), "");
  EXPECT_EQ(GetPixels(*GetImage("b")), std::vector<uint32>(4, 255u));
}

// A name holding a NUL byte is refused whole, as an invalid path: the part
// before the NUL, which names a file that is there, is neither read nor
// written.
TEST_F(LuaImage, ANameHoldingANulIsRefusedAsAnInvalidPath)
{
  velmora_test::recording_writer_c writer;
  ASSERT_EQ(Run("a = image.new(2, 2, 'grayscale') image.save(a, 'out/a.psd')"), "");
  ASSERT_EQ(writer.writes.size(), 1u);
  velmora_test::memory_reader_c reader;
  reader.AddFile("out\\a.psd", writer.writes[0].second);
  // The doubled backslash leaves the \0 escape for Lua to turn into the NUL, so the C++ string
  // passed to Run isn't cut short.
  for (const char* script : {"b = image.load('out/a.psd\\0.png')", "image.save(a, 'out/a.psd\\0.png')"}) {
    const std::string error = Run(script);
    EXPECT_NE(error.find("Invalid path, file path: \"out\\a.psd\\x00.png\""), std::string::npos) << script << ": " << error;
  }
  EXPECT_EQ(writer.writes.size(), 1u);
  // The error came before the assignment, so b was never set.
  EXPECT_EQ(Run("assert(b == nil)"), "");
}

} // namespace
