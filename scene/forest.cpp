/*
 * Grows trees on a square of n by n cells, with one density map pixel and one random seed for each
 * cell. Setters that change the trees mark the meshes stale, and Cull rebuilds them. A fixed
 * forest gets one set holding its trees, shared with equal forests through a table; any other
 * forest gets dynamic batches that GenerateTrees refills around the camera over many calls.
 * DrawTree replays a cell's seed, so the trees that ApplyTerrain finds heights for are the ones
 * built later.
 */
#include "scene/forest.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "foundation/memory_ceiling.h"
#include "scene/camera.h"
#include "scene/chunk.h"
#include "scene/map.h"
#include "scene/mesh.h"
#include "scene/name.h"
#include "scene/primitive_set.h"
#include "scene/renderer.h"
#include "scene/special_object.h"
#include "scene/texture_def.h"

namespace {

constexpr uint32 density_tag = ChunkTag("dens");
constexpr uint32 color_tag = ChunkTag("colr");
// Trees the dynamic batches hold per unit of density and squared range
// (3π/8).
constexpr double budget_factor = 1.1780972450961724;
constexpr float pixel_scale = 0.003921569f;  // 1 / 255
constexpr float full_turn = 6.2831855f;
constexpr float ray_height = 100000.0f;
constexpr double cells_per_frame = 0.025;

float AtLeastZero(float _value)
{
  return _value > 0.0f ? _value : 0.0f;
}

// Cuts the fraction off, so 0.5 gives 127. The limits are tested before the cast, which is
// undefined for a NaN.
uint8 ColorByte(float _value)
{
  const float scaled = _value * 255.0f;
  if (!(scaled > 0.0f)) return 0;
  return scaled >= 255.0f ? 255 : static_cast<uint8>(scaled);
}

// The cast is unchecked: it holds because RebuildMeshes gives a mesh exactly one primitive set, a
// triangle set.
triangle_set_c& BatchSet(mesh_c& _mesh)
{
  return static_cast<triangle_set_c&>(*_mesh.GetGeometry().primitive_sets.front());
}

// The tree sets of fixed forests built so far, by what they were built
// from: a forest that grows the same trees as one built before (a scene
// loaded again) takes that set instead of building and holding another.
// A fixed forest's set is never written once built.
class built_trees_c {
public:
  std::shared_ptr<triangle_set_c> Find(const std::string& _source)
  {
    const std::lock_guard<std::mutex> lock(mutex);
    const auto found = sets.find(_source);
    return found != sets.end() ? found->second.lock() : nullptr;
  }
  void Add(std::string _source, const std::shared_ptr<triangle_set_c>& _set)
  {
    const std::lock_guard<std::mutex> lock(mutex);
    // The sets that no forest holds any more go before the table doubles.
    if (sets.size() >= prune_at) {
      std::erase_if(sets, [](const auto& _entry) { return _entry.second.expired(); });
      // If 5 of 16 entries survive, the next sweep comes at 26, so sweeps grow rarer as the table
      // grows.
      prune_at = 2 * sets.size() + 16;
    }
    sets.insert_or_assign(std::move(_source), _set);
  }

private:
  std::mutex mutex;
  // Weak, so that the table keeps no set alive; the forests' meshes own them.
  std::unordered_map<std::string, std::weak_ptr<triangle_set_c>> sets;
  size_t prune_at = 16;
};

built_trees_c& BuiltTrees()
{
  static built_trees_c built;
  return built;
}

// Copies the values' memory as it lies, so 0.0 and -0.0 give different text. For DescribeTrees
// that costs a shared set but cannot mix up two forests.
template <typename value_t>
void AppendBytes(std::string& _bytes, const value_t* _values, size_t _count)
{
  _bytes.append(reinterpret_cast<const char*>(_values), _count * sizeof(value_t));
}

template <typename value_t>
void WriteArray(ofs_file_c& _body, const std::vector<value_t>& _values)
{
  _body << static_cast<uint32>(_values.size());
  for (value_t value : _values) _body << value;
}

// A count is trusted only as far as the block holds its values.
template <typename value_t>
void ReadArray(ifs_file_c& _body, std::vector<value_t>& _values)
{
  uint32 count = 0;
  _body >> count;
  // Dividing the bytes left, not multiplying the count, cannot overflow: with 100 bytes left, 25
  // floats pass and 26 are refused before the array grows.
  if (count > _body.GetRemaining() / sizeof(value_t))
    throw file_error_c(_body.GetPath(), file_error_c::cause_unexpected_end_of_file);
  memory_ceiling_c::AskFor(count, sizeof(value_t));
  _values.resize(count);
  for (value_t& value : _values) _body >> value;
}

} // namespace

