/*
 * Gives the 16-bit string its printf formatting, number parsing, stream input and output, and the
 * conversion of sources into text records. A record either borrows the caller's units or owns
 * converted ones, and its users read both through one pointer and length. Format and InsertFormat
 * share FormatUnits, which widens the format, runs vswprintf and turns the result back into
 * UTF-16.
 */
#include "foundation/wstring.h"

#include <cstdarg>
#include <cwchar>
#include <cwctype>

#include "platform/codepage.h"

namespace {

// Work buffer of the 16-bit formatting and word reading: 1023 units and the
// terminator.
constexpr size_t wide_work_size = 1024;

std::wstring Widen(const char16_t* _text) {
  std::wstring wide;
  for (; *_text != 0; ++_text)
    wide.push_back(wchar_t(*_text));
  return wide;
}

bool IsHighSurrogate(char16_t _unit) { return _unit >= 0xD800 && _unit <= 0xDBFF; }

// Formats into UTF-16 units, at most 1023 of them; empty for a null or empty
// format or a formatting error.
std::u16string FormatUnits(const char16_t* _format, va_list _arguments) {
  if (_format == nullptr || _format[0] == 0)
    return {};
  std::wstring format = Widen(_format);
  // One spare unit: a cut result may fill the work buffer without a
  // terminator.
  wchar_t buffer[wide_work_size + 1] = {};
  int written = std::vswprintf(buffer, wide_work_size, format.c_str(), _arguments);
  size_t count = std::wcslen(buffer);
  // vswprintf reports a cut result like an error; a cut result fills the
  // work buffer, an error leaves it short.
  if (written < 0 && count < wide_work_size - 1)
    return {};
  std::u16string units;
  for (size_t i = 0; i < count; ++i) {
    char32_t code = char32_t(buffer[i]);
    if (code > 0xFFFF && code <= 0x10FFFF) {
      // U+1F600 leaves 0xF600 here; its upper bits give 0xD83D and its low ten bits 0xDE00.
      code -= 0x10000;
      units.push_back(char16_t(0xD800 + (code >> 10)));
      units.push_back(char16_t(0xDC00 + (code & 0x3FF)));
    } else {
      units.push_back(char16_t(code));
    }
  }
  // Characters above 0xFFFF take two units each, so 1023 wide characters can grow past the limit
  // and the cut is repeated in units.
  if (units.size() > wide_work_size - 1) {
    units.resize(wide_work_size - 1);
    if (IsHighSurrogate(units.back()))
      units.pop_back();
  }
  return units;
}

bool IsAsciiSpace(char16_t _unit) { return _unit == ' ' || (_unit >= '\t' && _unit <= '\r'); }

} // namespace

wstring_c::text_t wstring_c::TextOf(const char16_t* _source) {
  if (_source == nullptr)
    return {u"", 0, {}};
  // The record only borrows the source, which must outlive it.
  return {_source, UnitCount(_source), {}};
}

wstring_c::text_t wstring_c::TextOf(char16_t _source) {
  // With external null, Text() asks owned for its address at each call; a stored pointer could
  // dangle when a short text moves with the record.
  text_t text{nullptr, 0, {}};
  if (_source != 0)
    text.owned.push_back(_source);
  text.length = uint32(text.owned.size());
  return text;
}

wstring_c::text_t wstring_c::TextOfValue(const value_text_t& _value) {
  text_t text{nullptr, _value.length, {}};
  text.owned.assign(_value.text, _value.text + _value.length);
  return text;
}

wstring_c::text_t wstring_c::TextOfAnsi(const char* _text, size_t _length) {
  text_t text{nullptr, 0, {}};
  // A null source arrives with length 0 and is never read.
  if (_length > 0)
    text.owned = ConvertAnsiToWide(std::string_view(_text, _length));
  text.length = CheckedLength(text.owned.size());
  return text;
}

wstring_c& wstring_c::InsertFormat(int _position, const char16_t* _format, ...) {
  va_list arguments;
  va_start(arguments, _format);
  std::u16string units = FormatUnits(_format, arguments);
  va_end(arguments);
  // The text is complete in its own buffer before this string changes, so _format may point into
  // this string.
  InsertAt(_position, units.c_str(), uint32(units.size()));
  return *this;
}

bool wstring_c::ToBool() const { return CompareFoldedText<char16_t>(data, u"true") == 0; }
// Parsing stops at the first character that does not fit: "12px" gives 12, and text without a
// number gives 0.
int wstring_c::ToInt() const { return int(std::wcstol(Widen(data).c_str(), nullptr, 10)); }
// Goes through int, so "-1" gives 4294967295.
uint wstring_c::ToUnsigned() const { return uint(ToInt()); }
float wstring_c::ToFloat() const { return float(ToDouble()); }
double wstring_c::ToDouble() const { return std::wcstod(Widen(data).c_str(), nullptr); }

wstring_c Format(const char16_t* _format, ...) {
  va_list arguments;
  va_start(arguments, _format);
  std::u16string units = FormatUnits(_format, arguments);
  va_end(arguments);
  return wstring_c(units);
}

std::basic_istream<char16_t>& operator>>(std::basic_istream<char16_t>& _stream, wstring_c& _string) {
  using traits_t = std::char_traits<char16_t>;
  if (!_stream.good()) {
    _stream.setstate(std::ios_base::failbit);
    return _stream;
  }
  std::basic_streambuf<char16_t>* buffer = _stream.rdbuf();
  // sgetc looks without consuming, so the white space that ends the word stays in the stream for
  // the next read.
  traits_t::int_type next = buffer->sgetc();
  if (_stream.flags() & std::ios_base::skipws)
    while (!traits_t::eq_int_type(next, traits_t::eof()) && IsAsciiSpace(traits_t::to_char_type(next)))
      next = buffer->snextc();
  std::u16string word;
  for (; !traits_t::eq_int_type(next, traits_t::eof()) && !IsAsciiSpace(traits_t::to_char_type(next));
       next = buffer->snextc())
    if (word.size() < wide_work_size - 1)
      word.push_back(traits_t::to_char_type(next));
  _stream.width(0);
  std::ios_base::iostate state = std::ios_base::goodbit;
  if (traits_t::eq_int_type(next, traits_t::eof()))
    state |= std::ios_base::eofbit;
  if (word.empty())
    state |= std::ios_base::failbit;
  else
    _string = word;
  // This comes last because setstate may throw when the stream has exceptions enabled; the word is
  // stored by then.
  _stream.setstate(state);
  return _stream;
}

std::basic_ostream<char16_t>& operator<<(std::basic_ostream<char16_t>& _stream, const wstring_c& _string) {
  return _stream.write(_string.GetData(), _string.GetLength());
}
