#include "scene/motion_controller.h"

#include "foundation/file_error.h"

motion_controller_c* motion_controller_c::Read(ifs_file_c&)
{
  return nullptr;
}

// No kind is stored in files, so no file can hold one: the file is not
// even read.
motion_controller_c* motion_controller_c::Load(const char* _path)
{
  throw file_error_c(_path, file_error_c::cause_unknown_format);
}
