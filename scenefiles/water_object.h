#pragma once

#include "foundation/string.h"
#include "foundation/vector.h"
#include "scenefiles/parameter.h"

class CChunkSaver;
class renderer_c;
class water_c;

// A water of a scene document: its settings, user parameters and, embedded,
// the scene library's water itself. Loading gives a ready water as the
// visual: the embedded one as it is, or, when it is missing or unreadable,
// a new one built from the settings. The record owns the visual until it
// is handed to an aggregate.
//
// A "prms" chunk: "name", "posi", "exte", "wam1" … "wam3", "wal1" …
// "wal3", "wa1V" … "wa3V", "geoM", "refM", "cauM" (paths joined by "|"),
// "hiQU", "biDI" (1 byte each), "mfps", "bord", "intE", "caMS", "fixe" (1
// byte), "viRa", "grid", the "obje" chunk with the water, then a nested
// "prms" chunk with the parameter list.
class water_object_c {
public:
  water_object_c() = default;
  ~water_object_c();
  water_object_c(const water_object_c&) = delete;
  water_object_c& operator=(const water_object_c&) = delete;

  // Saving first takes the visual's position. Load errors of the embedded
  // water and of the maps are shown in message boxes, never thrown.
  void Serialize(CChunkSaver& _saver, renderer_c* _renderer);
  // Pushes the settings into the visual. A map that cannot be read stops
  // the rest and is shown in a message box. The high-quality caustic flag
  // is kept but not applied.
  void ApplyToVisual();

  string_c name;
  vector3_c position;
  float extent = 0.0f;
  float wave_amplitudes[3] = {0.0f, 0.0f, 0.0f};
  float wave_lengths[3] = {1.0f, 1.0f, 1.0f};
  vector3_c wave_velocities[3];
  string_c geography_map;
  string_c reflection_map;
  string_c caustic_maps;
  bool caustic_high_quality = false;
  bool caustic_bidirectional = false;
  float caustic_fps = 15.0f;
  float border = 0.05f;
  float caustic_intensity = 0.0f;
  float caustic_scale = 0.0f;
  bool fixed = false;
  float visibility_range = 0.0f;
  int grid = 0;
  water_c* visual = nullptr;
  bool owns_visual = false;
  parameter_list_t parameters;
};