forest_c::forest_c(const char* _name, renderer_c* _renderer) : null_object_c(_name), renderer(_renderer)
{
  SetFlags(initial_flags);
  last_view.SetIdentity();
}

forest_c::forest_c(const forest_c& _other)
    : null_object_c(_other), bounding_box(_other.bounding_box), extent(_other.extent),
      visibility_range(_other.visibility_range), tree_species_count(_other.tree_species_count),
      tree_density(_other.tree_density), density_map(_other.density_map), cell_seeds(_other.cell_seeds),
      corner_heights(_other.corner_heights), tree_heights(_other.tree_heights),
      ground_minimum(_other.ground_minimum), ground_maximum(_other.ground_maximum),
      tree_color_min(_other.tree_color_min), tree_color_max(_other.tree_color_max),
      color_map(CloneOwnedMap(_other.color_map)), last_view(_other.last_view),
      next_cell(_other.next_cell), trees_placed(_other.trees_placed), renderer(_other.renderer)
{
  for (int i = 0; i < 2; ++i) {
    tree_width[i] = _other.tree_width[i];
    tree_height[i] = _other.tree_height[i];
  }
  for (const mesh_c* mesh : _other.meshes) meshes.push_back(new mesh_c(*mesh));
}

forest_c::~forest_c()
{
  DeleteMeshes();
}

null_object_c* forest_c::Clone() const
{
  return new forest_c(*this);
}

// Cull compares a world distance with the box's own radius, and GenerateTrees measures the same
// range in the forest's space, so the two spaces must have one scale.
void forest_c::CalculateWorldTransformation(const entity_c* _parent)
{
  null_object_c::CalculateWorldTransformation(_parent);
  RefuseScaled(*this, "forest");
}

void forest_c::SetRenderer(renderer_c* _renderer)
{
  for (mesh_c* mesh : meshes) mesh->SetRenderer(_renderer);
  if (color_map != nullptr) color_map->SetRenderer(_renderer);
  renderer = _renderer;
}

void forest_c::Draw(int)
{
  if (renderer != nullptr) renderer->DrawForest(*this, meshes);
}

void forest_c::DrawBoundingBox()
{
  DrawInspectionBox(renderer, bounding_box, GetViewTransformation());
}

bool forest_c::Cull(std::vector<null_object_c*>& _solid, std::vector<null_object_c*>&, scene_c*,
                    const camera_c& _camera, uint _clip_flags, int)
{
  SetClipFlags(0);
  if ((GetFlags() & object_visible) == 0 || !(dissolve < 1.0f)) return false;
  // Comes before the box is used, because it may call ApplyTerrain, which sets the box anew.
  RebuildMeshes();
  if (meshes.empty()) return false;
  const float distance =
      (_camera.GetWorldTransformation().GetTranslation() - GetWorldTransformation().GetTranslation()).Length();
  // Takes the box's radius off the distance: with a radius of 50 and a range of 200 the forest is
  // dropped beyond 250.
  if (distance - bounding_box.GetRadius() > visibility_range) return false;
  CalculateViewTransformation(_camera);
  const uint clip_flags = _camera.ClipBox(bounding_box, GetViewTransformation(), static_cast<uint8>(_clip_flags));
  if (clip_flags == 0) return false;
  if (!IsFixed()) GenerateTrees(_camera);
  _solid.push_back(this);
  SetClipFlags(clip_flags);
  return true;
}

// The order of the plain values and arrays is the one ReadBody expects; the maps follow as tagged
// blocks. The heights are saved too, so a loaded forest stands on its ground without sampling it
// again.
void forest_c::Write(ofs_file_c& _file) const
{
  ofs_file_c body;
  WriteNullObjectPart(body);
  body << bounding_box << extent << visibility_range << tree_species_count << tree_density;
  body << tree_width[0] << tree_width[1] << tree_height[0] << tree_height[1];
  body << tree_color_min << tree_color_max;
  WriteArray(body, cell_seeds);
  WriteArray(body, corner_heights);
  WriteArray(body, tree_heights);
  body << ground_minimum << ground_maximum;
  if (density_map.IsValid()) {
    ofs_file_c content;
    density_map.Save(content, image_c::type_e::bmp);
    WriteSubChunk(body, density_tag, content);
  }
  WriteMapSubChunk(body, color_tag, color_map);
  WriteChunk(_file, forest_chunk, body);
}

