#pragma once

#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "foundation/string.h"
#include "foundation/types.h"

// A font described completely: face, size, style and smoothing. The
// renderer shares one font resource among all descriptions whose keys are
// equal without regard to case.
class font_def_c {
public:
  // A null name is "(Unnamed)".
  font_def_c(const char* _name, float _height);

  // "Font={\"face\" height bold italic underline strikeout reserved
  // reserved_flag quality}", the height as "%g" and the rest as integers.
  string_c GetKey() const;

  // The chunk part: one block with the name, the height, the four style
  // bytes and the reserved byte, then the reserved flag and the quality as
  // one byte each. Reading a block that ends early keeps the values it no
  // longer holds.
  void Write(ofs_file_c& _file) const;
  void Read(ifs_file_c& _file);

  string_c name;
  // The renderer turns it into pixels.
  float height;
  uint8 bold = 0;
  uint8 italic = 0;
  uint8 underline = 0;
  uint8 strikeout = 0;
  // Part of the key and the chunk; read by nothing.
  uint8 reserved = 0;
  int32 reserved_flag = 0;
  // 0 unsmoothed glyphs, 1 smoothed glyphs, 2 the platform's best smoothing.
  int32 quality = 0;
};
