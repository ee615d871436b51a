#include "image/image.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "foundation/usage_record.h"
#include "image/codec_support.h"
#include "image/image_file_type.h"

namespace {

// How many of the first bytes an unknown format is told by.
constexpr uint told_signature_bytes = 4;

// "Unknown file format: starts with 0x89 0x50 0x4e 0x48", in the words of
// the file error's cause and with the bytes as libjpeg tells them.
[[noreturn]] void ThrowUnknownFormat(const ifs_file_c& _file)
{
  std::string message = file_error_c::GetCauseMessage(file_error_c::cause_unknown_format);
  const uint count = std::min(_file.GetRemaining(), told_signature_bytes);
  if (count == 0)
    message += ": the file is empty";
  else
    message += ": starts with";
  for (uint i = 0; i < count; ++i) {
    char byte[8];
    std::snprintf(byte, sizeof byte, " 0x%02x", _file.GetCurrent()[i]);
    message += byte;
  }
  ThrowFileError(_file, file_error_c::cause_unknown_format, message.c_str());
}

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
  const std::optional<type_e> detected = DetectImageType(_file.GetCurrent(), _file.GetRemaining());
  if (!detected) {
    // As every reader leaves an image it could not read: empty.
    Release();
    ThrowUnknownFormat(_file);
  }
  const type_e type = *detected;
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
