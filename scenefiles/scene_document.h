#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/euler.h"
#include "foundation/string.h"
#include "foundation/vector.h"
#include "scenefiles/forest_object.h"
#include "scenefiles/gridtown_map_object.h"
#include "scenefiles/object_document.h"
#include "scenefiles/parameter.h"
#include "scenefiles/parameter_object.h"
#include "scenefiles/water_object.h"

class CChunkSaver;
class aggregate_c;
class null_object_c;
class renderer_c;

// A placed copy of a template's visual with its own user parameters. The
// instance owns the visual until it is handed to an aggregate.
struct scene_instance_t {
  scene_instance_t() = default;
  ~scene_instance_t();
  scene_instance_t(const scene_instance_t&) = delete;
  scene_instance_t& operator=(const scene_instance_t&) = delete;

  null_object_c* visual = nullptr;
  bool owns_visual = false;
  int template_index = -1;
  parameter_list_t parameters;
};

// The editor's description of a level section: templates (object
// documents), placed instances of them, forests, waters, gridtown maps and
// parameter objects. Missions load it into a scene (AddToAggregate hands
// the visuals over) and look walk paths up by name.
//
// One top-level chunk "scne": "name"; "tpls" ("nOft", an "fnam" per
// template); "objs" ("objN", an "objt" chunk per instance: "tplN", "name",
// "objP", "objR", "objS", "prms"); "forO", "watO" and "grdO" ("objN" and
// the records); "parO" ("objN", an "obj" chunk per object: "type" and the
// object's records).
class scene_document_c {
public:
  scene_document_c() = default;
  // Clear without a parent.
  ~scene_document_c();
  scene_document_c(const scene_document_c&) = delete;
  scene_document_c& operator=(const scene_document_c&) = delete;

  // A file that cannot be opened raises file_error_c (path, cause 0, "Not
  // found"); a template that cannot be opened the object document's "File
  // not found", one without a visual std::runtime_error "File \"<path>\"
  // not loaded."; an instance naming no template file_error_c cause 12. A
  // parameter object of an unknown type is passed over. A visual that
  // refuses its place (each is placed once, without a parent) raises
  // file_error_c cause 12 with the path and the visual's error text.
  void Load(const char* _path, renderer_c* _renderer);
  // Saves or loads the document, as the chunk file's mode says; loading
  // replaces what the document held.
  void Serialize(CChunkSaver& _saver, renderer_c* _renderer);
  // Hands the visuals over to the aggregate: instances, forests, waters
  // and gridtown maps visible and ray-testable, parameter objects visible
  // only (not again when the aggregate holds one already).
  void AddToAggregate(aggregate_c& _aggregate);
  // The first parameter object of the name, ignoring case, or null.
  parameter_object_c* FindParameterObject(const char* _name) const;
  // Deletes templates, instances, forests, waters, gridtown maps and
  // parameter objects, in that order; with a parent, their visuals are
  // first deleted from it.
  void Clear(aggregate_c* _parent = nullptr);

  string_c name;
  std::vector<std::unique_ptr<object_document_c>> templates;
  std::vector<std::unique_ptr<scene_instance_t>> instances;
  std::vector<std::unique_ptr<forest_object_c>> forests;
  std::vector<std::unique_ptr<water_object_c>> waters;
  std::vector<std::unique_ptr<gridtown_map_object_c>> gridtown_maps;
  std::vector<std::unique_ptr<parameter_object_c>> parameter_objects;

private:
  void ExchangeTemplates(CChunkSaver& _saver, renderer_c* _renderer);
  void ExchangeInstance(CChunkSaver& _saver, scene_instance_t& _instance);
  void ExchangeParameterObjects(CChunkSaver& _saver, renderer_c* _renderer);
  // Places every visual once, without a parent; the place a visual refuses
  // raises its error.
  void CheckPlacements() const;
};

// One object record of a scene file, without geometry or scale.
struct scene_object_t {
  vector3_c position;
  euler_c rotation;
  int template_index = -1;
  string_c name;
  parameter_list_t parameters;
};

// The object records of a scene file and its template names, read without
// loading any model: what the mission command that creates game objects
// from a scene needs.
class scene_object_list_c {
public:
  // Replaces the lists. A file that cannot be opened raises file_error_c
  // (path, cause 2); a record naming no template file_error_c cause 12.
  void Load(const char* _path);
  void Clear();

  std::vector<string_c> templates;
  std::vector<scene_object_t> objects;
};
