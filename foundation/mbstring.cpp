/*
 * Splits 8-bit text into one- and two-byte characters under a process-wide code page, and counts,
 * finds, folds and compares by character. ForEachCharacter is the walk shared by the member
 * functions that need positions or codes, while CompareText steps through zero-terminated text on
 * its own. The TextOf functions turn a source into a byte record before it is stored. A string's
 * stored count reflects the page in force when it was taken, so the page has to be set before
 * strings are built.
 */
#include "foundation/mbstring.h"

#include <atomic>
#include <istream>
#include <ostream>

#include "platform/codepage.h"

namespace {

// Null stands for the built-in page and is set at constant initialization, so strings built during
// static construction already find a usable page.
std::atomic<const multibyte_code_page_c*> current_code_page{nullptr};

// A run of codes is one width when both ends are single-byte or both are
// double-byte.
bool IsDoubleByteCode(uint _code) { return _code > 0xFF; }

} // namespace

// ---------------------------------------------------------------------------
// Code page

multibyte_code_page_c::multibyte_code_page_c() : lead_bytes{} { AddCaseRange('A', 'Z', 'a'); }

void multibyte_code_page_c::AddLeadBytes(uint8 _first, uint8 _last) {
  // The counter is wider than uint8 on purpose: with _last = 0xFF a uint8 would wrap to 0 and the
  // loop would never end.
  for (uint byte = _first; byte <= _last; ++byte)
    lead_bytes[byte] = true;
}

void multibyte_code_page_c::AddCaseRange(uint _upper_first, uint _upper_last, uint _lower_first) {
  // A reversed run is ignored; the unsigned subtraction below would wrap for it.
  if (_upper_last < _upper_first)
    return;
  uint lower_last = _lower_first + (_upper_last - _upper_first);
  // Testing the ends is enough because a run is contiguous. A run 0xF0..0x105 is dropped, since
  // its ends differ in width.
  bool one_width = IsDoubleByteCode(_upper_first) == IsDoubleByteCode(_upper_last) &&
                   IsDoubleByteCode(_lower_first) == IsDoubleByteCode(lower_last) &&
                   IsDoubleByteCode(_upper_first) == IsDoubleByteCode(_lower_first) && lower_last <= 0xFFFF;
  if (one_width)
    case_ranges.push_back({_upper_first, _upper_last, _lower_first});
}

// The first range that contains the code wins, in the order the ranges were added; a code in none
// comes back unchanged.
uint multibyte_code_page_c::ToLower(uint _code) const {
  for (const case_range_t& range : case_ranges)
    if (_code >= range.upper_first && _code <= range.upper_last)
      return range.lower_first + (_code - range.upper_first);
  return _code;
}

uint multibyte_code_page_c::ToUpper(uint _code) const {
  for (const case_range_t& range : case_ranges) {
    // Only the start of the lower-case run is stored, so its end is derived from the upper run's
    // length. In Windows-1252, 0xE9 lies in 0xE0..0xF6 and maps to 0xC0 + 9 = 0xC9.
    uint lower_last = range.lower_first + (range.upper_last - range.upper_first);
    if (_code >= range.lower_first && _code <= lower_last)
      return range.upper_first + (_code - range.lower_first);
  }
  return _code;
}

const multibyte_code_page_c& multibyte_code_page_c::Windows1252() {
  static const multibyte_code_page_c page = [] {
    multibyte_code_page_c latin;
    // The Latin-1 run is split around 0xD7 and 0xF7, the signs × and ÷, which are not a case pair.
    // ß (0xDF) gets no partner either, and ÿ (0xFF) pairs with 0x9F below.
    latin.AddCaseRange(0xC0, 0xD6, 0xE0);  // À..Ö
    latin.AddCaseRange(0xD8, 0xDE, 0xF8);  // Ø..Þ
    latin.AddCaseRange(0x8A, 0x8A, 0x9A);  // Š
    latin.AddCaseRange(0x8C, 0x8C, 0x9C);  // Œ
    latin.AddCaseRange(0x8E, 0x8E, 0x9E);  // Ž
    latin.AddCaseRange(0x9F, 0x9F, 0xFF);  // Ÿ
    return latin;
  }();
  return page;
}

