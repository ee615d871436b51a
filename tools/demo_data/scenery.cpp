#include "tools/demo_data/demo_data.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <system_error>

#include "foundation/path.h"
#include "image/texture_image.h"
#include "scene/forest.h"
#include "scene/terrain.h"
#include "scene/water.h"
#include "scenefiles/chunk_saver.h"
#include "scenefiles/scene_document.h"
#include "tools/demo_data/paint.h"

// The valley's scenery, in an editor scene document that every mission
// loads: a lake filling the hollow east of the base, and two woods, one on
// the valley floor west of the base and one on the north-eastern hills.
// Each record names its image files and embeds the object built from it,
// so the game reads the finished lake and woods (the woods with their
// ground heights sampled from the terrain) and could rebuild them from the
// records alone.
namespace demo {

namespace {

constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;

// The lake fills the terrain's hollow; the square of its grid reaches a
// little beyond the hollow's rim.
constexpr float lake_extent = 2.0f * (demo_lake_radius + 20.0f);
constexpr int lake_grid = 34;  // 20 m cells: the ground hides the water at the shore

struct wood_t {
  const char* name;
  const char* density_file;  // below data/world
  float x, z;                // centre
  float extent;
  float density;             // trees per square metre where the map is white
  float noise_offset;        // a different patch of noise for each wood
};

// Both away from the mission-1 course (x = 0), the base (x −220 … 240,
// z 250 … 760) and the lake. 32 cells per side; the densities give three
// candidate trees per cell, at most two of them planted (few, large trees
// keep the frame cheap for a software renderer): every wood fits
// the single mesh of a fixed forest.
constexpr wood_t woods[] = {
    {"west wood", "west_wood.png", -560.0f, -380.0f, 512.0f, 0.012f, 0.0f},
    {"north-east wood", "north_east_wood.png", 1250.0f, 1150.0f, 768.0f, 0.0055f, 17.0f},
};
constexpr int wood_cells = 32;

// Makes a folder the process's working directory for the object's life.
class working_directory_c {
public:
  explicit working_directory_c(const std::filesystem::path& _folder) : previous(std::filesystem::current_path())
  {
    std::filesystem::current_path(_folder);
  }
  ~working_directory_c()
  {
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
  }
  working_directory_c(const working_directory_c&) = delete;
  working_directory_c& operator=(const working_directory_c&) = delete;

private:
  std::filesystem::path previous;
};


// Two kinds of tree side by side, each 64 × 128: a fir and a round
// broadleaf, on transparent ground; mipmapped as a forest's colour map is,
// ready compressed.
void PaintTrees(const std::string& _path)
{
  PaintTexture(_path, 128, 128, true, [](float _u, float _v) {
    const bool fir = _u < 0.5f;
    const float x = (fir ? _u : _u - 0.5f) * 2.0f - 0.5f;  // −0.5 … 0.5 across the tree
    const float shade = 0.8f + Fbm(_u * 24.0f, _v * 24.0f, 2) * 0.5f;
    const rgba_t trunk{0.33f, 0.23f, 0.14f, 1.0f};
    const rgba_t none{0.1f, 0.25f, 0.1f, 0.0f};
    if (fir) {
      // Three stacked tiers narrowing to the top.
      const float tier = std::fmod(_v * 3.2f, 1.0f);
      const float half = _v < 0.88f ? (0.08f + 0.3f * tier) * std::min(1.0f, _v * 2.5f) : 0.0f;
      if (std::fabs(x) < half)
        return rgba_t{0.1f * shade, 0.3f * shade, 0.14f * shade, 1.0f};
      return _v >= 0.85f && std::fabs(x) < 0.05f ? trunk : none;
    }
    const float crown = std::hypot(x / 0.46f, (_v - 0.4f) / 0.38f);
    if (crown < 1.0f - 0.12f * Fbm(_u * 16.0f, _v * 16.0f, 2))
      return rgba_t{0.2f * shade, 0.4f * shade, 0.12f * shade, 1.0f};
    return _v >= 0.6f && std::fabs(x) < 0.06f ? trunk : none;
  });
}

// Where a wood grows: a ragged patch fading out towards its square's edge,
// with clearings, and nothing under the lake's water.
void PaintDensity(const std::string& _path, const wood_t& _wood)
{
  Paint(_path, wood_cells, wood_cells, [&](float _u, float _v) {
    const float x = _wood.x + (_u - 0.5f) * _wood.extent;
    const float z = _wood.z + (0.5f - _v) * _wood.extent;  // rows run from +z
    const float edge = 1.0f - Smoothstep(0.3f, 0.5f, std::hypot(_u - 0.5f, _v - 0.5f));
    const float noise = Fbm(_u * 3.0f + _wood.noise_offset, _v * 3.0f, 3);
    float density = std::clamp(edge * (0.75f + noise * 1.6f), 0.0f, 1.0f);
    if (DemoGroundHeight(x, z) < demo_water_level + 1.0f)
      density = 0.0f;
    return rgba_t{density, density, density, 1.0f};
  });
}

// Water where the ground of a lake cell's centre lies below the surface
// (and a little above it: the ground hides the water at the shore).
void PaintLakeMap(const std::string& _path)
{
  Paint(_path, lake_grid, lake_grid, [](float _u, float _v) {
    const float x = demo_lake_x + (_u - 0.5f) * lake_extent;
    const float z = demo_lake_z + (0.5f - _v) * lake_extent;
    const float water = DemoGroundHeight(x, z) < demo_water_level + 1.0f ? 1.0f : 0.0f;
    return rgba_t{water, water, water, 1.0f};
  });
}

// The sky the lake reflects: a cube map whose colour depends only on the
// height of the direction, haze at the horizon to blue overhead, dark below.
void MakeSkyCube(const std::string& _path)
{
  const int side = 64;
  texture_image_c cube(side, side, format_e::bgra, false, true);
  const rgba_t horizon{0.78f, 0.84f, 0.9f}, zenith{0.22f, 0.42f, 0.78f}, below{0.16f, 0.22f, 0.2f};
  for (int face = 0; face < 6; ++face) {
    PaintInto(cube.GetImage(0, face), [&](float _u, float _v) {
      const float s = _u * 2.0f - 1.0f;
      const float t = _v * 2.0f - 1.0f;
      // The direction's height on the faces +x, −x, +y, −y, +z, −z.
      const float heights[6] = {-t, -t, 1.0f, -1.0f, -t, -t};
      const float up = heights[face] / std::sqrt(1.0f + s * s + t * t);
      return up >= 0.0f ? Mix(horizon, zenith, std::sqrt(up)) : Mix(horizon, below, std::sqrt(-up) * 3.0f);
    });
  }
  cube.CreateMipmaps();
  cube.Save(_path.c_str());
}

// Light ripples over deep blue, tiling in both directions; the frames
// shift the ripples by a whole period over the sequence.
void PaintRipples(const std::string& _path, int _frame, int _frames)
{
  const float phase = two_pi * static_cast<float>(_frame) / static_cast<float>(_frames);
  Paint(_path, 128, 128, [phase](float _u, float _v) {
    const float a = std::sin(two_pi * (3.0f * _u + 1.0f * _v) + phase);
    const float b = std::sin(two_pi * (-2.0f * _u + 3.0f * _v) - phase);
    const float c = std::sin(two_pi * (1.0f * _u - 4.0f * _v) + 2.0f * phase);
    const float light = std::pow(1.0f - std::fabs(a + b + c) / 3.0f, 6.0f);
    return Mix(rgba_t{0.02f, 0.16f, 0.45f}, rgba_t{0.4f, 0.65f, 0.85f}, light);
  });
}

std::unique_ptr<water_object_c> MakeLake()
{
  auto lake = std::make_unique<water_object_c>();
  lake->name = "lake";
  lake->position = vector3_c(demo_lake_x, demo_water_level, demo_lake_z);
  lake->fixed = true;
  lake->extent = lake_extent;
  lake->grid = lake_grid;
  lake->border = 0.05f;
  // Waves fade out with distance from the camera within this range.
  lake->visibility_range = 3000.0f;
  const float amplitudes[3] = {0.25f, 0.15f, 0.1f};
  const float lengths[3] = {40.0f, 23.0f, 13.0f};
  const vector3_c velocities[3] = {vector3_c(3.0f, 0.0f, 1.0f), vector3_c(-1.0f, 0.0f, 2.5f),
                                   vector3_c(1.5f, 0.0f, -2.0f)};
  for (int i = 0; i < 3; ++i) {
    lake->wave_amplitudes[i] = amplitudes[i];
    lake->wave_lengths[i] = lengths[i];
    lake->wave_velocities[i] = velocities[i];
  }
  lake->geography_map = "data\\world\\lake.png";
  lake->reflection_map = "data\\textures\\lake_sky.dds";
  lake->caustic_maps = "data\\textures\\ripples0.png|data\\textures\\ripples1.png|"
                       "data\\textures\\ripples2.png|data\\textures\\ripples3.png";
  lake->caustic_fps = 4.0f;
  lake->caustic_scale = 24.0f;
  lake->caustic_intensity = 0.8f;
  lake->visual = new water_c(lake->name.GetData(), nullptr);
  lake->owns_visual = true;
  lake->ApplyToVisual();
  return lake;
}

std::unique_ptr<forest_object_c> MakeWood(const wood_t& _wood, terrain_c& _ground)
{
  auto wood = std::make_unique<forest_object_c>();
  wood->name = _wood.name;
  wood->position = vector3_c(_wood.x, 0.0f, _wood.z);
  wood->extent = _wood.extent;
  // Culled whole beyond the fog's end.
  wood->visibility_range = 6000.0f;
  wood->tree_density = _wood.density;
  wood->density_map = (std::string("data\\world\\") + _wood.density_file).c_str();
  wood->tree_width_min = 9.0f;
  wood->tree_width_max = 14.0f;
  wood->tree_height_min = 14.0f;
  wood->tree_height_max = 24.0f;
  wood->tree_color_min = vector3_c(0.7f, 0.75f, 0.65f);
  wood->tree_color_max = vector3_c(1.0f, 1.0f, 0.9f);
  wood->species_count = 2;
  wood->color_map = "data\\textures\\trees.dds";
  // Built once into one mesh: the woods are small enough for it.
  wood->is_static = true;
  wood->visual = new forest_c(wood->name.GetData(), nullptr);
  wood->owns_visual = true;
  wood->ApplyToVisual();
  // The trees stand on the ground as the game's terrain has it.
  wood->visual->CalculateWorldTransformation(nullptr);
  wood->visual->ApplyTerrain(&_ground);
  return wood;
}

} // namespace

void MakeScenery(const std::string& _data)
{
  PaintTrees(_data + "/textures/trees.dds");
  for (const wood_t& wood : woods)
    PaintDensity(_data + "/world/" + wood.density_file, wood);
  PaintLakeMap(_data + "/world/lake.png");
  MakeSkyCube(_data + "/textures/lake_sky.dds");
  for (int frame = 0; frame < 4; ++frame)
    PaintRipples(_data + "/textures/ripples" + std::to_string(frame) + ".png", frame, 4);

  // The records and the objects embedded in them name their files as the
  // game does, relative to the folder that holds the data tree, whether
  // the game reads them loose or from its packs: the file must not hold
  // the folder it was made in. So that folder is the working directory
  // while they are made, and the file shell takes names unchanged.
  std::filesystem::path data = std::filesystem::absolute(_data).lexically_normal();
  if (data.filename().empty())
    data = data.parent_path();
  working_directory_c at_top(data.parent_path());
  directory_cache_c names_unchanged;
  std::unique_ptr<terrain_c> ground(terrain_c::Load((data / "world" / "ground.k7s").string().c_str(), nullptr));
  ground->CalculateWorldTransformation(nullptr);

  scene_document_c document;
  document.name = "valley";
  document.waters.push_back(MakeLake());
  for (const wood_t& wood : woods)
    document.forests.push_back(MakeWood(wood, *ground));
  AddValleyProps(document, *ground);
  CChunkSaver saver;
  const std::string path = (data / "world" / "valley.sce").string();
  if (!saver.Open(CChunkSaver::mode_save, path.c_str()))
    throw std::runtime_error("cannot write " + path);
  document.Serialize(saver, nullptr);
  saver.Close();
}

} // namespace demo
