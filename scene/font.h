#pragma once

#include <array>
#include <bitset>

#include "foundation/types.h"
#include "scene/font_def.h"

class font_handle_c;
class renderer_c;

// Alignment flags of font_c::Print.
enum print_flag_e : uint8 {
  print_right = 1,   // the position is the text's right edge
  print_bottom = 2,  // the position is the text's bottom edge
};

// What the HUD, the menus, the level state and the debug overlay hold to
// measure and print text: a description, the renderer's shared font
// resource and the renderer (not owned). Positions and sizes are fractions
// of the display: (0, 0) top left, (1, 1) bottom right.
//
// The first renderer acquires the font, the same renderer again rebuilds
// it, another renderer releases it in the old one and acquires it in the
// new one, null releases it. Without a renderer text measures 0 and
// nothing is drawn; no operation reports an error of its own.
class font_c {
public:
  // Copies the description; with a renderer, acquires the font.
  font_c(const font_def_c& _definition, renderer_c* _renderer);
  // Its own reference to the other's font, in the other's renderer.
  font_c(const font_c& _other);
  // Releases its own font, then takes the other's description and renderer
  // and acquires its own reference there.
  font_c& operator=(const font_c& _other);
  ~font_c();

  void SetRenderer(renderer_c* _renderer);

  // The text's size as fractions of the display; 0 and 0 without a
  // renderer or for a null or empty text (the renderer is then not asked).
  // Sets the renderer's viewport to the whole display.
  void MeasureText(float& _width, float& _height, const char16_t* _text) const;
  float GetTextWidth(const char16_t* _text) const;
  float GetTextHeight(const char16_t* _text) const;
  // Draws the text at the position; _color is 0xRRGGBB (the top byte is not
  // read: the dissolve carries the transparency). Nothing for a null or
  // empty text or a dissolve not below 1. _flags: print_flag_e.
  void Print(float _x, float _y, const char16_t* _text, uint32 _color, float _dissolve, uint8 _flags) const;

  // 8-bit text of the ANSI code page, converted to 16-bit text.
  void MeasureText(float& _width, float& _height, const char* _text) const;
  float GetTextWidth(const char* _text) const;
  float GetTextHeight(const char* _text) const;
  void Print(float _x, float _y, const char* _text, uint32 _color, float _dissolve, uint8 _flags) const;

  // The height of a single blank.
  float GetLineHeight() const;

  const font_def_c& GetDefinition() const { return definition; }
  // The renderer's resource, or null.
  font_handle_c* GetHandle() const { return handle; }
  renderer_c* GetRenderer() const { return renderer; }

private:
  void Acquire(renderer_c* _renderer);
  void Release();

  font_def_c definition;
  font_handle_c* handle = nullptr;
  renderer_c* renderer = nullptr;
};

// The width of a text that grows a character at a time, as GetTextWidth
// gives it for the whole text (the renderer measures a row of text as the
// sum of its characters' widths), in constant time per character: a
// wrapper tries each character of a long text without measuring its row
// anew each time.
class text_width_meter_c {
public:
  explicit text_width_meter_c(const font_c& _font);

  // Appends one 8-bit character of the ANSI code page.
  void Add(char _character);
  // Back to the empty text.
  void Clear() { pixels = 0; }
  float GetWidth() const;

private:
  const font_c& font;
  // Each character's own width in pixels, measured when it first comes.
  std::array<int, 256> widths{};
  std::bitset<256> measured;
  int64 pixels = 0;
};
