#pragma once

#include "foundation/types.h"

// A four-character id by which classes, object types, parameter sets,
// parameters and application states are known at run time. The first
// character is the low byte; ids compare and order as numbers. Ids made from
// names hold at least blanks, so 0 stands for "no id".
using class_id_t = uint32;

// The id of a name: its first four characters, each one that is not an ASCII
// letter or digit turned into a blank, padded with blanks when the name is
// shorter. Letters keep their case. A null name is the empty name.
constexpr class_id_t MakeClassId(const char* _name)
{
  char characters[4] = {' ', ' ', ' ', ' '};
  for (int i = 0; i < 4 && _name != nullptr && _name[i] != '\0'; ++i) {
    const char c = _name[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
      characters[i] = c;
  }
  return static_cast<class_id_t>(static_cast<uint8>(characters[0])) |
         static_cast<class_id_t>(static_cast<uint8>(characters[1])) << 8 |
         static_cast<class_id_t>(static_cast<uint8>(characters[2])) << 16 |
         static_cast<class_id_t>(static_cast<uint8>(characters[3])) << 24;
}

// Writes the four characters of the id, low byte first, and a terminating
// zero into the caller's buffer of five characters; returns the buffer.
char* ClassIdToText(class_id_t _id, char* _buffer);
