#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/ifs_file.h"
#include "foundation/matrix.h"
#include "foundation/ofs_file.h"
#include "foundation/random.h"
#include "foundation/vector.h"
#include "image/image.h"
#include "scene/bounding_box.h"
#include "scene/null_object.h"

class map_c;
class mesh_c;
class renderer_c;
class triangle_set_c;
struct triangle_t;
struct vertex_t;

// Flags of forests, above those every drawable shares.
enum forest_flag_e : uint {
  forest_fixed = 0x1000,        // every tree built once into one mesh
  forest_meshes_stale = 0x4000, // RebuildMeshes
};

// A square area of the local XZ plane covered with trees, each two crossed
// textured quads. A grey-scale density map divides the area into cells (one
// per pixel); each cell's trees are drawn from a generator seeded per cell,
// so the same forest always grows the same trees. Ground heights are
// sampled once by vertical rays against another node (ApplyTerrain).
//
// Fixed (flag forest_fixed): all trees in one mesh, built once. Dynamic:
// batch meshes of at most batch_trees trees hold only the trees in front of
// the camera and within the visibility range; each frame 2.5% of the cells
// are visited, and a complete pass is handed to the renderer in one step.
//
// Saved as chunk "FRST": the null object's body as a block, the box, the
// settings, the cell seeds and the sampled heights (each a count and the
// values), the ground range, then the density map as a BMP image in
// sub-chunk "dens" and the colour map in "colr".
class forest_c : public null_object_c {
public:
  static constexpr uint initial_flags =
      uint{object_visible} | object_ray_testable | object_depth_test | object_affected_by_fog;
  static constexpr int batch_trees = 8000;
  static constexpr int batch_vertices = batch_trees * 8;
  // Batches reserved at most, whatever the visibility range asks for.
  static constexpr int max_batches = 32;
  // Candidate trees of the whole area at most; a forest asking for more
  // (from its settings or a file) grows none instead of allocating without
  // bound.
  static constexpr uint64 max_candidates = uint64(1) << 24;

  forest_c(const char* _name, renderer_c* _renderer);
  forest_c(const forest_c& _other);
  forest_c& operator=(const forest_c& _other) = delete;
  ~forest_c() override;

  null_object_c* Clone() const override;
  // The entity's, then std::domain_error unless the scale is unit and
  // uniform.
  void CalculateWorldTransformation(const entity_c* _parent) override;
  const bounding_box_c& GetBoundingBox() const override { return bounding_box; }
  void SetRenderer(renderer_c* _renderer) override;
  void Draw(int _pass) override;
  void DrawBoundingBox() override;
  // Rebuilds the meshes when needed, refuses a forest beyond the visibility
  // range or outside the frustum, generates trees in dynamic mode and joins
  // the solid list.
  bool Cull(std::vector<null_object_c*>& _solid, std::vector<null_object_c*>& _translucent, scene_c* _scene,
            const camera_c& _camera, uint _clip_flags, int _depth) override;
  void Write(ofs_file_c& _file) const override;

  void UpdateBoundingBox();
  // Only while forest_meshes_stale is set.
  void RebuildMeshes();
  // One step of the dynamic generation pass.
  void GenerateTrees(const camera_c& _camera);
  // Samples the corner and tree heights by rays down onto the node (null:
  // all heights 0).
  void ApplyTerrain(null_object_c* _ground);

  bool IsFixed() const { return (GetFlags() & forest_fixed) != 0; }
  void SetExtent(float _extent);
  float GetExtent() const { return extent; }
  void SetVisibilityRange(float _range);
  float GetVisibilityRange() const { return visibility_range; }
  void SetTreeSpeciesCount(uint32 _count);
  uint32 GetTreeSpeciesCount() const { return tree_species_count; }
  void SetTreeDensity(float _density);
  float GetTreeDensity() const { return tree_density; }
  // A grey-scale square copy; new seeds when the pixel count changed.
  void SetTreeDensityMap(const image_c& _image);
  const image_c& GetTreeDensityMap() const { return density_map; }
  void SetTreeWidth(float _a, float _b);
  float GetTreeWidthMin() const { return tree_width[0]; }
  float GetTreeWidthMax() const { return tree_width[1]; }
  void SetTreeHeight(float _a, float _b);
  float GetTreeHeightMin() const { return tree_height[0]; }
  float GetTreeHeightMax() const { return tree_height[1]; }
  void SetTreeColor(const vector3_c& _a, const vector3_c& _b);
  const vector3_c& GetTreeColorMin() const { return tree_color_min; }
  const vector3_c& GetTreeColorMax() const { return tree_color_max; }
  // A clamped still map of a mipmapped texture of the file; none for a null
  // or empty path.
  void SetColorMap(const char* _path);
  map_c* GetColorMap() const { return color_map.get(); }

  // Cells per side (the density map's width; 0 without a usable map).
  int GetCellsPerSide() const;
  int GetTreesPerCell() const;
  int GetVisibleBudget() const;
  const std::vector<int32>& GetCellSeeds() const { return cell_seeds; }
  const std::vector<float>& GetCornerHeights() const { return corner_heights; }
  const std::vector<float>& GetTreeHeights() const { return tree_heights; }
  float GetGroundMinimum() const { return ground_minimum; }
  float GetGroundMaximum() const { return ground_maximum; }
  const std::vector<mesh_c*>& GetMeshes() const { return meshes; }
  int GetNextCell() const { return next_cell; }
  int GetTreesPlaced() const { return trees_placed; }
  renderer_c* GetRenderer() const { return renderer; }

  // Two crossed quads of 8 vertices and 4 triangles appended at _first.
  static void AddTree(std::vector<vertex_t>& _vertices, std::vector<triangle_t>& _triangles,
                      const vector3_c& _position, float _turn, float _width, float _height,
                      const vector3_c& _color, float _u0, float _u1, uint32 _first);

  static forest_c* Read(ifs_file_c& _file, renderer_c* _renderer);
  static forest_c* Load(const char* _path, renderer_c* _renderer);

private:
  // One candidate tree, the nine draws in their order.
  struct tree_t {
    uint species;
    float z;
    float x;
    float turn;
    float width;
    float height;
    vector3_c color;  // x red, y green, z blue
  };
  tree_t DrawTree(random_c& _random, int _cell) const;
  float CellSize() const;
  bool HasFullHeights() const;
  void DropHeights();
  void DeleteMeshes();
  float SampleHeight(null_object_c& _ground, float _x, float _z) const;
  void BuildAllTrees(triangle_set_c& _set);
  // What BuildAllTrees would build the trees from, as bytes: forests of
  // equal descriptions grow the same trees.
  std::string DescribeTrees() const;
  void ReadBody(ifs_file_c& _body);

  bounding_box_c bounding_box;
  float extent = 0.0f;
  float visibility_range = 0.0f;
  uint32 tree_species_count = 1;
  float tree_density = 0.0f;
  image_c density_map;
  std::vector<int32> cell_seeds;
  std::vector<float> corner_heights;
  std::vector<float> tree_heights;
  float ground_minimum = 0.0f;
  float ground_maximum = 0.0f;
  float tree_width[2] = {1.0f, 1.0f};
  float tree_height[2] = {1.0f, 1.0f};
  vector3_c tree_color_min{1.0f, 1.0f, 1.0f};
  vector3_c tree_color_max{1.0f, 1.0f, 1.0f};
  std::vector<mesh_c*> meshes;
  std::unique_ptr<map_c> color_map;
  matrix34_c last_view;
  int32 next_cell = 0;
  int32 trees_placed = 0;
  renderer_c* renderer;
};
