#include "image/image.h"

#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "foundation/usage_record.h"
#include "image/image_file_type.h"

namespace {

const char* TypeName(image_base_c::type_e _type)
{
  switch (_type) {
    case image_base_c::type_e::bmp: return "bmp";
    case image_base_c::type_e::psd: return "psd";
    case image_base_c::type_e::png: return "png";
    case image_base_c::type_e::dds: return "dds";
    case image_base_c::type_e::jpeg: return "jpeg";
  }
  return "unknown";
}

} // namespace

image_base_c::type_e image_c::Load(const char* _path)
{
  ifs_file_c file(_path);
  return Load(file);
}

image_base_c::type_e image_c::Load(ifs_file_c& _file)
{
  const type_e type = DetectImageType(_file.GetCurrent(), _file.GetRemaining());
  switch (type) {
    case type_e::bmp:
      LoadBmp(_file);
      break;
    case type_e::psd:
      LoadPsd(_file);
      break;
    case type_e::png:
      LoadPng(_file);
      break;
    case type_e::dds:
      LoadDds(_file);
      break;
    case type_e::jpeg:
      LoadJpeg(_file);
      break;
  }
  usage_record_c::Count("image", TypeName(type));
  return type;
}

void image_c::Save(ofs_file_c& _file, type_e _type) const
{
  switch (_type) {
    case type_e::bmp:
      SaveBmp(_file);
      return;
    case type_e::psd:
      SavePsd(_file);
      return;
    case type_e::png:
      SavePng(_file);
      return;
    case type_e::jpeg:
      SaveJpeg(_file);
      return;
    case type_e::dds:
      SaveDds(_file);
      return;
  }
}

void image_c::Save(const char* _path, type_e _type) const
{
  // The file reaches the writer stack when it goes out of scope, also when
  // nothing was written into it.
  ofs_file_c file(_path);
  Save(file, _type);
}
