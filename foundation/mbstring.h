#pragma once

#include <compare>
#include <concepts>
#include <iosfwd>
#include <string>
#include <vector>

#include "foundation/string.h"
#include "foundation/text_buffer.h"
#include "foundation/types.h"
#include "foundation/wstring.h"

// The multibyte rules of the ANSI code page: which bytes lead a double-byte
// character, and which characters are the upper- and lower-case forms of
// each other. A character code is its byte, or for a double-byte character
// the lead byte times 256 plus the trail byte.
class multibyte_code_page_c {
public:
  // A single-byte code page whose only letters are ASCII A-Z and a-z.
  multibyte_code_page_c();

  // Bytes _first.._last lead double-byte characters.
  void AddLeadBytes(uint8 _first, uint8 _last);
  // Codes _upper_first.._upper_last are the upper-case forms of the codes
  // from _lower_first on. Both runs must be of one width (single- or
  // double-byte), so that a case change never moves the text.
  void AddCaseRange(uint _upper_first, uint _upper_last, uint _lower_first);

  bool IsLeadByte(uint8 _byte) const { return lead_bytes[_byte]; }
  uint ToLower(uint _code) const;
  uint ToUpper(uint _code) const;
  // A letter: a character with a case partner.
  bool IsLetter(uint _code) const { return ToLower(_code) != _code || ToUpper(_code) != _code; }

  // The default ANSI code page, Windows-1252: no lead bytes, and the
  // letters of ASCII and Latin-1 with Š, Œ, Ž and Ÿ.
  static const multibyte_code_page_c& Windows1252();

private:
  struct case_range_t {
    uint upper_first;
    uint upper_last;
    uint lower_first;
  };
  bool lead_bytes[256];
  std::vector<case_range_t> case_ranges;
};

// The code page the multibyte strings follow, as the C run time keeps one
// for the process. Null restores Windows-1252. Set it before strings are
// used (it is not guarded for concurrent change); the page must outlive its
// use.
void SetMultibyteCodePage(const multibyte_code_page_c* _code_page);
const multibyte_code_page_c& GetMultibyteCodePage();

class mbstring_c;

// What an mbstring_c joins, inserts and compares with. A character code is
// an unsigned int.
template <typename source_t>
concept mbstring_text = std::same_as<source_t, mbstring_c> || std::same_as<source_t, const char*> ||
                        std::same_as<source_t, char*> || std::same_as<source_t, unsigned int>;

// What an mbstring_c is built from, assigned and appended: 8-bit text taken
// as it is, and 16-bit text converted to the ANSI code page.
template <typename source_t>
concept mbstring_source = mbstring_text<source_t> || std::same_as<source_t, string_c> ||
                          std::same_as<source_t, std::string> || std::same_as<source_t, wstring_c> ||
                          std::same_as<source_t, std::u16string> || std::same_as<source_t, const char16_t*> ||
                          std::same_as<source_t, char16_t*>;

// 8-bit text of the multibyte ANSI code page that counts characters rather
// than bytes, so that double-byte characters are never split. Positions and
// counts are characters (negative from the end, clipped, never failing);
// the capacity is bytes and grows as string_c's does. Comparisons fold
// single-byte letters of the code page to lower case and compare
// double-byte characters by code; a text that ends first orders first.
//
// A character code below 256 is one byte (0 is the empty text); a code of
// 256 or more is two bytes, the high byte first. A code whose trail byte
// would be 0, or above 0xFFFF, is no character and gives the empty text.
//
// Inherited from basic_text_c, in characters: GetData(position), Clear,
// Erase, Truncate, Crop, Left, Right, Mid; Reserve in bytes.
class mbstring_c : public basic_text_c<char, mbstring_c> {
  template <typename source_t>
  using decayed_t = std::decay_t<source_t>;

public:
  mbstring_c() noexcept = default;
  mbstring_c(const mbstring_c& _other) = default;
  mbstring_c(mbstring_c&& _other) noexcept;
  // 8-bit texts convert implicitly; codes and 16-bit text must be asked for.
  template <typename source_t>
    requires mbstring_source<decayed_t<source_t>>
  explicit(!std::convertible_to<decayed_t<source_t>, const char*> && !std::same_as<decayed_t<source_t>, mbstring_c> &&
           !std::same_as<decayed_t<source_t>, string_c> && !std::same_as<decayed_t<source_t>, std::string>)
      mbstring_c(const source_t& _source) {
    text_t text = TextOf(_source);
    AssignUnits(text.Text(), text.length);
    UpdatePositions();
  }
  ~mbstring_c() = default;

