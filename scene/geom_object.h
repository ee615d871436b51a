#pragma once

#include <cfloat>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/ifs_file.h"
#include "foundation/matrix.h"
#include "foundation/ofs_file.h"
#include "foundation/string.h"
#include "foundation/types.h"
#include "scene/bounding_box.h"
#include "scene/null_object.h"

class bone_c;
class camera_c;
class geom_object_c;
class geometry_def_c;
class material_c;
class mesh_c;
class renderer_c;
class triangle_model_c;
class triangle_set_c;
struct triangle_t;

// Object flags of a geometry object above the common ones: derived data to
// rebuild. Each change sets its flag; the next operation that needs the
// data rebuilds it and clears the flag.
enum geom_object_flag_e : uint {
  geom_object_box_stale = 0x2000,           // UpdateBoundingBox
  geom_object_materials_stale = 0x4000,     // ValidateMaterials
  geom_object_bone_parents_stale = 0x10000, // UpdateBoneOrder sorts parents first
  geom_object_bone_list_stale = 0x20000,    // UpdateBoneOrder starts again from the list
  geom_object_bones_stale = 0x30000,
  geom_object_shadow_volume_stale = 0x80000,    // BuildShadowVolume
  geom_object_collision_model_stale = 0x100000, // the collision model is built again
};

// A new geometry object is visible, ray-testable, depth-tested and fogged.
inline constexpr uint geom_object_initial_flags =
    object_visible | object_ray_testable | object_depth_test | object_affected_by_fog;

// Entries of the bone-matrix palette handed to the renderer: the object and
// up to 18 weight maps.
inline constexpr uint skin_palette_size = 19;

// A reader of model files of another format (LightWave objects), installed
// by the library that knows the format.
class foreign_model_reader_c {
public:
  virtual ~foreign_model_reader_c() = default;
  // Recognises the format by the first bytes from the file's position;
  // consumes nothing.
  virtual bool Probe(const ifs_file_c& _file) const = 0;
  // Layered formats only: copies the name of layer _layer into _name; true
  // while some layer has a number at or beyond _layer.
  virtual bool FindLayer(const ifs_file_c& _file, string_c& _name, int _layer) const = 0;
  // Fills the object (already named after the file) with the meshes and
  // materials of the layer (formats without layers are asked for 0 only).
  virtual void Read(ifs_file_c& _file, geom_object_c& _object, int _layer, renderer_c* _renderer) const = 0;
};

enum foreign_model_format_e {
  foreign_model_layered = 0,  // LightWave objects with layers
  foreign_model_single = 1,   // older LightWave objects, one object per file
  foreign_model_format_count = 2,
};

// The model of the scene library: a drawable node owning meshes (one of
// them current: drawn and ray-tested, chosen by level of detail; another
// may be its morph target), the materials they use, a skeleton of bones, a
// shadow volume and a collision model.
//
// Copies deep-copy meshes, materials, bones and the shadow volume and share
// the collision model. Material entries of meshes and parents of bones refer
// into the object's own lists; entries to anything else are dropped when
// the data are next brought up to date. The renderer is not owned.
//
// The derived data (the boxes, material validity, bone order, shadow volume
// and collision model) are caches: operations declared const, such as
// GetBoundingBox and Write, bring them up to date.
class geom_object_c : public null_object_c {
public:
  geom_object_c(const char* _name, renderer_c* _renderer);
  geom_object_c(const geom_object_c& _other);
  geom_object_c& operator=(const geom_object_c& _other);
  ~geom_object_c() override;

  // --- Meshes (owned). The first added becomes current.
  mesh_c* AddMesh(mesh_c* _mesh);
  mesh_c* CreateMesh(const char* _name, const geometry_def_c& _geometry);
  // Taken out of the list, not deleted; a current mesh leaves no current one.
  mesh_c* RemoveMesh(mesh_c* _mesh);
  void DeleteMesh(mesh_c* _mesh);
  int GetMeshIndex(const mesh_c* _mesh) const;
  mesh_c* GetMesh(int _index) const;
  int GetMeshCount() const { return static_cast<int>(meshes.size()); }
  mesh_c* GetCurrentMesh() const { return current_mesh; }
  // Null or one of the object's meshes; anything else is ignored.
  void SetCurrentMesh(mesh_c* _mesh);
  // The mesh other than the current one with the largest morph_value above
  // 0 (the first on a tie), or null.
  mesh_c* GetMorphTarget() const;
  // The current mesh becomes the one with the smallest lod_distance (above
  // 0) that is at least _distance, null when the distance exceeds them
  // all; unchanged when no mesh has a lod_distance.
  void SelectLevelOfDetail(float _distance);

