/*
 * Adapts the ASE and 3DS readers to the scene library's interface; the adapters hold no state, and
 * each Read makes its own reader for the one file.
 */
#include "scenefiles/max_scene_readers.h"

#include "foundation/usage_record.h"
#include "scene/chunk.h"
#include "scene/scene.h"
#include "scenefiles/3ds/three_ds_reader.h"
#include "scenefiles/ase/ase_reader.h"

namespace {

class ase_scene_reader_c : public foreign_scene_reader_c {
public:
  bool Probe(const ifs_file_c& _file) const override { return ase_reader_c::CanRead(_file); }
  void Read(ifs_file_c& _file, scene_c& _scene, renderer_c* _renderer) const override
  {
    ase_reader_c reader(_file);
    reader.Read(&_scene, _renderer);
    // Reached only when the reader did not throw, so failed loads are not counted.
    usage_record_c::Count("reader", "ase");
  }
};

class three_ds_scene_reader_c : public foreign_scene_reader_c {
public:
  bool Probe(const ifs_file_c& _file) const override { return three_ds_reader_c::CanRead(_file); }
  void Read(ifs_file_c& _file, scene_c& _scene, renderer_c* _renderer) const override
  {
    three_ds_reader_c reader(_file);
    reader.Read(&_scene, _renderer);
    usage_record_c::Count("reader", "3ds");
  }
};

} // namespace

void RegisterMaxSceneReaders()
{
  // Registration takes the adapters' addresses, so they are static: ordinary locals would be gone
  // once this function returns.
  static const ase_scene_reader_c ase_scenes;
  static const three_ds_scene_reader_c three_ds_scenes;
  RegisterForeignSceneReader(foreign_scene_ase, &ase_scenes);
  RegisterForeignSceneReader(foreign_scene_3ds, &three_ds_scenes);
}