void forest_c::UpdateBoundingBox()
{
  // A tree's middle may stand right on the edge, so half the widest tree is added: an extent of
  // 100 and a width of 4 reach 52.
  const float reach = extent / 2.0f + tree_width[1] / 2.0f;
  bounding_box.Set(vector3_c(-reach, ground_minimum, -reach),
                   vector3_c(reach, ground_maximum + tree_height[1], reach));
}

// The n of the grid, or 0 when nothing can grow. Callers must test for 0 before they divide by it.
// A modulo of 0 is needed because the builders read the pixels as one run of n * n bytes, with no
// gaps between rows.
int forest_c::GetCellsPerSide() const
{
  const int n = density_map.GetWidth();
  // A map the cells cannot be read from one byte each (as a file may hold
  // one), or seeds that do not match it, grow nothing.
  if (!density_map.IsValid() || density_map.GetFormat() != format_e::grayscale || density_map.GetHeight() != n ||
      density_map.GetModulo() != 0 || cell_seeds.size() != static_cast<size_t>(n) * static_cast<size_t>(n))
    return 0;
  return n;
}

// The number of candidate places in a cell, which also sets the layout of tree_heights. An extent
// of 512 with a density of 0.0625 asks for 16384 trees; over 64 by 64 cells that is 4 each.
int forest_c::GetTreesPerCell() const
{
  const int n = GetCellsPerSide();
  if (n == 0) return 0;
  const double cells = static_cast<double>(n) * n;
  const double per_cell = std::floor(static_cast<double>(extent) * extent * tree_density / cells);
  if (!(per_cell * cells <= static_cast<double>(max_candidates))) return 0;
  return static_cast<int>(per_cell);
}

// A range of 100 and a density of 0.125 give 1472 trees. The limit is applied before the cast,
// while the value is still a double.
int forest_c::GetVisibleBudget() const
{
  const double budget =
      std::floor(static_cast<double>(visibility_range) * visibility_range * budget_factor * tree_density);
  const double limit = static_cast<double>(max_batches) * batch_trees;
  return budget > 0.0 ? static_cast<int>(std::min(budget, limit)) : 0;
}

float forest_c::CellSize() const
{
  const int n = GetCellsPerSide();
  return n > 0 ? extent / static_cast<float>(n) : 0.0f;
}

// Tells whether the stored heights fit the present grid: 4 cells a side with 3 candidates each
// need 25 corners and 48 trees. After DropHeights this is false, as even an empty grid asks for
// one corner.
bool forest_c::HasFullHeights() const
{
  const size_t n = static_cast<size_t>(GetCellsPerSide());
  return corner_heights.size() == (n + 1) * (n + 1) &&
         tree_heights.size() == n * n * static_cast<size_t>(GetTreesPerCell());
}

// The order and number of draws must stay as they are: ApplyTerrain, BuildAllTrees and
// GenerateTrees each start from the cell's seed and expect the same i-th tree, whose height is
// stored under i.
forest_c::tree_t forest_c::DrawTree(random_c& _random, int _cell) const
{
  const int n = GetCellsPerSide();
  const float size = CellSize();
  // Rows run from +z to -z and columns from -x to +x. With an extent of 100 and 4 cells a side,
  // cell 6 is row 1, column 2, and covers z 0 to 25 and x 0 to 25.
  const float z0 = extent / 2.0f - static_cast<float>(_cell / n) * size;
  const float x0 = -extent / 2.0f + static_cast<float>(_cell % n) * size;
  tree_t tree;
  tree.species = _random.GetUInt(0, tree_species_count - 1);
  tree.z = _random.GetFloat(z0 - size, z0);
  tree.x = _random.GetFloat(x0, x0 + size);
  tree.turn = _random.GetFloat(0.0f, full_turn);
  tree.width = _random.GetFloat(tree_width[0], tree_width[1]);
  tree.height = _random.GetFloat(tree_height[0], tree_height[1]);
  tree.color.z = _random.GetFloat(tree_color_min.z, tree_color_max.z);
  tree.color.y = _random.GetFloat(tree_color_min.y, tree_color_max.y);
  tree.color.x = _random.GetFloat(tree_color_min.x, tree_color_max.x);
  return tree;
}

