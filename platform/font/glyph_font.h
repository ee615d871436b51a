#pragma once

// Glyphs of a system font for text drawn from a texture atlas: the font's
// metrics, each character's ABC widths, and its coverage drawn into an
// 8-bit bitmap. The face is found by name through fontconfig ("Arial"
// resolves to a metric-compatible face) and rasterised with FreeType.

#include <memory>
#include <string>

#include "foundation/types.h"

enum class glyph_quality_e : int {
  plain,     // no smoothing: coverage is 0 or 255
  smoothed,  // antialiased coverage
};

struct glyph_font_desc_t {
  std::string face;  // family name
  // Negative: the character (em) height in pixels; positive: the cell height
  // (ascent + descent); 0 is refused.
  int height = 0;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeout = false;
  glyph_quality_e quality = glyph_quality_e::smoothed;
};

// The font's vertical metrics in pixels: height = ascent + descent; the
// internal leading is the part of the height above the em square; the
// external leading the gap the face asks for between lines.
struct glyph_metrics_t {
  int height = 0;
  int ascent = 0;
  int descent = 0;
  int internal_leading = 0;
  int external_leading = 0;
};

// Horizontal extent of a character: a from the pen to the black box, b the
// black box's width, c from the box to the next pen position.
struct glyph_abc_t {
  int a = 0;
  int b = 0;
  int c = 0;
};

class glyph_font_c {
public:
  // Null when no face is found or the size is not usable.
  static std::unique_ptr<glyph_font_c> Create(const glyph_font_desc_t& _desc);
  ~glyph_font_c();
  glyph_font_c(const glyph_font_c&) = delete;
  glyph_font_c& operator=(const glyph_font_c&) = delete;

  const glyph_metrics_t& GetMetrics() const { return metrics; }
  const glyph_font_desc_t& GetDesc() const { return desc; }
  // False when the character cannot be rendered.
  bool GetCharABCWidths(char16_t _character, glyph_abc_t& _abc) const;
  // Draws the character with its cell's top-left corner (pen position, top of
  // the ascent) at (_x, _y) into a bitmap of 8-bit coverage, keeping the
  // larger coverage where glyphs meet; parts outside the bitmap are clipped.
  void DrawCharacter(uint8* _bitmap, int _width, int _height, int _pitch, int _x, int _y, char16_t _character) const;

private:
  struct face_t;
  glyph_font_c(const glyph_font_desc_t& _desc, std::unique_ptr<face_t> _face);
  // Loads and renders the character into the face's glyph slot.
  bool Render(char16_t _character) const;

  glyph_font_desc_t desc;
  std::unique_ptr<face_t> face;
  glyph_metrics_t metrics;
  bool synthetic_bold = false;
  bool synthetic_italic = false;
  int underline_position = 0;  // pixels below the baseline
  int strikeout_position = 0;  // pixels above the baseline
  int line_thickness = 1;
};
