#pragma once

#include <compare>
#include <concepts>
#include <istream>
#include <ostream>
#include <string>

#include "foundation/string.h"
#include "foundation/text_buffer.h"
#include "foundation/types.h"

class wstring_c;

// 16-bit text the string joins, compares with and inserts.
template <typename source_t>
concept wstring_text = std::same_as<source_t, wstring_c> || std::same_as<source_t, std::u16string> ||
                       std::same_as<source_t, const char16_t*> || std::same_as<source_t, char16_t*> ||
                       std::same_as<source_t, char16_t>;

// Values written as 16-bit text; joined and inserted as well.
template <typename source_t>
concept wstring_value = std::same_as<source_t, bool> || std::same_as<source_t, int> ||
                        std::same_as<source_t, unsigned int> || std::same_as<source_t, float> ||
                        std::same_as<source_t, double>;

// 8-bit text of the ANSI code page, converted on construction, assignment
// and appending only.
template <typename source_t>
concept wstring_ansi = std::same_as<source_t, string_c> || std::same_as<source_t, std::string> ||
                       std::same_as<source_t, const char*> || std::same_as<source_t, char*>;

template <typename source_t>
concept wstring_source = wstring_text<source_t> || wstring_value<source_t> || wstring_ansi<source_t>;

template <typename source_t>
concept wstring_joinable = wstring_text<source_t> || wstring_value<source_t>;

// 16-bit text (UTF-16 units), the twin of string_c for text measured and
// drawn by the font code: the same value semantics, shared empty buffer,
// growth rules, clipped and negative positions (in units) and
// case-insensitive ordering ('A'..'Z' fold to lower case, then units compare
// as unsigned 16-bit values).
//
// 8-bit sources go through the ANSI code page (platform/codepage.h); an
// empty source or a failed conversion gives the empty text. A 0 unit and a
// null 16-bit C string are the empty text; bool is "true"/"false"; numbers
// are "%d", "%u" and "%g".
class wstring_c : public basic_text_c<char16_t, wstring_c> {
  template <typename source_t>
  using decayed_t = std::decay_t<source_t>;

public:
  wstring_c() noexcept = default;
  wstring_c(const wstring_c& _other) = default;
  wstring_c(wstring_c&& _other) noexcept = default;
  // 16-bit texts convert implicitly; units, values and 8-bit text must be
  // asked for.
  template <typename source_t>
    requires wstring_source<decayed_t<source_t>>
  explicit(!wstring_text<decayed_t<source_t>> || std::same_as<decayed_t<source_t>, char16_t>)
      wstring_c(const source_t& _source) {
    text_t text = TextOf(_source);
    AssignUnits(text.Text(), text.length);
  }
  ~wstring_c() = default;

  wstring_c& operator=(const wstring_c& _other) = default;
  wstring_c& operator=(wstring_c&& _other) noexcept = default;
  template <typename source_t>
    requires wstring_source<decayed_t<source_t>>
  wstring_c& operator=(const source_t& _source) {
    text_t text = TextOf(_source);
    AssignUnits(text.Text(), text.length);
    return *this;
  }

  template <typename source_t>
    requires wstring_source<decayed_t<source_t>>
  wstring_c& operator+=(const source_t& _source) {
    text_t text = TextOf(_source);
    AppendUnits(text.Text(), text.length);
    return *this;
  }

  // Inserts at the position (units; negative counts from the end, raised
  // to 0 when still negative; past the end appends).
  template <typename source_t>
    requires wstring_joinable<decayed_t<source_t>>
  wstring_c& Insert(int _position, const source_t& _source) {
    text_t text = TextOf(_source);
    InsertAt(_position, text.Text(), text.length);
    return *this;
  }

  // Formats as the 16-bit Format does and inserts the result; a null or
  // empty format or an empty result changes nothing.
  wstring_c& InsertFormat(int _position, const char16_t* _format, ...);

