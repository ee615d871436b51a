/*
 * Splits a file's text into words, numbers, lines and quoted strings. The Try forms do the reading
 * and return false on failure; the other readers go through Require, which turns that into an
 * error. Line and quoted reads also note where their text began, which the file name readers use
 * to look for NUL bytes left out of it.
 */
#include "scenefiles/token_reader.h"

#include <climits>
#include <cstdlib>
#include <istream>

#include "foundation/file_error.h"
#include "foundation/file_name.h"
#include "foundation/memory_ceiling.h"

namespace {

constexpr double radians_per_degree = 0.017453292519943295;
constexpr std::streamsize line_buffer_size = 1024;

// The stream copies the bytes; the view only decides which ones.
ifs_file_c RemainingBytes(const ifs_file_c& _file)
{
  return ifs_file_c(_file.GetCurrent(), _file.GetRemaining());
}

} // namespace

token_reader_c::token_reader_c(const ifs_file_c& _file)
    : stream(RemainingBytes(_file)), path(_file.GetPath())
{
}

string_c token_reader_c::Require(bool (token_reader_c::*_read)(string_c&))
{
  string_c text;
  // Any false counts as an early end, also when TryReadQuoted meets a character other than a
  // quote.
  if (!(this->*_read)(text))
    throw file_error_c(path, file_error_c::cause_unexpected_end_of_file);
  return text;
}

string_c token_reader_c::RequireFileName(bool (token_reader_c::*_read)(string_c&))
{
  const string_c name = Require(_read);
  // Works only with a read that sets text_start, as TryReadLine and TryReadQuoted do; TryReadWord
  // does not.
  const size_t end = text_start + name.GetLength();
  if (stream.HeldNul(text_start, end))
    CheckFileName(stream.GetFileText(text_start, end), path.GetData(), stream.GetLineAt(text_start));
  return name;
}

bool token_reader_c::TryReadWord(string_c& _word)
{
  // Every record is read word by word: a text of millions of them ends at
  // the memory ceiling as they are built.
  memory_ceiling_c::CheckBuilding();
  // string_c's extraction keeps 1023 characters and skips the rest of the word.
  return static_cast<bool>(stream >> _word);
}

string_c token_reader_c::ReadWord()
{
  return Require(&token_reader_c::TryReadWord);
}

int token_reader_c::ReadInt()
{
  const string_c word = ReadWord();
  const long value = std::strtol(word.GetData(), nullptr, 10);
  // Matters where long is wider than int: 3000000000 becomes INT_MAX. A word such as "12abc" gives
  // 12.
  if (value < INT_MIN)
    return INT_MIN;
  if (value > INT_MAX)
    return INT_MAX;
  return static_cast<int>(value);
}

float token_reader_c::ReadFloat()
{
  return ReadWord().ToFloat();
}

vector3_c token_reader_c::ReadVector()
{
  // Read into locals because C++ does not fix the order in which arguments are evaluated.
  const float x = ReadFloat();
  const float y = ReadFloat();
  const float z = ReadFloat();
  return vector3_c(x, y, z);
}

vector3_c token_reader_c::ReadAngles()
{
  const float heading = ReadFloat();
  const float pitch = ReadFloat();
  const float bank = ReadFloat();
  return vector3_c(static_cast<float>(heading * radians_per_degree), static_cast<float>(pitch * radians_per_degree),
                   static_cast<float>(bank * radians_per_degree));
}

bool token_reader_c::TryReadLine(string_c& _line)
{
  // Skipping white space up to the end sets only the end flag, not failure, so peek is needed to
  // notice that no text is left. Blank lines are skipped too and never returned.
  if (!(stream >> std::ws) || stream.peek() == std::istream::traits_type::eof())
    return false;
  text_start = stream.GetTextOffset();
  char buffer[line_buffer_size];
  stream.getline(buffer, line_buffer_size, '\n');
  // getline reports a full buffer as a failure, which would stop all further reads. A line of 1500
  // characters gives 1023 now and leaves 477 for the next read.
  if (stream.fail() && !stream.bad() && stream.gcount() == line_buffer_size - 1) {
    // A full buffer without the line feed: the rest of the line stays.
    stream.clear();
  }
  if (stream.gcount() == 0 && stream.fail())
    return false;
  _line = buffer;
  return true;
}

string_c token_reader_c::ReadLine()
{
  return Require(&token_reader_c::TryReadLine);
}

bool token_reader_c::TryReadQuoted(string_c& _text)
{
  char quote;
  // The character is consumed even when it is not a quote.
  if (!(stream >> quote) || quote != '"')
    return false;
  text_start = stream.GetTextOffset();
  _text.Clear();
  std::string text;
  for (int next = stream.get(); next != std::istream::traits_type::eof(); next = stream.get()) {
    if (next == '"') {
      // Assigned only once the closing quote is found; if it is missing, _text stays empty
      // although the stream has been read to its end. Unlike words and lines, the text has no
      // length limit here.
      _text = text;
      return true;
    }
    text += static_cast<char>(next);
  }
  return false;
}

string_c token_reader_c::ReadQuoted()
{
  return Require(&token_reader_c::TryReadQuoted);
}

string_c token_reader_c::ReadFileNameLine()
{
  return RequireFileName(&token_reader_c::TryReadLine);
}

string_c token_reader_c::ReadFileNameQuoted()
{
  return RequireFileName(&token_reader_c::TryReadQuoted);
}
