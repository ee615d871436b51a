#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/string.h"
#include "scenefiles/parameter.h"

class CChunkSaver;
class aggregate_c;
class geom_object_c;
class null_object_c;
class renderer_c;

// A model file and one of its layers, with a level-of-detail distance.
class object_layer_c {
public:
  std::string name;
  std::string file;
  int layer = 0;
  string_c layer_name;
  float lod_distance = 0.0f;
  parameter_list_t parameters;
};

// A named part of the model. A game-object group carries its geometry,
// embedded in the document, and is part of the visual.
class object_group_c {
public:
  object_group_c();
  ~object_group_c();
  object_group_c(const object_group_c&) = delete;
  object_group_c& operator=(const object_group_c&) = delete;

  std::string name;
  parameter_list_t parameters;
  // Into the document's layer list; not owned.
  std::vector<object_layer_c*> layers;
  bool game_object = false;
  std::unique_ptr<geom_object_c> geometry;
  bool dynamic = false;
};

// A named selection of groups.
struct object_model_t {
  std::string name;
  // Into the document's group list; not owned.
  std::vector<object_group_c*> groups;
};

// The editor's description of one game model (an ".op" file): layers of
// model files, groups (those marked as game objects with their geometry)
// and models. Loading builds one visual from the geometry of the game-object
// groups: the only one itself, or an aggregate named after the path with
// "_aggregate" holding them all in group order. The document owns the
// visual; users that keep the model clone it.
//
// One top-level chunk "objP": "lyrs" ("nuol", a "layr" chunk per layer:
// "name", "loDi", "fnam", "lwNm", "layr", "prms"), "grps" ("nuog", a "grup"
// chunk per group: "name", "haGO", "dynO", "gObj" with the embedded
// geometry when a game object, "lrsl" ("nuol", an "indx" per layer),
// "prms") and "mdls" ("mdlN", a "modl" chunk per model: "name", "nuog", an
// "indx" per group).
class object_document_c {
public:
  object_document_c();
  ~object_document_c();
  object_document_c(const object_document_c&) = delete;
  object_document_c& operator=(const object_document_c&) = delete;

  // Reads the file; the visual, or null when no group has geometry. A file
  // that cannot be opened raises file_error_c (path, cause 0, "File not
  // found"); a layer or group index outside the document's lists raises
  // file_error_c cause 12 with the path, and so does any other failure of
  // the file's data, with the failure's text.
  null_object_c* Load(const char* _path, renderer_c* _renderer);
  // Saves or loads the whole document, as the chunk file's mode says.
  // Loading replaces what the document held and builds the visual.
  void Read(CChunkSaver& _saver, renderer_c* _renderer);
  // Deletes the visual, the layers, the groups with their geometry and the
  // models.
  void Clear();

  null_object_c* GetVisual() const { return visual; }

  std::vector<std::unique_ptr<object_layer_c>> layers;
  std::vector<std::unique_ptr<object_group_c>> groups;
  std::vector<std::unique_ptr<object_model_t>> models;
  std::string path;
  // The path's file name without folders and extension.
  string_c file_name;
  // The visual is the combining aggregate.
  bool combined = false;
  // At least one group is dynamic.
  bool dynamic = false;

private:
  void Exchange(CChunkSaver& _saver, renderer_c* _renderer);
  void ExchangeLayer(CChunkSaver& _saver, object_layer_c& _layer);
  void ExchangeGroup(CChunkSaver& _saver, object_group_c& _group, renderer_c* _renderer);
  void ExchangeModel(CChunkSaver& _saver, object_model_t& _model);
  static void ExchangeGeometry(CChunkSaver& _saver, object_group_c& _group, renderer_c* _renderer);
  void BuildVisual(renderer_c* _renderer);
  void ReleaseVisual();

  null_object_c* visual = nullptr;
  // Holds the groups' geometry without owning it: released child by child.
  std::unique_ptr<aggregate_c> combining;
};
