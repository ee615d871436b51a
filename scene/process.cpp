#include "scene/process.h"

#include "foundation/file_error.h"
#include "scene/chunk.h"

process_c* process_c::Read(ifs_file_c&)
{
  return nullptr;
}

// No kind is stored in files, so no file can hold one: the file is not
// even read.
process_c* process_c::Load(const char* _path)
{
  throw file_error_c(_path, file_error_c::cause_unknown_format);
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
