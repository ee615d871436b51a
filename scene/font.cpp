/*
 * Places and measures text in fractions of the display, while the renderer works in pixels. A
 * font_c holds one reference to a font resource of its renderer: Acquire takes it, Release gives
 * it back, and the constructors, the assignment and SetRenderer are built from these two. The
 * 8-bit overloads convert their text and call the 16-bit ones, which set the whole display as
 * viewport before they ask the renderer. text_width_meter_c adds up character widths that it
 * measures once and keeps in a table.
 */
#include "scene/font.h"

#include <algorithm>
#include <cstdint>

#include "foundation/vector.h"
#include "foundation/wstring.h"
#include "scene/renderer.h"

namespace {

bool IsEmpty(const char16_t* _text)
{
  return _text == nullptr || *_text == 0;
}

// Text is laid out against the whole display, whatever viewport the frame
// left behind.
void UseWholeDisplay(renderer_c& _renderer)
{
  _renderer.SetRelativeViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
}

float PixelsToFraction(int _pixels, int _side)
{
  return _side != 0 ? static_cast<float>(_pixels) / static_cast<float>(_side) : 0.0f;
}

// A pixel position from a fraction of the display, rounded half up by
// truncation. Positions come from callers and may be anything: values
// beyond the int range (or not numbers) would be undefined to convert, so
// they saturate.
int FractionToPosition(float _fraction, int _side)
{
  const double pixels = static_cast<double>(_side) * _fraction + 0.5;
  // Only a NaN differs from itself. It must go first: it would fail both range tests below and
  // reach the cast.
  if (pixels != pixels) return 0;
  if (pixels <= INT32_MIN) return INT32_MIN;
  if (pixels >= INT32_MAX) return INT32_MAX;
  return static_cast<int>(pixels);
}

// Takes red from the third byte, green from the second and blue from the lowest: 0xFF8000 gives
// about (1, 0.5, 0).
vector3_c ColorOf(uint32 _color)
{
  return vector3_c(static_cast<float>((_color >> 16) & 0xFF) / 255.0f,
                   static_cast<float>((_color >> 8) & 0xFF) / 255.0f, static_cast<float>(_color & 0xFF) / 255.0f);
}

} // namespace

font_c::font_c(const font_def_c& _definition, renderer_c* _renderer) : definition(_definition)
{
  Acquire(_renderer);
}

font_c::font_c(const font_c& _other) : definition(_other.definition)
{
  Acquire(_other.renderer);
}

font_c& font_c::operator=(const font_c& _other)
{
  // Without this test a self-assignment would give its reference back before asking for it again.
  if (this == &_other) return *this;
  Release();
  definition = _other.definition;
  // Cleared before Acquire, so that an exception there leaves a font with neither renderer nor
  // handle, which the destructor passes over.
  renderer = nullptr;
  Acquire(_other.renderer);
  return *this;
}

font_c::~font_c()
{
  Release();
}

void font_c::Acquire(renderer_c* _renderer)
{
  // The renderer is kept only once it holds the font, so a refused font
  // (the renderer's exception) leaves nothing to release.
  if (_renderer != nullptr) handle = _renderer->AcquireFont(definition);
  renderer = _renderer;
}

void font_c::Release()
{
  if (renderer != nullptr && handle != nullptr) renderer->ReleaseFont(handle);
  handle = nullptr;
}

void font_c::SetRenderer(renderer_c* _renderer)
{
  // The handle stays the same through a rebuild, so this font's reference is neither given back
  // nor taken again.
  if (_renderer != nullptr && _renderer == renderer) {
    if (handle != nullptr) renderer->RebuildFont(handle);
    return;
  }
  Release();
  renderer = nullptr;
  Acquire(_renderer);
}

