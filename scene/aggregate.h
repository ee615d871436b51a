#pragma once

#include <unordered_map>
#include <vector>

#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "foundation/types.h"
#include "scene/bounding_box.h"
#include "scene/member_list.h"
#include "scene/null_object.h"

class camera_c;
class light_c;
class renderer_c;

// Object flags of a group above the common ones: derived data to rebuild.
enum aggregate_flag_e : uint {
  aggregate_box_stale = 0x1000,      // the box of the children is computed again
  aggregate_order_unsorted = 0x2000, // parents and targets are moved in front again
  aggregate_order_stale = 0x4000,    // the evaluation order is rebuilt from the lists
  aggregate_order_flags = aggregate_order_unsorted | aggregate_order_stale,
};

// A new group is visible, ray-testable, depth-tested and fogged.
inline constexpr uint aggregate_initial_flags =
    object_visible | object_ray_testable | object_depth_test | object_affected_by_fog;

// Item ids of direct children: the high four bits name the list, the low 28
// bits the position in it; -1 names no child.
inline constexpr int aggregate_object_id = 0x10000000;
inline constexpr int aggregate_light_id = 0x20000000;
inline constexpr int aggregate_camera_id = 0x30000000;
inline constexpr int aggregate_no_item = -1;

// The group node of the scene graph: owns cameras, lights and drawables and
// keeps them in an evaluation order in which every child follows its parent
// and its target, so one walk animates and places them all. Children start
// their animation when they are added (their time offset is the group's
// local time then). Parents and targets must be direct children of the
// same group; other links are dropped when the order is next brought up to
// date. A group draws nothing itself.
//
// Saved as chunk "AGGR": the null object's body as a block, the "CMRA",
// "LGHT" and object chunks of the children, then "prnt" and "trgt" records
// (child id, linked id) for the cameras, lights and objects in list order.
class aggregate_c : public null_object_c {
public:
  // Groups nest at most this deep in a file; deeper data raise file_error_c
  // cause 12.
  static constexpr int max_nesting = 64;

  aggregate_c(const char* _name, renderer_c* _renderer);
  // Every child copied; links between children follow the item ids, links
  // leaving the group become null.
  aggregate_c(const aggregate_c& _other);
  aggregate_c& operator=(const aggregate_c& _other);
  // Objects, then lights, then cameras.
  ~aggregate_c() override;

  // --- Children (owned). Each Add takes ownership, starts the child's clock
  // at the group's local time and returns the child (null is ignored).
  virtual camera_c* AddCamera(camera_c* _camera);
  light_c* AddLight(light_c* _light);
  null_object_c* AddObject(null_object_c* _object);
  camera_c* CreateCamera(const char* _name);
  light_c* CreateLight(const char* _name);
  // null_object_c::Read or Load with the group's renderer; a result is
  // added.
  null_object_c* ReadObject(ifs_file_c& _file, int _index);
  null_object_c* LoadObject(const char* _path, int _index);
  // The member's links are cleared, it is unlinked from its list (searched
  // from the end) without being destroyed, and every child linked to it
  // loses that link. The caller owns the result.
  virtual camera_c* RemoveCamera(camera_c* _camera);
  virtual light_c* RemoveLight(light_c* _light);
  virtual null_object_c* RemoveObject(null_object_c* _object);
  // Remove, then destroy; a member of no list of this group is left alone.
  void DeleteCamera(camera_c* _camera);
  void DeleteLight(light_c* _light);
  void DeleteObject(null_object_c* _object);

  // The members in order. Reading them again after each removal costs no
  // more than the removal; ToVector gives a copy to walk while removing.
  member_view_c<camera_c> GetCameras() const { return View(cameras); }
  member_view_c<light_c> GetLights() const { return View(lights); }
  member_view_c<null_object_c> GetObjects() const { return View(objects); }
  // The slots of the three lists, the links to a leaving member and the
  // members and links that sorting the order looked at, that the group's
  // work has visited so far (see member_list_c::GetVisits).
  size_t GetMemberVisits() const
  {
    return cameras.GetVisits() + lights.GetVisits() + objects.GetVisits() + link_visits + order_visits;
  }
  // Of those, the members and links that sorting the order looked at.
  size_t GetOrderVisits() const { return order_visits; }

  // --- Links. A link set through these (or read from a file, or on a
  // child when it is added) is one the group follows: removing the linked
  // member clears it at once. A link written into a member's field
  // directly is seen when the order is next sorted.
  void SetParent(entity_c* _child, const entity_c* _parent);
  // Then the child aims heading and pitch as asked.
  void SetTarget(entity_c* _child, const entity_c* _target, bool _heading, bool _pitch);
  int GetItemId(const entity_c* _entity) const;
  // Null for an id that names no child.
  entity_c* GetItem(int _id) const;

  // --- Evaluation.
  // Rebuilds and sorts the evaluation order. A link that names an entity
  // outside the order, the entity itself, or closes a cycle of parents and
  // targets is cleared.
  void UpdateOrder();
  const std::vector<entity_c*>& GetEvaluationOrder();
  // Animate (the group's local time) on every child in evaluation order.
  void AnimateChildren();
  // Places every child in evaluation order; a child without a parent of its
  // own is placed under _parent. Nothing for a frozen group whose parent is
  // null or frozen.
  void CalculateChildrenWorldTransformation(const entity_c* _parent);
  // While the box is stale: children animated and placed in the group's
  // space, then the union of their boxes.
  void UpdateBoundingBox();
  // The object child with the nearest hit, or null with distance FLT_MAX.
  null_object_c* FindNearestObject(intersection_t& _hit, const ray_t& _ray, bool _include_translucent,
                                   bool _precise, float _max_distance);

