#pragma once

#include <string>

class font_c;

// The text as it fits into the width: when it is wider, characters are
// taken off its end one at a time and "..." appended until the shortened
// text fits; when not even "..." alone fits, "...".
std::string ShortenToWidth(const font_c& _font, const char* _text, float _width);
