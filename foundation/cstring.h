#pragma once

#include "foundation/types.h"

// Routines on NUL-terminated 8-bit strings with explicit limits. A null
// source counts as the empty text.

// The source's terminating NUL.
char* StringEnd(char* _source);
const char* StringEnd(const char* _source);

// Copies the source with its NUL; returns the NUL written in the destination.
char* CopyStringEnd(char* _destination, const char* _source);

// Copies at most _count characters and always writes a NUL after them: the
// destination holds _count + 1 bytes. Returns the destination.
char* CopyString(char* _destination, const char* _source, uint _count);

// Appends characters of the source while the destination holds fewer than
// _limit characters, then writes a NUL: the destination holds _limit + 1
// bytes. A destination that already holds _limit or more characters is left
// unchanged. Returns the destination.
char* AppendString(char* _destination, const char* _source, uint _limit);

// A copy in a new array (delete[] it), or null for a null source.
char* DuplicateString(const char* _source);
