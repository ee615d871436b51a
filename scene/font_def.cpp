/*
 * Turns a font description into the key it is shared by, and writes and reads it as one block.
 * Write and Read list the fields in the same order, so a change to one needs the same change in
 * the other.
 */
#include "scene/font_def.h"

#include "scene/name.h"

font_def_c::font_def_c(const char* _name, float _height)
    : name(_name != nullptr ? _name : unnamed_object_name), height(_height)
{
}

string_c font_def_c::GetKey() const
{
  return Format("Font={\"%s\" %g %d %d %d %d %d %d %d}", name.GetData(), static_cast<double>(height), bold, italic,
                underline, strikeout, reserved, reserved_flag, quality);
}

void font_def_c::Write(ofs_file_c& _file) const
{
  ofs_file_c block;
  block << name << height << bold << italic << underline << strikeout << reserved
        << static_cast<uint8>(reserved_flag) << static_cast<uint8>(quality);
  _file << block;
}

void font_def_c::Read(ifs_file_c& _file)
{
  ifs_file_c block;
  _file >> block;
  // Start from the present values, which stay when the block ends early.
  uint8 reserved_flag_byte = static_cast<uint8>(reserved_flag);
  uint8 quality_byte = static_cast<uint8>(quality);
  block >> name >> height >> bold >> italic >> underline >> strikeout >> reserved >> reserved_flag_byte >>
      quality_byte;
  reserved_flag = reserved_flag_byte;
  quality = quality_byte;
}
