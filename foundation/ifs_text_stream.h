#pragma once

#include <istream>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include "foundation/ifs_file.h"
#include "foundation/mbstring.h"
#include "foundation/string.h"

// The text buffer an ifs_text_stream_c reads; a base class so that it is
// built before the stream that uses it.
class text_stream_buffer_c : public std::streambuf {
protected:
  explicit text_stream_buffer_c(const ifs_file_c& _file);

  // Every byte of the file except NUL and carriage return, then a NUL.
  std::unique_ptr<char[]> text;
  size_t length = 0;
  // Where the NUL bytes were left out, for the names read from the text
  // (CheckFileName): bit k is set when some stood right before the text's
  // character k (k = length: at the end); the length of each run, in order
  // and up to 255, beside them. Both empty when the file holds no NUL.
  std::vector<bool> nul_before;
  std::vector<uint8> nul_runs;
};

// A standard input stream over the text of a whole file (words, getline,
// single characters; lines end at a line feed). It reads a copy of all of
// the file's bytes, from the first whatever the file's position, without
// NUL and carriage-return bytes.
class ifs_text_stream_c : private text_stream_buffer_c, public std::istream {
public:
  // Loads the file through the reader stack (file_error_c when it cannot).
  explicit ifs_text_stream_c(const char* _name);
  explicit ifs_text_stream_c(const ifs_file_c& _file);
  ~ifs_text_stream_c() override = default;

  // Where in the text the next read starts (0 at the first character).
  size_t GetTextOffset() const;
  // Whether the file held a NUL byte before a character of the text from
  // offset _first to _end or before _end.
  bool HeldNul(size_t _first, size_t _end) const;
  // The text from offset _first to _end as the file holds it: with the NUL
  // bytes that stood before each of its characters and before _end (so
  // also those right after its last one) put back; carriage returns stay
  // out. A name read from those characters is checked with it.
  std::string GetFileText(size_t _first, size_t _end) const;
  // The line, from 1, of the character at the offset.
  int GetLineAt(size_t _offset) const;
};

// Reads up to the delimiter with the stream's own line reading into a
// 1024-byte buffer. When the stream then fails (a line of 1024 characters
// or more, or nothing left) the string is emptied, otherwise it takes the
// line.
std::istream& GetLine(std::istream& _stream, string_c& _line, char _delimiter = '\n');
std::istream& GetLine(std::istream& _stream, mbstring_c& _line, char _delimiter = '\n');
std::istream& GetLine(std::istream& _stream, std::string& _line, char _delimiter = '\n');
