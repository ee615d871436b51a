/*
 * Saves and loads through the same Exchange functions, so the chunk layout is written down once
 * and the saver's mode gives the direction. Layers come before groups and groups before models,
 * because the later chunks hold indexes into the earlier lists, which loading turns back into
 * plain pointers. After loading, BuildVisual makes the visual from the groups' geometry. The
 * groups go on owning that geometry, so every teardown has to detach it from the aggregate before
 * the groups are deleted.
 */
#include "scenefiles/object_document.h"

#include <algorithm>

#include "foundation/file_error.h"
#include "foundation/ifs_file.h"
#include "foundation/usage_record.h"
#include "scene/aggregate.h"
#include "scene/chunk.h"
#include "scene/geom_object.h"
#include "scenefiles/chunk_saver.h"
#include "scenefiles/embedded_object.h"

namespace {

// The index of the element in the list, -1 when it is not there.
template <typename element_t>
int IndexOf(const std::vector<std::unique_ptr<element_t>>& _list, const element_t* _element)
{
  for (size_t i = 0; i < _list.size(); ++i)
    if (_list[i].get() == _element)
      return static_cast<int>(i);
  return -1;
}

// One "indx" record per entry: saving writes each entry's index in the
// document's list, loading makes each entry point at the listed element. An
// index the list does not have is damage, not a reference.
template <typename element_t>
void ExchangeIndexes(CChunkSaver& _saver, const char* _count_tag, std::vector<element_t*>& _entries,
                     const std::vector<std::unique_ptr<element_t>>& _list)
{
  const bool loading = _saver.GetMode() == CChunkSaver::mode_load;
  const int count = ExchangeCount(_saver, _count_tag, static_cast<int>(_entries.size()));
  // Makes room for the pointers to be filled in below and drops the entries held before.
  if (loading)
    _entries.assign(static_cast<size_t>(count), nullptr);
  for (int i = 0; i < count; ++i) {
    element_t*& entry = _entries[static_cast<size_t>(i)];
    // When saving, each entry has to be in the list: one that is not gets -1, which loading
    // refuses.
    int index = loading ? -1 : IndexOf(_list, entry);
    _saver.ExchangeData("indx", &index, 4);
    if (!loading)
      continue;
    // The sign is tested before the cast, which would turn a negative index into a huge one. With
    // two listed elements, 0 and 1 pass and 2 is refused.
    if (index < 0 || static_cast<size_t>(index) >= _list.size())
      throw file_error_c(_saver.GetPath(), file_error_c::cause_invalid_data);
    entry = _list[static_cast<size_t>(index)].get();
  }
}

} // namespace

// Defined here, where geom_object_c is a complete type, as deleting through the group's unique_ptr
// requires.
object_group_c::object_group_c() = default;
object_group_c::~object_group_c() = default;

object_document_c::object_document_c() = default;

object_document_c::~object_document_c()
{
  // Without this the aggregate would be destroyed while still holding the geometry that the groups
  // delete as well.
  Clear();
}

null_object_c* object_document_c::Load(const char* _path, renderer_c* _renderer)
{
  // Set before reading, because BuildVisual names the aggregate after it. A null path counts as
  // empty.
  path = _path != nullptr ? _path : "";
  file_name = GetSceneFileTitle(path.c_str());
  CChunkSaver saver;
  // A failed open throws before anything is cleared: the old lists stay, though path and file_name
  // are already the new ones.
  if (!saver.Open(CChunkSaver::mode_load, path.c_str()))
    throw file_error_c(path.c_str(), file_error_c::cause_unspecified, "File not found");
  ReadAsFile(path.c_str(), [&] { Read(saver, _renderer); });
  saver.Close();
  // A document without any geometry loads successfully but is not counted.
  if (visual != nullptr)
    usage_record_c::Count("reader", "op");
  return visual;
}

void object_document_c::Read(CChunkSaver& _saver, renderer_c* _renderer)
{
  if (_saver.GetMode() != CChunkSaver::mode_load) {
    Exchange(_saver, _renderer);
    return;
  }
  // Exchange appends to the lists while loading but addresses elements from index 0, so they must
  // be empty by then.
  Clear();
  // Whatever fails below leaves an empty document rather than half a one.
  try {
    Exchange(_saver, _renderer);
    BuildVisual(_renderer);
  } catch (...) {
    Clear();
    throw;
  }
}