  float GetLocalTime() const { return local_time; }
  renderer_c* GetRenderer() const { return renderer; }

  // --- Overrides.
  void Reset() override;
  // The entity's Animate; the result becomes the local time. Children are
  // animated by AnimateChildren.
  float Animate(float _time) override;
  null_object_c* Clone() const override;
  void Write(ofs_file_c& _file) const override;
  void SetRenderer(renderer_c* _renderer) override;
  const bounding_box_c& GetBoundingBox() const override;
  // Culls every object child; true, with the group's own clip flags, when
  // any child was found visible.
  bool Cull(std::vector<null_object_c*>& _solid, std::vector<null_object_c*>& _translucent, scene_c* _scene,
            const camera_c& _camera, uint _clip_flags, int _depth) override;
  bool CollectShadowCasters(std::vector<null_object_c*>& _casters, const camera_c& _camera) override;
  bool CollectColliders(std::vector<null_object_c*>& _colliders, uint _collision_mask) override;
  bool FindNearestIntersection(intersection_t& _hit, const ray_t& _ray, bool _include_translucent, bool _precise,
                               float _max_distance) override;
  void DrawBoundingBox() override;

  // An "AGGR" chunk of its version gives a new group; another version null
  // with the chunk consumed; other data null.
  static aggregate_c* Read(ifs_file_c& _file, renderer_c* _renderer);
  // Read over a whole file; null raises file_error_c cause 11.
  static aggregate_c* Load(const char* _path, renderer_c* _renderer);

protected:
  // The group's body, which a scene's body begins with as a block.
  void WriteAggregatePart(ofs_file_c& _file) const;
  void ReadAggregatePart(ifs_file_c& _file);

  // Counts the group levels being read, so nesting is bounded.
  class nesting_guard_c {
  public:
    explicit nesting_guard_c(const ifs_file_c& _file);
    ~nesting_guard_c();
    nesting_guard_c(const nesting_guard_c&) = delete;
    nesting_guard_c& operator=(const nesting_guard_c&) = delete;
  };

private:
  enum member_list_e : uint8 { in_objects, in_lights, in_cameras };
  // Where a direct child stands: its list and the key it was added under.
  struct slot_t {
    member_list_e list;
    uint64 key;
  };
  bool HasFlag(uint _flag) const { return (GetFlags() & _flag) != 0; }
  // The member joins the end of the list under a new key.
  template <typename item_t>
  void TakeSlot(item_t* _member, member_list_c<item_t>& _list, member_list_e _which);
  // The list tidied, as its readers see it.
  template <typename item_t>
  static member_view_c<item_t> View(member_list_c<item_t>& _list)
  {
    _list.Tidy();
    return member_view_c<item_t>(_list);
  }
  // Empties the member's slot in that list; false when it has none there.
  bool Unlink(const entity_c* _member, member_list_e _list);
  // Notes the child under the entities it links to.
  void NoteLinks(entity_c* _child);
  // Notes every child's links anew, dropping what no longer holds.
  void NoteAllLinks();
  void CopyFrom(const aggregate_c& _other);
  void DeleteChildren();
  // Clears every child's link to the entity.
  void DetachFrom(const entity_c* _entity);
  // A member leaving: its links and every link to it cleared, the order
  // due again.
  void Forget(entity_c* _member);
  // The null object's part, the children, then the link records.
  void WriteBody(ofs_file_c& _body) const;
  void ReadBody(ifs_file_c& _body);
  void ReadLink(uint32 _tag, ifs_file_c& _block);
  // Breaks the cycles among the links of the order.
  void BreakLinkCycles();
  // Sorts the order so that every entity follows its parent and its
  // target; the links must be acyclic.
  void PlaceLinksFirst();

  bounding_box_c bounding_box;
  // The slots give a member's list and key without a walk over the lists,
  // so that emptying a group in any order takes time in proportion to its
  // members (and the log of their count for finding each place). Reading a
  // list closes its holes when they outnumber its members, hence mutable.
  mutable member_list_c<camera_c> cameras;
  mutable member_list_c<light_c> lights;
  mutable member_list_c<null_object_c> objects;
  uint64 next_key = 0;
  std::unordered_map<const entity_c*, slot_t> slots;
  // The children that link to an entity (as parent or target), by that
  // entity, so that a removal visits only them. An entry may be stale (the
  // child links elsewhere now, or has left the group): it is checked before
  // use and dropped when the order is next sorted.
  std::unordered_map<const entity_c*, std::vector<entity_c*>> linked_from;
  // The children DetachFrom has looked at.
  size_t link_visits = 0;
  // The members and links PlaceLinksFirst has looked at.
  size_t order_visits = 0;
  std::vector<entity_c*> order;
  float local_time = 0.0f;
  renderer_c* renderer = nullptr;
};

// The object of the list with the nearest hit (the first of equals), or null
// with distance FLT_MAX.
template <typename list_t>
null_object_c* FindNearestAmong(const list_t& _objects, intersection_t& _hit, const ray_t& _ray,
                                bool _include_translucent, bool _precise, float _max_distance)
{
  _hit = intersection_t();
  null_object_c* nearest = nullptr;
  for (null_object_c* object : _objects) {
    intersection_t hit;
    if (!object->FindNearestIntersection(hit, _ray, _include_translucent, _precise, _max_distance)) continue;
    if (nearest == nullptr || hit.distance < _hit.distance) {
      nearest = object;
      _hit = hit;
    }
  }
  return nearest;
}