void SetMultibyteCodePage(const multibyte_code_page_c* _code_page) { current_code_page = _code_page; }

const multibyte_code_page_c& GetMultibyteCodePage() {
  const multibyte_code_page_c* page = current_code_page;
  return page != nullptr ? *page : multibyte_code_page_c::Windows1252();
}

// ---------------------------------------------------------------------------
// Characters

// Calls _visit(index, byte offset, byte count, code) for every character. A
// lead byte with no trail byte before the end is a character of its own.
template <typename visitor_t>
void mbstring_c::ForEachCharacter(visitor_t&& _visit) const {
  const multibyte_code_page_c& page = GetMultibyteCodePage();
  uint32 index = 0;
  for (uint32 offset = 0; offset < length; ++index) {
    uint8 lead = uint8(data[offset]);
    // A zero byte is never taken as a trail byte, so a lead byte before it stands alone. With 0x81
    // as a lead byte, the bytes 41 81 40 give the codes 0x41 and 0x8140.
    bool pair = page.IsLeadByte(lead) && offset + 1 < length && data[offset + 1] != 0;
    uint32 bytes = pair ? 2 : 1;
    uint code = pair ? (uint(lead) << 8 | uint8(data[offset + 1])) : lead;
    if (!_visit(index, offset, bytes, code))
      return;
    offset += bytes;
  }
}

uint32 mbstring_c::PositionOffset(uint32 _position) const {
  // A position at or past the last character keeps this value, the byte offset of the end.
  uint32 result = length;
  ForEachCharacter([&](uint32 _index, uint32 _offset, uint32, uint) {
    if (_index < _position)
      return true;
    result = _offset;
    return false;
  });
  return result;
}

// Has to run after each change to the bytes that can alter the number of characters, as the count
// is not derived on demand.
void mbstring_c::UpdatePositions() {
  uint32 characters = 0;
  ForEachCharacter([&](uint32, uint32, uint32, uint) { return ++characters, true; });
  count = characters;
}

bool mbstring_c::IsValid() const {
  if (!text_storage_c::IsValid())
    return false;
  uint32 characters = 0;
  ForEachCharacter([&](uint32, uint32, uint32, uint) { return ++characters, true; });
  return characters == count;
}

uint mbstring_c::GetChar(int _position) const {
  uint32 at;
  if (!ResolveTextPosition(_position, count, at))
    at = 0;
  // Stays 0 when the walk ends before reaching the position, which covers empty text.
  uint result = 0;
  ForEachCharacter([&](uint32 _index, uint32, uint32, uint _code) {
    if (_index < at)
      return true;
    result = _code;
    return false;
  });
  return result;
}

mbstring_c& mbstring_c::ChangeCase(bool _upper) {
  const multibyte_code_page_c& page = GetMultibyteCodePage();
  ForEachCharacter([&](uint32, uint32 _offset, uint32 _bytes, uint _code) {
    uint changed = _upper ? page.ToUpper(_code) : page.ToLower(_code);
    // _offset is the visitor's own copy, so advancing it does not disturb the walk. The code goes
    // back into as many bytes as it was read from, which is why neither length nor count is
    // updated.
    if (_bytes == 2)
      data[_offset++] = char(changed >> 8);
    data[_offset] = char(changed & 0xFF);
    return true;
  });
  return *this;
}

int mbstring_c::Find(uint _code, int _start, uint _count) const {
  uint32 first, last;
  if (_code == 0 || !SearchRange(_start, _count, first, last))
    return -1;
  const multibyte_code_page_c& page = GetMultibyteCodePage();
  // Folding applies only when the sought code has a case partner; other codes must match exactly.
  // Searching for 0xC9 in Windows-1252 folds to 0xE9 and finds either form.
  bool letter = page.IsLetter(_code);
  uint folded = page.ToLower(_code);
  bool forward = _start >= 0;
  int found = -1;
  ForEachCharacter([&](uint32 _index, uint32, uint32, uint _character) {
    if (_index > last)
      return false;
    if (_index >= first && (_character == _code || (letter && page.ToLower(_character) == folded))) {
      found = int(_index);
      return !forward;  // backward keeps the last match at or before `last`
    }
    return true;
  });
  return found;
}