  // --- Materials (owned).
  material_c* AddMaterial(material_c* _material);
  material_c* CreateMaterial(const char* _name);
  // Taken out of the list, not deleted; mesh entries naming it are cleared.
  material_c* RemoveMaterial(material_c* _material);
  void DeleteMaterial(material_c* _material);
  int GetMaterialIndex(const material_c* _material) const;
  material_c* GetMaterial(int _index) const;
  int GetMaterialCount() const { return static_cast<int>(materials.size()); }
  void SetMeshMaterial(mesh_c* _mesh, uint _index, material_c* _material);

  // --- Bones (owned).
  bone_c* AddBone(bone_c* _bone);
  bone_c* CreateBone(const char* _name);
  // Parent and target cleared, taken out of the list (not deleted), its
  // child bones left without parent.
  bone_c* RemoveBone(bone_c* _bone);
  void DeleteBone(bone_c* _bone);
  int GetBoneIndex(const bone_c* _bone) const;
  bone_c* GetBone(int _index) const;
  int GetBoneCount() const { return static_cast<int>(bones.size()); }
  void SetBoneParent(bone_c* _bone, const entity_c* _parent);
  // Every bone whose parent is the entity gets none.
  void DetachBoneChildren(const entity_c* _parent);

  // --- Skeleton.
  // The bones ordered so that each follows its parent. A parent that is
  // not another bone of the object is cleared; so is the link that closes a
  // cycle of parents.
  void UpdateBoneOrder();
  const std::vector<bone_c*>& GetBoneOrder();
  // Animate (local time) of every bone in bone order.
  void AnimateBones();
  // Rest, world (under the object when a bone has no parent) and skin
  // matrices in bone order; nothing for a frozen object.
  void CalculateBoneTransformations();
  // View and view-skin matrices; nothing when object and camera are frozen.
  void CalculateBoneViewTransformations(const camera_c& _camera);
  // The bone-matrix palette of the current mesh (at most _count entries):
  // entry 0 the object's world transformation, entry k the skin matrix of
  // the first bone serving the mesh's weight map k − 1, else the object's
  // matrix. False without a current mesh, for _count ≤ 1, for a mesh with
  // _count or more weight maps (nothing filled then), and when no entry
  // came from a bone.
  bool GetSkinMatrices(const matrix34_c** _out, uint _count) const;
  // The same in view space: the view transformation and view-skin matrices.
  bool GetViewSkinMatrices(const matrix34_c** _out, uint _count) const;

  // --- Derived data.
  // Mesh box and bounding box from every vertex of every mesh.
  void UpdateBoundingBox();
  // The bounding box widened by where each bone carries the mesh box.
  void UpdateSkinnedBox();
  // Material entries naming materials outside the list become null.
  void ValidateMaterials();
  // Builds the shadow-volume mesh of a shadow-casting object from all its
  // meshes' triangles (see shadow_volume.h).
  void BuildShadowVolume();

  const bounding_box_c& GetMeshBox() const { return mesh_box; }
  mesh_c* GetShadowVolume() const { return shadow_volume.get(); }
  renderer_c* GetRenderer() const { return renderer; }
  float GetLocalTime() const { return local_time; }
  // Shared among copies; built from the meshes by the collision layer.
  const std::shared_ptr<triangle_model_c>& GetCollisionModel() const { return collision_model; }
  void SetCollisionModel(std::shared_ptr<triangle_model_c> _model) { collision_model = std::move(_model); }

