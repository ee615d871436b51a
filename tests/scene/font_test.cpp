/*
 * Checks font definitions as text keys and binary blocks, then how a font holds its renderer
 * handle, and finally how it measures and places text. A recording renderer stands in for the real
 * one: it counts acquisitions, releases and rebuilds per handle and logs the draw calls. Sizes and
 * positions pass through the font as fractions of the display and reach the renderer as pixels, so
 * the tests fix the display at 800 × 600 and the glyphs at 10 × 20 to make the results
 * predictable.
 */
#include "scene/font.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/file_bytes.h"
#include "support/recording_renderer.h"

namespace {

using velmora_test::recording_renderer_c;

TEST(FontDef, KeyText)
{
  struct case_t {
    const char* name;
    float height;
    int style;  // bold, italic, underline, strikeout as bits 0 … 3
    int quality;
    const char* key;
  };
  // After the name and height come bold, italic, underline, strikeout, two reserved values and the
  // quality. A style of 0x5 sets bits 0 and 2, so bold and underline are 1 and the key reads 1 0 1
  // 0. Heights carry no trailing zeros, and a null name gets a placeholder.
  const case_t cases[] = {
      {"Arial", 10.0f, 0, 0, "Font={\"Arial\" 10 0 0 0 0 0 0 0}"},
      {"Courier New", 12.5f, 0xF, 2, "Font={\"Courier New\" 12.5 1 1 1 1 0 0 2}"},
      {"Tahoma", 0.25f, 0x5, 1, "Font={\"Tahoma\" 0.25 1 0 1 0 0 0 1}"},
      {nullptr, 8.0f, 0x2, 0, "Font={\"(Unnamed)\" 8 0 1 0 0 0 0 0}"},
  };
  for (const case_t& c : cases) {
    font_def_c definition(c.name, c.height);
    definition.bold = c.style & 1;
    definition.italic = (c.style >> 1) & 1;
    definition.underline = (c.style >> 2) & 1;
    definition.strikeout = (c.style >> 3) & 1;
    definition.quality = c.quality;
    EXPECT_STREQ(definition.GetKey().GetData(), c.key);
  }

  font_def_c reserved("Arial", 10.0f);
  reserved.reserved = 3;
  reserved.reserved_flag = 1;
  EXPECT_STREQ(reserved.GetKey().GetData(), "Font={\"Arial\" 10 0 0 0 0 3 1 0}")
      << "the reserved values tell fonts apart";
}

TEST(FontDef, ChunkPartLayoutAndRoundTrip)
{
  font_def_c definition("Arial", 10.0f);
  definition.italic = 1;
  definition.strikeout = 1;
  definition.reserved_flag = 1;
  definition.quality = 2;
  ofs_file_c out;
  definition.Write(out);
  using velmora_test::F32;
  using velmora_test::U32;
  // The stored length of 5 leaves out the terminator, which is written all the same. Length and
  // text take 4 + 6 = 10 bytes, and two zeros pad them to a multiple of 4.
  const std::string name = U32(5) + std::string("Arial", 6) + std::string(2, '\0');
  // The seven single bytes follow the order of the key. With 12 bytes of name and 4 of height the
  // body is 23 bytes long, and that length is written in front of it.
  const std::string body = name + F32(10.0f) + std::string{0, 1, 0, 1, 0, 1, 2};
  EXPECT_EQ(velmora_test::Bytes(out), U32(static_cast<uint32>(body.size())) + body);

  ifs_file_c in(out.GetData(), out.GetSize());
  font_def_c copy(nullptr, 0.0f);
  copy.Read(in);
  EXPECT_STREQ(copy.GetKey().GetData(), definition.GetKey().GetData());
  EXPECT_EQ(in.GetRemaining(), 0u);
}

TEST(FontDef, ShortBlockKeepsTheValuesItLacks)
{
  ofs_file_c block;
  // The block ends after the height. Read must stop at the block's length and leave the other
  // members alone, so bold and quality keep the values set below.
  block << string_c("Verdana") << 14.0f;
  ofs_file_c out;
  out << block;
  font_def_c definition("Arial", 10.0f);
  definition.bold = 1;
  definition.quality = 1;
  ifs_file_c in(out.GetData(), out.GetSize());
  definition.Read(in);
  EXPECT_STREQ(definition.GetKey().GetData(), "Font={\"Verdana\" 14 1 0 0 0 0 0 1}");
}

// Each handle the renderer gave out, with its acquisitions, releases and
// rebuilds.
std::string Counts(const recording_renderer_c& _renderer)
{
  std::string text;
  // Released handles stay in the list, so the text shows the whole history: "1/1/0 " is a handle
  // acquired once and given back.
  for (const auto& font : _renderer.fonts)
    text += std::to_string(font->acquisitions) + "/" + std::to_string(font->releases) + "/" +
            std::to_string(font->rebuilds) + " ";
  return text;
}

TEST(Font, RendererAttachment)
{
  recording_renderer_c first;
  recording_renderer_c second;
  {
    font_c font(font_def_c("Arial", 10.0f), nullptr);
    EXPECT_EQ(font.GetHandle(), nullptr);
    font.SetRenderer(&first);
    EXPECT_EQ(Counts(first), "1/0/0 ");
    font.SetRenderer(&first);
    EXPECT_EQ(Counts(first), "1/0/1 ") << "the same renderer rebuilds instead of acquiring again";
    font.SetRenderer(&second);
    // Changing renderers gives the old handle back before the test looks at the new one, so no
    // reference stays with the first renderer.
    EXPECT_EQ(Counts(first), "1/1/1 ");
    EXPECT_EQ(Counts(second), "1/0/0 ");
    EXPECT_EQ(font.GetRenderer(), &second);
    font.SetRenderer(nullptr);
    EXPECT_EQ(Counts(second), "1/1/0 ");
    EXPECT_EQ(font.GetHandle(), nullptr);
    // Detaching twice must not release twice; the counts stay as they were.
    font.SetRenderer(nullptr);
    EXPECT_EQ(Counts(second), "1/1/0 ");
  }
  EXPECT_EQ(first.Count("ReleaseFont"), 1) << "a detached font releases nothing at destruction";
  EXPECT_EQ(second.Count("ReleaseFont"), 1);
}

TEST(Font, CopiesHoldTheirOwnReference)
{
  recording_renderer_c first;
  // Both renderers are declared outside the inner block, so they are still alive when the fonts in
  // it are destroyed and release their handles.
  recording_renderer_c second;
  {
    font_c font(font_def_c("Arial", 10.0f), &first);
    ASSERT_EQ(first.fonts.size(), 1u);
    // The renderer is given the address of the font's own definition, not of the temporary passed
    // to the constructor, which is gone by now.
    EXPECT_EQ(first.fonts[0]->definition, &font.GetDefinition());
    font_c copy(font);
    EXPECT_EQ(copy.GetRenderer(), &first);
    EXPECT_EQ(Counts(first), "1/0/0 1/0/0 ");
    EXPECT_NE(copy.GetHandle(), font.GetHandle());

    font_c other(font_def_c("Tahoma", 12.0f), &second);
    // The assigned font releases its handle at the second renderer and acquires a new one at the
    // first, so three fonts then hold three separate handles there.
    other = font;
    EXPECT_EQ(Counts(second), "1/1/0 ") << "assignment lets its own font go";
    EXPECT_EQ(other.GetRenderer(), &first);
    EXPECT_STREQ(other.GetDefinition().GetKey().GetData(), font.GetDefinition().GetKey().GetData());
    other = other;
    EXPECT_EQ(Counts(first), "1/0/0 1/0/0 1/0/0 ") << "self-assignment keeps its font";
  }
  EXPECT_EQ(Counts(first), "1/1/0 1/1/0 1/1/0 ");
}

// Keeps the colour of the last text drawn.
class color_renderer_c : public recording_renderer_c {
public:
  void DrawText(const font_c& _font, int _x, int _y, int _width, int _height, const char16_t* _text,
                const vector3_c* _color, float _dissolve) override
  {
    // Copies the value, because the pointer is sure to be valid only during the call. The starting
    // value of -1 cannot come from a colour byte, so a draw that passed no colour would show.
    if (_color != nullptr) color = *_color;
    recording_renderer_c::DrawText(_font, _x, _y, _width, _height, _text, _color, _dissolve);
  }

