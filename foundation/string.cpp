#include "foundation/string.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <locale>
#include <ostream>

namespace {

// Work buffers of formatting and word reading: 1023 characters and the NUL.
constexpr size_t text_work_size = 1024;

// Formats into the work buffer; returns the characters kept (output past
// the buffer is cut), or -1 for a null or empty format or a formatting error.
int FormatInto(char (&_buffer)[text_work_size], const char* _format, va_list _arguments) {
  if (_format == nullptr || _format[0] == 0)
    return -1;
  int written = std::vsnprintf(_buffer, text_work_size, _format, _arguments);
  if (written < 0)
    return -1;
  return written < int(text_work_size) ? written : int(text_work_size) - 1;
}

} // namespace

string_c::text_t string_c::TextOf(const char* _source) {
  if (_source == nullptr)
    return {"", 0, {}};
  return {_source, UnitCount(_source), {}};
}

string_c::text_t string_c::TextOf(char _source) {
  text_t text{nullptr, _source != 0 ? 1u : 0u, {}};
  text.buffer[0] = _source;
  return text;
}

string_c::text_t string_c::TextOfValue(const value_text_t& _value) {
  text_t text{nullptr, _value.length, {}};
  std::memcpy(text.buffer, _value.text, _value.length + 1);
  return text;
}

void string_c::Assign(const text_t& _text) { AssignUnits(_text.Text(), _text.length); }

string_c& string_c::InsertFormat(int _position, const char* _format, ...) {
  char buffer[text_work_size];
  va_list arguments;
  va_start(arguments, _format);
  int count = FormatInto(buffer, _format, arguments);
  va_end(arguments);
  if (count > 0)
    InsertAt(_position, buffer, uint32(count));
  return *this;
}

bool string_c::ToBool() const { return CompareFoldedText<char>(data, "true") == 0; }
int string_c::ToInt() const { return std::atoi(data); }
uint string_c::ToUnsigned() const { return uint(std::atoi(data)); }
float string_c::ToFloat() const { return float(std::atof(data)); }
double string_c::ToDouble() const { return std::atof(data); }

string_c Format(const char* _format, ...) {
  char buffer[text_work_size];
  va_list arguments;
  va_start(arguments, _format);
  int count = FormatInto(buffer, _format, arguments);
  va_end(arguments);
  string_c result;
  if (count > 0)
    result = static_cast<const char*>(buffer);
  return result;
}

std::istream& operator>>(std::istream& _stream, string_c& _string) {
  char word[text_work_size];
  word[0] = 0;
  _stream.width(text_work_size);
  if (!(_stream >> word))
    return _stream;
  // The stream stopped at the width: drop the rest of this word so that
  // it does not come back as a word of its own.
  const auto& types = std::use_facet<std::ctype<char>>(_stream.getloc());
  for (auto next = _stream.rdbuf()->sgetc(); next != std::char_traits<char>::eof();
       next = _stream.rdbuf()->snextc())
    if (types.is(std::ctype_base::space, std::char_traits<char>::to_char_type(next)))
      break;
  _string = static_cast<const char*>(word);
  return _stream;
}

std::ostream& operator<<(std::ostream& _stream, const string_c& _string) {
  return _stream.write(_string.GetData(), _string.GetLength());
}
