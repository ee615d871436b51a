#pragma once

#include "foundation/ifs_file.h"

// A reader of an object kept in a file of another format (a light in a
// LightWave scene, a material in a LightWave object), tried before the
// engine's own chunk. Installed by the library that knows the format.
template <typename object_t>
class foreign_reader_c {
public:
  virtual ~foreign_reader_c() = default;
  // Recognises the format by the first bytes from the file's position;
  // consumes nothing.
  virtual bool Probe(const ifs_file_c& _file) const = 0;
  // Gives the object the settings the file holds.
  virtual void Read(ifs_file_c& _file, object_t& _object) const = 0;
};
