/*
 * Refuses file names that hold a NUL byte by throwing file_error_c and lets other names pass. The
 * checks share one helper, which spells out the name and raises the error. Names stored with a
 * terminator lose their closing NULs first and then go through the check that tells the place.
 */
#include "foundation/file_name.h"

#include <algorithm>
#include <string>

#include "foundation/bound_text.h"
#include "foundation/file_error.h"

namespace {

[[noreturn]] void Refuse(std::string_view _name, const std::string& _message)
{
  // Only what an error tells of the name is spelled out: a name of
  // megabytes must not make one four times its size.
  const std::string_view told = _name.substr(0, std::min(_name.size(), most_told_text_bytes + 1));
  std::string shown;
  for (const char character : told)
    shown += character == '\0' ? std::string_view("\\x00") : std::string_view(&character, 1);
  throw file_error_c(BoundText(shown).c_str(), file_error_c::cause_invalid_path,
                     _message.empty() ? nullptr : _message.c_str());
}

} // namespace

void CheckFileName(std::string_view _name)
{
  if (_name.find('\0') != std::string_view::npos)
    Refuse(_name, std::string());
}

void CheckFileName(std::string_view _name, const char* _file, int _line)
{
  if (_name.find('\0') == std::string_view::npos)
    return;
  std::string place = BoundText(_file != nullptr ? _file : "");
  if (_line > 0) {
    place += ':';
    place += std::to_string(_line);
  }
  Refuse(_name, place + ": " + file_error_c::GetCauseMessage(file_error_c::cause_invalid_path));
}

void CheckTerminatedFileName(std::string_view _bytes, const char* _file)
{
  // "lamp\0\0" has its last other byte at 3 and is checked as the 4 bytes "lamp"; "a\0b\0" is
  // checked as "a\0b" and refused. Bytes that are all NUL give an empty name, which passes.
  const size_t end = _bytes.find_last_not_of('\0');
  CheckFileName(_bytes.substr(0, end == std::string_view::npos ? 0 : end + 1), _file);
}
