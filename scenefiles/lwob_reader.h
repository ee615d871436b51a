#pragma once

#include <list>
#include <string>
#include <vector>

#include "foundation/ifs_file.h"
#include "foundation/path.h"
#include "scene/folded_name_map.h"
#include "scene/material.h"
#include "scene/uv_projection.h"
#include "scenefiles/iff_reader.h"
#include "scenefiles/lwo2_reader.h"

class geom_object_c;
class renderer_c;

// Reads a LightWave object of the older LWOB format (one object per file)
// into a geometry object, or its surfaces into one material. Strict:
// anything it cannot represent refuses the file with file_error_c cause 12
// "Invalid file data"; a value read past its chunk's end raises cause 10.
//
// Lives on the caller's stack for one call; while it exists the file's
// folder is current.
class lwob_reader_c {
public:
  explicit lwob_reader_c(const ifs_file_c& _file);
  ~lwob_reader_c() noexcept(false) = default;
  lwob_reader_c(const lwob_reader_c&) = delete;
  lwob_reader_c& operator=(const lwob_reader_c&) = delete;

  // An IFF form of type "LWOB".
  bool CanRead();
  // The object into _object (already named after the file); one mesh named
  // after the object.
  void Read(geom_object_c* _object, renderer_c* _renderer);
  // Every surface chunk in turn into the material, which takes each
  // surface's name: the last one wins.
  void ReadSurfaces(material_c* _material, uv_projection_t _projections[3], int& _coordinate_set_count,
                    float& _smoothing_angle);
  // One surface body after its name; the failure text, or empty.
  std::string ReadSurface(iff_chunk_c& _chunk, material_c* _material, uv_projection_t _projections[3],
                          int& _coordinate_set_count, float& _smoothing_angle);

  // Over every Read: the surfaces looked up by name, and the surface names
  // the lookups compared a name with.
  size_t GetSurfaceFinds() const { return surface_names.GetFinds(); }
  size_t GetNameComparisons() const { return surface_names.GetComparisons(); }

  // The smoothing angle a surface starts with: 89.5 degrees.
  static constexpr float default_smoothing_angle = 1.5620697f;

private:
  [[noreturn]] void Refuse() const;
  void ReadPolygons(iff_chunk_c& _chunk);

  iff_chunk_c chunk;
  directory_cache_c directory;
  renderer_c* renderer = nullptr;
  std::list<lwo2_surface_t> surfaces;
  // The surfaces by their number in the file (from 1) and by name.
  std::vector<lwo2_surface_t*> numbered;
  folded_name_map_c<lwo2_surface_t*> surface_names;
  std::vector<vector3_c> points;
  std::vector<lwo2_polygon_t> polygons;
};