void object_document_c::Exchange(CChunkSaver& _saver, renderer_c* _renderer)
{
  const bool loading = _saver.GetMode() == CChunkSaver::mode_load;
  if (!_saver.BeginChunk("objP")) {
    // BeginChunk and EndChunk stay paired even when the chunk is not there. Loading such a file
    // gives an empty document.
    _saver.EndChunk();
    return;
  }

  _saver.BeginChunk("lyrs");
  const int layer_count = ExchangeCount(_saver, "nuol", static_cast<int>(layers.size()));
  for (int i = 0; i < layer_count; ++i) {
    if (loading)
      layers.push_back(std::make_unique<object_layer_c>());
    ExchangeLayer(_saver, *layers[static_cast<size_t>(i)]);
  }
  _saver.EndChunk();

  _saver.BeginChunk("grps");
  const int group_count = ExchangeCount(_saver, "nuog", static_cast<int>(groups.size()));
  for (int i = 0; i < group_count; ++i) {
    if (loading)
      groups.push_back(std::make_unique<object_group_c>());
    object_group_c& group = *groups[static_cast<size_t>(i)];
    ExchangeGroup(_saver, group, _renderer);
    // The document's flag is gathered from its groups and has no record of its own.
    if (group.dynamic)
      dynamic = true;
  }
  _saver.EndChunk();

  _saver.BeginChunk("mdls");
  const int model_count = ExchangeCount(_saver, "mdlN", static_cast<int>(models.size()));
  for (int i = 0; i < model_count; ++i) {
    if (loading)
      models.push_back(std::make_unique<object_model_t>());
    ExchangeModel(_saver, *models[static_cast<size_t>(i)]);
  }
  _saver.EndChunk();
  _saver.EndChunk();
}

void object_document_c::ExchangeLayer(CChunkSaver& _saver, object_layer_c& _layer)
{
  _saver.BeginChunk("layr");
  _saver.ExchangeString("name", _layer.name);
  _saver.ExchangeData("loDi", &_layer.lod_distance, 4);
  _saver.ExchangeFileName("fnam", _layer.file);
  _saver.ExchangeString("lwNm", _layer.layer_name);
  _saver.ExchangeData("layr", &_layer.layer, 4);
  _saver.BeginChunk("prms");
  SerializeParameterList(_layer.parameters, _saver);
  _saver.EndChunk();
  _saver.EndChunk();
}

void object_document_c::ExchangeGroup(CChunkSaver& _saver, object_group_c& _group, renderer_c* _renderer)
{
  _saver.BeginChunk("grup");
  _saver.ExchangeString("name", _group.name);
  ExchangeBool(_saver, "haGO", _group.game_object);
  ExchangeBool(_saver, "dynO", _group.dynamic);
  // The flag was exchanged just above, so when loading it already tells whether a geometry chunk
  // is to be expected.
  if (_group.game_object)
    ExchangeGeometry(_saver, _group, _renderer);
  _saver.BeginChunk("lrsl");
  // Needs the complete layer list, which Exchange has handled by now.
  ExchangeIndexes(_saver, "nuol", _group.layers, layers);
  _saver.EndChunk();
  _saver.BeginChunk("prms");
  SerializeParameterList(_group.parameters, _saver);
  _saver.EndChunk();
  _saver.EndChunk();
}

void object_document_c::ExchangeGeometry(CChunkSaver& _saver, object_group_c& _group, renderer_c* _renderer)
{
  _saver.BeginChunk("gObj");
  if (_saver.GetMode() == CChunkSaver::mode_save) {
    WriteEmbeddedObject(_saver, _group.geometry.get());
  } else {
    ifs_file_c block;
    if (ReadEmbeddedBlock(_saver, block)) {
      try {
        _group.geometry.reset(geom_object_c::Read(block, _renderer, 0));
      } catch (const file_error_c&) {
        // Geometry the scene library cannot read leaves the group without
        // any; the rest of the document still loads.
        _group.geometry.reset();
      }
    }
    if (_group.geometry != nullptr) {
      // The group's name replaces whatever name the embedded geometry came with.
      _group.geometry->name = _group.name.c_str();
      const vector3_c& pivot = _group.geometry->GetPivotPosition();
      // A pivot other than the origin becomes the position; with a zero pivot the position that
      // was read stays.
      if (pivot != vector3_c(0.0f, 0.0f, 0.0f))
        _group.geometry->position = pivot;
    }
  }
  _saver.EndChunk();
}

void object_document_c::ExchangeModel(CChunkSaver& _saver, object_model_t& _model)
{
  _saver.BeginChunk("modl");
  _saver.ExchangeString("name", _model.name);
  ExchangeIndexes(_saver, "nuog", _model.groups, groups);
  _saver.EndChunk();
}

// The first geometry is the visual by itself, and the aggregate is made only when a second turns
// up. For groups A, B and C the visual is first A, then an aggregate of A and B, to which C is
// added.
void object_document_c::BuildVisual(renderer_c* _renderer)
{
  ReleaseVisual();
  for (const std::unique_ptr<object_group_c>& group : groups) {
    if (!group->game_object || group->geometry == nullptr)
      continue;
    if (visual == nullptr) {
      visual = group->geometry.get();
      continue;
    }
    if (combining == nullptr) {
      combining = std::make_unique<aggregate_c>((path + "_aggregate").c_str(), _renderer);
      combining->AddObject(visual);
      visual = combining.get();
      combined = true;
    }
    combining->AddObject(group->geometry.get());
  }
}

void object_document_c::ReleaseVisual()
{
  if (combining != nullptr) {
    // The groups own the geometry; the aggregate must not delete it.
    while (!combining->GetObjects().empty())
      combining->RemoveObject(combining->GetObjects().back());
    combining.reset();
  }
  visual = nullptr;
  combined = false;
}

void object_document_c::Clear()
{
  // Must come before the groups are cleared, as the visual and the aggregate point to their
  // geometry. The path and file_name are kept.
  ReleaseVisual();
  models.clear();
  groups.clear();
  layers.clear();
  dynamic = false;
}
