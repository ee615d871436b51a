#pragma once

// What the ASE and 3DS harnesses share: the input served from memory as a
// scene file, loaded through scene_c::Load with the readers the program
// installs, and every triangle set of a loaded scene checked for indices
// inside its vertices. Only file errors may come out of a load.
#include "foundation/file_error.h"
#include "scene/geom_object.h"
#include "scene/mesh.h"
#include "scene/primitive_set.h"
#include "scene/scene.h"
#include "scenefiles/max_scene_readers.h"
#include "support/memory_access.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace velmora_fuzz {

inline void LoadMaxScene(const char* _path, const uint8_t* _data, size_t _size)
{
  static const bool registered = (RegisterMaxSceneReaders(), true);
  (void)registered;
  velmora_test::memory_reader_c files;
  files.AddFile(_path, std::string(reinterpret_cast<const char*>(_data), _size));
  std::unique_ptr<scene_c> scene;
  try {
    scene.reset(scene_c::Load(_path, nullptr));
  } catch (const file_error_c&) {
    return;
  }
  for (const null_object_c* object : scene->GetObjects()) {
    const auto* geometry = dynamic_cast<const geom_object_c*>(object);
    if (geometry == nullptr) continue;
    for (int m = 0; m < geometry->GetMeshCount(); ++m)
      for (const auto& set : geometry->GetMesh(m)->GetGeometry().primitive_sets)
        if (!set->Validate()) std::abort();
  }
}

} // namespace velmora_fuzz
