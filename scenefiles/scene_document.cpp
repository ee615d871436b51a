/*
 * Reads and writes a chunked scene file and keeps track of who must delete the visuals its records
 * hold. One Serialize serves both directions: the same exchange calls run in the same order, and
 * the saver's mode decides whether they fill the records or write them. On loading, templates come
 * first, instances are cloned from them by index, and Load then places visuals once to find
 * refused places. AddToAggregate gives visuals away, and Clear goes by the parent and the
 * ownership flags to decide what to delete. The object list at the end reads the same chunks into
 * plain records without loading a template.
 */
#include "scenefiles/scene_document.h"

#include <algorithm>
#include <stdexcept>

#include "foundation/file_error.h"
#include "foundation/memory_ceiling.h"
#include "foundation/usage_record.h"
#include "scene/aggregate.h"
#include "scene/forest.h"
#include "scene/chunk.h"
#include "scene/null_object.h"
#include "scene/water.h"
#include "scenefiles/chunk_saver.h"

namespace {

// A record's visual leaves with the document: deleted from the parent when
// it went there, deleted here while the record still owns it.
template <typename visual_t>
void DropVisual(visual_t*& _visual, bool& _owned, aggregate_c* _parent)
{
  if (_visual == nullptr)
    return;
  // After a hand-over the flag is false, so the parent itself is asked whether it holds the
  // visual. Without a parent such a visual is only forgotten here and lives on in its aggregate.
  const bool in_parent = _parent != nullptr && _parent->GetItemId(_visual) != aggregate_no_item;
  if (in_parent)
    _parent->DeleteObject(_visual);
  else if (_owned)
    delete _visual;
  // The destructor of scene_instance_t deletes by this same pointer and flag, so both are reset
  // before the record goes; otherwise the visual would be deleted twice.
  _visual = nullptr;
  _owned = false;
}

// Hands an owned visual to the aggregate once.
template <typename visual_t>
void HandOver(visual_t* _visual, bool& _owned, aggregate_c& _aggregate, bool _ray_testable)
{
  // A false flag makes a repeated hand-over do nothing; it does not even set the visibility again.
  if (_visual == nullptr || !_owned)
    return;
  try {
    _aggregate.AddObject(_visual);
  } catch (...) {
    // Out of memory past the point where the aggregate took it: it is the
    // aggregate's to delete, not the document's.
    if (_aggregate.GetItemId(_visual) != aggregate_no_item)
      _owned = false;
    throw;
  }
  // Cleared before SetVisibility, so an error raised there already finds the aggregate as the
  // owner.
  _owned = false;
  _visual->SetVisibility(true, _ray_testable);
}

// The records of one list chunk ("forO", "watO", "grdO").
template <typename record_t>
void ExchangeRecords(CChunkSaver& _saver, renderer_c* _renderer, const char* _tag,
                     std::vector<std::unique_ptr<record_t>>& _records)
{
  const bool loading = _saver.GetMode() == CChunkSaver::mode_load;
  _saver.BeginChunk(_tag);
  const int count = ExchangeCount(_saver, "objN", static_cast<int>(_records.size()));
  for (int i = 0; i < count; ++i) {
    // On loading, the list must start empty, because index i has to be the record just appended;
    // Serialize clears the document for this. The record joins the list before it is read, so one
    // that throws halfway is still freed with the list.
    if (loading)
      _records.push_back(std::make_unique<record_t>());
    _records[static_cast<size_t>(i)]->Serialize(_saver, _renderer);
  }
  _saver.EndChunk();
}

void CheckTemplateIndex(const CChunkSaver& _saver, int _index, size_t _count)
{
  // Valid indexes run from 0 to count - 1: with 3 templates, 2 passes while 3 and the default -1
  // throw. With no templates, every index throws.
  if (_index < 0 || static_cast<size_t>(_index) >= _count)
    throw file_error_c(_saver.GetPath(), file_error_c::cause_invalid_data);
}

} // namespace

scene_instance_t::~scene_instance_t()
{
  if (owns_visual)
    delete visual;
}