// Adds a tree as two upright quads that cross in its middle: 8 vertices and 4 triangles, the
// numbers that the batch sizes and reserves count on. _first must be the index the first new
// vertex gets.
void forest_c::AddTree(std::vector<vertex_t>& _vertices, std::vector<triangle_t>& _triangles,
                       const vector3_c& _position, float _turn, float _width, float _height,
                       const vector3_c& _color, float _u0, float _u1, uint32 _first)
{
  vector3_c q[8] = {{-_width / 2.0f, _height, 0.0f},
                    {_width / 2.0f, _height, 0.0f},
                    {-_width / 2.0f, 0.0f, 0.0f},
                    {_width / 2.0f, 0.0f, 0.0f}};
  for (int i = 0; i < 4; ++i) {
    q[i].Rotate(1, _turn);
    // A quarter turn about the vertical: (1, h, 0) becomes (0, h, -1).
    q[i + 4] = vector3_c(q[i].z, q[i].y, -q[i].x);
  }
  const bgra_c color(ColorByte(_color.x), ColorByte(_color.y), ColorByte(_color.z), 0);
  for (int i = 0; i < 8; ++i) {
    vertex_t vertex{};
    vertex.position = _position + q[i];
    vertex.color = color;
    vertex.texture_coordinates[0] = vector2_c(i % 2 == 0 ? _u0 : _u1, (i % 4) < 2 ? 0.0f : 1.0f);
    _vertices.push_back(vertex);
  }
  const uint32 b = _first;
  _triangles.push_back({b, b + 1, b + 2});
  _triangles.push_back({b + 1, b + 3, b + 2});
  _triangles.push_back({b + 4, b + 5, b + 6});
  _triangles.push_back({b + 5, b + 7, b + 6});
}

// Casts the ray in world space, along the forest's own downward direction, and brings the hit
// back. Where the ray meets nothing the height is 0, the forest's own base level.
float forest_c::SampleHeight(null_object_c& _ground, float _x, float _z) const
{
  ray_t ray;
  ray.origin = vector3_c(_x, ray_height, _z) * GetWorldTransformation();
  ray.direction = vector3_c(0.0f, -1.0f, 0.0f) * GetWorldRotation();
  ray.direction.NormalizeExactly();
  intersection_t hit;
  if (!_ground.FindNearestIntersection(hit, ray, true, true, FLT_MAX)) return 0.0f;
  return ((ray.origin + ray.direction * hit.distance) * GetInverseWorldTransformation()).y;
}

// Fills both height arrays at full size, with zeros when there is no ground, so that
// HasFullHeights holds afterwards and the builders can index them. A later change that calls
// DropHeights loses the sampled ground until this is called with it again.
void forest_c::ApplyTerrain(null_object_c* _ground)
{
  const int n = GetCellsPerSide();
  if (n == 0) return;
  const int per_cell = GetTreesPerCell();
  const float size = CellSize();
  const size_t cells = static_cast<size_t>(n) * n;
  // A density map of a file sets the cells: their heights are asked for.
  memory_ceiling_c::AskFor(cells * static_cast<size_t>(per_cell) + static_cast<size_t>(n + 1) * (n + 1),
                           sizeof(float));
  corner_heights.assign(static_cast<size_t>(n + 1) * (n + 1), 0.0f);
  tree_heights.assign(cells * static_cast<size_t>(per_cell), 0.0f);
  ground_minimum = 0.0f;
  ground_maximum = 0.0f;
  if (_ground != nullptr && per_cell >= 3) {
    for (int r = 0; r <= n; ++r)
      for (int c = 0; c <= n; ++c)
        corner_heights[static_cast<size_t>(r) * (n + 1) + c] =
            SampleHeight(*_ground, -extent / 2.0f + static_cast<float>(c) * size,
                         extent / 2.0f - static_cast<float>(r) * size);
    // At least 3 trees are sampled below, so these starting values do get replaced.
    ground_minimum = FLT_MAX;
    ground_maximum = -FLT_MAX;
    for (size_t k = 0; k < cells; ++k) {
      random_c random(cell_seeds[k]);
      for (int i = 0; i < per_cell; ++i) {
        const tree_t tree = DrawTree(random, static_cast<int>(k));
        const float height = SampleHeight(*_ground, tree.x, tree.z);
        tree_heights[k * per_cell + i] = height;
        ground_minimum = std::min(ground_minimum, height);
        ground_maximum = std::max(ground_maximum, height);
      }
    }
  }
  UpdateBoundingBox();
  // A fixed forest has the heights built into its vertices; batches take them from tree_heights
  // when they are next filled.
  if (IsFixed()) SetFlags(forest_meshes_stale);
}

