#include "scene/process.h"

#include "scene/chunk.h"

process_c* process_c::Read(ifs_file_c&)
{
  return nullptr;
}

process_c* process_c::Load(const char* _path)
{
  return LoadChunkFile(_path, [](ifs_file_c& _file) { return Read(_file); });
}

void process_c::WriteNamePart(ofs_file_c& _file) const
{
  ofs_file_c part;
  part << name;
  _file << part;
}

void process_c::ReadNamePart(ifs_file_c& _file)
{
  ifs_file_c part;
  ReadBlock(_file, part);
  part >> name;
}