scene_document_c::~scene_document_c()
{
  Clear();
}

// A failed open throws before Serialize clears anything, so the document keeps what it held. An
// error after that leaves whatever had been read up to then; nothing is rolled back.
void scene_document_c::Load(const char* _path, renderer_c* _renderer)
{
  const char* path = _path != nullptr ? _path : "";
  CChunkSaver saver;
  if (!saver.Open(CChunkSaver::mode_load, path))
    throw file_error_c(path, file_error_c::cause_unspecified, "Not found");
  ReadNamingFile(path, [&] { Serialize(saver, _renderer); });
  saver.Close();
  ReadAsFile(path, [this] { CheckPlacements(); });
}

void scene_document_c::CheckPlacements() const
{
  // Some objects refuse places (a scaled water or forest, the open sea away
  // from the origin) only when they are first placed in the scene, far from
  // the file that put them there: placing each visual once here reports
  // them as this file's fault.
  const auto place = [](null_object_c* _visual) {
    if (_visual == nullptr)
      return;
    _visual->CalculateWorldTransformation(nullptr);
    // The group gets its own place first, because its children are then placed with the group as
    // their parent.
    if (auto* group = dynamic_cast<aggregate_c*>(_visual))
      group->CalculateChildrenWorldTransformation(group);
  };
  for (const std::unique_ptr<scene_instance_t>& instance : instances)
    place(instance->visual);
  for (const std::unique_ptr<forest_object_c>& forest : forests)
    place(forest->visual);
  for (const std::unique_ptr<water_object_c>& water : waters)
    place(water->visual);
  // Parameter objects are not among the lists placed here, so a place refused by one of their
  // visuals is not reported by Load.
  for (const std::unique_ptr<gridtown_map_object_c>& map : gridtown_maps)
    place(map->visual);
}

void scene_document_c::Serialize(CChunkSaver& _saver, renderer_c* _renderer)
{
  const bool loading = _saver.GetMode() == CChunkSaver::mode_load;
  // No parent is passed, so visuals handed over earlier stay in their aggregate while the document
  // starts afresh.
  if (loading)
    Clear();
  if (_saver.BeginChunk("scne")) {
    _saver.ExchangeString("name", name);
    // Must come before the instances: each of them checks its index against the templates and
    // clones its visual from one.
    ExchangeTemplates(_saver, _renderer);
    _saver.BeginChunk("objs");
    const int count = ExchangeCount(_saver, "objN", static_cast<int>(instances.size()));
    for (int i = 0; i < count; ++i) {
      if (loading)
        instances.push_back(std::make_unique<scene_instance_t>());
      ExchangeInstance(_saver, *instances[static_cast<size_t>(i)]);
    }
    _saver.EndChunk();
    ExchangeRecords(_saver, _renderer, "forO", forests);
    ExchangeRecords(_saver, _renderer, "watO", waters);
    ExchangeRecords(_saver, _renderer, "grdO", gridtown_maps);
    ExchangeParameterObjects(_saver, _renderer);
    // A file without the scene's record reads as an empty document: that
    // is no scene read.
    if (loading)
      usage_record_c::Count("reader", "scene document");
  }
  // Stands outside the condition, so the chunk is ended even when BeginChunk returned false.
  _saver.EndChunk();
}

void scene_document_c::ExchangeTemplates(CChunkSaver& _saver, renderer_c* _renderer)
{
  const bool loading = _saver.GetMode() == CChunkSaver::mode_load;
  _saver.BeginChunk("tpls");
  const int count = ExchangeCount(_saver, "nOft", static_cast<int>(templates.size()));
  for (int i = 0; i < count; ++i) {
    if (loading)
      templates.push_back(std::make_unique<object_document_c>());
    object_document_c& document = *templates[static_cast<size_t>(i)];
    _saver.ExchangeFileName("fnam", document.path);
    // Saving stores only the file names; the templates' own contents are not written from here.
    if (!loading)
      continue;
    // A copy, so that the name handed to Load and used in the error text does not depend on what
    // happens to document.path meanwhile.
    const std::string path = document.path;
    if (document.Load(path.c_str(), _renderer) == nullptr)
      throw std::runtime_error(Format("File \"%s\" not loaded.", path.c_str()).GetData());
  }
  _saver.EndChunk();
}