  mbstring_c& operator=(const mbstring_c& _other) = default;
  mbstring_c& operator=(mbstring_c&& _other) noexcept;
  template <typename source_t>
    requires mbstring_source<decayed_t<source_t>>
  mbstring_c& operator=(const source_t& _source) {
    text_t text = TextOf(_source);
    AssignUnits(text.Text(), text.length);
    UpdatePositions();
    return *this;
  }

  template <typename source_t>
    requires mbstring_source<decayed_t<source_t>>
  mbstring_c& operator+=(const source_t& _source) {
    text_t text = TextOf(_source);
    AppendUnits(text.Text(), text.length);
    UpdatePositions();
    return *this;
  }

  // Inserts at the character position (negative counts from the end,
  // raised to 0 when still negative; past the end appends).
  template <typename source_t>
    requires mbstring_text<decayed_t<source_t>>
  mbstring_c& Insert(int _position, const source_t& _source) {
    text_t text = TextOf(_source);
    InsertAt(_position, text.Text(), text.length);
    return *this;
  }

  uint32 GetCount() const { return count; }
  // Also requires the count to match the characters of the text.
  bool IsValid() const;

  // The character code at the position: negative counts from the end
  // (clamped at 0); at or past the end gives 0.
  uint GetChar(int _position) const;
  uint ToChar() const { return GetChar(0); }

  // Letters of the code page, single- and double-byte.
  mbstring_c& ToLower() { return ChangeCase(false); }
  mbstring_c& ToUpper() { return ChangeCase(true); }

  // Character positions, as string_c's Find; letters of the code page
  // match in either case, 0 finds nothing.
  int Find(uint _code) const { return Find(_code, 0, UINT32_MAX); }
  int Find(uint _code, int _start) const { return Find(_code, _start, UINT32_MAX); }
  int Find(uint _code, int _start, uint _count) const;

  template <typename source_t>
    requires mbstring_text<decayed_t<source_t>>
  friend bool operator==(const mbstring_c& _left, const source_t& _right) {
    return CompareText(_left.data, TextOf(_right).Text()) == 0;
  }
  template <typename source_t>
    requires mbstring_text<decayed_t<source_t>>
  friend std::weak_ordering operator<=>(const mbstring_c& _left, const source_t& _right) {
    return CompareText(_left.data, TextOf(_right).Text());
  }

private:
  friend class basic_text_c<char, mbstring_c>;

  uint32 count = 0;

  uint32 PositionCount() const { return count; }
  uint32 PositionOffset(uint32 _position) const;
  void UpdatePositions();
  mbstring_c& ChangeCase(bool _upper);
  template <typename visitor_t>
  void ForEachCharacter(visitor_t&& _visit) const;

  static std::weak_ordering CompareText(const char* _left, const char* _right);

  // A source as bytes; codes and converted texts live in the record.
  struct text_t {
    const char* external;
    uint32 length;
    std::string owned;
    const char* Text() const { return external != nullptr ? external : owned.c_str(); }
  };
  static text_t TextOf(const mbstring_c& _source) { return {_source.data, _source.length, {}}; }
  static text_t TextOf(const string_c& _source) { return {_source.GetData(), _source.GetLength(), {}}; }
  static text_t TextOf(const std::string& _source) {
    return {_source.c_str(), CheckedLength(_source.size()), {}};
  }
  static text_t TextOf(const char* _source);
  static text_t TextOf(unsigned int _code);
  static text_t TextOf(const wstring_c& _source) { return TextOfWide(_source.GetData(), _source.GetLength()); }
  static text_t TextOf(const std::u16string& _source) { return TextOfWide(_source.c_str(), _source.size()); }
  static text_t TextOf(const char16_t* _source) {
    return TextOfWide(_source, _source != nullptr ? std::char_traits<char16_t>::length(_source) : 0);
  }
  static text_t TextOfWide(const char16_t* _text, size_t _length);
};

template <typename source_t>
  requires mbstring_text<std::decay_t<source_t>>
mbstring_c operator+(const mbstring_c& _left, const source_t& _right) {
  mbstring_c result(_left);
  result += _right;
  return result;
}
template <typename source_t>
  requires(mbstring_text<std::decay_t<source_t>> && !std::same_as<std::decay_t<source_t>, mbstring_c>)
mbstring_c operator+(const source_t& _left, const mbstring_c& _right) {
  mbstring_c result(_left);
  result += _right;
  return result;
}

// Reads one white-space-delimited word of at most 1023 bytes (the rest of a
// longer word is skipped, and a double-byte character cut at the end is
// dropped); a failed read leaves the string as it was.
std::istream& operator>>(std::istream& _stream, mbstring_c& _string);
std::ostream& operator<<(std::ostream& _stream, const mbstring_c& _string);
