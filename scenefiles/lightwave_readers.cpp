/*
 * Connects the LightWave file readers to the scene library through its foreign reader interfaces.
 * The adapters hold no state: Probe tells from the file whether a format fits, and Read builds a
 * short-lived reader on the file, which fills the object the caller passes in. Model and scene
 * reads that go through are also counted in the usage record. RegisterLightWaveReaders hands the
 * library the addresses of static adapters and two plain functions, and nothing here takes effect
 * before it runs.
 */
#include "scenefiles/lightwave_readers.h"

#include "foundation/usage_record.h"
#include "scene/chunk.h"
#include "scene/envelope.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/material.h"
#include "scene/scene.h"
#include "scenefiles/lightwave/lws1_reader.h"
#include "scenefiles/lightwave/lws_reader.h"
#include "scenefiles/lua_scene.h"
#include "scenefiles/lwo2_reader.h"
#include "scenefiles/lwob_reader.h"

#include <type_traits>

namespace {

// An IFF form of the type at the file's position; reads nothing of the file.
bool IsForm(const ifs_file_c& _file, uint32 _type)
{
  iff_chunk_c form;
  form.Open(_file.GetPath(), _file.GetCurrent(), _file.GetRemaining(), nullptr, 4);
  // The size test stands before ReadID4, so the type is read only from a form that has at least
  // its four bytes left.
  return form.tag == IffTag("FORM") && form.remaining >= 4 && form.ReadID4() == _type;
}

class lwo2_model_reader_c : public foreign_model_reader_c {
public:
  bool Probe(const ifs_file_c& _file) const override { return IsForm(_file, IffTag("LWO2")); }
  bool FindLayer(const ifs_file_c& _file, string_c& _name, int _layer) const override
  {
    lwo2_reader_c reader(_file);
    // Cleared before the search, so the caller's string holds no stale name when the reader
    // refuses the file.
    _name = "";
    return reader.CanRead() && reader.FindLayer(_name, _layer);
  }
  void Read(ifs_file_c& _file, geom_object_c& _object, int _layer, renderer_c* _renderer) const override
  {
    lwo2_reader_c reader(_file);
    // A file the reader refuses leaves the object as it was and is not counted; the caller gets no
    // error from here.
    if (!reader.CanRead()) return;
    reader.Read(&_object, _layer, _renderer);
    usage_record_c::Count("reader", "lwo2");
  }
};

class lwob_model_reader_c : public foreign_model_reader_c {
public:
  bool Probe(const ifs_file_c& _file) const override { return IsForm(_file, IffTag("LWOB")); }
  // This format answers every layer query with false and an empty name, so the layer argument is
  // ignored here and in Read.
  bool FindLayer(const ifs_file_c&, string_c& _name, int) const override
  {
    _name = "";
    return false;
  }
  void Read(ifs_file_c& _file, geom_object_c& _object, int, renderer_c* _renderer) const override
  {
    lwob_reader_c reader(_file);
    if (!reader.CanRead()) return;
    reader.Read(&_object, _renderer);
    usage_record_c::Count("reader", "lwob");
  }
};

class lwob_material_reader_c : public foreign_material_reader_c {
public:
  bool Probe(const ifs_file_c& _file) const override { return IsForm(_file, IffTag("LWOB")); }
  void Read(ifs_file_c& _file, material_c& _material) const override
  {
    lwob_reader_c reader(_file);
    if (!reader.CanRead()) return;
    // The projections only serve geometry; a material alone drops them.
    uv_projection_t projections[3];
    int coordinate_sets = 0;
    float smoothing_angle = lwob_reader_c::default_smoothing_angle;
    reader.ReadSurfaces(&_material, projections, coordinate_sets, smoothing_angle);
  }
};

// LightWave scenes of the version the reader knows.
template <typename reader_t>
class lws_scene_reader_c : public foreign_scene_reader_c {
public:
  bool Probe(const ifs_file_c& _file) const override { return reader_t::CanRead(_file); }
  void Read(ifs_file_c& _file, scene_c& _scene, renderer_c* _renderer) const override
  {
    reader_t reader(_file);
    reader.Read(&_scene, _renderer);
    // Reached only when Read returns normally, so a scene that raises an error partway is not
    // counted.
    usage_record_c::Count("reader", std::is_same_v<reader_t, lws1_reader_c> ? "lws1" : "lws");
  }
};

class lws_light_reader_c : public foreign_light_reader_c {
public:
  bool Probe(const ifs_file_c& _file) const override { return lws_reader_c::CanRead(_file); }
  void Read(ifs_file_c& _file, light_c& _light) const override
  {
    lws_reader_c reader(_file);
    reader.ReadLight(&_light);
  }
};

void ReadTextEnvelope(ifs_file_c& _file, envelope_c& _envelope)
{
  lws_reader_c reader(_file);
  reader.ReadEnvelope(&_envelope);
}

std::string RunSurfaceScript(const char* _script, material_c* _material)
{
  // Passing a material_c pointer selects the material overload, so the script's "this" is the
  // material.
  return RunCommentScript(_script, _material);
}

} // namespace

void RegisterLightWaveReaders()
{
  // Function-local statics keep the adapters alive after this call returns, which is needed
  // because only their addresses are handed over.
  static const lwo2_model_reader_c lwo2_models;
  static const lwob_model_reader_c lwob_models;
  static const lwob_material_reader_c lwob_materials;
  geom_object_c::SetForeignReader(foreign_model_layered, &lwo2_models);
  geom_object_c::SetForeignReader(foreign_model_single, &lwob_models);
  material_c::SetForeignReader(&lwob_materials);
  SetSurfaceCommentRunner(RunSurfaceScript);

  // Scenes: the newer text version is tried first.
  static const lws_scene_reader_c<lws_reader_c> lws_scenes;
  static const lws_scene_reader_c<lws1_reader_c> lws1_scenes;
  static const lws_light_reader_c lws_lights;
  RegisterForeignSceneReader(foreign_scene_lightwave, &lws_scenes);
  RegisterForeignSceneReader(foreign_scene_lightwave_old, &lws1_scenes);
  light_c::SetForeignReader(&lws_lights);
  SetEnvelopeTextReader(ReadTextEnvelope);
}
