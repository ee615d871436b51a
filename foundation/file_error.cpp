/*
 * Turns a cause number and an optional message into the exception that reports a failed file
 * operation, and writes that exception as one line of text. Both constructors end in the same one,
 * which settles the message before the base class is built. The path is stored whole and cut only
 * when the error is written. Causes index one table, so its order must match the enum.
 */
#include "foundation/file_error.h"

#include <ostream>

#include "foundation/bound_text.h"

namespace {

const char* const cause_messages[] = {
    "Unspecified error",     "File already exists",    "File does not exist", "Too many open files",
    "Access denied",         "Invalid path",           "Invalid file handle", "Invalid file offset",
    "Directory is not empty", "Disk full",             "Unexpected end of file", "Unknown file format",
    "Invalid file data",
};
constexpr int cause_count = sizeof(cause_messages) / sizeof(cause_messages[0]);

// A message may carry a text from outside (a script's error): it is told
// bounded, as the path is when the error is written.
std::string MessageOrCause(const char* _message, int _cause) {
  return _message != nullptr && *_message != 0 ? BoundText(_message) : file_error_c::GetCauseMessage(_cause);
}

} // namespace

file_error_c::file_error_c(const char* _path, int _cause, const char* _message)
    : std::runtime_error(MessageOrCause(_message, _cause)), path(_path), cause(static_cast<cause_e>(_cause)) {}

file_error_c::file_error_c(const string_c& _path, int _cause, const char* _message)
    : file_error_c(_path.GetData(), _cause, _message) {}

const char* file_error_c::GetCauseMessage(int _cause) {
  // A negative number, or 13 and up, takes entry 0: cause 13 reads "Unspecified error", while the
  // exception itself still carries the number 13.
  return _cause >= 0 && _cause < cause_count ? cause_messages[_cause] : cause_messages[0];
}

std::ostream& operator<<(std::ostream& _stream, const file_error_c& _error) {
  return _stream << "file_error_c: path=\"" << TellableText(_error.path.GetData()) << "\" cause=" << static_cast<int>(_error.cause)
                 << " message=\"" << PrintableText(_error.what()) << "\"\n";
}
