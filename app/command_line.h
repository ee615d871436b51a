#pragma once

// The program's command line: "debug" (letter case ignored) switches debug
// mode on; any other token names the mission script to start directly.

inline constexpr int script_buffer_size = 1000;

// Set by the switch; copied into the shared flags when the application is
// built.
extern bool debug_mode;
// The script named on the command line, zero-terminated; empty for none.
extern char script_buffer[script_buffer_size];

// Splits the line at blanks, tabs and forward slashes (so the switch may be
// written "/debug" and a script path must use backslashes). Each script
// token replaces the one before it; a token longer than the buffer is cut
// to fit. Sets the two values above; a null line sets nothing.
void ParseCommandLine(const char* _command_line);