  // The first unit (0 when empty).
  char16_t ToChar() const { return data[0]; }
  // True only for "true" in any case.
  bool ToBool() const;
  // The 16-bit atoi and atof: leading blanks, optional sign, digits.
  int ToInt() const;
  uint ToUnsigned() const;
  float ToFloat() const;
  double ToDouble() const;
  std::u16string GetStdString() const { return std::u16string(data, length); }

  template <typename source_t>
    requires wstring_text<decayed_t<source_t>>
  friend bool operator==(const wstring_c& _left, const source_t& _right) {
    return CompareFoldedText(_left.data, TextOf(_right).Text()) == 0;
  }
  template <typename source_t>
    requires wstring_text<decayed_t<source_t>>
  friend std::weak_ordering operator<=>(const wstring_c& _left, const source_t& _right) {
    return CompareFoldedText(_left.data, TextOf(_right).Text());
  }

private:
  // A source as units; converted and written texts live in the record.
  struct text_t {
    const char16_t* external;
    uint32 length;
    std::u16string owned;
    const char16_t* Text() const { return external != nullptr ? external : owned.c_str(); }
  };
  static text_t TextOf(const wstring_c& _source) { return {_source.data, _source.length, {}}; }
  static text_t TextOf(const std::u16string& _source) {
    return {_source.c_str(), CheckedLength(_source.size()), {}};
  }
  static text_t TextOf(const char16_t* _source);
  static text_t TextOf(char16_t _source);
  static text_t TextOf(bool _source) { return TextOfValue(value_text_t(_source)); }
  static text_t TextOf(int _source) { return TextOfValue(value_text_t(_source)); }
  static text_t TextOf(unsigned int _source) { return TextOfValue(value_text_t(_source)); }
  static text_t TextOf(float _source) { return TextOfValue(value_text_t(_source)); }
  static text_t TextOf(double _source) { return TextOfValue(value_text_t(_source)); }
  static text_t TextOf(const string_c& _source) { return TextOfAnsi(_source.GetData(), _source.GetLength()); }
  static text_t TextOf(const std::string& _source) { return TextOfAnsi(_source.c_str(), _source.size()); }
  static text_t TextOf(const char* _source) {
    return TextOfAnsi(_source, _source != nullptr ? std::char_traits<char>::length(_source) : 0);
  }
  static text_t TextOfValue(const value_text_t& _value);
  static text_t TextOfAnsi(const char* _text, size_t _length);
};

template <typename source_t>
  requires wstring_joinable<std::decay_t<source_t>>
wstring_c operator+(const wstring_c& _left, const source_t& _right) {
  wstring_c result(_left);
  result += _right;
  return result;
}
template <typename source_t>
  requires(wstring_joinable<std::decay_t<source_t>> && !std::same_as<std::decay_t<source_t>, wstring_c>)
wstring_c operator+(const source_t& _left, const wstring_c& _right) {
  wstring_c result(_left);
  result += _right;
  return result;
}

// printf-style formatting of a 16-bit format. The result holds at most
// 1023 units: longer output is cut there (never in the middle of a
// surrogate pair). A null or empty format or a formatting error gives the
// empty string.
//
// There is no 16-bit printf on this platform (wchar_t is 32 bits), so the
// format is widened to wchar_t and run through vswprintf, and the result is
// turned back into UTF-16. The arguments therefore follow the wide printf
// of the C library: %ls takes a const wchar_t*, %s a narrow const char*
// (ASCII), %lc a wchar_t; numbers are as in printf.
wstring_c Format(const char16_t* _format, ...);

// Reads one white-space-delimited word, keeping its first 1023 units and
// skipping the rest of that word; a failed read leaves the string as it was.
// The stream's locale has no 16-bit character class, so the word is taken
// unit by unit from the stream buffer with ASCII white space as delimiter,
// honouring skipws and setting eofbit and failbit as word extraction does.
std::basic_istream<char16_t>& operator>>(std::basic_istream<char16_t>& _stream, wstring_c& _string);
std::basic_ostream<char16_t>& operator<<(std::basic_ostream<char16_t>& _stream, const wstring_c& _string);
