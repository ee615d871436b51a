#pragma once

#include "foundation/string.h"
#include "foundation/vector.h"

class CChunkSaver;
class forest_c;
class renderer_c;

// A forest of a scene document: its settings and, embedded, the scene
// library's forest itself. Loading gives a ready forest as the visual: the
// embedded one as it is, or, when it is missing or unreadable, a new one
// built from the settings. The record owns the visual until it is handed
// to an aggregate.
//
// A "prms" chunk: "name", "posi", "exte", "visr", "tden", "denm", "wimi",
// "wima", "hemi", "hema", "coli", "colx", "colm", "spCo", "stFo" (1 byte),
// then the "obje" chunk with the forest.
class forest_object_c {
public:
  forest_object_c() = default;
  ~forest_object_c();
  forest_object_c(const forest_object_c&) = delete;
  forest_object_c& operator=(const forest_object_c&) = delete;

  // Saving first takes the visual's position. A load error of the embedded
  // forest is shown in a message box and the forest is rebuilt; an error
  // while applying the settings (an unreadable density map) propagates.
  void Serialize(CChunkSaver& _saver, renderer_c* _renderer);
  // Pushes the settings into the visual; an empty colour or density map
  // path sets no map.
  void ApplyToVisual();

  string_c name;
  vector3_c position;
  float extent = 0.0f;
  float visibility_range = 0.0f;
  float tree_density = 0.0f;
  string_c density_map;
  float tree_width_min = 1.0f;
  float tree_width_max = 1.0f;
  float tree_height_min = 1.0f;
  float tree_height_max = 1.0f;
  vector3_c tree_color_min{1.0f, 1.0f, 1.0f};
  vector3_c tree_color_max{1.0f, 1.0f, 1.0f};
  int species_count = 1;
  string_c color_map;
  bool is_static = false;
  forest_c* visual = nullptr;
  bool owns_visual = false;
};
