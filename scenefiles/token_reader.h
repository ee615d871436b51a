#pragma once

#include "foundation/ifs_file.h"
#include "foundation/ifs_text_stream.h"
#include "foundation/string.h"
#include "foundation/vector.h"

// The word scanner of the LightWave scene readers: white-space separated
// words and typed values, the rest of a line and double-quoted strings over
// the text of a loaded file, with NUL and carriage-return bytes removed (so
// CR LF files read like LF files). Every premature end of the text raises
// file_error_c cause 10 "Unexpected end of file" naming the file; the Try
// forms report it by returning false instead. Values that are not numbers
// convert to 0 or to the number they begin with.
class token_reader_c {
public:
  // Reads the file's bytes from its position on.
  explicit token_reader_c(const ifs_file_c& _file);
  token_reader_c(const token_reader_c&) = delete;
  token_reader_c& operator=(const token_reader_c&) = delete;

  // Skips white space (blank, tab, CR, LF, VT, FF) and reads up to the next
  // white space; a word keeps its first 1023 characters. False at the end.
  bool TryReadWord(string_c& _word);
  string_c ReadWord();
  // Decimal, as the C library converts (clamped to the int range).
  int ReadInt();
  float ReadFloat();
  // x, y, z.
  vector3_c ReadVector();
  // Heading, pitch, bank, read in degrees and returned in radians.
  vector3_c ReadAngles();
  // Skips white space, line ends included, and reads up to the next line
  // feed (consumed, not kept) or the end. At most 1023 characters: the rest
  // of a longer line stays for the following reads.
  bool TryReadLine(string_c& _line);
  string_c ReadLine();
  // Skips white space and consumes one character, which must be a double
  // quote; the text runs to the next double quote (consumed, not kept), no
  // escapes, lines included. False at the end, for another first
  // character, or when the closing quote is missing.
  bool TryReadQuoted(string_c& _text);
  string_c ReadQuoted();
  // ReadLine and ReadQuoted for a text that names a file: one that holds a
  // NUL byte in the file (the text left it out) is refused as every name
  // from outside is (CheckFileName), with this file and the line.
  string_c ReadFileNameLine();
  string_c ReadFileNameQuoted();

private:
  // The text a Try form reads, or file_error_c cause 10 when it reads none.
  string_c Require(bool (token_reader_c::*_read)(string_c&));
  // The same for a name, checked with the NUL bytes the file held in it.
  string_c RequireFileName(bool (token_reader_c::*_read)(string_c&));

  // Where the text the last line or quoted read took starts.
  size_t text_start = 0;

  ifs_text_stream_c stream;
  string_c path;
};
