#pragma once

#include <string>

class script_loader_c;

// Refuses the command a menu or control file holds where the reader stands:
// file_error_c with the file's path, cause 12 (invalid data) and the text
// "<file>:<line>: <_what>", so that the player or the modder finds the line.
[[noreturn]] void RefuseMenuLine(const script_loader_c& _file, const std::string& _what);
// The same for line _line of the text file at _path (a string table).
[[noreturn]] void RefuseMenuLine(const char* _path, int _line, const std::string& _what);