  vector3_c color{-1.0f, -1.0f, -1.0f};
};

class FontText : public ::testing::Test {
protected:
  FontText() : font(font_def_c("Arial", 10.0f), &renderer)
  {
    renderer.ChangeDisplaySize(800, 600);
    renderer.glyph_width = 10;
    renderer.glyph_height = 20;
    // Forgets the calls made while setting up, so that the tests count just their own.
    renderer.ClearCalls();
  }

  // The order of these two members matters: the font acquires its handle from the renderer when
  // constructed and releases it when destroyed, so the renderer must be built first and go last.
  color_renderer_c renderer;
  font_c font;
};

TEST_F(FontText, MeasuresInFractionsOfTheDisplay)
{
  // A small viewport is set on purpose: measuring must switch to the full display, or the
  // fractions would not refer to 800 × 600.
  renderer.SetViewport(10, 10, 100, 100, 2.0f);
  float width = -1;
  float height = -1;
  // Four glyphs of 10 pixels make 40, and 40 / 800 = 0.05 of the display width.
  font.MeasureText(width, height, u"abcd");
  EXPECT_FLOAT_EQ(width, 40.0f / 800.0f);
  EXPECT_FLOAT_EQ(height, 20.0f / 600.0f);
  EXPECT_EQ(renderer.GetViewportWidth(), 800) << "text is laid out on the whole display";
  EXPECT_EQ(renderer.GetViewportHeight(), 600);
  EXPECT_FLOAT_EQ(font.GetTextWidth("abcdefgh"), 80.0f / 800.0f);
  EXPECT_FLOAT_EQ(font.GetTextHeight(u"x"), 20.0f / 600.0f);
  EXPECT_FLOAT_EQ(font.GetLineHeight(), 20.0f / 600.0f);

  renderer.ClearCalls();
  for (const char16_t* text : {static_cast<const char16_t*>(nullptr), u""}) {
    font.MeasureText(width, height, text);
    EXPECT_EQ(width, 0.0f);
    EXPECT_EQ(height, 0.0f);
  }
  font.MeasureText(width, height, "");
  EXPECT_TRUE(renderer.calls.empty()) << "an empty text does not reach the renderer";

  renderer.ChangeDisplaySize(0, 0);
  font.MeasureText(width, height, u"abc");
  EXPECT_EQ(width, 0.0f) << "an empty display measures 0 instead of dividing by it";
  EXPECT_EQ(height, 0.0f);

  font_c detached(font_def_c("Arial", 10.0f), nullptr);
  detached.MeasureText(width, height, u"abc");
  EXPECT_EQ(width, 0.0f);
  EXPECT_EQ(detached.GetLineHeight(), 0.0f);
}

TEST_F(FontText, PrintPlacesTheText)
{
  struct case_t {
    float x;
    float y;
    uint8 flags;
    const char* placed;  // x y width height of the DrawText call
  };
  // The point (0.5, 0.5) is pixel (400, 300), and ten glyphs make the text 100 × 20. The right and
  // bottom flags, together 3, make the text end at the point: 400 - 100 = 300 and 300 - 20 = 280.
  // Huge positions are clamped to the int range, and the shift must not overflow it: the maximum
  // less 100 is 2147483547, while the minimum stays where it is.
  const case_t cases[] = {
      {0.5f, 0.5f, 3, "300 280 100 20"},
      {0.5f, 0.5f, 0, "400 300 100 20"},
      {0.5f, 0.5f, print_right, "300 300 100 20"},
      {0.5f, 0.5f, print_bottom, "400 280 100 20"},
      {0.0f, 0.0f, 0, "0 0 100 20"},
      {0.0012f, 0.0f, 0, "1 0 100 20"},  // 0.96 + 0.5 truncates to 1
      {1e30f, -1e30f, 3, "2147483547 -2147483648 100 20"},
  };
  for (const case_t& c : cases) {
    renderer.ClearCalls();
    font.Print(c.x, c.y, u"0123456789", 0xFFFF8000, 0.25f, c.flags);
    ASSERT_EQ(renderer.Count("DrawText"), 1) << c.x;
    const auto& call = renderer.calls.back();
    EXPECT_EQ(call.object, &font);
    // Compares just the leading position and size, as the dissolve and the text follow in the same
    // string.
    EXPECT_EQ(call.arguments.substr(0, std::string(c.placed).size()), c.placed) << call.arguments;
    EXPECT_NE(call.arguments.find("0.25 10123456789"), std::string::npos) << call.arguments;
    // Red, green and blue come from the low three bytes: 0xFF gives 1, 0x80 gives 128 / 255 and
    // 0x00 gives 0. The top byte does not reach the renderer's colour.
    EXPECT_EQ(renderer.color, vector3_c(1.0f, 128.0f / 255.0f, 0.0f));
  }
}

TEST_F(FontText, PrintDrawsNothingWhenItCannot)
{
  // A dissolve of 1 or more leaves nothing to see, so the text is dropped before it reaches the
  // renderer, like an empty or null one.
  font.Print(0.5f, 0.5f, u"ab", 0xFFFFFF, 1.0f, 0);
  font.Print(0.5f, 0.5f, u"ab", 0xFFFFFF, 2.0f, 0);
  font.Print(0.5f, 0.5f, u"", 0xFFFFFF, 0.0f, 0);
  font.Print(0.5f, 0.5f, static_cast<const char16_t*>(nullptr), 0xFFFFFF, 0.0f, 0);
  EXPECT_EQ(renderer.Count("DrawText"), 0);
  font.Print(0.5f, 0.5f, "ab", 0xFFFFFF, 0.99f, 0);
  EXPECT_EQ(renderer.Count("DrawText"), 1) << "a dissolve just below 1 still draws";

  renderer.ChangeDisplaySize(0, 600);
  font.Print(0.5f, 0.5f, u"ab", 0xFFFFFF, 0.0f, 0);
  // The calls were not cleared, so a count still at 1 means that the last Print added none.
  EXPECT_EQ(renderer.Count("DrawText"), 1) << "nothing on a display without width";
}

} // namespace