void scene_document_c::ExchangeInstance(CChunkSaver& _saver, scene_instance_t& _instance)
{
  const bool loading = _saver.GetMode() == CChunkSaver::mode_load;
  _saver.BeginChunk("objt");
  _saver.ExchangeData("tplN", &_instance.template_index, 4);
  // The clone must exist before the name and placement are exchanged, since those are read
  // straight into it and replace the values it took from the template.
  if (loading) {
    CheckTemplateIndex(_saver, _instance.template_index, templates.size());
    const null_object_c* master = templates[static_cast<size_t>(_instance.template_index)]->GetVisual();
    _instance.visual = master->Clone();
    // Set at once: if a later record throws, the instance's destructor deletes the clone.
    _instance.owns_visual = true;
  }
  // An instance saved without a visual still writes its records.
  null_object_c placeholder("");
  null_object_c& visual = _instance.visual != nullptr ? *_instance.visual : placeholder;
  string_c visual_name = visual.name;
  _saver.ExchangeString("name", visual_name);
  visual.name = visual_name;
  ExchangeVector3(_saver, "objP", visual.position);
  ExchangeEuler(_saver, "objR", visual.rotation);
  ExchangeVector3(_saver, "objS", visual.scale);
  _saver.BeginChunk("prms");
  SerializeParameterList(_instance.parameters, _saver);
  _saver.EndChunk();
  _saver.EndChunk();
}

void scene_document_c::ExchangeParameterObjects(CChunkSaver& _saver, renderer_c* _renderer)
{
  const bool loading = _saver.GetMode() == CChunkSaver::mode_load;
  _saver.BeginChunk("parO");
  const int count = ExchangeCount(_saver, "objN", static_cast<int>(parameter_objects.size()));
  for (int i = 0; i < count; ++i) {
    const bool found = _saver.BeginChunk("obj");
    // On loading there is no object yet, and index i cannot stand for one: entries of unknown type
    // are dropped. Of three entries with the second unknown, the third ends up at index 1, and
    // saving again writes two.
    parameter_object_c* object = loading ? nullptr : parameter_objects[static_cast<size_t>(i)].get();
    int type = object != nullptr ? object->GetType() : 0;
    _saver.ExchangeData("type", &type, 4);
    if (loading) {
      // An entry of no known type has no object to read it into.
      std::unique_ptr<parameter_object_c> created = CreateParameterObject(type);
      // The raw pointer outlives the move below, because moving the unique_ptr into the list does
      // not move the object. It stays null for an unknown type, which skips the entry's remaining
      // records.
      object = created.get();
      if (created != nullptr)
        parameter_objects.push_back(std::move(created));
    }
    if (object != nullptr) {
      object->Serialize(_saver, _renderer);
      if (loading && found)
        usage_record_c::Count("reader", "parameter object");
    }
    _saver.EndChunk();
  }
  _saver.EndChunk();
}

// Can be called again for the same aggregate: what it already holds is not added twice. Records
// without a visual are passed over.
void scene_document_c::AddToAggregate(aggregate_c& _aggregate)
{
  for (const std::unique_ptr<scene_instance_t>& instance : instances)
    HandOver(instance->visual, instance->owns_visual, _aggregate, true);
  for (const std::unique_ptr<forest_object_c>& forest : forests)
    HandOver(forest->visual, forest->owns_visual, _aggregate, true);
  for (const std::unique_ptr<water_object_c>& water : waters)
    HandOver(water->visual, water->owns_visual, _aggregate, true);
  for (const std::unique_ptr<gridtown_map_object_c>& map : gridtown_maps) {
    // The local flag starts out true every time, so this membership test is what prevents a second
    // hand-over of a map.
    if (map->visual != nullptr && _aggregate.GetItemId(map->visual) == aggregate_no_item) {
      bool owned = true;
      HandOver(map->visual, owned, _aggregate, true);
    }
  }
  for (const std::unique_ptr<parameter_object_c>& object : parameter_objects) {
    if (object->visual == nullptr)
      continue;
    if (_aggregate.GetItemId(object->visual) != aggregate_no_item) {
      // The aggregate deletes what it holds; the object must not as well.
      object->owns_visual = false;
      continue;
    }
    // A visual another aggregate took already stays there.
    if (object->owns_visual)
      HandOver(object->visual, object->owns_visual, _aggregate, false);
  }
}

