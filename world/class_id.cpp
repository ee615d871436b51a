/*
 * Unpacks an id into text: 0x64636261 gives "abcd".
 */
#include "world/class_id.h"

char* ClassIdToText(class_id_t _id, char* _buffer)
{
  for (int i = 0; i < 4; ++i)
    _buffer[i] = static_cast<char>((_id >> (8 * i)) & 0xFF);
  _buffer[4] = '\0';
  return _buffer;
}