  // --- Frame passes.
  void Reset() override;
  float Animate(float _time) override;
  null_object_c* Clone() const override;
  // Chunk "GEOM" (geom_object_file.cpp), after bringing the box, the
  // material references and the bone order up to date.
  void Write(ofs_file_c& _file) const override;
  void SetRenderer(renderer_c* _renderer) override;
  // Bones animated and computed, box updated and widened by the skeleton.
  const bounding_box_c& GetBoundingBox() const override;
  bool Cull(std::vector<null_object_c*>& _solid, std::vector<null_object_c*>& _translucent, scene_c* _scene,
            const camera_c& _camera, uint _clip_flags, int _depth) override;
  bool CollectShadowCasters(std::vector<null_object_c*>& _casters, const camera_c& _camera) override;
  bool CollectColliders(std::vector<null_object_c*>& _colliders, uint _collision_mask) override;
  // Ray tests and collisions (geom_object_collision.cpp).
  bool FindNearestIntersection(intersection_t& _hit, const ray_t& _ray, bool _include_translucent, bool _precise,
                               float _max_distance) override;
  // Contacts with another geometry object (0 for any other object).
  uint DetectCollision(std::vector<collision_c>& _collision_array, null_object_c* _object,
                       bool _all_contacts) override;
  // Rebuilds the collision model while it is stale.
  void BuildCollisionModel();
  // The triangle set holding the triangle whose collision id is _id (the
  // triangle goes to _triangle), or null.
  const triangle_set_c* FindTriangle(std::uintptr_t _id, const triangle_t*& _triangle) const;
  void Draw(int _pass) override;
  void DrawShadowVolume() override;
  void DrawShadowVolumeDebug() override;
  void DrawBones() override;
  void DrawBoundingBox() override;

  // --- Files (geom_object_file.cpp).
  // A layered LightWave object (layer _index), an older one (index 0 only),
  // or the _index-th "GEOM" chunk from the position; a "GEOM" chunk of
  // another version ends the search. Null when there is no such object.
  static geom_object_c* Read(ifs_file_c& _file, renderer_c* _renderer, int _index);
  // Read over a whole file; null raises file_error_c cause 11.
  static geom_object_c* Load(const char* _path, renderer_c* _renderer, int _index);
  // The name Read would give the object, without building it; the read
  // position is restored.
  static string_c ReadName(ifs_file_c& _file, int _index);
  // The named layers of a layered object, else the consecutive "GEOM"
  // chunks of its version that are not empty; the position is restored.
  static int CountObjects(ifs_file_c& _file);
  // A "GEOM" chunk with an empty block, which CountObjects does not count.
  static void WriteEmpty(ofs_file_c& _file);
  // Installs the reader of a format (not owned; null removes it).
  static void SetForeignReader(foreign_model_format_e _format, const foreign_model_reader_c* _reader);

  // How far the renderer extrudes the shadow volume; FLT_MAX without limit.
  float shadow_depth = FLT_MAX;

private:
  // The caches are brought up to date behind const operations.
  geom_object_c& Self() const { return const_cast<geom_object_c&>(*this); }
  bool HasFlag(uint _flag) const { return (GetFlags() & _flag) != 0; }
  // Component by component.
  static void Widen(bounding_box_c& _box, const vector3_c& _point);
  void CopyFrom(const geom_object_c& _other);
  void DeleteMembers();
  bool GetPalette(const matrix34_c** _out, uint _count, bool _view) const;
  void WriteBody(ofs_file_c& _body) const;
  void ReadBody(ifs_file_c& _body);
  // A material, mesh or bone chunk; false when the next item is none.
  bool ReadMember(ifs_file_c& _body);
  // A "mtrl" or "prnt" record; other tags are ignored.
  void ReadLink(uint32 _tag, ifs_file_c& _block);

  bounding_box_c mesh_box;
  bounding_box_c bounding_box;
  std::vector<mesh_c*> meshes;
  mesh_c* current_mesh = nullptr;
  std::unique_ptr<mesh_c> shadow_volume;
  std::shared_ptr<triangle_model_c> collision_model;
  std::vector<material_c*> materials;
  std::vector<bone_c*> bones;
  std::vector<bone_c*> bone_order;
  float local_time = 0.0f;
  renderer_c* renderer;
};
