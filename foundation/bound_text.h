#pragma once

#include <cstddef>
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
