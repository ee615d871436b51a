#pragma once

class command_c;
class renderer_c;

// A control's rectangle in fractions of the display, origin top left.
struct menu_rect_t {
  float x1 = 0.0f;
  float y1 = 0.0f;
  float x2 = 0.0f;
  float y2 = 0.0f;

  float GetWidth() const { return x2 - x1; }
  float GetHeight() const { return y2 - y1; }
  bool IsZero() const { return x1 == 0.0f && y1 == 0.0f && x2 == 0.0f && y2 == 0.0f; }
  // Bounds included.
  bool Contains(float _x, float _y) const { return _x >= x1 && _x <= x2 && _y >= y1 && _y <= y2; }
};

// The rectangle keys of a control line of a menu file: "x", "y", "w", "h"
// (all four) give x1 = x, y1 = y, x2 = x + w, y2 = y + h; then "x1", "y1",
// "x2", "y2" (all four) set it directly and take precedence. Without either
// complete set the rectangle is left as it is and the result is false.
bool ReadMenuRectangle(const command_c& _line, menu_rect_t& _rectangle);

// h / w of a viewport as the scenes take it: never below the float epsilon,
// and the epsilon for an empty or degenerate rectangle.
float ViewportAspect(float _width, float _height);

// The menus and the other screens made for 4:3 (loading screens) are laid
// out in fractions of the display: a 4:3 screen stretched over the display,
// whatever its shape. A scene of such a screen takes its aspect times this
// to show over its rectangle what it would on a 4:3 display: 1 where the
// display with its pixels is 4:3, and without a renderer or a size.
float GetScreenStretch(const renderer_c* _renderer);