void font_c::MeasureText(float& _width, float& _height, const char16_t* _text) const
{
  // Set before the early return, since GetTextWidth and GetTextHeight pass in variables without a
  // value.
  _width = 0.0f;
  _height = 0.0f;
  if (renderer == nullptr || IsEmpty(_text)) return;
  UseWholeDisplay(*renderer);
  int width = 0;
  int height = 0;
  renderer->MeasureText(*this, width, height, _text);
  _width = PixelsToFraction(width, renderer->GetDisplayWidth());
  _height = PixelsToFraction(height, renderer->GetDisplayHeight());
}

float font_c::GetTextWidth(const char16_t* _text) const
{
  float width;
  float height;
  MeasureText(width, height, _text);
  return width;
}

float font_c::GetTextHeight(const char16_t* _text) const
{
  float width;
  float height;
  MeasureText(width, height, _text);
  return height;
}

void font_c::Print(float _x, float _y, const char16_t* _text, uint32 _color, float _dissolve, uint8 _flags) const
{
  // The negated comparison also turns away a dissolve that is NaN.
  if (renderer == nullptr || IsEmpty(_text) || !(_dissolve < 1.0f)) return;
  UseWholeDisplay(*renderer);
  const int display_width = renderer->GetDisplayWidth();
  const int display_height = renderer->GetDisplayHeight();
  if (display_width == 0 || display_height == 0) return;
  int x = FractionToPosition(_x, display_width);
  int y = FractionToPosition(_y, display_height);
  int width = 0;
  int height = 0;
  renderer->MeasureText(*this, width, height, _text);
  // 64-bit differences: a saturated position must not wrap to the far side.
  if ((_flags & print_right) != 0) x = static_cast<int>(std::max<int64>(int64{x} - width, INT32_MIN));
  if ((_flags & print_bottom) != 0) y = static_cast<int>(std::max<int64>(int64{y} - height, INT32_MIN));
  const vector3_c color = ColorOf(_color);
  renderer->DrawText(*this, x, y, width, height, _text, &color, _dissolve);
}

void font_c::MeasureText(float& _width, float& _height, const char* _text) const
{
  const wstring_c text(_text);
  MeasureText(_width, _height, text.GetData());
}

float font_c::GetTextWidth(const char* _text) const
{
  const wstring_c text(_text);
  return GetTextWidth(text.GetData());
}

float font_c::GetTextHeight(const char* _text) const
{
  const wstring_c text(_text);
  return GetTextHeight(text.GetData());
}

void font_c::Print(float _x, float _y, const char* _text, uint32 _color, float _dissolve, uint8 _flags) const
{
  const wstring_c text(_text);
  Print(_x, _y, text.GetData(), _color, _dissolve, _flags);
}

float font_c::GetLineHeight() const
{
  return GetTextHeight(u" ");
}

// Keeps a reference, so the font must outlive the meter.
text_width_meter_c::text_width_meter_c(const font_c& _font) : font(_font) {}

void text_width_meter_c::Add(char _character)
{
  // A plain char may be signed: 0xE9 would be -23 and index before the table, while as uint8 it is
  // 233.
  const uint8 code = static_cast<uint8>(_character);
  if (!measured[code]) {
    measured[code] = true;
    const char text[2] = {_character, 0};
    const wstring_c wide(text);
    renderer_c* renderer = font.GetRenderer();
    // A NUL character makes an empty text, so its width stays 0.
    if (renderer != nullptr && !IsEmpty(wide.GetData())) {
      UseWholeDisplay(*renderer);
      int height = 0;
      renderer->MeasureText(font, widths[code], height, wide.GetData());
    }
  }
  pixels += widths[code];
}

float text_width_meter_c::GetWidth() const
{
  renderer_c* renderer = font.GetRenderer();
  if (renderer == nullptr) return 0.0f;
  // The sum is kept in 64 bits and held to the int range here, as PixelsToFraction takes an int.
  const int64 clamped = std::clamp<int64>(pixels, INT32_MIN, INT32_MAX);
  return PixelsToFraction(static_cast<int>(clamped), renderer->GetDisplayWidth());
}
