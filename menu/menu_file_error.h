#pragma once

#include <string>

class script_loader_c;

// Refuses the command a menu or control file holds where the reader stands:
// file_error_c with the file's path, cause 12 (invalid data) and the text
// "<file>:<line>: <_what>", so that the player or the modder finds the line.
[[noreturn]] void RefuseMenuLine(const script_loader_c& _file, const std::string& _what);
// The same for line _line of the text file at _path (a string table). The
// error names its place (command_place_t): the menu file whose command read
// the file leaves it as it is.
[[noreturn]] void RefuseMenuLine(const char* _path, int _line, const std::string& _what);

// Tells the command the reader holds, which the menus do not know, as a
// warning naming its file and line (TellMenuWarning); the loading goes on
// without it. Only the first of each reading of a file is told, where _told
// keeps whether it was: one is enough to explain a page that comes up
// emptier than its file, and a file of garbage would flood the terminal.
void TellUnknownMenuCommand(const script_loader_c& _file, bool& _told);
