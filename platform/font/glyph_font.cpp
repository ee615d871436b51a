/*
 * Turns a font description into a FreeType face and draws its characters. Create has fontconfig
 * pick the file, opens it, sets the pixel size and works out the metrics and line positions once.
 * Measuring and drawing both go through Render, which leaves its result in the face's single glyph
 * slot. Each render overwrites the one before, so even the const methods share changing state, and
 * calls on one font must not overlap.
 */
#include "platform/font/glyph_font.h"

#include <algorithm>
#include <cmath>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

namespace {

// Sizes beyond this are refused: a height comes from data files.
constexpr int max_pixel_height = 2048;

// The file and face index fontconfig matches for the description.
bool MatchFace(const glyph_font_desc_t& _desc, std::string& _file, int& _index)
{
  if (!FcInit())
    return false;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern)
    return false;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(_desc.face.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, _desc.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, _desc.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Both substitutions must come before the match: the first applies the configured aliases for
  // the family name, the second fills in properties still unset.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match)
    return false;
  FcChar8* file = nullptr;
  int index = 0;
  bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
  if (found) {
    // The string belongs to the matched pattern, so it is copied before the pattern is destroyed.
    _file = reinterpret_cast<const char*>(file);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch)
      index = 0;
    _index = index;
  }
  FcPatternDestroy(match);
  return found;
}

// Converts 26.6 fixed point to whole pixels, rounding down. Callers add 32, half a pixel, to round
// to nearest: 10.5 pixels is 672, and (672 + 32) >> 6 gives 11.
int Floor26(FT_Pos _value) { return int(_value >> 6); }

} // namespace

// Owns the FreeType handles. The face goes before the library it was made from, and the null
// checks let Create return at any stage without leaking.
struct glyph_font_c::face_t {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~face_t()
  {
    if (face)
      FT_Done_Face(face);
    if (library)
      FT_Done_FreeType(library);
  }
};

std::unique_ptr<glyph_font_c> glyph_font_c::Create(const glyph_font_desc_t& _desc)
{
  if (_desc.height == 0 || std::abs(_desc.height) > max_pixel_height)
    return nullptr;
  std::string file;
  int index = 0;
  if (!MatchFace(_desc, file, index))
    return nullptr;
  auto face = std::make_unique<face_t>();
  // The order matters: the face needs the library, and the scalable test needs the face.
  if (FT_Init_FreeType(&face->library) != 0 || FT_New_Face(face->library, file.c_str(), index, &face->face) != 0 ||
      !FT_IS_SCALABLE(face->face))
    return nullptr;
  FT_Face ft = face->face;

  // Ascent and descent of the cell as the face's Windows metrics give them,
  // else as its horizontal header does.
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  const TT_HoriHeader* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(ft, FT_SFNT_HHEA));
  // FreeType marks an absent OS/2 table with version 0xFFFF. The Windows descent counts downwards
  // as positive while the face's descender is negative, hence the sign change.
  double units_ascent = os2 && os2->version != 0xFFFF ? os2->usWinAscent : ft->ascender;
  double units_descent = os2 && os2->version != 0xFFFF ? os2->usWinDescent : -ft->descender;
  if (units_ascent + units_descent <= 0)
    return nullptr;
  double em_units = ft->units_per_EM;
  // A positive height is shared out over the whole cell: for height 20, 1000 units per em and a
  // cell of 1250 units, the em is 20 * 1000 / 1250 = 16 pixels.
  double em_pixels = _desc.height < 0 ? -_desc.height : _desc.height * em_units / (units_ascent + units_descent);
  FT_UInt pixel_size = FT_UInt(std::max(1L, std::lround(em_pixels)));
  if (FT_Set_Pixel_Sizes(ft, 0, pixel_size) != 0)
    return nullptr;
  // Based on the rounded size, so the metrics agree with the glyphs actually rendered.
  double scale = pixel_size / em_units;

  std::unique_ptr<glyph_font_c> font(new glyph_font_c(_desc, std::move(face)));
  glyph_metrics_t& metrics = font->metrics;
  // The small subtraction keeps floating-point noise on a whole number from adding a pixel.
  metrics.ascent = int(std::ceil(units_ascent * scale - 1e-6));
  metrics.descent = int(std::ceil(units_descent * scale - 1e-6));
  metrics.height = metrics.ascent + metrics.descent;
  metrics.internal_leading = std::max(0, metrics.height - int(pixel_size));
  if (hhea) {
    // Only the part of the line gap that the cell does not already cover counts: gap 200, cell
    // 1250 and header height 1100 leave 200 - 150 = 50 units.
    double gap = hhea->Line_Gap - ((units_ascent + units_descent) - (hhea->Ascender - hhea->Descender));
    metrics.external_leading = std::max(0, int(std::lround(gap * scale)));
  }
  // Styles are imitated only where the matched face lacks them; otherwise they would be applied
  // twice.
  font->synthetic_bold = _desc.bold && !(ft->style_flags & FT_STYLE_FLAG_BOLD);
  font->synthetic_italic = _desc.italic && !(ft->style_flags & FT_STYLE_FLAG_ITALIC);
  font->line_thickness = std::max(1, int(std::lround(std::max<int>(ft->underline_thickness, 1) * scale)));
  // FreeType gives the position as negative below the baseline; the field counts downwards.
  font->underline_position = std::max(1, int(std::lround(-ft->underline_position * scale)));
  font->strikeout_position = os2 && os2->version != 0xFFFF && os2->yStrikeoutPosition > 0
                                 ? int(std::lround(os2->yStrikeoutPosition * scale))
                                 : metrics.ascent / 3;
  return font;
}

