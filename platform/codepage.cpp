#include "platform/codepage.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {

// One converter per call: conversions are rare and iconv descriptors are
// not safe to share between threads.
class converter_c {
public:
  converter_c(const char* _to, const char* _from) : handle(iconv_open(_to, _from)) {}
  ~converter_c() {
    if (IsOpen())
      iconv_close(handle);
  }
  converter_c(const converter_c&) = delete;
  converter_c& operator=(const converter_c&) = delete;

  bool IsOpen() const { return handle != reinterpret_cast<iconv_t>(-1); }

  // Converts as much as it can into _output; returns false and leaves
  // _input at the offending sequence when the input cannot be converted.
  bool Convert(const char*& _input, size_t& _input_left, std::string& _output) {
    char chunk[256];
    while (_input_left > 0) {
      char* out = chunk;
      size_t out_left = sizeof(chunk);
      char* in = const_cast<char*>(_input);
      size_t result = iconv(handle, &in, &_input_left, &out, &out_left);
      _input = in;
      _output.append(chunk, sizeof(chunk) - out_left);
      if (result == size_t(-1) && errno != E2BIG)
        return false;
    }
    return true;
  }

private:
  iconv_t handle;
};

// A byte that the code page leaves undefined; it stands for the unit of
// the same value, both ways.
bool IsUndefinedByte(char16_t _unit) {
  if (_unit < 0x80 || _unit > 0xFF)
    return false;
  converter_c converter("UTF-16LE", ansi_code_page);
  char byte = char(_unit);
  const char* input = &byte;
  size_t left = 1;
  std::string units;
  return converter.IsOpen() && !converter.Convert(input, left, units);
}

bool IsHighSurrogate(char16_t _unit) { return _unit >= 0xD800 && _unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t _unit) { return _unit >= 0xDC00 && _unit <= 0xDFFF; }

} // namespace

std::u16string ConvertAnsiToWide(std::string_view _text) {
  converter_c converter("UTF-16LE", ansi_code_page);
  if (!converter.IsOpen())
    return {};
  std::string units;
  const char* input = _text.data();
  size_t left = _text.size();
  while (!converter.Convert(input, left, units)) {
    // An undefined byte keeps its value, as the system's table does.
    units.push_back(char(*input));
    units.push_back(0);
    ++input;
    --left;
  }
  std::u16string result(units.size() / 2, u'\0');
  for (size_t i = 0; i < result.size(); ++i)
    result[i] = char16_t(uint8_t(units[2 * i]) | uint8_t(units[2 * i + 1]) << 8);
  return result;
}

std::string ConvertWideToAnsi(std::u16string_view _text) {
  converter_c converter(ansi_code_page, "UTF-16LE");
  if (!converter.IsOpen())
    return {};
  std::string bytes(_text.size() * 2, '\0');
  for (size_t i = 0; i < _text.size(); ++i) {
    bytes[2 * i] = char(_text[i] & 0xFF);
    bytes[2 * i + 1] = char(_text[i] >> 8);
  }
  std::string result;
  const char* input = bytes.data();
  size_t left = bytes.size();
  while (!converter.Convert(input, left, result)) {
    // A character without a mapping, a surrogate pair counting as one.
    size_t offset = size_t(input - bytes.data()) / 2;
    result.push_back(IsUndefinedByte(_text[offset]) ? char(_text[offset]) : '?');
    size_t skipped = 2;
    if (IsHighSurrogate(_text[offset]) && offset + 1 < _text.size() && IsLowSurrogate(_text[offset + 1]))
      skipped = 4;
    if (skipped > left)
      skipped = left;
    input += skipped;
    left -= skipped;
  }
  return result;
}
