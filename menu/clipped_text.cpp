/*
 * Cuts a text to a width by measuring it again after each character removed; a null text counts as
 * empty, and one that fits comes back unchanged.
 */
#include "menu/clipped_text.h"

#include "scene/font.h"

std::string ShortenToWidth(const font_c& _font, const char* _text, float _width)
{
  std::string text(_text != nullptr ? _text : "");
  if (!(_font.GetTextWidth(text.c_str()) > _width)) return text;
  while (!text.empty()) {
    text.pop_back();
    std::string shortened = text + "...";
    if (_font.GetTextWidth(shortened.c_str()) <= _width) return shortened;
  }
  return "...";
}
