#pragma once

#include <iosfwd>
#include <stdexcept>

#include "foundation/path.h"
#include "foundation/types.h"

// The one exception of the file shell and of every loader that reads a
// file: a message (what()), the path of the file and one of thirteen causes.
class file_error_c : public std::runtime_error {
public:
  enum cause_e : int32 {
    cause_unspecified = 0,            // "Unspecified error"
    cause_already_exists = 1,         // "File already exists"
    cause_does_not_exist = 2,         // "File does not exist"
    cause_too_many_open_files = 3,    // "Too many open files"
    cause_access_denied = 4,          // "Access denied"
    cause_invalid_path = 5,           // "Invalid path"
    cause_invalid_handle = 6,         // "Invalid file handle"
    cause_invalid_offset = 7,         // "Invalid file offset"
    cause_directory_not_empty = 8,    // "Directory is not empty"
    cause_disk_full = 9,              // "Disk full"
    cause_unexpected_end_of_file = 10, // "Unexpected end of file"
    cause_unknown_format = 11,        // "Unknown file format"
    cause_invalid_data = 12,          // "Invalid file data"
  };

  // A null or empty message takes the cause's own text, a long one is cut (BoundText); a cause outside
  // the table takes the text of cause 0. The path is normalised, kept whole: whoever tells it bounds it.
  file_error_c(const char* _path, int _cause, const char* _message = nullptr);
  file_error_c(const string_c& _path, int _cause, const char* _message = nullptr);

  cause_e GetCause() const { return cause; }

  // The cause's own text ("Unspecified error" for a number outside the table).
  static const char* GetCauseMessage(int _cause);

  path_c path;
  cause_e cause;
};

// file_error_c: path="..." cause=N message="..." and a line feed (the path bounded).
std::ostream& operator<<(std::ostream& _stream, const file_error_c& _error);
