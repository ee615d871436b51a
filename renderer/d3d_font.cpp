/*
 * Makes a system font at a size scaled to the display height and keeps an atlas of the characters
 * used with it. AddCharacters collects text, LayoutGlyphs gives the collected characters their
 * cells, and BuildCharset draws and uploads them; they have to run in that order, since each works
 * from what the one before left. MeasureText runs the first two itself. Comparing the number of
 * characters with the glyphs and with built_count tells whether a step is out of date.
 */
#include "renderer/d3d_font.h"

#include <algorithm>

#include "image/texture_image.h"
#include "renderer/d3d_error.h"
#include "renderer/d3d_texture.h"

namespace {

// Cell margins around a glyph's box, wide enough for a blurred shadow.
constexpr int margin_left = 4;
constexpr int margin_top = 3;
constexpr int cell_extra_width = 9;   // 4 left, 5 right
constexpr int cell_extra_height = 7;  // 3 top, 4 bottom

// The face's character height when the size rounds to nothing.
constexpr int default_font_height = -12;

} // namespace

// The product is cut toward zero, not rounded: display height 768 and definition height 10 give
// -15.05, so -15. A result between -1 and 0 becomes 0, which CreateGdiFont replaces.
int d3d_font_c::GetFontHeight(int _display_height, float _definition_height)
{
  return int(double(uint(_display_height)) * 0.1411111 * double(_definition_height) * -0.013888889);
}

d3d_font_c::d3d_font_c(gfx_device_c* _device, const string_c& _key, const font_def_c& _definition, int _display_height)
    : key(_key), device(_device), definition(_definition), display_height(_display_height)
{
  // The negated comparison also refuses a NaN height.
  if (!(definition.height > 0.0f) || !CreateGdiFont())
    throw d3d_error_c(d3d_error_c::create_font);
}

d3d_font_c::d3d_font_c(const d3d_font_c& _other)
    : key(_other.key), device(_other.device), definition(_other.definition), display_height(_other.display_height),
      text_height(_other.text_height), internal_leading(_other.internal_leading), external_leading(_other.external_leading)
{
  if (!CreateGdiFont())
    throw d3d_error_c(d3d_error_c::create_font);
}

d3d_font_c& d3d_font_c::operator=(const d3d_font_c& _other)
{
  if (this == &_other)
    return *this;
  // The copy is made before anything here changes, so a throw leaves this record whole. After the
  // swap, fresh destroys the old font and textures.
  d3d_font_c fresh(_other);
  Swap(fresh);
  return *this;
}

// Exchanges the members declared in this class except count, which stays with its record. A new
// member has to be added here too, or assignment would leave its old value behind.
void d3d_font_c::Swap(d3d_font_c& _other)
{
  std::swap(key, _other.key);
  std::swap(device, _other.device);
  std::swap(definition, _other.definition);
  std::swap(display_height, _other.display_height);
  std::swap(gdi_font, _other.gdi_font);
  std::swap(atlas_width, _other.atlas_width);
  std::swap(atlas_height, _other.atlas_height);
  std::swap(text_height, _other.text_height);
  std::swap(internal_leading, _other.internal_leading);
  std::swap(external_leading, _other.external_leading);
  std::swap(characters, _other.characters);
  std::swap(glyphs, _other.glyphs);
  std::swap(charset, _other.charset);
  std::swap(charset_shadow, _other.charset_shadow);
  std::swap(built_count, _other.built_count);
}

d3d_font_c::~d3d_font_c() { DeleteTextures(); }

void d3d_font_c::DeleteTextures()
{
  // With reserved_flag 1 both pointers name one texture, which must be deleted once.
  if (charset_shadow != charset)
    delete charset_shadow;
  delete charset;
  charset = charset_shadow = nullptr;
  built_count = 0;
}

bool d3d_font_c::SetDisplayHeight(int _height)
{
  display_height = _height;
  return CreateGdiFont();
}

bool d3d_font_c::CreateGdiFont()
{
  // Boxes and textures belong to the old font, so they go before the new one is asked for.
  DeleteTextures();
  gdi_font.reset();
  characters = wstring_c();
  glyphs.clear();
  atlas_width = atlas_height = 0;

  glyph_font_desc_t desc;
  desc.face = std::string(definition.name.GetData(), std::min<uint>(definition.name.GetLength(), 31));
  desc.height = GetFontHeight(display_height, definition.height);
  if (desc.height == 0)
    desc.height = default_font_height;
  desc.bold = definition.bold != 0;
  desc.italic = definition.italic != 0;
  desc.underline = definition.underline != 0;
  desc.strikeout = definition.strikeout != 0;
  // Sub-pixel smoothing would colour the coverage the atlas keeps as alpha,
  // so quality 2 and other values smooth as 1 does.
  desc.quality = definition.quality == 0 ? glyph_quality_e::plain : glyph_quality_e::smoothed;
  gdi_font = glyph_font_c::Create(desc);
  if (!gdi_font)
    return false;
  const glyph_metrics_t& metrics = gdi_font->GetMetrics();
  text_height = metrics.height;
  internal_leading = metrics.internal_leading;
  external_leading = metrics.external_leading;
  return true;
}

void d3d_font_c::AddCharacters(const char16_t* _text)
{
  if (!_text)
    return;
  for (; *_text; ++_text) {
    // Skipping characters already held keeps the list free of duplicates, so a position in
    // characters is also the position in glyphs.
    if (*_text == u'\n' || FindGlyphIndex(*_text) >= 0)
      continue;
    characters += *_text;
  }
}

