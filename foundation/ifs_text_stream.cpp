/*
 * Copies a file's bytes into a text without NUL and carriage return and serves it as a standard
 * input stream. While copying, it notes where NULs were dropped and how many, so that a piece of
 * the text can later be checked or rebuilt as the file held it. Offsets given to these queries
 * count in the cleaned text, not in the file. The line readers at the end work on any input
 * stream.
 */
#include "foundation/ifs_text_stream.h"

#include <algorithm>
#include <cstring>

text_stream_buffer_c::text_stream_buffer_c(const ifs_file_c& _file)
    : text(new char[static_cast<size_t>(_file.GetSize()) + 1]) {
  const uint8* bytes = _file.GetData();
  const uint size = _file.GetSize();
  const bool holds_nul = size > 0 && std::memchr(bytes, 0, size) != nullptr;
  if (holds_nul)
    nul_before.resize(static_cast<size_t>(size) + 1);
  // The bytes "ab\0\0c\r\n" become "abc\n" with bit 2 set and one run of 2. Each set bit has
  // exactly one entry in nul_runs; NULs parted only by carriage returns share a run, as length
  // does not move between them.
  for (uint i = 0; i < size; ++i) {
    if (bytes[i] == 0) {
      if (!nul_before[length]) {
        nul_before[length] = true;
        nul_runs.push_back(0);
      }
      if (nul_runs.back() < 255)
        ++nul_runs.back();
    } else if (bytes[i] != '\r') {
      text[length++] = static_cast<char>(bytes[i]);
    }
  }
  text[length] = 0;
  if (holds_nul) {
    nul_before.resize(length + 1);
    nul_before.shrink_to_fit();
  }
  setg(text.get(), text.get(), text.get() + length);
}

ifs_text_stream_c::ifs_text_stream_c(const char* _name) : ifs_text_stream_c(ifs_file_c(_name)) {}

// The buffer base comes first, so the istream gets a finished one; the text is copied, so the file
// may be a temporary.
ifs_text_stream_c::ifs_text_stream_c(const ifs_file_c& _file)
    : text_stream_buffer_c(_file), std::istream(static_cast<std::streambuf*>(this)) {}

size_t ifs_text_stream_c::GetTextOffset() const {
  return static_cast<size_t>(gptr() - eback());
}

bool ifs_text_stream_c::HeldNul(size_t _first, size_t _end) const {
  if (nul_before.empty())
    return false;
  _end = std::min(_end, length);
  // The bound is inclusive because bit _end stands for NULs right after the last character: with
  // "ab\0\0c", the range 0 to 2 reports them.
  for (size_t k = std::min(_first, _end); k <= _end; ++k)
    if (nul_before[k])
      return true;
  return false;
}

std::string ifs_text_stream_c::GetFileText(size_t _first, size_t _end) const {
  _end = std::min(_end, length);
  _first = std::min(_first, _end);
  std::string file_text;
  // Asked only for a name about to be refused: the runs before _first are
  // counted then, and reading pays nothing for them.
  size_t run = 0;
  if (!nul_before.empty())
    for (size_t k = 0; k < _first; ++k)
      run += nul_before[k] ? 1 : 0;
  // One step past the last character adds the run before _end without its character, so 0 to 2 of
  // "ab\0\0c" gives "ab\0\0". Runs longer than 255 come back as 255.
  for (size_t k = _first; k <= _end; ++k) {
    if (!nul_before.empty() && nul_before[k])
      file_text.append(nul_runs[run++], '\0');
    if (k < _end)
      file_text += text[k];
  }
  return file_text;
}

int ifs_text_stream_c::GetLineAt(size_t _offset) const {
  const char* start = text.get();
  // A line feed belongs to the line it ends, since only those before the offset are counted.
  return 1 + static_cast<int>(std::count(start, start + std::min(_offset, length), '\n'));
}

namespace {

constexpr std::streamsize line_buffer_size = 1024;

// Every twin takes the line the same way; only the target type differs.
template <typename line_t>
std::istream& GetLineInto(std::istream& _stream, line_t& _line, char _delimiter) {
  char buffer[line_buffer_size];
  _stream.getline(buffer, line_buffer_size, _delimiter);
  // A last line without a delimiter sets only the end-of-file bit and is kept. After a failure the
  // stream stays failed until it is cleared, so further calls also give empty strings.
  if (_stream.fail() || _stream.bad())
    _line = static_cast<const char*>("");
  else
    _line = static_cast<const char*>(buffer);
  return _stream;
}

} // namespace

std::istream& GetLine(std::istream& _stream, string_c& _line, char _delimiter) {
  return GetLineInto(_stream, _line, _delimiter);
}

std::istream& GetLine(std::istream& _stream, mbstring_c& _line, char _delimiter) {
  return GetLineInto(_stream, _line, _delimiter);
}

std::istream& GetLine(std::istream& _stream, std::string& _line, char _delimiter) {
  return GetLineInto(_stream, _line, _delimiter);
}