glyph_font_c::glyph_font_c(const glyph_font_desc_t& _desc, std::unique_ptr<face_t> _face)
    : desc(_desc), face(std::move(_face))
{
}

glyph_font_c::~glyph_font_c() = default;

// A character the face does not map gets glyph 0, its missing-glyph shape, and can still succeed.
// The hinting target follows the render mode, so plain glyphs are fitted for one-bit output.
bool glyph_font_c::Render(char16_t _character) const
{
  FT_Face ft = face->face;
  FT_UInt glyph = FT_Get_Char_Index(ft, _character);
  FT_Int32 load = desc.quality == glyph_quality_e::plain ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL;
  if (FT_Load_Glyph(ft, glyph, FT_LOAD_DEFAULT | load) != 0)
    return false;
  if (synthetic_italic && ft->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    // A slant of about 12 degrees, as an oblique face would have.
    FT_Matrix shear = {0x10000, 0x0366A, 0, 0x10000};
    // In 16.16 fixed point 0x0366A is about 0.2126, the tangent of 12 degrees. The outline must be
    // sheared before it is rendered to a bitmap.
    FT_Outline_Transform(&ft->glyph->outline, &shear);
  }
  if (synthetic_bold)
    FT_GlyphSlot_Embolden(ft->glyph);
  return FT_Render_Glyph(ft->glyph, desc.quality == glyph_quality_e::plain ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) == 0;
}

bool glyph_font_c::GetCharABCWidths(char16_t _character, glyph_abc_t& _abc) const
{
  if (!Render(_character))
    return false;
  FT_GlyphSlot slot = face->face->glyph;
  int advance = Floor26(slot->advance.x + 32);
  _abc.b = int(slot->bitmap.width);
  // A blank character has no black box, so its whole advance goes to c. Otherwise c may be
  // negative, where the glyph reaches past the next pen position.
  _abc.a = _abc.b > 0 ? slot->bitmap_left : 0;
  _abc.c = advance - _abc.a - _abc.b;
  return true;
}

void glyph_font_c::DrawCharacter(uint8* _bitmap, int _width, int _height, int _pitch, int _x, int _y,
                                 char16_t _character) const
{
  if (!_bitmap || _width <= 0 || _height <= 0 || !Render(_character))
    return;
  FT_GlyphSlot slot = face->face->glyph;
  const FT_Bitmap& source = slot->bitmap;
  int left = _x + slot->bitmap_left;
  // bitmap_top counts up from the baseline: with _y 10, ascent 15 and bitmap_top 12, the first row
  // is 13.
  int top = _y + metrics.ascent - slot->bitmap_top;
  for (int row = 0; row < int(source.rows); ++row) {
    int y = top + row;
    if (y < 0 || y >= _height)
      continue;
    const uint8* line = source.buffer + row * source.pitch;
    for (int column = 0; column < int(source.width); ++column) {
      int x = left + column;
      if (x < 0 || x >= _width)
        continue;
      // One-bit rows are packed with the leftmost pixel in the highest bit: column 10 is bit 5 of
      // byte 1.
      uint8 coverage = source.pixel_mode == FT_PIXEL_MODE_MONO ? ((line[column >> 3] >> (7 - (column & 7))) & 1) * 255
                                                                : line[column];
      uint8& target = _bitmap[y * _pitch + x];
      target = std::max(target, coverage);
    }
  }
  if (!desc.underline && !desc.strikeout)
    return;
  // Lines span the advance, not the black box, so they join up between neighbouring characters and
  // also appear under spaces.
  int advance = Floor26(slot->advance.x + 32);
  auto line = [&](int _top) {
    for (int y = _top; y < _top + line_thickness; ++y)
      for (int x = _x; x < _x + advance; ++x)
        if (x >= 0 && x < _width && y >= 0 && y < _height)
          _bitmap[y * _pitch + x] = 255;
  };
  int baseline = _y + metrics.ascent;
  if (desc.underline)
    line(baseline + underline_position - line_thickness / 2);
  if (desc.strikeout)
    line(baseline - strikeout_position - line_thickness / 2);
}