int d3d_font_c::FindGlyphIndex(char16_t _character) const
{
  const char16_t* data = characters.GetData();
  for (uint i = 0; i < characters.GetLength(); ++i)
    if (data[i] == _character)
      return int(i);
  return -1;
}

const d3d_font_c::glyph_t* d3d_font_c::FindGlyph(char16_t _character) const
{
  int index = FindGlyphIndex(_character);
  // A character can be held but not yet laid out, so its index may lie past the end of glyphs.
  if (index < 0 || size_t(index) >= glyphs.size())
    return nullptr;
  return &glyphs[index];
}

bool d3d_font_c::LayoutGlyphs()
{
  int count = int(characters.GetLength());
  // The list grows at its end or is cleared together with glyphs, so equal counts mean the layout
  // is current. With no characters this returns true and the atlas size stays 0.
  if (int(glyphs.size()) == count)
    return true;
  auto fail = [this] {
    atlas_width = atlas_height = 0;
    glyphs.clear();
    return false;
  };
  if (!gdi_font)
    return fail();
  atlas_width = atlas_height = max_atlas_side;
  glyphs.resize(count);
  int x = 0, row_top = 0;
  bool one_row = true;
  const char16_t* data = characters.GetData();
  for (int i = 0; i < count; ++i) {
    glyph_abc_t abc;
    if (!gdi_font->GetCharABCWidths(data[i], abc))
      return fail();
    if (x + abc.b - abc.a + cell_extra_width > atlas_width) {
      row_top += text_height + cell_extra_height;
      x = 0;
      one_row = false;
    }
    if (row_top + text_height + cell_extra_height > atlas_height)
      return fail();
    // The stored position is that of the box inside the margins, not the corner of the cell.
    glyphs[i] = {x + margin_left, row_top + margin_top, abc.a, abc.b, abc.c};
    x += abc.b + cell_extra_width;
  }
  // Halves the width while the row still fits: x = 200 ends at 256. Several rows keep the full
  // width, since they were broken at it.
  if (one_row)
    while (atlas_width / 2 >= x && atlas_width > 1)
      atlas_width /= 2;
  // One row with a text height of 20 needs 27 pixels, so 1024 is halved down to 32.
  while (atlas_height / 2 >= row_top + text_height + cell_extra_height && atlas_height > 1)
    atlas_height /= 2;
  return true;
}

bool d3d_font_c::BuildCharset()
{
  int count = int(characters.GetLength());
  if (charset && built_count == count)
    return true;
  DeleteTextures();
  // Having nothing to draw counts as success and leaves charset null, so a true result does not
  // promise a texture.
  if (count == 0 || atlas_width == 0 || atlas_height == 0 || int(glyphs.size()) != count || !gdi_font)
    return true;

  std::vector<uint8> coverage(size_t(atlas_width) * atlas_height, 0);
  const char16_t* data = characters.GetData();
  for (int i = 0; i < count; ++i)
    gdi_font->DrawCharacter(coverage.data(), atlas_width, atlas_height, atlas_width, glyphs[i].x - glyphs[i].a, glyphs[i].y, data[i]);

  texture_image_c image(atlas_width, atlas_height, format_e::bgra, false, false);
  image_c& level = image.GetImage(0);
  for (int y = 0; y < atlas_height; ++y) {
    uint8* row = level.GetData() + size_t(y) * level.GetPitch();
    for (int x = 0; x < atlas_width; ++x) {
      uint8 value = coverage[size_t(y) * atlas_width + x];
      row[x * 4 + 0] = row[x * 4 + 1] = row[x * 4 + 2] = row[x * 4 + 3] = value;
    }
  }
  if (definition.reserved) {
    // The outline: only the glyphs' edges stay.
    static const int edges[3][3] = {{0, -1, 0}, {-1, 4, -1}, {0, -1, 0}};
    // The weights sum to 0: inside a filled area 4 * 255 - 4 * 255 = 0, while a pixel of 255 with
    // one empty neighbour gives 1020 - 765 = 255.
    level.Filter(edges);
  }
  try {
    charset = new d3d_texture_c(device, "Charset", texture_def_c(), false, gfx_format_e::a8r8g8b8, &image);
  } catch (const std::exception&) {
    return false;
  }
  if (definition.reserved_flag == 1)
    charset_shadow = charset;
  else if (definition.reserved_flag != 0) {
    // Blurs the level in place, so charset has to be created from the sharp image first.
    level.GaussianBlur(2.0f, false);
    try {
      charset_shadow = new d3d_texture_c(device, "Charset Shadow", texture_def_c(), false, gfx_format_e::a8r8g8b8, &image);
    } catch (const std::exception&) {
      // Drops charset as well; with built_count back at 0 the next call builds both again.
      DeleteTextures();
      return false;
    }
  }
  built_count = count;
  return true;
}

void d3d_font_c::MeasureText(const char16_t* _text, int& _width, int& _height)
{
  _width = _height = 0;
  if (!_text || !*_text)
    return;
  AddCharacters(_text);
  // Both results stay 0 when the layout fails.
  if (!LayoutGlyphs())
    return;
  int line_width = 0;
  int height = 0;
  for (const char16_t* p = _text; *p; ++p) {
    if (*p == u'\n') {
      _width = std::max(_width, line_width);
      line_width = 0;
      height += text_height + external_leading;
      continue;
    }
    if (const glyph_t* glyph = FindGlyph(*p))
      line_width += glyph->a + glyph->b + glyph->c;
  }
  // No line feed closes the last line, so it is counted here: two lines with text height 16 and
  // external leading 1 are 34 high.
  _width = std::max(_width, line_width);
  _height = height + text_height + external_leading;
}
