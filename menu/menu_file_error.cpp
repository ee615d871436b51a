/*
 * Turns a fault at a line of a menu file, control file or string table into a thrown error or, for
 * an unknown command, into a warning that lets the reading go on.
 */
#include "menu/menu_file_error.h"

#include "foundation/bound_text.h"
#include "foundation/file_error.h"
#include "foundation/script_loader.h"
#include "menu/menu_message.h"

void RefuseMenuLine(const script_loader_c& _file, const std::string& _what)
{
  RefuseMenuLine(_file.GetCommandPath(), _file.GetCommandLine(), _what);
}

void RefuseMenuLine(const char* _path, int _line, const std::string& _what)
{
  throw command_file_file_error_c(file_error_c(_path, file_error_c::cause_invalid_data, _what.c_str()), {_path, _line});
}

void TellUnknownMenuCommand(const script_loader_c& _file, bool& _told)
{
  // The flag belongs to the caller, who clears it for each new reading, as the menu manager does
  // when it opens its list.
  if (_told) return;
  _told = true;
  const char* command = _file.GetCommand();
  const std::string text = TellPlace(_file.GetCommandPath(), _file.GetCommandLine()) + ": unknown command \"" +
                           BoundText(command != nullptr ? command : "", 64) +
                           "\" skipped; later unknown commands of the file are skipped untold";
  TellMenuWarning(text.c_str());
}
