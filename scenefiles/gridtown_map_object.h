#pragma once

#include <vector>

#include "foundation/euler.h"
#include "foundation/string.h"
#include "foundation/types.h"
#include "foundation/vector.h"
#include "scenefiles/parameter.h"

class CChunkSaver;
class null_object_c;
class renderer_c;

// A gridtown map of a scene document: a placed map file with an area grid
// of 4-byte values, row by row, and user parameters. It is read and kept;
// loading builds no visual.
//
// A "prms" chunk: "name", "posi", "rota", "scal", "gtma", "areW", "areH",
// "area" (areW × areH × 4 bytes, only when that is not 0), then a nested
// "prms" chunk with the parameter list.
class gridtown_map_object_c {
public:
  // Saving first takes a visual's placement. Loading raises file_error_c
  // cause 12 with the path for a negative width or height, or an "area"
  // record that does not hold areW × areH values.
  void Serialize(CChunkSaver& _saver, renderer_c* _renderer);

  string_c name;
  vector3_c position;
  vector3_c scale{1.0f, 1.0f, 1.0f};
  euler_c rotation;
  string_c map_file;
  // area_width × area_height values, or none.
  std::vector<int32> area;
  int area_width = 0;
  int area_height = 0;
  parameter_list_t parameters;
  // Not owned; null after loading.
  null_object_c* visual = nullptr;

private:
  void ExchangeArea(CChunkSaver& _saver);
};
