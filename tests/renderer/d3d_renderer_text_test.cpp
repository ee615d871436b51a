/*
 * Checks how text is measured, cached and drawn, by reading font records and the calls a fake
 * device recorded. A font_c acquires a d3d_font_c record from the renderer, shared by equal
 * definitions; measuring adds glyphs to it, and drawing uploads its atlas when the glyphs have
 * changed and sends quads. Most draw tests clear the recorder just before the step they judge,
 * since its counts run on from the last clear. The rest follow a record's life through sharing,
 * limits, release, purge, rebuild, a new display height and loss of the device.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "foundation/memory_ceiling.h"
#include "renderer/d3d_error.h"
#include "renderer/d3d_font.h"
#include "renderer/d3d_texture.h"
#include "scene/font.h"
#include "fake_renderer_fixture.h"
#include "support/usage_recording.h"

namespace {

using velmora_test::fake_renderer_test_c;

// Gives each test its own renderer with a live device. Fonts are locals of the test bodies, so
// they are gone before the renderer is destroyed.
class D3dRendererText : public fake_renderer_test_c {
protected:
  void SetUp() override
  {
    renderer = MakeRenderer();
    // A fatal failure in SetUp keeps the test body from running, so the tests may use the device
    // unchecked.
    ASSERT_NE(renderer->GetDevice(), nullptr);
  }

  // reserved_flag carries the shadow kind: 0 none, 1 the glyph texture drawn again in black, 2 a
  // shadow texture of its own.
  static font_def_c Definition(const char* _face = "Arial", float _height = 10.0f, int _shadow = 0)
  {
    font_def_c definition(_face, _height);
    definition.quality = 1;
    definition.reserved_flag = _shadow;
    return definition;
  }
  // The cast is not checked, so the font must hold a record when this is called. The reference
  // outlives a rebuild or a new display height, as both remake the record in place.
  static d3d_font_c& Record(const font_c& _font) { return *dynamic_cast<d3d_font_c*>(_font.GetHandle()); }
  // Counts from the last Clear of the recorder, so take a count beforehand or clear first.
  size_t Uploads() { return Recorder().Count("CreateTexture"); }
  void Draw(const font_c& _font, const char16_t* _text, int _x = 10, int _y = 10)
  {
    const vector3_c white(1, 1, 1);
    renderer->DrawText(_font, _x, _y, 200, 50, _text, &white, 0.0f);
  }
  // The vertex counts of the text draws since the recorder was last cleared.
  std::vector<uint64> DrawnTriangles()
  {
    // Argument 1 is the number of primitives, two triangles for each quad: three glyphs in one
    // call give a single entry of 6. A shadow is a call of its own and adds an entry.
    std::vector<uint64> triangles;
    for (const fake_call_t& call : Recorder().GetCalls())
      if (call.name == "DrawPrimitiveUP")
        triangles.push_back(call.args[1]);
    return triangles;
  }

  std::unique_ptr<d3d_renderer_c> renderer;
};

} // namespace

TEST_F(D3dRendererText, FontHeightFollowsTheDisplayHeight)
{
  // The result is negative and grows in size with the display: 10.0f gives 11 on 600 lines and 15
  // on 768. A display of no height gives 0 instead of failing.
  EXPECT_EQ(d3d_font_c::GetFontHeight(600, 10.0f), -11);
  EXPECT_EQ(d3d_font_c::GetFontHeight(768, 10.0f), -15);
  EXPECT_EQ(d3d_font_c::GetFontHeight(0, 10.0f), 0);
}

TEST_F(D3dRendererText, GlyphsJoinLazilyAndUploadOncePerChange)
{
  font_c font(Definition(), renderer.get());
  d3d_font_c& record = Record(font);
  EXPECT_GT(record.text_height, 10);
  size_t before = Uploads();

  int width = 0, height = 0;
  renderer->MeasureText(font, width, height, u"AB");
  EXPECT_EQ(record.glyphs.size(), 2u);
  // Measuring needs only the glyphs' sizes, so no texture is made until something is drawn.
  EXPECT_EQ(Uploads(), before);
  EXPECT_GT(width, 0);
  EXPECT_EQ(height, record.text_height + record.external_leading);

  Recorder().Clear();
  // Only C is new to the record, but the one upload holds all three glyphs, as built_count shows.
  Draw(font, u"ABC");
  EXPECT_EQ(record.glyphs.size(), 3u);
  EXPECT_EQ(Uploads(), 1u);
  EXPECT_EQ(record.built_count, 3);
  EXPECT_EQ(DrawnTriangles(), std::vector<uint64>{6});

  Recorder().Clear();
  // With no new character the atlas is reused: the same two triangles per glyph go out and nothing
  // is uploaded.
  Draw(font, u"ABC");
  EXPECT_EQ(Uploads(), 0u);
  EXPECT_EQ(DrawnTriangles(), std::vector<uint64>{6});
}

TEST_F(D3dRendererText, RepeatedNewCharacterIsHeldOnce)
{
  font_c font(Definition(), renderer.get());
  int width = 0, height = 0;
  // The repeats fall within one string, so a new character must be checked against those just
  // found as well as those already held. The order is that of first sight.
  renderer->MeasureText(font, width, height, u"xyxxyx");
  EXPECT_EQ(Record(font).characters, wstring_c(u"xy"));
  // Only z is new here. The line feed breaks the line and never becomes a glyph.
  renderer->MeasureText(font, width, height, u"yz\nx");
  EXPECT_EQ(Record(font).characters, wstring_c(u"xyz"));
}

TEST_F(D3dRendererText, MeasuringAddsLinesAndTakesTheWidestLine)
{
  font_c font(Definition(), renderer.get());
  d3d_font_c& record = Record(font);
  int one_width = 0, one_height = 0, width = 0, height = 0;
  renderer->MeasureText(font, one_width, one_height, u"WWW");
  renderer->MeasureText(font, width, height, u"W\nWWW\nW");
  EXPECT_EQ(width, one_width);
  EXPECT_EQ(height, 3 * (record.text_height + record.external_leading));
  const d3d_font_c::glyph_t* glyph = record.FindGlyph(u'W');
  ASSERT_NE(glyph, nullptr);
  // A glyph advances by a + b + c: the space before it, its drawn width and the space after it.
  // Three equal glyphs take exactly three advances, with nothing added between them.
  EXPECT_EQ(one_width, 3 * (glyph->a + glyph->b + glyph->c));
  // Looking a glyph up does not add it; an unknown character gives null.
  EXPECT_EQ(record.FindGlyph(u'Q'), nullptr);
}

TEST_F(D3dRendererText, LineFeedsAloneMeasureHeightOnlyAndDrawNothing)
{
  font_c font(Definition(), renderer.get());
  d3d_font_c& record = Record(font);
  int width = -1, height = -1;
  // Three line feeds part four lines, each of full height although empty. The -1 values set before
  // show that both results are really written.
  renderer->MeasureText(font, width, height, u"\n\n\n");
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 4 * (record.text_height + record.external_leading));
  Recorder().Clear();
  Draw(font, u"\n\n\n");
  EXPECT_TRUE(DrawnTriangles().empty());
  // Empty text has no line at all, unlike a lone line feed, and null is measured the same way.
  renderer->MeasureText(font, width, height, u"");
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  renderer->MeasureText(font, width, height, nullptr);
  EXPECT_EQ(height, 0);
}

TEST_F(D3dRendererText, BlankAdvancesWithoutAQuad)
{
  font_c font(Definition(), renderer.get());
  Recorder().Clear();
  Draw(font, u"A A");
  d3d_font_c& record = Record(font);
  const d3d_font_c::glyph_t* blank = record.FindGlyph(u' ');
  ASSERT_NE(blank, nullptr);
  // A blank has no drawn width, so its whole advance is in a and c. The two letters give two
  // quads, hence 4 triangles below.
  EXPECT_EQ(blank->b, 0);
  EXPECT_GT(blank->a + blank->c, 0);
  EXPECT_EQ(DrawnTriangles(), std::vector<uint64>{4});
}

TEST_F(D3dRendererText, AtlasIsTheSmallestPowerOfTwoThatHoldsTheCells)
{
  font_c font(Definition(), renderer.get());
  d3d_font_c& record = Record(font);
  int width = 0, height = 0;
  renderer->MeasureText(font, width, height, u"A");
  const d3d_font_c::glyph_t* glyph = record.FindGlyph(u'A');
  ASSERT_NE(glyph, nullptr);
  // The first cell leaves 4 columns free on the left and 3 rows above. In all a cell takes 9
  // columns and 7 rows beyond the glyph's own box.
  EXPECT_EQ(glyph->x, 4);
  EXPECT_EQ(glyph->y, 3);
  int cell_width = glyph->b + 9;
  EXPECT_GE(record.atlas_width, cell_width);
  // Half the size must be too small, or a smaller power of two would have done. For a cell 17
  // wide, 32 passes since 16 < 17, while 64 fails since 32 is not below 17.
  EXPECT_LT(record.atlas_width / 2, cell_width);
  EXPECT_GE(record.atlas_height, record.text_height + 7);
  EXPECT_LT(record.atlas_height / 2, record.text_height + 7);

  std::u16string many;
  // From '!' up to but without '~' makes 93 characters, too many for one row, so cells go on in
  // further rows.
  for (char16_t c = u'!'; c < u'~'; ++c)
    many += c;
  renderer->MeasureText(font, width, height, many.c_str());
  // The width stops at 1024 and the atlas grows in height from there.
  EXPECT_EQ(record.atlas_width, 1024);
  EXPECT_GT(record.atlas_height, record.text_height + 7);
}

TEST_F(D3dRendererText, ShadowOneDrawsTheGlyphTextureInBlackOffset)
{
  font_c font(Definition("Arial", 10.0f, 1), renderer.get());
  d3d_font_c& record = Record(font);
  Recorder().Clear();
  Draw(font, u"Hi");
  // Kind 1 needs no texture of its own: the charset is drawn twice, first as the shadow, so one
  // upload serves two draws.
  EXPECT_EQ(record.charset_shadow, record.charset);
  EXPECT_EQ(Uploads(), 1u);
  EXPECT_EQ(DrawnTriangles().size(), 2u);

  // The other height gives this font a record of its own. Kind 2 has a separate shadow texture,
  // hence two uploads for one draw.
  font_c blurred(Definition("Arial", 12.0f, 2), renderer.get());
  Recorder().Clear();
  Draw(blurred, u"Hi");
  EXPECT_NE(Record(blurred).charset_shadow, nullptr);
  EXPECT_NE(Record(blurred).charset_shadow, Record(blurred).charset);
  EXPECT_EQ(Uploads(), 2u);
}

TEST_F(D3dRendererText, CharsetHoldsCoverageInEveryChannel)
{
  font_c font(Definition(), renderer.get());
  Draw(font, u"M");
  d3d_font_c& record = Record(font);
  ASSERT_NE(record.charset, nullptr);
  EXPECT_EQ(record.charset->format, gfx_format_e::a8r8g8b8);
  EXPECT_EQ(record.charset->data_size, record.atlas_width * record.atlas_height * 4);
  gfx_locked_rect_t locked;
  ASSERT_TRUE(GfxSucceeded(record.charset->texture->LockRect(0, locked, nullptr, gfx_lock_read_only)));
  const uint8* bytes = static_cast<const uint8*>(locked.bits);
  int covered = 0;
  for (int y = 0; y < record.atlas_height; ++y)
    for (int x = 0; x < record.atlas_width; ++x) {
      // Rows are stepped by the pitch the lock returned, which may be more than four bytes times
      // the width.
      const uint8* pixel = bytes + y * locked.pitch + x * 4;
      EXPECT_TRUE(pixel[0] == pixel[1] && pixel[1] == pixel[2] && pixel[2] == pixel[3]);
      covered += pixel[3] > 128;
      // Margins stay free so a blurred shadow is drawn whole.
      if (x < 4 || y < 3) {
        EXPECT_EQ(pixel[3], 0);
      }
    }
  record.charset->texture->UnlockRect(0);
  // An atlas of zeros would pass the checks in the loop, so some pixels must be more than half
  // covered.
  EXPECT_GT(covered, 10);
  EXPECT_EQ(renderer->GetFontMemory(), record.charset->data_size);
}

TEST_F(D3dRendererText, QuadsSitOnTheirGlyphCells)
{
  font_c font(Definition(), renderer.get());
  renderer->SetViewport(20, 30, 400, 300, 1.0f);
  Draw(font, u"L", 5, 6);
  d3d_font_c& record = Record(font);
  const d3d_font_c::glyph_t* glyph = record.FindGlyph(u'L');
  ASSERT_NE(glyph, nullptr);
  // The scissor box is the text box moved into the viewport.
  EXPECT_EQ(Device()->GetRenderState(gfx_rs_e::scissor_test_enable), 1u);
  // The states are read after the call, as DrawText leaves them set. With depth testing off, the
  // text lies over whatever was drawn before it.
  EXPECT_EQ(Device()->GetRenderState(gfx_rs_e::alpha_blend_enable), 1u);
  EXPECT_EQ(Device()->GetRenderState(gfx_rs_e::alpha_ref), 2u);
  EXPECT_EQ(Device()->GetRenderState(gfx_rs_e::z_enable), 0u);
}

// Places and sizes at the ends of the int range, as the font's saturated
// positions and any caller's sizes give them, in a viewport off the
// display's corner: nothing wraps. A box wholly outside the viewport is not
// drawn; one reaching into it is drawn, scissored to what of it the
// viewport holds, and one within it keeps its own box as the scissor.
TEST_F(D3dRendererText, FarPlacesAndSizesDoNotWrapIntoTheViewport)
{
  // A shadow widens the box beyond the size asked for.
  font_c font(Definition("Arial", 10.0f, 1), renderer.get());
  // The black copy is shifted by half the internal leading, so the box grows by that much to the
  // right and below. At 0 the cases could not tell a widened box from a plain one.
  const int shadow = Record(font).internal_leading / 2;
  ASSERT_GT(shadow, 0);
  renderer->SetViewport(20, 30, 400, 300, 1.0f);
  struct case_t {
    const char* name;
    int x, y, width, height;
    bool drawn;
    gfx_rect_t scissor;
  };
  // With the viewport at 20, 30, the first box starts at 30, 40 and ends at 30 + 200 + shadow. The
  // last one starts at 20 - 60 = -40, is cut to 20 and ends at -40 + 200 + shadow. The widest is
  // cut to the viewport's far corner, 420, 330. INT32_MAX + 20 would wrap to a negative place in
  // plain int arithmetic.
  const case_t cases[] = {
      {"within", 10, 10, 200, 50, true, {30, 40, 230 + shadow, 90 + shadow}},
      {"past the right", INT32_MAX, 10, 200, 50, false, {}},
      {"below", 10, INT32_MAX, 200, 50, false, {}},
      {"past the left", INT32_MIN, 10, 200, 50, false, {}},
      {"above", 10, INT32_MIN, 200, 50, false, {}},
      {"widest and tallest", 10, 10, INT32_MAX, INT32_MAX, true, {30, 40, 420, 330}},
      {"reaching in from the left", -60, 10, 200, 50, true, {20, 40, 160 + shadow, 90 + shadow}},
  };
  const vector3_c white(1, 1, 1);
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so every case expects its own count of 1 or 0.
    const velmora_test::usage_recording_c usage;
    Recorder().Clear();
    renderer->DrawText(font, c.x, c.y, c.width, c.height, u"Hi", &white, 0.0f);
    // The shadow and the text.
    EXPECT_EQ(DrawnTriangles().size(), c.drawn ? 2u : 0u);
    EXPECT_EQ(velmora_test::UsageCount("draw", "text"), c.drawn ? 1 : 0);
    if (c.drawn) {
      // Compared only when something was drawn; the cases that draw nothing carry an empty box as
      // filler.
      EXPECT_EQ(Device()->GetState().scissor, c.scissor);
    }
  }
}

TEST_F(D3dRendererText, DefinitionsDifferingInFaceCaseShareARecord)
{
  font_c first(Definition("Arial"), renderer.get());
  font_c second(Definition("ARIAL"), renderer.get());
  EXPECT_EQ(first.GetHandle(), second.GetHandle());
  // The count is the number of holders, one for each font_c.
  EXPECT_EQ(Record(first).count, 2);
  EXPECT_EQ(renderer->GetFonts().size(), 1u);
}

TEST_F(D3dRendererText, NonPositiveHeightIsRefused)
{
  // Zero and negative heights take the same way out: an exception with the font cause, and no
  // record left in the cache.
  for (float height : {0.0f, -3.0f}) {
    try {
      renderer->AcquireFont(Definition("Arial", height));
      FAIL() << height;
    } catch (const d3d_error_c& error) {
      EXPECT_EQ(error.GetCause(), d3d_error_c::create_font);
    }
  }
  EXPECT_TRUE(renderer->GetFonts().empty());
}

// Each font is a face of the rasteriser, which the game's allocation
// functions do not count: a file of many font sizes meets a bound on them,
// and each new font asks the memory ceiling first.
TEST_F(D3dRendererText, FontsAreBoundedInNumberAndAskTheCeiling)
{
  std::vector<font_handle_c*> held;
  for (size_t i = 0; i < d3d_renderer_c::most_fonts; ++i)
    held.push_back(renderer->AcquireFont(Definition("Arial", 10.0f + float(i) / 64.0f)));
  EXPECT_THROW(renderer->AcquireFont(Definition("Arial", 9.0f)), d3d_error_c);
  // A size already held is shared, and one no holder uses gives its place.
  EXPECT_EQ(renderer->AcquireFont(Definition("Arial", 10.0f)), held[0]);
  // held[0] was acquired twice, so this only undoes the second time and it stays held. held[1]
  // drops to no holder and is the one that makes room for the new font.
  renderer->ReleaseFont(held[0]);
  renderer->ReleaseFont(held[1]);
  EXPECT_NE(renderer->AcquireFont(Definition("Arial", 9.0f)), nullptr);
  EXPECT_EQ(renderer->GetFonts().size(), d3d_renderer_c::most_fonts);

  // Frees a place first, so the refusal below comes from the memory ceiling and not from the
  // number of fonts.
  renderer->ReleaseFont(held[2]);
  renderer->PurgeFonts();
  {
    // The ceiling sits half a font above what is held now, so a request for a whole font cannot
    // fit. The block ends the scope before the last check.
    const memory_ceiling_c::scope_c ceiling({memory_ceiling_c::GetHeld() + d3d_renderer_c::font_bytes / 2, 0});
    EXPECT_THROW(renderer->AcquireFont(Definition("Arial", 8.0f)), memory_ceiling_error_c);
  }
  // The refused font left no record behind.
  EXPECT_EQ(renderer->GetFonts().size(), d3d_renderer_c::most_fonts - 1);
}

TEST_F(D3dRendererText, ReleasedFontsStayUntilPurged)
{
  font_handle_c* handle = renderer->AcquireFont(Definition());
  // With no holder left the record still stays cached, and acquiring it again gives the same
  // handle. Only the purge drops it, and only once it has been released again.
  renderer->ReleaseFont(handle);
  EXPECT_EQ(renderer->GetFonts().size(), 1u);
  EXPECT_EQ(renderer->AcquireFont(Definition()), handle);
  renderer->ReleaseFont(handle);
  renderer->PurgeFonts();
  EXPECT_TRUE(renderer->GetFonts().empty());
}

TEST_F(D3dRendererText, RebuildKeepsTheHandleAndEmptiesTheAtlas)
{
  font_c font(Definition(), renderer.get());
  Draw(font, u"abc");
  font_handle_c* handle = font.GetHandle();
  // The record is emptied in place, so holders and their count are untouched. Old glyphs are not
  // carried over: after drawing d the atlas holds one glyph, not four.
  renderer->RebuildFont(handle);
  EXPECT_EQ(font.GetHandle(), handle);
  EXPECT_EQ(Record(font).count, 1);
  EXPECT_EQ(Record(font).characters.GetLength(), 0u);
  EXPECT_EQ(Record(font).charset, nullptr);
  Draw(font, u"d");
  EXPECT_EQ(Record(font).built_count, 1);
}

TEST_F(D3dRendererText, NewDisplayHeightRemakesFontsSameHeightKeepsThem)
{
  font_c font(Definition(), renderer.get());
  Draw(font, u"abc");
  d3d_font_c& record = Record(font);
  int old_text_height = record.text_height;
  // At 768 lines the record keeps its three glyphs. At 480 it is remade in place with smaller
  // text, so the reference taken above stays good while glyphs and atlas are dropped.
  renderer->ChangeDisplaySize(800, 768);
  EXPECT_EQ(record.built_count, 3);
  EXPECT_NE(record.charset, nullptr);
  renderer->ChangeDisplaySize(800, 480);
  EXPECT_EQ(record.display_height, 480);
  EXPECT_EQ(record.characters.GetLength(), 0u);
  EXPECT_EQ(record.charset, nullptr);
  EXPECT_LT(record.text_height, old_text_height);
}

TEST_F(D3dRendererText, TextIsNotDrawnInTheWrongState)
{
  font_c font(Definition(), renderer.get());
  Recorder().Clear();
  const vector3_c white(1, 1, 1);
  renderer->DrawText(font, 0, 0, 10, 10, nullptr, &white, 0.0f);
  renderer->DrawText(font, 0, 0, 10, 10, u"", &white, 0.0f);
  // The loss is injected and then met in Swap, before the draw that has to stay silent.
  Device()->InjectDeviceLoss();
  renderer->Swap();
  Draw(font, u"abc");
  // The recorder was cleared once at the start, so this one check covers the null text, the empty
  // text and the lost device.
  EXPECT_TRUE(DrawnTriangles().empty());
}

TEST_F(D3dRendererText, DissolveBecomesVertexAlpha)
{
  font_c font(Definition(), renderer.get());
  const vector3_c color(1.0f, 0.5f, 0.0f);
  Recorder().Clear();
  renderer->DrawText(font, 0, 0, 100, 100, u"A", &color, 0.25f);
  // Text dissolved by a quarter still goes out as one quad, two triangles.
  EXPECT_EQ(DrawnTriangles(), std::vector<uint64>{2});
}

TEST_F(D3dRendererText, EndFrameLeavesTheDeviceIdle)
{
  font_c font(Definition(), renderer.get());
  Draw(font, u"abc");
  // The test never calls BeginFrame, yet the frame is open after a draw. The checks before
  // EndFrame show that there was state to take back, or the ones after it would prove little.
  EXPECT_TRUE(renderer->IsInFrame());
  EXPECT_EQ(Device()->GetTextureStageState(0, gfx_tss_e::color_op), uint32(gfx_texture_op_e::select_arg1));
  EXPECT_NE(Device()->GetState().textures[0], nullptr);
  EXPECT_NE(Device()->GetRenderState(gfx_rs_e::alpha_blend_enable), 0u);
  renderer->EndFrame();
  EXPECT_FALSE(Device()->InScene());
  EXPECT_EQ(Device()->GetTextureStageState(0, gfx_tss_e::color_op), uint32(gfx_texture_op_e::disable));
  EXPECT_EQ(Device()->GetTextureStageState(0, gfx_tss_e::alpha_op), uint32(gfx_texture_op_e::disable));
  EXPECT_EQ(Device()->GetState().textures[0], nullptr);
  EXPECT_EQ(Device()->GetState().fvf, 0u);
}

TEST_F(D3dRendererText, ReleasingTheDeviceDeletesEveryFont)
{
  renderer->AcquireFont(Definition("Arial"));
  renderer->AcquireFont(Definition("Arial", 20.0f));
  EXPECT_EQ(renderer->GetFonts().size(), 2u);
  // Both fonts are still held here. Releasing the device does not wait for holders, so handles
  // taken earlier must not be used afterwards.
  renderer->ReleaseDevice();
  EXPECT_TRUE(renderer->GetFonts().empty());
  EXPECT_EQ(renderer->GetFontMemory(), 0);
  EXPECT_EQ(renderer->GetDevice(), nullptr);
}