// As the C run time's multibyte case-insensitive comparison: walk character
// by character, fold single-byte letters to lower case, compare codes.
std::weak_ordering mbstring_c::CompareText(const char* _left, const char* _right) {
  const multibyte_code_page_c& page = GetMultibyteCodePage();
  auto next = [&page](const uint8*& _text) -> uint {
    uint code = *_text;
    // The pointer stays on the terminator. An ended text yields 0, lower than any character code,
    // so a prefix orders before the longer text.
    if (code == 0)
      return 0;
    ++_text;
    // Double-byte codes are returned unfolded, unlike in Find, so their two case forms compare as
    // different here.
    if (page.IsLeadByte(uint8(code)) && *_text != 0)
      return code << 8 | *_text++;
    return page.ToLower(code);
  };
  const uint8* left = reinterpret_cast<const uint8*>(_left != nullptr ? _left : "");
  const uint8* right = reinterpret_cast<const uint8*>(_right != nullptr ? _right : "");
  for (;;) {
    uint left_code = next(left);
    uint right_code = next(right);
    if (left_code != right_code)
      return left_code < right_code ? std::weak_ordering::less : std::weak_ordering::greater;
    if (left_code == 0)
      return std::weak_ordering::equivalent;
  }
}

// ---------------------------------------------------------------------------
// Construction and sources

mbstring_c::mbstring_c(mbstring_c&& _other) noexcept : basic_text_c(std::move(_other)), count(_other.count) {
  _other.count = 0;
}

mbstring_c& mbstring_c::operator=(mbstring_c&& _other) noexcept {
  // Without this test a self-move would reach the last assignment and zero the string's own count.
  if (&_other != this) {
    basic_text_c::operator=(std::move(_other));
    count = _other.count;
    _other.count = 0;
  }
  return *this;
}

mbstring_c::text_t mbstring_c::TextOf(const char* _source) {
  if (_source == nullptr)
    return {"", 0, {}};
  return {_source, UnitCount(_source), {}};
}

mbstring_c::text_t mbstring_c::TextOf(unsigned int _code) {
  // With external null, Text() asks owned for its pointer at each call, so the record can be moved
  // without leaving a pointer to an old buffer.
  text_t text{nullptr, 0, {}};
  if (_code > 0xFFFF || (_code > 0xFF && (_code & 0xFF) == 0))
    return text;
  // High byte first, matching how the walk rebuilds codes: 0x8140 becomes 81 40.
  if (_code > 0xFF)
    text.owned.push_back(char(_code >> 8));
  if (_code != 0)
    text.owned.push_back(char(_code & 0xFF));
  text.length = uint32(text.owned.size());
  return text;
}

mbstring_c::text_t mbstring_c::TextOfWide(const char16_t* _text, size_t _length) {
  text_t text{nullptr, 0, {}};
  // An empty source skips the conversion, so a null pointer with length 0 is never read.
  if (_length > 0)
    text.owned = ConvertWideToAnsi(std::u16string_view(_text, _length));
  text.length = CheckedLength(text.owned.size());
  return text;
}

// ---------------------------------------------------------------------------
// Streams

std::istream& operator>>(std::istream& _stream, mbstring_c& _string) {
  string_c word;
  if (!(_stream >> word))
    return _stream;
  mbstring_c text(word);
  // A word cut at the byte limit may end in a lead byte whose trail byte
  // went with the rest of the word.
  uint last = text.GetChar(-1);
  // GetChar(-1) gives a lone lead byte as a code up to 0xFF, whereas a complete pair gives a
  // larger code and is kept.
  if (word.GetLength() == 1023 && last <= 0xFF && GetMultibyteCodePage().IsLeadByte(uint8(last)))
    text.Truncate(-1);
  _string = std::move(text);
  return _stream;
}

std::ostream& operator<<(std::ostream& _stream, const mbstring_c& _string) {
  // Unformatted output by byte length: field width and fill do not apply, and embedded zero bytes
  // are written too.
  return _stream.write(_string.GetData(), _string.GetLength());
}