// The key of BuiltTrees. A value that BuildAllTrees comes to read must be added here, or forests
// that differ in it would share one set. The two counts come first and fix the lengths of the
// arrays at the end.
std::string forest_c::DescribeTrees() const
{
  // Every value BuildAllTrees reads, bit for bit.
  const int n = GetCellsPerSide();
  const int per_cell = GetTreesPerCell();
  std::string bytes;
  AppendBytes(bytes, &n, 1);
  AppendBytes(bytes, &per_cell, 1);
  AppendBytes(bytes, &extent, 1);
  AppendBytes(bytes, &tree_density, 1);
  AppendBytes(bytes, &tree_species_count, 1);
  AppendBytes(bytes, tree_width, 2);
  AppendBytes(bytes, tree_height, 2);
  AppendBytes(bytes, &tree_color_min, 1);
  AppendBytes(bytes, &tree_color_max, 1);
  if (n == 0 || per_cell < 3) return bytes;
  const size_t cells = static_cast<size_t>(n) * n;
  AppendBytes(bytes, density_map.GetData(), cells);
  AppendBytes(bytes, cell_seeds.data(), cells);
  AppendBytes(bytes, tree_heights.data(), tree_heights.size());
  return bytes;
}

void forest_c::BuildAllTrees(triangle_set_c& _set)
{
  const int n = GetCellsPerSide();
  const int per_cell = GetTreesPerCell();
  if (n == 0 || per_cell < 3) return;
  if (!HasFullHeights()) ApplyTerrain(nullptr);
  const float area = CellSize() * CellSize();
  const uint8* pixels = density_map.GetData();
  const float species_share = 1.0f / static_cast<float>(tree_species_count);
  const size_t cells = static_cast<size_t>(n) * n;
  // With cells of 8 by 8 units and a density of 0.0625 a full cell wants 4 trees: a pixel of 128
  // gives 2, and 255 gives 4, cut to 3 when per_cell is 4.
  auto trees_in = [&](size_t _cell) {
    const float wanted = std::floor(static_cast<float>(pixels[_cell]) * pixel_scale * tree_density * area);
    return std::max(0, std::min(static_cast<int>(wanted), per_cell - 1));
  };
  // The set lives as long as the mesh: sized to its trees at once, it holds
  // no room that growing one tree at a time would leave over.
  size_t trees = 0;
  for (size_t k = 0; k < cells && trees <= static_cast<size_t>(batch_trees); ++k)
    trees += static_cast<size_t>(trees_in(k));
  _set.vertices.reserve(_set.vertices.size() + trees * 8);
  _set.triangles.reserve(_set.triangles.size() + trees * 4);
  for (size_t k = 0; k < cells; ++k) {
    const int count = trees_in(k);
    random_c random(cell_seeds[k]);
    for (int i = 0; i < count; ++i) {
      const tree_t tree = DrawTree(random, static_cast<int>(k));
      const vector3_c place(tree.x, tree_heights[k * per_cell + i], tree.z);
      // The species lie side by side in the texture: of 4, species 2 spans u 0.5 to 0.75.
      const float u0 = static_cast<float>(tree.species) * species_share;
      AddTree(_set.vertices, _set.triangles, place, tree.turn, tree.width, tree.height, tree.color, u0,
              u0 + species_share, static_cast<uint32>(_set.vertices.size()));
    }
    // Past one batch the set is thrown away anyway; stop before it grows
    // further.
    if (_set.vertices.size() > static_cast<size_t>(batch_vertices)) return;
  }
}

void forest_c::DeleteMeshes()
{
  for (mesh_c* mesh : meshes) delete mesh;
  meshes.clear();
}

