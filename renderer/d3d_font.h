#pragma once

#include <memory>
#include <vector>

#include "foundation/string.h"
#include "foundation/wstring.h"
#include "platform/font/glyph_font.h"
#include "platform/graphics/device.h"
#include "scene/font_def.h"
#include "scene/renderer.h"

class d3d_texture_c;

// A font of the renderer: the system font the definition describes at the
// size the display height gives it, and a glyph atlas texture ("Charset",
// and "Charset Shadow" for a blurred shadow) that holds every character
// measured or drawn so far. Characters join lazily: a new one is laid out at
// the next measure or draw and the whole atlas is uploaded again at the next
// draw.
class d3d_font_c : public font_handle_c {
public:
  // A character's box in the atlas and its ABC widths.
  struct glyph_t {
    int x = 0, y = 0;
    int a = 0, b = 0, c = 0;
  };

  static constexpr int max_atlas_side = 1024;

  // Throws d3d_error_c cause 7 when the height is not above 0 or the font
  // cannot be made.
  d3d_font_c(gfx_device_c* _device, const string_c& _key, const font_def_c& _definition, int _display_height);
  // The same font with no characters yet (cause 7 on failure).
  d3d_font_c(const d3d_font_c& _other);
  // Becomes the other font with no characters; on failure (cause 7) the
  // record stays as it was. Keeps its own count.
  d3d_font_c& operator=(const d3d_font_c& _other);
  ~d3d_font_c() override;

  // Makes the font anew for the display height; the atlas refills from the
  // characters drawn afterwards. False when the font cannot be made (the
  // record then has no font and measures nothing).
  bool SetDisplayHeight(int _height);
  bool CreateGdiFont();
  // Appends the characters not yet held (line feeds excepted).
  void AddCharacters(const char16_t* _text);
  const glyph_t* FindGlyph(char16_t _character) const;
  // Places every character's cell in the smallest atlas of powers of two up
  // to 1024 x 1024; false (and no glyphs) when they do not fit.
  bool LayoutGlyphs();
  // Renders the atlas and uploads it when characters were added.
  bool BuildCharset();
  void MeasureText(const char16_t* _text, int& _width, int& _height);

  // The pixel height the font is asked for at a display height (negative:
  // the character height).
  static int GetFontHeight(int _display_height, float _definition_height);

  string_c key;
  int count = 0;
  gfx_device_c* device = nullptr;
  font_def_c definition;
  int display_height = 0;
  std::unique_ptr<glyph_font_c> gdi_font;
  int atlas_width = 0;
  int atlas_height = 0;
  int text_height = 0;
  int internal_leading = 0;
  int external_leading = 0;
  wstring_c characters;
  std::vector<glyph_t> glyphs;
  d3d_texture_c* charset = nullptr;
  d3d_texture_c* charset_shadow = nullptr;
  int built_count = 0;

private:
  void DeleteTextures();
  // The character's position in `characters`, or -1.
  int FindGlyphIndex(char16_t _character) const;
  void Swap(d3d_font_c& _other);
};
