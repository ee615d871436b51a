#include "foundation/lua_file_name.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/bound_text.h"
#include "foundation/file_error.h"

const char* ToFileName(lua_State* _state, int _index)
{
  if (!lua_isstring(_state, _index))
    return nullptr;
  size_t length = 0;
  const char* name = lua_tolstring(_state, _index, &length);
  if (name == nullptr || std::memchr(name, '\0', length) == nullptr)
    return name;
  // Only what an error tells of the name is spelled out: a name of
  // megabytes must not make one four times its size.
  const std::string_view told(name, std::min(length, most_told_text_bytes + 1));
  std::string shown;
  for (const char character : told)
    shown += character == '\0' ? std::string_view("\\x00") : std::string_view(&character, 1);
  throw file_error_c(BoundText(shown).c_str(), file_error_c::cause_invalid_path);
}
