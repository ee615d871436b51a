#pragma once

#include <string>
#include <string_view>

// Conversions between the ANSI code page and 16-bit text (UTF-16), the
// system's multibyte-to-wide and wide-to-multibyte services. The ANSI code
// page is fixed: CP1252.
//
// Like the system's conversions without flags, neither direction refuses
// text: a byte the code page leaves undefined becomes the 16-bit unit of the
// same value, and a character the code page cannot hold (or a lone
// surrogate) becomes the default character '?'. Only a converter that
// cannot be opened fails, and gives the empty text.

inline constexpr const char* ansi_code_page = "CP1252";

std::u16string ConvertAnsiToWide(std::string_view _text);
std::string ConvertWideToAnsi(std::u16string_view _text);
