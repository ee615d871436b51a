#pragma once

#include <compare>
#include <concepts>
#include <iosfwd>
#include <string>

#include "foundation/text_buffer.h"
#include "foundation/types.h"

class string_c;

// Everything a string_c can be built from, assigned, appended or inserted.
template <typename source_t>
concept string_source = std::same_as<source_t, string_c> || std::same_as<source_t, std::string> ||
                        std::same_as<source_t, const char*> || std::same_as<source_t, char*> ||
                        std::same_as<source_t, std::nullptr_t> ||
                        std::same_as<source_t, char> || std::same_as<source_t, bool> ||
                        std::same_as<source_t, int> || std::same_as<source_t, unsigned int> ||
                        std::same_as<source_t, float> || std::same_as<source_t, double>;

// What a string_c compares with (on either side).
template <typename source_t>
concept string_comparable = std::same_as<source_t, string_c> || std::same_as<source_t, std::string> ||
                            std::same_as<source_t, const char*> || std::same_as<source_t, char*> ||
                            std::same_as<source_t, std::nullptr_t> ||
                            std::same_as<source_t, char>;

// The program's 8-bit text: bytes of the ANSI code page, NUL-terminated.
//
// A value type: copies are deep, and every empty string shares one static
// byte, so emptiness never allocates. Equality and ordering fold ASCII
// letters to lower case and compare unsigned bytes ('Z' orders after '_').
// Assignment allocates exactly; appending and inserting at least double the
// capacity; buffers never shrink.
//
// Text of a source: a null const char* (or nullptr) and the NUL char are
// the empty text; bool is "true"/"false"; int "%d", unsigned "%u", float
// and double "%g".
//
// Positions may be negative and then count from the end. Out-of-range
// positions and counts clip or leave the string unchanged; nothing throws
// for them. Inherited from basic_text_c: GetLength, GetCapacity, IsValid,
// GetData(position), Clear, Erase, Truncate, Crop, ToLower, ToUpper,
// Reserve, Find (three forms), Left, Right, Mid.
class string_c : public basic_text_c<char, string_c> {
  template <typename source_t>
  using decayed_t = std::decay_t<source_t>;

public:
  string_c() noexcept = default;
  string_c(const string_c& _other) = default;
  string_c(string_c&& _other) noexcept = default;
  // Text sources convert implicitly; a char, bool or number must be asked for.
  template <typename source_t>
    requires string_source<decayed_t<source_t>>
  explicit(!string_comparable<decayed_t<source_t>> || std::same_as<decayed_t<source_t>, char>)
      string_c(const source_t& _source) {
    Assign(TextOf(_source));
  }
  ~string_c() = default;

  // Assigning a string to itself, or its own data, changes nothing.
  string_c& operator=(const string_c& _other) = default;
  string_c& operator=(string_c&& _other) noexcept = default;
  template <typename source_t>
    requires string_source<decayed_t<source_t>>
  string_c& operator=(const source_t& _source) {
    Assign(TextOf(_source));
    return *this;
  }

  // Appending the empty text changes nothing.
  template <typename source_t>
    requires string_source<decayed_t<source_t>>
  string_c& operator+=(const source_t& _source) {
    text_t text = TextOf(_source);
    AppendUnits(text.Text(), text.length);
    return *this;
  }

  // Inserts at the position: negative counts from the end (raised to 0
  // when still negative), past the end appends.
  template <typename source_t>
    requires string_source<decayed_t<source_t>>
  string_c& Insert(int _position, const source_t& _source) {
    text_t text = TextOf(_source);
    InsertAt(_position, text.Text(), text.length);
    return *this;
  }

  // Formats as Format does and inserts the result; a null or empty format
  // or an empty result changes nothing.
  string_c& InsertFormat(int _position, const char* _format, ...) __attribute__((format(printf, 3, 4)));

  // The first character (NUL when empty).
  char ToChar() const { return data[0]; }
  // True only for "true" in any case.
  bool ToBool() const;
  // Through atoi: leading blanks, optional sign, digits; 0 when no digits.
  int ToInt() const;
  uint ToUnsigned() const;
  // Through atof.
  float ToFloat() const;
  double ToDouble() const;
  std::string GetStdString() const { return std::string(data, length); }

  template <typename source_t>
    requires string_comparable<decayed_t<source_t>>
  friend bool operator==(const string_c& _left, const source_t& _right) {
    return CompareFoldedText(_left.data, TextOf(_right).Text()) == 0;
  }
  template <typename source_t>
    requires string_comparable<decayed_t<source_t>>
  friend std::weak_ordering operator<=>(const string_c& _left, const source_t& _right) {
    return CompareFoldedText(_left.data, TextOf(_right).Text());
  }

private:
  // A source as text; numbers and bool are written into the record itself.
  struct text_t {
    const char* external;
    uint32 length;
    char buffer[32];
    const char* Text() const { return external != nullptr ? external : buffer; }
  };
  static text_t TextOf(const string_c& _source) { return {_source.data, _source.length, {}}; }
  static text_t TextOf(const std::string& _source) {
    return {_source.c_str(), CheckedLength(_source.size()), {}};
  }
  static text_t TextOf(const char* _source);
  static text_t TextOf(std::nullptr_t) { return {"", 0, {}}; }
  static text_t TextOf(char _source);
  static text_t TextOf(bool _source) { return TextOfValue(value_text_t(_source)); }
  static text_t TextOf(int _source) { return TextOfValue(value_text_t(_source)); }
  static text_t TextOf(unsigned int _source) { return TextOfValue(value_text_t(_source)); }
  static text_t TextOf(float _source) { return TextOfValue(value_text_t(_source)); }
  static text_t TextOf(double _source) { return TextOfValue(value_text_t(_source)); }
  static text_t TextOfValue(const value_text_t& _value);

  // The record may hold its own characters, so it is taken by reference.
  void Assign(const text_t& _text);
};

// The left text followed by the right one; one side is a string_c (or a
// class derived from it). That side is deduced, not converted to: a
// std::string standing there would otherwise become a string_c and compete
// with the standard library's own operator+ (std::string + char* was
// ambiguous).
template <typename left_t, typename right_t>
  requires(std::derived_from<left_t, string_c> && string_source<std::decay_t<right_t>>)
string_c operator+(const left_t& _left, const right_t& _right) {
  string_c result(_left);
  result += _right;
  return result;
}
template <typename left_t, typename right_t>
  requires(string_source<std::decay_t<left_t>> && !std::derived_from<left_t, string_c> &&
           std::derived_from<right_t, string_c>)
string_c operator+(const left_t& _left, const right_t& _right) {
  string_c result(_left);
  result += _right;
  return result;
}

// printf-style formatting. A null or empty format or a formatting error
// gives the empty string. The result holds at most 1023 characters: longer
// output is cut there, never written past the work buffer.
string_c Format(const char* _format, ...) __attribute__((format(printf, 1, 2)));

// Reads one white-space-delimited word with the stream's own extraction and
// assigns it. A word keeps its first 1023 characters; the rest of that word
// is skipped so the next read starts at the next word. A failed read leaves
// the string as it was.
std::istream& operator>>(std::istream& _stream, string_c& _string);
std::ostream& operator<<(std::ostream& _stream, const string_c& _string);
