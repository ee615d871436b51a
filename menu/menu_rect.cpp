/*
 * Works out a control's rectangle from the keys of its line, the height-to-width ratio of a
 * viewport, and the factor that fits a scene made for 4:3 to the display.
 */
#include "menu/menu_rect.h"

#include <cfloat>
#include <cmath>

#include "foundation/command.h"
#include "scene/renderer.h"

namespace {

bool HasAll(const command_c& _line, const char* _a, const char* _b, const char* _c, const char* _d)
{
  return _line.FindValue(_a) != nullptr && _line.FindValue(_b) != nullptr && _line.FindValue(_c) != nullptr &&
         _line.FindValue(_d) != nullptr;
}

} // namespace

bool ReadMenuRectangle(const command_c& _line, menu_rect_t& _rectangle)
{
  bool found = false;
  if (HasAll(_line, "x", "y", "w", "h")) {
    const float x = _line.GetFloat("x");
    const float y = _line.GetFloat("y");
    // x 0.2, y 0.3, w 0.5, h 0.4 give the corners 0.2, 0.3 and 0.7, 0.7.
    _rectangle = {x, y, x + _line.GetFloat("w"), y + _line.GetFloat("h")};
    found = true;
  }
  if (HasAll(_line, "x1", "y1", "x2", "y2")) {
    _rectangle = {_line.GetFloat("x1"), _line.GetFloat("y1"), _line.GetFloat("x2"), _line.GetFloat("y2")};
    found = true;
  }
  return found;
}

float ViewportAspect(float _width, float _height)
{
  // A zero width would give an infinite or undefined aspect to the
  // projection; such a viewport shows nothing anyway.
  if (!(_width > 0.0f)) return FLT_EPSILON;
  const float aspect = _height / _width;
  // Written negated so that NaN fails the test too; a 640 by 480 viewport passes with 0.75.
  if (!std::isfinite(aspect) || !(aspect >= FLT_EPSILON)) return FLT_EPSILON;
  return aspect;
}

float GetScreenStretch(const renderer_c* _renderer)
{
  if (_renderer == nullptr) return 1.0f;
  const float height = float(_renderer->GetDisplayHeight());
  const float width = float(_renderer->GetDisplayWidth()) * _renderer->GetDisplayAspect();
  if (!(height > 0.0f) || !(width > 0.0f) || !std::isfinite(width)) return 1.0f;
  // 1920 by 1080 with a display aspect of 1 gives 4320 / 5760 = 0.75; 640 by 480 gives 1920 / 1920
  // = 1.
  return (4.0f * height) / (3.0f * width);
}
