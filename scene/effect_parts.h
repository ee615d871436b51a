#pragma once

#include <memory>

#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "foundation/types.h"
#include "scene/chunk.h"
#include "scene/geometry_def.h"
#include "scene/map.h"

class renderer_c;

// What trails and particle emitters share: a clamped colour map kept in a
// "colr" sub-chunk, a clock that only runs forward, and the dynamic
// triangle geometry their vertex shaders animate.

inline constexpr uint32 effect_map_tag = ChunkTag("colr");

// The most rows or particles one effect holds: its dynamic geometry stays
// within 16-bit indices and a bad count in a file cannot claim memory
// without bound.
inline constexpr uint32 max_effect_elements = 16383;

// A still map of a mipmapped image texture of the file, not wrapped; null
// for a null or empty path.
std::unique_ptr<map_c> MakeEffectMap(const char* _path, renderer_c* _renderer);
// The "colr" sub-chunk, only when there is a map.
void WriteEffectMap(ofs_file_c& _body, const map_c* _map);
// Reads the sub-chunks that remain in a body: the last "colr" block gives
// the map, other items are skipped.
void ReadEffectSubChunks(ifs_file_c& _body, std::unique_ptr<map_c>& _map, renderer_c* _renderer);
// A row or particle count from a body (kept when the body ends early); a
// count above max_effect_elements raises file_error_c cause 12.
uint32 ReadEffectElementCount(ifs_file_c& _body, uint32 _count);
std::unique_ptr<map_c> CloneEffectMap(const std::unique_ptr<map_c>& _map);

// A clock driven by the local time of the owner's animation: it grows by
// every forward step and stays when the local time goes back.
struct effect_clock_t {
  float time = 0.0f;
  float previous_local_time = 0.0f;

  // False when the local time went back (the owner then starts afresh).
  bool Advance(float _local_time);
};

// A dynamic triangle geometry named like the owner, drawn through a vertex
// shader, with positions, normals and the given texture-coordinate sets,
// holding one empty triangle set.
geometry_def_c MakeEffectGeometry(const char* _name, uint32 _texture_set_count);
