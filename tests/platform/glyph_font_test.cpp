/*
 * Checks a glyph font built from a description: its metrics, the a, b and c widths of single
 * characters, and the coverage bytes it draws into a caller's bitmap. Desc fills in a description
 * for one height and quality, and Font turns it into a font, recording a failure when creation
 * returns null. The drawing cases share one pattern: zero a byte buffer, draw one character at a
 * pen position, then scan the bytes for where coverage landed and what values it has. Expected
 * positions come from the font's own widths and ascent, so the cases do not depend on exact glyph
 * shapes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/font/glyph_font.h"

namespace {

glyph_font_desc_t Desc(int _height, glyph_quality_e _quality = glyph_quality_e::smoothed)
{
  glyph_font_desc_t desc;
  desc.face = "Arial";
  desc.height = _height;
  desc.quality = _quality;
  return desc;
}

std::unique_ptr<glyph_font_c> Font(const glyph_font_desc_t& _desc)
{
  auto font = glyph_font_c::Create(_desc);
  // ASSERT_ macros cannot be used in a function that returns a value, so a failure is only
  // recorded here and the caller must still check the pointer before using it.
  EXPECT_NE(font, nullptr) << "no face for " << _desc.face;
  return font;
}

} // namespace

TEST(GlyphFont, MetricsOfACharacterHeight)
{
  auto font = Font(Desc(-20));
  ASSERT_TRUE(font);
  const glyph_metrics_t& metrics = font->GetMetrics();
  EXPECT_EQ(metrics.height, metrics.ascent + metrics.descent);
  EXPECT_GT(metrics.height, 20);
  EXPECT_LT(metrics.height, 26);
  // A negative height asks for the character height without the leading, so a cell of 23 rows for
  // -20 must report an internal leading of 3.
  EXPECT_EQ(metrics.internal_leading, metrics.height - 20);
  EXPECT_GE(metrics.external_leading, 0);
}

TEST(GlyphFont, PositiveHeightIsTheCellHeight)
{
  auto font = Font(Desc(30));
  ASSERT_TRUE(font);
  EXPECT_NEAR(font->GetMetrics().height, 30, 1);
}

TEST(GlyphFont, UnusableSizesAreRefused)
{
  for (int height : {0, 100000, -100000})
    EXPECT_EQ(glyph_font_c::Create(Desc(height)), nullptr) << height;
}

TEST(GlyphFont, AbcWidthsOfLettersAndBlank)
{
  auto font = Font(Desc(-16));
  ASSERT_TRUE(font);
  glyph_abc_t w, i, blank;
  ASSERT_TRUE(font->GetCharABCWidths(u'W', w));
  ASSERT_TRUE(font->GetCharABCWidths(u'i', i));
  ASSERT_TRUE(font->GetCharABCWidths(u' ', blank));
  EXPECT_GT(w.b, i.b);
  EXPECT_GT(w.a + w.b + w.c, i.a + i.b + i.c);
  // A blank has no black box, so its whole advance has to come from a and c.
  EXPECT_EQ(blank.b, 0);
  EXPECT_GT(blank.a + blank.c, 0);
}

TEST(GlyphFont, BoldIsWider)
{
  glyph_font_desc_t bold = Desc(-16);
  bold.bold = true;
  auto regular_font = Font(Desc(-16));
  auto bold_font = Font(bold);
  ASSERT_TRUE(regular_font && bold_font);
  glyph_abc_t regular_m, bold_m;
  ASSERT_TRUE(regular_font->GetCharABCWidths(u'm', regular_m));
  ASSERT_TRUE(bold_font->GetCharABCWidths(u'm', bold_m));
  EXPECT_GT(bold_m.a + bold_m.b + bold_m.c, regular_m.a + regular_m.b + regular_m.c);
}

TEST(GlyphFont, DrawnCoverageLiesInTheBlackBox)
{
  auto font = Font(Desc(-24));
  ASSERT_TRUE(font);
  glyph_abc_t abc;
  ASSERT_TRUE(font->GetCharABCWidths(u'H', abc));
  const int width = 64, height = 40, pen = 10;
  std::vector<uint8> bitmap(width * height, 0);
  font->DrawCharacter(bitmap.data(), width, height, width, pen, 0, u'H');
  // The bounds start inside out, so a bitmap without coverage leaves right at -1 and the assertion
  // after the loop stops the test.
  int left = width, right = -1, top = height, bottom = -1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (bitmap[y * width + x]) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  ASSERT_GE(right, 0);
  EXPECT_EQ(left, pen + abc.a);
  // The last column is inclusive: with a = 1 and b = 14 the black box covers columns 11 to 24.
  EXPECT_EQ(right, pen + abc.a + abc.b - 1);
  EXPECT_GE(top, 0);
  EXPECT_LT(bottom, font->GetMetrics().ascent);
}

TEST(GlyphFont, PlainQualityHasNoIntermediateCoverage)
{
  auto font = Font(Desc(-24, glyph_quality_e::plain));
  ASSERT_TRUE(font);
  std::vector<uint8> bitmap(40 * 40, 0);
  font->DrawCharacter(bitmap.data(), 40, 40, 40, 5, 5, u'O');
  EXPECT_TRUE(std::all_of(bitmap.begin(), bitmap.end(), [](uint8 _value) { return _value == 0 || _value == 255; }));
  // An untouched bitmap would also pass the check above, so a minimum of full pixels proves that
  // something was drawn.
  EXPECT_GT(std::count(bitmap.begin(), bitmap.end(), 255), 20);
}

TEST(GlyphFont, DrawingIsClippedToTheBitmap)
{
  glyph_font_desc_t desc = Desc(-40);
  desc.underline = true;
  desc.strikeout = true;
  auto font = Font(desc);
  ASSERT_TRUE(font);
  // A bitmap inside a larger buffer: nothing may land outside its rows.
  std::vector<uint8> buffer(3 * 16 * 16, 0);
  // The 256 bytes on either side of the bitmap stay zero unless a draw runs over its start or its
  // end.
  uint8* bitmap = buffer.data() + 16 * 16;
  for (int x : {-30, 5, 14})
    for (int y : {-30, 0, 10})
      font->DrawCharacter(bitmap, 16, 16, 16, x, y, u'W');
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + 256, [](uint8 _value) { return _value == 0; }));
  EXPECT_TRUE(std::all_of(buffer.end() - 256, buffer.end(), [](uint8 _value) { return _value == 0; }));
  font->DrawCharacter(nullptr, 16, 16, 16, 0, 0, u'W');
}

TEST(GlyphFont, UnderlineSpansTheAdvance)
{
  glyph_font_desc_t desc = Desc(-20);
  desc.underline = true;
  auto font = Font(desc);
  ASSERT_TRUE(font);
  glyph_abc_t abc;
  ASSERT_TRUE(font->GetCharABCWidths(u' ', abc));
  std::vector<uint8> bitmap(40 * 40, 0);
  font->DrawCharacter(bitmap.data(), 40, 40, 40, 2, 0, u' ');
  int covered = int(std::count(bitmap.begin(), bitmap.end(), 255));
  // A blank has no ink of its own, so the full pixels come from the underline, and one row of it
  // must already cover the advance.
  EXPECT_GE(covered, abc.a + abc.b + abc.c);
}