// Leaves a fixed forest with one finished mesh or none, and any other with batches that
// GenerateTrees has yet to fill.
void forest_c::RebuildMeshes()
{
  if ((GetFlags() & forest_meshes_stale) == 0) return;
  DeleteMeshes();
  const render_op_t format(true, 0, 0, false, true, 1);
  if (IsFixed()) {
    if (std::floor(static_cast<double>(extent) * extent * tree_density) > 0.0) {
      if (GetCellsPerSide() != 0 && GetTreesPerCell() >= 3 && !HasFullHeights()) ApplyTerrain(nullptr);
      // Taken after the heights are in place, since they are part of the key.
      std::string source = DescribeTrees();
      std::shared_ptr<triangle_set_c> set = BuiltTrees().Find(source);
      if (set == nullptr) {
        set = std::make_shared<triangle_set_c>();
        BuildAllTrees(*set);
        BuiltTrees().Add(std::move(source), set);
      }
      // A set larger than one batch gives no mesh, so such a forest is not drawn.
      if (set->vertices.size() <= static_cast<size_t>(batch_vertices)) {
        geometry_def_c definition(name.GetData());
        definition.format = format;
        definition.primitive_sets.push_back(set);
        meshes.push_back(new mesh_c(name.GetData(), definition, renderer));
      }
    }
  } else {
    int total = GetVisibleBudget();
    for (int batch = 0; total > 0; ++batch) {
      const int trees = std::min(total, batch_trees);
      total -= trees;
      auto set = std::make_shared<triangle_set_c>();
      set->vertices.resize(static_cast<size_t>(trees) * 8);
      set->triangles.resize(static_cast<size_t>(trees) * 4);
      char batch_name[64];
      std::snprintf(batch_name, sizeof(batch_name), " (%d)", batch);
      const string_c batch_title = name + batch_name;
      geometry_def_c definition(batch_title.GetData());
      definition.format = format;
      definition.dynamic = true;
      definition.primitive_sets.push_back(set);
      meshes.push_back(new mesh_c(batch_title.GetData(), definition, renderer));
    }
  }
  next_cell = 0;
  trees_placed = 0;
  // Cleared last, because ApplyTerrain sets the flag again on a fixed forest.
  ClearFlags(forest_meshes_stale);
}

