#pragma once

#include <array>
#include <memory>
#include <vector>

#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "foundation/vector.h"
#include "scene/bounding_box.h"
#include "scene/null_object.h"

class map_c;
class mesh_c;
class triangle_tree_c;
class renderer_c;

// Flags of terrain patches, above those every drawable shares.
enum terrain_flag_e : uint {
  terrain_box_stale = 0x2000,  // UpdateBoundingBox: the mesh or a child changed
};

// One patch of a quadtree of terrain: its own mesh, a base map and an
// optional second layer projected from the patch's own coordinates, and up
// to four finer patches covering the same ground. When all four children
// exist and the camera comes close enough (by the accuracy), the children
// are drawn and refined in turn instead of the patch. Ray tests descend the
// same tree, so the game finds the ground under an object.
//
// A patch owns its mesh, its maps and its children. Children get their
// world transformations from their parent during every descent; a patch may
// be moved and turned, never scaled.
//
// Saved as chunk "TERN": the null object's body as a block, the bounding
// box, extent and accuracy, the mesh's "MESH" chunk when there is one, the
// maps as sub-chunks "col0" and "col1", then each present child's "TERN"
// chunk in slot order.
class terrain_c : public null_object_c {
public:
  static constexpr uint initial_flags =
      uint{object_visible} | object_ray_testable | object_depth_test | object_affected_by_fog;
  static constexpr int child_count = 4;
  static constexpr int map_count = 2;
  // Patches nest at most this many levels deep in a file; deeper data raise
  // file_error_c cause 12 rather than exhausting the stack.
  static constexpr int max_nesting = 32;

  terrain_c(const char* _name, renderer_c* _renderer);
  // Clones the mesh, the maps and, recursively, the children.
  terrain_c(const terrain_c& _other);
  terrain_c& operator=(const terrain_c& _other) = delete;
  ~terrain_c() override;

  null_object_c* Clone() const override;
  // The entity's; the local time is kept for the children.
  float Animate(float _time) override;
  // The entity's, then std::domain_error unless the scale is unit and
  // uniform.
  void CalculateWorldTransformation(const entity_c* _parent) override;
  // Brought up to date first.
  const bounding_box_c& GetBoundingBox() const override;
  // Passed to the mesh, both maps and the children, then kept.
  void SetRenderer(renderer_c* _renderer) override;
  // Ignores the pass; asks the renderer to draw the patch.
  void Draw(int _pass) override;
  void DrawBoundingBox() override;
  // Refused without visibility, wholly dissolved, without a mesh or outside
  // the frustum. A patch that needs refinement culls its children (depth
  // + 1) and answers whether any of them joined; otherwise it joins the
  // solid list.
  bool Cull(std::vector<null_object_c*>& _solid, std::vector<null_object_c*>& _translucent, scene_c* _scene,
            const camera_c& _camera, uint _clip_flags, int _depth) override;
  // Without precision the hit is where the ray enters the box (zero
  // normal); with it, the children when all four exist, else the patch's
  // triangle sets (through a tree of boxes over them, built at the first
  // such test and again after the mesh changed, as the box is). A patch
  // without a mesh is never hit.
  bool FindNearestIntersection(intersection_t& _hit, const ray_t& _ray, bool _include_translucent, bool _precise,
                               float _max_distance) override;
  void Write(ofs_file_c& _file) const override;

  // Builds now, while the level loads, the ray trees that precise ray tests
  // of the subtree use (of each patch whose own triangles they test)
  // instead of at the first test that reaches each patch.
  void PrepareRayTests();
  // Whether the patch holds a ray tree that fits its mesh as it is.
  bool HasRayTree() const;

  // Only while flag terrain_box_stale is set: the mesh's vertices and each
  // present child's box, placed relative to this patch; the ray tree is
  // dropped with the old box.
  void UpdateBoundingBox();
  // True when all four children exist and the camera, in patch space, is
  // nearer to the box than its largest side times the accuracy.
  bool NeedsRefinement(const camera_c& _camera);

  // Takes the mesh over, deleting the previous one (null only deletes).
  void AttachMesh(mesh_c* _mesh);
  void DetachMesh();
  // Hands the mesh to the caller (null when there is none).
  mesh_c* ReleaseMesh();
  mesh_c* GetMesh() const { return mesh.get(); }
  // Index 0 or 1 (others ignored): a still map of a mipmapped texture of the
  // file, or none for a null or empty path.
  void SetColorMap(uint32 _index, const char* _path);
  map_c* GetColorMap(uint32 _index) const;
  // Index 0 … 3 (others ignored; the child is then not taken): takes the
  // child over, deleting the one in that slot.
  void AttachQuad(uint32 _index, terrain_c* _child);
  void DetachQuad(uint32 _index);
  // Hands the child to the caller (null for an empty slot or one out of
  // range).
  terrain_c* ReleaseQuad(uint32 _index);
  terrain_c* GetQuad(uint32 _index) const;
  // Clamped to FLT_EPSILON … 1 and passed down the whole subtree.
  void SetAccuracy(float _accuracy);
  float GetAccuracy() const { return accuracy; }
  float GetLocalTime() const { return local_time; }
  renderer_c* GetRenderer() const { return renderer; }

  // A "TERN" chunk of its version gives a new patch on the renderer;
  // another version null with the chunk consumed; other data null.
  static terrain_c* Read(ifs_file_c& _file, renderer_c* _renderer);
  static terrain_c* Load(const char* _path, renderer_c* _renderer);

  // The size of the patch, kept for the scene data.
  vector3_c extent{0.0f, 0.0f, 0.0f};

private:
  static terrain_c* Read(ifs_file_c& _file, renderer_c* _renderer, int _nesting);
  void ReadBody(ifs_file_c& _body, int _nesting);
  bool HasAllChildren() const;
  // The patch's ray tree, built (again) where there is none or the mesh
  // changed; only for a patch with a mesh.
  const triangle_tree_c& GetRayTree();
  // The child animated with the patch's time and placed relative to _parent
  // (null: relative to this patch).
  void PlaceChild(terrain_c& _child, const entity_c* _parent) const;

  bounding_box_c bounding_box;
  std::unique_ptr<mesh_c> mesh;
  std::array<std::unique_ptr<map_c>, map_count> color_maps;
  std::array<std::unique_ptr<terrain_c>, child_count> children;
  std::unique_ptr<triangle_tree_c> ray_tree;
  float accuracy = 0.1f;
  float local_time = 0.0f;
  renderer_c* renderer;
};
