#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// What ends a text cut short.
inline constexpr char text_cut_mark[] = " [...]";

// How much of a text from outside (a name, an error of a script or of a
// library) one message tells: its start says what failed, the rest of a
// text of megabytes would flood the terminal and the files.
inline constexpr size_t most_told_text_bytes = 4096;

// The text as it stands when it has at most _most bytes, else its first
// _most bytes and text_cut_mark.
inline std::string BoundText(std::string_view _text, size_t _most = most_told_text_bytes) {
  if (_text.size() <= _most)
    return std::string(_text);
  std::string bounded(_text.substr(0, _most));
  bounded += text_cut_mark;
  return bounded;
}

// The text into a buffer of its own: as it stands when it fits, else its
// start and text_cut_mark. For names kept where copying must allocate
// nothing (a place a watching thread reads).
template <size_t size>
void CopyBoundedText(char (&_buffer)[size], const char* _text) {
  static_assert(size > sizeof(text_cut_mark));
  const std::string_view text = _text != nullptr ? _text : "";
  if (text.size() < size) {
    text.copy(_buffer, text.size());
    _buffer[text.size()] = '\0';
    return;
  }
  const size_t kept = size - sizeof(text_cut_mark);
  text.copy(_buffer, kept);
  std::string_view(text_cut_mark).copy(_buffer + kept, sizeof(text_cut_mark) - 1);
  _buffer[size - 1] = '\0';
}

// The length of the printable character at _at: a UTF-8 sequence that is
// well formed (no overlong form, no surrogate, nothing past U+10FFFF) and
// no control; 0 for a byte to escape.
inline size_t PrintableCharacterLength(std::string_view _text, size_t _at) {
  const auto byte = [&](size_t _offset) -> unsigned {
    return _at + _offset < _text.size() ? static_cast<unsigned char>(_text[_at + _offset]) : 0u;
  };
  // Whether the bytes from the second on continue the sequence, the second
  // within [_low, _high].
  const auto continues = [&](size_t _length, unsigned _low, unsigned _high) {
    if (byte(1) < _low || byte(1) > _high)
      return false;
    for (size_t k = 2; k < _length; ++k) {
      if (byte(k) < 0x80 || byte(k) > 0xBF)
        return false;
    }
    return true;
  };
  const unsigned lead = byte(0);
  if (lead < 0x20 || lead == 0x7F)
    return 0;
  if (lead < 0x80)
    return 1;
  // U+0080 ... U+009F are the C1 controls: a terminal may act on them.
  if (lead >= 0xC2 && lead <= 0xDF)
    return continues(2, lead == 0xC2 ? 0xA0 : 0x80, 0xBF) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF)
    return continues(3, lead == 0xE0 ? 0xA0 : 0x80, lead == 0xED ? 0x9F : 0xBF) ? 3 : 0;
  if (lead >= 0xF0 && lead <= 0xF4)
    return continues(4, lead == 0xF0 ? 0x90 : 0x80, lead == 0xF4 ? 0x8F : 0xBF) ? 4 : 0;
  return 0;
}

// The text with every byte that could steer a terminal or break a line (a
// control byte, a C1 control, a byte of no valid UTF-8 sequence) written as
// "\x1b": a text from outside (a file name, a script's error) told on the
// terminal or in the debug file shows as it is and sends nothing. Valid
// UTF-8 stays as it is.
inline std::string PrintableText(std::string_view _text) {
  std::string printable;
  printable.reserve(_text.size());
  for (size_t at = 0; at < _text.size();) {
    const size_t length = PrintableCharacterLength(_text, at);
    if (length > 0) {
      printable.append(_text.substr(at, length));
      at += length;
      continue;
    }
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(_text[at]));
    printable += escaped;
    ++at;
  }
  return printable;
}

// A text from outside as a message tells it: bounded, then printable.
inline std::string TellableText(std::string_view _text, size_t _most = most_told_text_bytes) {
  return PrintableText(BoundText(_text, _most));
}
