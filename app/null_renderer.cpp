/*
 * Passes the starting size and viewport to the base class; text measures zero by zero.
 */
#include "app/null_renderer.h"

null_renderer_c::null_renderer_c(int _width, int _height)
{
  ChangeDisplaySize(_width, _height);
  SetViewport(0, 0, _width, _height, 1.0f);
}

int null_renderer_c::MeasureText(const font_c&, int& _width, int& _height, const char16_t*)
{
  _width = 0;
  _height = 0;
  return 0;
}
