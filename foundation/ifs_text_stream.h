#pragma once

#include <istream>
#include <memory>
#include <streambuf>
#include <string>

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
};

// Reads up to the delimiter with the stream's own line reading into a
// 1024-byte buffer. When the stream then fails (a line of 1024 characters
// or more, or nothing left) the string is emptied, otherwise it takes the
// line.
std::istream& GetLine(std::istream& _stream, string_c& _line, char _delimiter = '\n');
std::istream& GetLine(std::istream& _stream, mbstring_c& _line, char _delimiter = '\n');
std::istream& GetLine(std::istream& _stream, std::string& _line, char _delimiter = '\n');