// Handles one slice of the cells per call; next_cell and trees_placed carry the pass from call to
// call. Needs the view transformation that Cull has just calculated for the same camera.
void forest_c::GenerateTrees(const camera_c& _camera)
{
  // A fixed forest's trees are built once, into a set other forests may
  // share; meshes built while the forest was fixed are made anew as
  // batches before any is written.
  if (IsFixed()) return;
  if (!meshes.empty() && !meshes.front()->GetGeometry().dynamic) SetFlags(forest_meshes_stale);
  RebuildMeshes();
  const int n = GetCellsPerSide();
  const int per_cell = GetTreesPerCell();
  if (meshes.empty() || n == 0 || per_cell < 3) return;
  if (!HasFullHeights()) ApplyTerrain(nullptr);
  // The batches already hold the trees for this view; a pass begun for another view is given up.
  if (GetViewTransformation() == last_view) {
    next_cell = 0;
    trees_placed = 0;
    return;
  }

  const vector3_c eye = _camera.GetWorldTransformation().GetTranslation() * GetInverseWorldTransformation();
  const matrix33_c& camera_rotation = _camera.GetWorldRotation();
  vector3_c forward = vector3_c(camera_rotation.m[2][0], camera_rotation.m[2][1], camera_rotation.m[2][2]) *
                      GetInverseWorldRotation();
  forward.NormalizeExactly();

  const int cells = n * n;
  // 64 by 64 cells make 4096 * 0.025 = 102.4, rounded up to 103, so a pass takes 40 calls, the
  // last one with 79 cells.
  const int per_frame = static_cast<int>(std::ceil(static_cast<double>(cells) * cells_per_frame));
  const int end = std::min(next_cell + per_frame, cells);
  const int budget = GetVisibleBudget();

  // The batch written to: none once the budget is spent.
  size_t current = meshes.size();
  if (trees_placed < budget) {
    // A pass starts by emptying the batches; a later call looks for the first one that still has
    // room. The last batch's share is what the full ones leave of the budget.
    if (next_cell == 0) {
      for (mesh_c* mesh : meshes) {
        BatchSet(*mesh).vertices.clear();
        BatchSet(*mesh).triangles.clear();
      }
      current = 0;
    } else {
      for (size_t b = 0; b < meshes.size(); ++b) {
        const int share = b + 1 < meshes.size() ? batch_trees : budget - batch_trees * static_cast<int>(b);
        if (static_cast<int>(BatchSet(*meshes[b]).vertices.size() / 8) < share) {
          current = b;
          break;
        }
      }
    }
  }

  const float size = CellSize();
  const float area = size * size;
  const float half_range = visibility_range / 2.0f;
  const uint8* pixels = density_map.GetData();
  const float species_share = 1.0f / static_cast<float>(tree_species_count);
  for (int k = next_cell; k < end; ++k) {
    const int r = k / n;
    const int c = k % n;
    const int corner_rows[4] = {r, r, r + 1, r + 1};
    const int corner_columns[4] = {c, c + 1, c, c + 1};
    bool any_in_front = false;
    bool any_in_range = false;
    float farthest = 0.0f;
    for (int i = 0; i < 4; ++i) {
      const vector3_c corner(-extent / 2.0f + static_cast<float>(corner_columns[i]) * size,
                             corner_heights[static_cast<size_t>(corner_rows[i]) * (n + 1) + corner_columns[i]],
                             extent / 2.0f - static_cast<float>(corner_rows[i]) * size);
      vector3_c towards = corner - eye;
      const float distance_to = towards.Length();
      towards.NormalizeExactly();
      const bool in_front = towards.Dot(forward) > 0.0f;
      // A corner behind the eye counts as distance 0, so a cell that straddles the eye stays in
      // range and its hidden corners do not add to the fade.
      const float distance = in_front ? distance_to : 0.0f;
      any_in_front = any_in_front || in_front;
      any_in_range = any_in_range || distance <= visibility_range;
      farthest = std::max(farthest, distance);
    }
    if (!any_in_front || !any_in_range) continue;
    // With a range of 200, a farthest corner at 100 gives 1, at 150 gives 0.5 and from 200 on
    // gives 0.
    const float fade =
        farthest <= half_range ? 1.0f : std::clamp(1.0f - (farthest - half_range) / half_range, 0.0f, 1.0f);
    const float wanted = std::floor(static_cast<float>(pixels[k]) * pixel_scale * fade * area * tree_density);
    // A lower count leaves out the last trees of the cell's sequence, so the rest keep their
    // places as the cell fades.
    const int count = std::min(static_cast<int>(wanted), per_cell - 1);
    random_c random(cell_seeds[k]);
    for (int i = 0; i < count; ++i) {
      const tree_t tree = DrawTree(random, k);
      const vector3_c place(tree.x, tree_heights[static_cast<size_t>(k) * per_cell + i], tree.z);
      // Tested after DrawTree has made its draws, so a skipped tree does not shift those after it.
      if ((place - eye).Length() > visibility_range) continue;
      if (trees_placed < budget && current < meshes.size()) {
        if (BatchSet(*meshes[current]).vertices.size() >= static_cast<size_t>(batch_vertices)) ++current;
      }
      if (trees_placed >= budget || current >= meshes.size()) {
        char line[256];
        std::snprintf(line, sizeof(line), "[%s] Out of bound!", name.GetData());
        if (renderer != nullptr) renderer->Log(line);
        continue;
      }
      triangle_set_c& set = BatchSet(*meshes[current]);
      const float u0 = static_cast<float>(tree.species) * species_share;
      AddTree(set.vertices, set.triangles, place, tree.turn, tree.width, tree.height, tree.color, u0,
              u0 + species_share, static_cast<uint32>(set.vertices.size()));
      ++trees_placed;
    }
  }

  next_cell = end;
  if (next_cell >= cells) {
    last_view = GetViewTransformation();
    next_cell = 0;
    trees_placed = 0;
    // Called once at the end of a pass, not after each slice, when the batches are complete.
    for (mesh_c* mesh : meshes) mesh->UpdateGeometry();
  }
}

void forest_c::SetExtent(float _extent)
{
  extent = AtLeastZero(_extent);
  // Cell corners and trees move with the extent. The box comes after, since dropping the heights
  // sets the ground bounds to 0.
  DropHeights();
  UpdateBoundingBox();
  SetFlags(forest_meshes_stale);
}

void forest_c::SetVisibilityRange(float _range)
{
  // The heights stay, as DrawTree does not read the range; the number of batches follows from it,
  // so the meshes are made anew.
  visibility_range = AtLeastZero(_range);
  SetFlags(forest_meshes_stale);
}

void forest_c::SetTreeSpeciesCount(uint32 _count)
{
  // A count of 0 would wrap in count - 1 and divide by zero in the species' share.
  tree_species_count = _count == 0 ? 1 : _count;
  DropHeights();
  SetFlags(forest_meshes_stale);
}

void forest_c::SetTreeDensity(float _density)
{
  tree_density = _density > FLT_EPSILON ? _density : FLT_EPSILON;
  DropHeights();
  SetFlags(forest_meshes_stale);
}

