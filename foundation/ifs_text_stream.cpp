#include "foundation/ifs_text_stream.h"

text_stream_buffer_c::text_stream_buffer_c(const ifs_file_c& _file)
    : text(new char[static_cast<size_t>(_file.GetSize()) + 1]) {
  const uint8* bytes = _file.GetData();
  size_t length = 0;
  for (uint i = 0; i < _file.GetSize(); ++i)
    if (bytes[i] != 0 && bytes[i] != '\r')
      text[length++] = static_cast<char>(bytes[i]);
  text[length] = 0;
  setg(text.get(), text.get(), text.get() + length);
}

ifs_text_stream_c::ifs_text_stream_c(const char* _name) : ifs_text_stream_c(ifs_file_c(_name)) {}

ifs_text_stream_c::ifs_text_stream_c(const ifs_file_c& _file)
    : text_stream_buffer_c(_file), std::istream(static_cast<std::streambuf*>(this)) {}

namespace {

constexpr std::streamsize line_buffer_size = 1024;

// Every twin takes the line the same way; only the target type differs.
template <typename line_t>
std::istream& GetLineInto(std::istream& _stream, line_t& _line, char _delimiter) {
  char buffer[line_buffer_size];
  _stream.getline(buffer, line_buffer_size, _delimiter);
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
