#pragma once

#include "foundation/string.h"

// The name part of entities, meshes, materials, channel controllers and
// scene processes. Loaders that build an object before reading it pass
// "(Unnamed)"; the object's own name then comes with its data.
class name_c {
public:
  // A null name is empty.
  explicit name_c(const char* _name) : name(_name) {}

  string_c name;
};

// The name objects carry until their own is read.
inline constexpr const char* unnamed_object_name = "(Unnamed)";
