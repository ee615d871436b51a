#include "scene/motion_controller.h"

#include "scene/chunk.h"

motion_controller_c* motion_controller_c::Read(ifs_file_c&)
{
  return nullptr;
}

motion_controller_c* motion_controller_c::Load(const char* _path)
{
  return LoadChunkFile(_path, [](ifs_file_c& _file) { return Read(_file); });
}
