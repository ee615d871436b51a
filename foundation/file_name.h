#pragma once

#include <string_view>

// One rule for every name of a file that comes from outside, a script's or
// a data file's: a name that holds a NUL byte is refused. Every open, and
// every C string on the way to it, ends a name at its first NUL, and the
// text readers leave NUL bytes out: "lamp.lwo<NUL>.missing" would open
// lamp.lwo, or look for lamp.lwo.missing, under a name the file never gave.
//
// The refusal is file_error_c cause 5 "Invalid path", whose path is the
// whole name with each NUL written "\x00" (told up to most_told_text_bytes,
// as messages tell texts from outside). A name a data file gives is told
// with its place: the message is "data\scenes\a.lws:4: Invalid path", the
// line left out where the file has none (a binary file).
void CheckFileName(std::string_view _name);
void CheckFileName(std::string_view _name, const char* _file, int _line = 0);

// The same for a name stored with its terminating NUL, as binary files
// store names (a chunk's string, an IFF string with its pad byte): the NUL
// bytes that end the bytes close the name; one before another byte is in it.
void CheckTerminatedFileName(std::string_view _bytes, const char* _file);
