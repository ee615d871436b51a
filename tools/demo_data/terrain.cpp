#include "tools/demo_data/demo_data.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "foundation/noise.h"
#include "foundation/string.h"
#include "foundation/vector.h"
#include "scene/geometry_def.h"
#include "scene/mesh.h"
#include "scene/primitive_set.h"
#include "scene/terrain.h"
#include "tools/demo_data/paint.h"

// The demo's ground: a quadtree of terrain patches over a square of land,
// hills around a flat valley in the middle (where the base and the lake
// are), saved in the engine's own scene format.
namespace demo {

namespace {

constexpr float half_size = 4096.0f;   // the land spans −4096 … 4096 m on x and z
constexpr int cells = 32;              // quads along each side of a patch
constexpr int depth = 3;               // root, then two levels of children
constexpr float texture_tile = 96.0f;  // metres of ground per repeat of the ground texture

}

float DemoGroundHeight(float _x, float _z)
{
  const float hills = PerlinNoise2(vector2_c(_x / 1400.0f, _z / 1400.0f), 5) * 520.0f + 80.0f;
  // The valley: flat ground at height 0 within 900 m of the centre, rising
  // into the hills by 1600 m.
  const float from_centre = std::hypot(_x, _z);
  const float valley = Smoothstep(900.0f, 1600.0f, from_centre);
  float height = std::max(hills, 20.0f) * valley;
  // The lake: a round hollow east of the base, 30 m deep.
  const float from_lake = std::hypot(_x - demo_lake_x, _z - demo_lake_z);
  height -= 30.0f * (1.0f - Smoothstep(150.0f, demo_lake_radius, from_lake));
  return height;
}

namespace {

vector3_c Normal(float _x, float _z)
{
  const float step = 4.0f;
  const float dx = DemoGroundHeight(_x + step, _z) - DemoGroundHeight(_x - step, _z);
  const float dz = DemoGroundHeight(_x, _z + step) - DemoGroundHeight(_x, _z - step);
  vector3_c normal(-dx, 2.0f * step, -dz);
  return normal.Normalize();
}

// One patch over the square from (_x0, _z0) with side _side, and its
// children down to the depth left.
std::unique_ptr<terrain_c> Patch(float _x0, float _z0, float _side, int _depth_left)
{
  auto set = std::make_shared<triangle_set_c>();
  const int row = cells + 1;
  for (int j = 0; j <= cells; ++j)
    for (int i = 0; i <= cells; ++i) {
      const float x = _x0 + _side * static_cast<float>(i) / cells;
      const float z = _z0 + _side * static_cast<float>(j) / cells;
      vertex_t vertex;
      vertex.position = vector3_c(x, DemoGroundHeight(x, z), z);
      vertex.normal = Normal(x, z);
      vertex.texture_coordinates[0] = vector2_c(x / texture_tile, z / texture_tile);
      set->vertices.push_back(vertex);
    }
  for (int j = 0; j < cells; ++j)
    for (int i = 0; i < cells; ++i) {
      const uint32 a = static_cast<uint32>(j * row + i);
      const uint32 b = a + 1;
      const uint32 c = a + static_cast<uint32>(row);
      const uint32 d = c + 1;
      // Clockwise seen from above (y up, z away from the viewer): the
      // front faces of a left-handed, clockwise-culling renderer.
      set->triangles.push_back({a, c, b});
      set->triangles.push_back({b, c, d});
    }
  // Each patch its own name: the renderer shares one device geometry among
  // definitions of the same name and format, and every patch would then
  // draw the first patch's triangles.
  const string_c name = Format("ground %d %d %d", static_cast<int>(_x0), static_cast<int>(_z0), static_cast<int>(_side));
  geometry_def_c geometry(name.GetData());
  geometry.format = render_op_t(true, 0, 0, true, false, 1);
  geometry.primitive_sets.push_back(set);

  auto patch = std::make_unique<terrain_c>("ground", nullptr);
  patch->AttachMesh(new mesh_c(name.GetData(), geometry, nullptr));
  patch->SetColorMap(0, "data\\textures\\ground.dds");
  patch->extent = vector3_c(_side, 0, _side);
  if (_depth_left > 1) {
    const float half = _side / 2;
    for (uint32 quad = 0; quad < 4; ++quad)
      patch->AttachQuad(quad, Patch(_x0 + half * static_cast<float>(quad % 2), _z0 + half * static_cast<float>(quad / 2),
                                    half, _depth_left - 1)
                                  .release());
  }
  return patch;
}

} // namespace

void MakeTerrain(const std::string& _data)
{
  std::unique_ptr<terrain_c> root = Patch(-half_size, -half_size, 2 * half_size, depth);
  root->SetAccuracy(0.5f);
  root->Save((_data + "/world/ground.k7s").c_str());
}

} // namespace demo
