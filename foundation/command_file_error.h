#pragma once

#include <stdexcept>

#include "foundation/command.h"
#include "foundation/file_error.h"
#include "foundation/string.h"

// Where the command stood that a command file's error refused: the file
// (an included one when the command came from there) and the number of the
// command's first line, from 1. Every error that names such a place derives
// from it, so that a handler can catch them all by it and the readers of
// outer files leave the place of an inner one as it is.
struct command_place_t {
  string_c path;
  int line = 0;
};

// A command refused for anything but a missing parameter or a file:
// what() is "<file>:<line>: <the error's own text>".
class command_file_error_c : public std::runtime_error, public command_place_t {
public:
  command_file_error_c(const char* _message, const command_place_t& _place);
};

// A command without a parameter it needs: the command and the parameter of
// the reader's error, and its text after the place.
class command_file_parameter_error_c : public command_error_c, public command_place_t {
public:
  command_file_parameter_error_c(const command_error_c& _error, const command_place_t& _place);
};

// A file error met while a command ran (a file it names is missing, a line
// holds what the file's reader refuses): the path and the cause of the
// error, with the place before its text.
class command_file_file_error_c : public file_error_c, public command_place_t {
public:
  command_file_file_error_c(const file_error_c& _error, const command_place_t& _place);
};

// "<file>:<line>", the file's name bounded as messages tell names.
std::string TellPlace(const char* _path, int _line);

// Raises the error being handled again, naming the place: of the same
// kind, a file error or a missing parameter, for the others their text
// (the memory ceiling's error stays one, told at the place). An error that
// names a place already (an inner file's, or the ceiling's told of a file
// read inside the command) and a failed allocation leave as they are, and so
// does what is no std::exception (a stop the player asked for). Only inside
// a handler.
[[noreturn]] void RethrowAtPlace(const char* _path, int _line);
