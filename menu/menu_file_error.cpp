#include "menu/menu_file_error.h"

#include "foundation/bound_text.h"
#include "foundation/file_error.h"
#include "foundation/script_loader.h"

void RefuseMenuLine(const script_loader_c& _file, const std::string& _what)
{
  RefuseMenuLine(_file.GetCommandPath(), _file.GetCommandLine(), _what);
}

void RefuseMenuLine(const char* _path, int _line, const std::string& _what)
{
  throw file_error_c(_path, file_error_c::cause_invalid_data,
                     (BoundText(_path) + ":" + std::to_string(_line) + ": " + _what).c_str());
}