void forest_c::SetTreeDensityMap(const image_c& _image)
{
  density_map = _image;
  if (density_map.IsValid()) {
    density_map.ChangeFormat(format_e::grayscale);
    const int side = std::min(density_map.GetWidth(), density_map.GetHeight());
    if (density_map.GetWidth() != side || density_map.GetHeight() != side)
      density_map.Scale(side, side, resample_e::bicubic);
    const size_t pixels = static_cast<size_t>(density_map.GetWidth()) * density_map.GetHeight();
    // A map with as many pixels as the last keeps the seeds, so the trees keep their places on the
    // square.
    if (cell_seeds.size() != pixels) {
      // One seed per pixel of a map a file names.
      memory_ceiling_c::AskFor(pixels, sizeof(int32));
      cell_seeds.resize(pixels);
      for (int32& seed : cell_seeds) seed = RandomInt(0, 2147483647);
    }
  }
  DropHeights();
  SetFlags(forest_meshes_stale);
}

void forest_c::SetTreeWidth(float _a, float _b)
{
  tree_width[0] = AtLeastZero(std::min(_a, _b));
  tree_width[1] = AtLeastZero(std::max(_a, _b));
  DropHeights();
  UpdateBoundingBox();
  SetFlags(forest_meshes_stale);
}

void forest_c::SetTreeHeight(float _a, float _b)
{
  tree_height[0] = AtLeastZero(std::min(_a, _b));
  tree_height[1] = AtLeastZero(std::max(_a, _b));
  DropHeights();
  UpdateBoundingBox();
  SetFlags(forest_meshes_stale);
}

void forest_c::SetTreeColor(const vector3_c& _a, const vector3_c& _b)
{
  // Sorted per component, so (1, 0, 0) and (0, 1, 0) span from (0, 0, 0) to (1, 1, 0), and
  // DrawTree picks each component on its own.
  tree_color_min = vector3_c(std::min(_a.x, _b.x), std::min(_a.y, _b.y), std::min(_a.z, _b.z));
  tree_color_max = vector3_c(std::max(_a.x, _b.x), std::max(_a.y, _b.y), std::max(_a.z, _b.z));
  DropHeights();
  SetFlags(forest_meshes_stale);
}

// The meshes are not made anew: their vertices depend on the species count, not on the map.
void forest_c::SetColorMap(const char* _path)
{
  color_map.reset();
  if (_path == nullptr || *_path == '\0') return;
  color_map = std::make_unique<still_map_c>(texture_def_c(_path, true, false), renderer);
  color_map->wrap = false;
}

void forest_c::DropHeights()
{
  // Swapping with an empty vector frees the memory, which clear would keep.
  std::vector<float>().swap(corner_heights);
  std::vector<float>().swap(tree_heights);
  ground_minimum = 0.0f;
  ground_maximum = 0.0f;
}

forest_c* forest_c::Read(ifs_file_c& _file, renderer_c* _renderer)
{
  ifs_file_c body;
  if (OpenChunk(_file, forest_chunk, body) != chunk_open_e::opened) return nullptr;
  auto forest = std::make_unique<forest_c>(unnamed_object_name, _renderer);
  forest->ReadBody(body);
  return forest.release();
}

forest_c* forest_c::Load(const char* _path, renderer_c* _renderer)
{
  return LoadChunkFile(_path, [_renderer](ifs_file_c& _file) { return Read(_file, _renderer); });
}

// Takes the values as they stand, apart from the species count; a map that does not fit the seeds
// is left to GetCellsPerSide, and heights that do not fit to HasFullHeights.
void forest_c::ReadBody(ifs_file_c& _body)
{
  ReadNullObjectPart(_body);
  _body >> bounding_box >> extent >> visibility_range >> tree_species_count >> tree_density;
  if (tree_species_count == 0) tree_species_count = 1;
  _body >> tree_width[0] >> tree_width[1] >> tree_height[0] >> tree_height[1];
  _body >> tree_color_min >> tree_color_max;
  ReadArray(_body, cell_seeds);
  ReadArray(_body, corner_heights);
  ReadArray(_body, tree_heights);
  _body >> ground_minimum >> ground_maximum;
  uint32 tag;
  ifs_file_c block;
  while (ReadSubChunk(_body, tag, block)) {
    if (tag == density_tag) {
      density_map.Load(block);
      if (density_map.IsValid() && density_map.GetFormat() != format_e::grayscale)
        density_map.ChangeFormat(format_e::grayscale);
    } else if (tag == color_tag) {
      ReadMapSubChunk(block, renderer, color_map);
    }
  }
  SetFlags(forest_meshes_stale);
}