parameter_object_c* scene_document_c::FindParameterObject(const char* _name) const
{
  // The first match in file order wins. The object still belongs to the document, so the pointer
  // is good only until Clear or the next load.
  for (const std::unique_ptr<parameter_object_c>& object : parameter_objects)
    if (object->name == _name)
      return object.get();
  return nullptr;
}

void scene_document_c::Clear(aggregate_c* _parent)
{
  // Templates can go before the instances, which keep only an index and a clone of their own.
  templates.clear();
  // Visuals are dropped while the records still exist, because the parent can only be asked about
  // pointers the records hold. The other lists follow the same order.
  for (const std::unique_ptr<scene_instance_t>& instance : instances)
    DropVisual(instance->visual, instance->owns_visual, _parent);
  instances.clear();
  for (const std::unique_ptr<forest_object_c>& forest : forests)
    DropVisual(forest->visual, forest->owns_visual, _parent);
  forests.clear();
  for (const std::unique_ptr<water_object_c>& water : waters)
    DropVisual(water->visual, water->owns_visual, _parent);
  waters.clear();
  for (const std::unique_ptr<gridtown_map_object_c>& map : gridtown_maps) {
    bool owned = false;
    DropVisual(map->visual, owned, _parent);
  }
  gridtown_maps.clear();
  for (const std::unique_ptr<parameter_object_c>& object : parameter_objects)
    DropVisual(object->visual, object->owns_visual, _parent);
  parameter_objects.clear();
}

void scene_object_list_c::Load(const char* _path)
{
  const char* path = _path != nullptr ? _path : "";
  CChunkSaver saver;
  if (!saver.Open(CChunkSaver::mode_load, path))
    throw file_error_c(path, file_error_c::cause_does_not_exist);
  // Only after the file has opened, so a failed open leaves the old lists in place.
  Clear();
  ReadNamingFile(path, [&] {
    if (saver.BeginChunk("scne")) {
      saver.BeginChunk("tpls");
      const int template_count = ExchangeCount(saver, "nOft", 0);
      // A record takes many times the bytes its count is held to.
      memory_ceiling_c::AskFor(static_cast<size_t>(template_count), sizeof(string_c));
      templates.resize(static_cast<size_t>(template_count));
      for (string_c& name : templates)
        saver.ExchangeFileName("fnam", name);
      saver.EndChunk();
      saver.BeginChunk("objs");
      const int object_count = ExchangeCount(saver, "objN", 0);
      // Asked for the whole list before resize allocates it, so a count too large for the ceiling
      // is met here and not in the middle of reading.
      memory_ceiling_c::AskFor(static_cast<size_t>(object_count), sizeof(scene_object_t));
      objects.resize(static_cast<size_t>(object_count));
      for (scene_object_t& object : objects) {
        saver.BeginChunk("objt");
        saver.ExchangeData("tplN", &object.template_index, 4);
        // Needs the template names read above. An error here leaves the lists partly filled, as
        // both were already resized.
        CheckTemplateIndex(saver, object.template_index, templates.size());
        saver.ExchangeString("name", object.name);
        ExchangeVector3(saver, "objP", object.position);
        ExchangeEuler(saver, "objR", object.rotation);
        // The scale record "objS", which ExchangeInstance exchanges just before this chunk, is not
        // read here.
        saver.BeginChunk("prms");
        SerializeParameterList(object.parameters, saver);
        saver.EndChunk();
        saver.EndChunk();
      }
      saver.EndChunk();
    }
    saver.EndChunk();
  });
}

void scene_object_list_c::Clear()
{
  objects.clear();
  templates.clear();
}
