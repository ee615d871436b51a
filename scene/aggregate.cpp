#include "scene/aggregate.h"

#include <algorithm>
#include <cfloat>
#include <memory>
#include <unordered_map>

#include "scene/camera.h"
#include "scene/chunk.h"
#include "scene/light.h"
#include "scene/local_ray.h"
#include "scene/renderer.h"

namespace {

constexpr uint32 parent_link_tag = ChunkTag("prnt");
constexpr uint32 target_link_tag = ChunkTag("trgt");
constexpr int item_list_mask = static_cast<int>(0xF0000000u);
constexpr int item_index_mask = 0x0FFFFFFF;

int& ReadNesting()
{
  static int nesting = 0;
  return nesting;
}

template <typename list_t>
void WriteLinks(ofs_file_c& _body, const list_t& _list, const aggregate_c& _group)
{
  for (const entity_c* child : _list) {
    const int id = _group.GetItemId(child);
    if (child->parent != nullptr) {
      ofs_file_c record;
      record << id << _group.GetItemId(child->parent);
      WriteSubChunk(_body, parent_link_tag, record);
    }
    if (child->target != nullptr) {
      ofs_file_c record;
      record << id << _group.GetItemId(child->target);
      WriteSubChunk(_body, target_link_tag, record);
    }
  }
}

} // namespace

aggregate_c::nesting_guard_c::nesting_guard_c(const ifs_file_c& _file)
{
  if (ReadNesting() >= max_nesting) throw file_error_c(_file.GetPath(), file_error_c::cause_invalid_data);
  ++ReadNesting();
}

aggregate_c::nesting_guard_c::~nesting_guard_c()
{
  --ReadNesting();
}

aggregate_c::aggregate_c(const char* _name, renderer_c* _renderer) : null_object_c(_name), renderer(_renderer)
{
  SetFlags(aggregate_initial_flags);
}

aggregate_c::aggregate_c(const aggregate_c& _other) : null_object_c(_other)
{
  CopyFrom(_other);
}

aggregate_c& aggregate_c::operator=(const aggregate_c& _other)
{
  if (this == &_other) return *this;
  DeleteChildren();
  null_object_c::operator=(_other);
  CopyFrom(_other);
  return *this;
}

aggregate_c::~aggregate_c()
{
  DeleteChildren();
}

void aggregate_c::DeleteChildren()
{
  order.clear();
  slots.clear();
  linked_from.clear();
  objects.DeleteAll();
  lights.DeleteAll();
  cameras.DeleteAll();
}

void aggregate_c::CopyFrom(const aggregate_c& _other)
{
  bounding_box = _other.bounding_box;
  for (const camera_c* camera : View(_other.cameras)) TakeSlot(new camera_c(*camera), cameras, in_cameras);
  for (const light_c* light : View(_other.lights)) TakeSlot(new light_c(*light), lights, in_lights);
  for (const null_object_c* object : View(_other.objects)) TakeSlot(object->Clone(), objects, in_objects);
  // The copies' links follow the item ids of the source's links.
  auto relink = [&](entity_c* _copy, const entity_c* _source) {
    _copy->parent = GetItem(_other.GetItemId(_source->parent));
    _copy->target = GetItem(_other.GetItemId(_source->target));
  };
  auto relink_all = [&](const auto& _copies, const auto& _sources) {
    auto source = _sources.begin();
    for (entity_c* copy : _copies) relink(copy, *source++);
  };
  relink_all(View(cameras), View(_other.cameras));
  relink_all(View(lights), View(_other.lights));
  relink_all(View(objects), View(_other.objects));
  NoteAllLinks();
  local_time = _other.local_time;
  renderer = _other.renderer;
  SetFlags(aggregate_order_flags);
  UpdateOrder();
  SetFlags(aggregate_box_stale);
  UpdateBoundingBox();
}

// --- Children.

camera_c* aggregate_c::AddCamera(camera_c* _camera)
{
  if (_camera == nullptr) return nullptr;
  _camera->time_offset = local_time;
  TakeSlot(_camera, cameras, in_cameras);
  NoteLinks(_camera);
  SetFlags(aggregate_order_flags);
  return _camera;
}

light_c* aggregate_c::AddLight(light_c* _light)
{
  if (_light == nullptr) return nullptr;
  _light->time_offset = local_time;
  TakeSlot(_light, lights, in_lights);
  NoteLinks(_light);
  SetFlags(aggregate_order_flags);
  return _light;
}

null_object_c* aggregate_c::AddObject(null_object_c* _object)
{
  if (_object == nullptr) return nullptr;
  _object->time_offset = local_time;
  TakeSlot(_object, objects, in_objects);
  NoteLinks(_object);
  SetFlags(aggregate_order_flags | aggregate_box_stale);
  return _object;
}

camera_c* aggregate_c::CreateCamera(const char* _name)
{
  return AddCamera(new camera_c(_name));
}

light_c* aggregate_c::CreateLight(const char* _name)
{
  return AddLight(new light_c(_name));
}

null_object_c* aggregate_c::ReadObject(ifs_file_c& _file, int _index)
{
  return AddObject(null_object_c::Read(_file, renderer, _index));
}

null_object_c* aggregate_c::LoadObject(const char* _path, int _index)
{
  return AddObject(null_object_c::Load(_path, renderer, _index));
}

template <typename item_t>
void aggregate_c::TakeSlot(item_t* _member, member_list_c<item_t>& _list, member_list_e _which)
{
  const uint64 key = next_key++;
  const auto [slot, added] = slots.try_emplace(_member, slot_t{_which, key});
  const slot_t before = slot->second;
  slot->second = slot_t{_which, key};
  try {
    _list.Append(_member, key);
  } catch (...) {
    // Out of memory: the member is not taken.
    if (added)
      slots.erase(slot);
    else
      slot->second = before;
    throw;
  }
}

bool aggregate_c::Unlink(const entity_c* _member, member_list_e _list)
{
  const auto found = slots.find(_member);
  if (found == slots.end() || found->second.list != _list) return false;
  const uint64 key = found->second.key;
  switch (_list) {
  case in_objects: objects.Remove(key); break;
  case in_lights: lights.Remove(key); break;
  case in_cameras: cameras.Remove(key); break;
  }
  slots.erase(found);
  return true;
}

void aggregate_c::NoteLinks(entity_c* _child)
{
  for (const entity_c* link : {_child->parent, _child->target}) {
    if (link == nullptr) continue;
    std::vector<entity_c*>& children = linked_from[link];
    if (children.empty() || children.back() != _child) children.push_back(_child);
  }
}

void aggregate_c::NoteAllLinks()
{
  linked_from.clear();
  for (camera_c* camera : View(cameras)) NoteLinks(camera);
  for (light_c* light : View(lights)) NoteLinks(light);
  for (null_object_c* object : View(objects)) NoteLinks(object);
}

void aggregate_c::DetachFrom(const entity_c* _entity)
{
  const auto found = linked_from.find(_entity);
  if (found == linked_from.end()) return;
  const std::vector<entity_c*> children = std::move(found->second);
  linked_from.erase(found);
  link_visits += children.size();
  for (entity_c* child : children) {
    // A child that has left may be gone already; it took its links along.
    if (slots.find(child) == slots.end()) continue;
    if (child->parent == _entity) child->parent = nullptr;
    if (child->target == _entity) child->target = nullptr;
  }
}

void aggregate_c::Forget(entity_c* _member)
{
  _member->parent = nullptr;
  _member->target = nullptr;
  DetachFrom(_member);
  SetFlags(aggregate_order_flags);
}

camera_c* aggregate_c::RemoveCamera(camera_c* _camera)
{
  if (_camera == nullptr) return nullptr;
  Unlink(_camera, in_cameras);
  Forget(_camera);
  return _camera;
}

light_c* aggregate_c::RemoveLight(light_c* _light)
{
  if (_light == nullptr) return nullptr;
  Unlink(_light, in_lights);
  Forget(_light);
  return _light;
}

null_object_c* aggregate_c::RemoveObject(null_object_c* _object)
{
  if (_object == nullptr) return nullptr;
  Unlink(_object, in_objects);
  Forget(_object);
  SetFlags(aggregate_box_stale);
  return _object;
}

// A member of another group (or of none) must not be destroyed here: its
// owner still holds it.
void aggregate_c::DeleteCamera(camera_c* _camera)
{
  const auto found = slots.find(_camera);
  const bool owned = found != slots.end() && found->second.list == in_cameras;
  RemoveCamera(_camera);
  if (owned) delete _camera;
}

void aggregate_c::DeleteLight(light_c* _light)
{
  const auto found = slots.find(_light);
  const bool owned = found != slots.end() && found->second.list == in_lights;
  RemoveLight(_light);
  if (owned) delete _light;
}

void aggregate_c::DeleteObject(null_object_c* _object)
{
  const auto found = slots.find(_object);
  const bool owned = found != slots.end() && found->second.list == in_objects;
  RemoveObject(_object);
  if (owned) delete _object;
}

// --- Links.

void aggregate_c::SetParent(entity_c* _child, const entity_c* _parent)
{
  if (_child == nullptr || _child->parent == _parent) return;
  // Links are not owned and only read through; the entity type keeps them
  // non-const.
  _child->parent = const_cast<entity_c*>(_parent);
  if (slots.count(_child) != 0) NoteLinks(_child);
  SetFlags(aggregate_order_unsorted | aggregate_box_stale);
}

void aggregate_c::SetTarget(entity_c* _child, const entity_c* _target, bool _heading, bool _pitch)
{
  if (_child == nullptr) return;
  if (_child->target != _target) {
    _child->target = const_cast<entity_c*>(_target);
    if (slots.count(_child) != 0) NoteLinks(_child);
    SetFlags(aggregate_order_unsorted | aggregate_box_stale);
  }
  _child->SetTargetAlignment(_heading, _pitch);
}

int aggregate_c::GetItemId(const entity_c* _entity) const
{
  if (_entity == nullptr) return aggregate_no_item;
  const auto found = slots.find(_entity);
  if (found == slots.end()) return aggregate_no_item;
  const uint64 key = found->second.key;
  switch (found->second.list) {
  case in_objects: return aggregate_object_id + static_cast<int>(objects.FindPlace(key));
  case in_lights: return aggregate_light_id + static_cast<int>(lights.FindPlace(key));
  case in_cameras: return aggregate_camera_id + static_cast<int>(cameras.FindPlace(key));
  }
  return aggregate_no_item;
}

entity_c* aggregate_c::GetItem(int _id) const
{
  if (_id < 0) return nullptr;
  const auto index = static_cast<size_t>(_id & item_index_mask);
  switch (_id & item_list_mask) {
  case aggregate_object_id: return objects.GetAt(index);
  case aggregate_light_id: return lights.GetAt(index);
  case aggregate_camera_id: return cameras.GetAt(index);
  default: return nullptr;
  }
}

// --- Evaluation.

void aggregate_c::BreakLinkCycles()
{
  // Depth-first over the parent and target links; the link that reaches an
  // entity still on the walk's path closes a cycle and is cleared, so the
  // passes below always come to rest.
  enum class state_e : uint8 { unseen, on_path, done };
  std::unordered_map<const entity_c*, state_e> states;
  for (const entity_c* entity : order) states.emplace(entity, state_e::unseen);
  struct frame_t {
    entity_c* entity;
    int link; // 0 parent next, 1 target next, 2 finished
  };
  std::vector<frame_t> path;
  for (entity_c* root : order) {
    if (states[root] != state_e::unseen) continue;
    states[root] = state_e::on_path;
    path.push_back({root, 0});
    while (!path.empty()) {
      frame_t& frame = path.back();
      if (frame.link == 2) {
        states[frame.entity] = state_e::done;
        path.pop_back();
        continue;
      }
      entity_c*& link = frame.link == 0 ? frame.entity->parent : frame.entity->target;
      ++frame.link;
      const auto found = states.find(link);
      if (found == states.end()) continue; // outside the order: cleared by the passes
      if (found->second == state_e::on_path) {
        link = nullptr;
      } else if (found->second == state_e::unseen) {
        found->second = state_e::on_path;
        path.push_back({link, 0});
      }
    }
  }
}

void aggregate_c::PlaceLinksFirst()
{
  // The order that passes of moving a parent or target standing after its
  // entity to the entity's place, until nothing moves, come to: each entity
  // in turn after its target's and then its parent's (each placed the same
  // way first), depth first, in one walk.
  std::unordered_map<const entity_c*, bool> placed;
  placed.reserve(order.size());
  for (const entity_c* entity : order) placed.emplace(entity, false);
  std::vector<entity_c*> sorted;
  sorted.reserve(order.size());
  struct frame_t {
    entity_c* entity;
    int link; // 0 target next, 1 parent next, 2 finished
  };
  std::vector<frame_t> path;
  auto enter = [&](entity_c* _entity) {
    ++order_visits;
    const auto found = placed.find(_entity);
    if (found == placed.end() || found->second) return;
    // Marked on the way in: the links are acyclic by now, so nothing
    // reaches it again before it is placed.
    found->second = true;
    path.push_back({_entity, 0});
  };
  for (entity_c* root : order) {
    enter(root);
    while (!path.empty()) {
      frame_t& frame = path.back();
      if (frame.link == 2) {
        sorted.push_back(frame.entity);
        path.pop_back();
        continue;
      }
      entity_c* const link = frame.link == 0 ? frame.entity->target : frame.entity->parent;
      ++frame.link;
      enter(link);
    }
  }
  order.swap(sorted);
}

void aggregate_c::UpdateOrder()
{
  if (HasFlag(aggregate_order_stale)) {
    order.clear();
    order.reserve(objects.GetCount() + lights.GetCount() + cameras.GetCount());
    for (null_object_c* object : View(objects)) order.push_back(object);
    for (light_c* light : View(lights)) order.push_back(light);
    for (camera_c* camera : View(cameras)) order.push_back(camera);
    ClearFlags(aggregate_order_stale);
  }
  if (!HasFlag(aggregate_order_unsorted)) return;
  if (!order.empty()) {
    // Links to entities outside the order and to the entity itself go
    // first, then the links that close cycles.
    for (entity_c* entity : order) {
      for (entity_c** link : {&entity->parent, &entity->target}) {
        if (*link == entity || (*link != nullptr && slots.count(*link) == 0)) *link = nullptr;
      }
    }
    BreakLinkCycles();
    PlaceLinksFirst();
  }
  NoteAllLinks();
  ClearFlags(aggregate_order_unsorted);
}

const std::vector<entity_c*>& aggregate_c::GetEvaluationOrder()
{
  UpdateOrder();
  return order;
}

void aggregate_c::AnimateChildren()
{
  UpdateOrder();
  for (entity_c* child : order) child->Animate(local_time);
}

void aggregate_c::CalculateChildrenWorldTransformation(const entity_c* _parent)
{
  if (IsFrozen() && (_parent == nullptr || _parent->IsFrozen())) return;
  UpdateOrder();
  for (entity_c* child : order) child->CalculateWorldTransformation(_parent);
}

void aggregate_c::UpdateBoundingBox()
{
  if (!HasFlag(aggregate_box_stale)) return;
  AnimateChildren();
  CalculateChildrenWorldTransformation(nullptr);
  bounding_box = bounding_box_c();
  for (const null_object_c* object : View(objects)) {
    bounding_box_c box = object->GetBoundingBox();
    if (!box.IsValid()) continue;
    box.Transform(object->GetWorldTransformation());
    bounding_box.SetUnion(bounding_box, box);
  }
  ClearFlags(aggregate_box_stale);
}

null_object_c* aggregate_c::FindNearestObject(intersection_t& _hit, const ray_t& _ray, bool _include_translucent,
                                              bool _precise, float _max_distance)
{
  return FindNearestAmong(View(objects), _hit, _ray, _include_translucent, _precise, _max_distance);
}

// --- Overrides.

void aggregate_c::Reset()
{
  null_object_c::Reset();
  for (camera_c* camera : View(cameras)) camera->Reset();
  for (light_c* light : View(lights)) light->Reset();
  for (null_object_c* object : View(objects)) object->Reset();
}

float aggregate_c::Animate(float _time)
{
  local_time = null_object_c::Animate(_time);
  return local_time;
}

null_object_c* aggregate_c::Clone() const
{
  return new aggregate_c(*this);
}

void aggregate_c::SetRenderer(renderer_c* _renderer)
{
  for (null_object_c* object : View(objects)) object->SetRenderer(_renderer);
  renderer = _renderer;
}

const bounding_box_c& aggregate_c::GetBoundingBox() const
{
  // The box is a cache that a const query brings up to date.
  const_cast<aggregate_c*>(this)->UpdateBoundingBox();
  return bounding_box;
}

bool aggregate_c::Cull(std::vector<null_object_c*>& _solid, std::vector<null_object_c*>& _translucent,
                       scene_c* _scene, const camera_c& _camera, uint _clip_flags, int _depth)
{
  SetClipFlags(0);
  if (!HasFlag(object_visible) || !(dissolve < 1.0f)) return false;
  CalculateViewTransformation(_camera);
  if (!(GetTotalDissolve() < 1.0f)) return false;
  UpdateBoundingBox();
  const uint own_flags = _camera.ClipBox(bounding_box, GetViewTransformation(), static_cast<uint8>(_clip_flags));
  AnimateChildren();
  CalculateChildrenWorldTransformation(this);
  bool any = false;
  for (null_object_c* object : View(objects))
    if (object->Cull(_solid, _translucent, _scene, _camera, _clip_flags, _depth + 1)) any = true;
  if (!any) return false;
  SetClipFlags(own_flags);
  return true;
}

bool aggregate_c::CollectShadowCasters(std::vector<null_object_c*>& _casters, const camera_c& _camera)
{
  if (!HasFlag(object_shadow_casting)) return false;
  if (GetClipFlags() == 0) {
    AnimateChildren();
    CalculateChildrenWorldTransformation(this);
  }
  bool any = false;
  for (null_object_c* object : View(objects))
    if (object->CollectShadowCasters(_casters, _camera)) any = true;
  return any;
}

bool aggregate_c::CollectColliders(std::vector<null_object_c*>& _colliders, uint _collision_mask)
{
  if ((_collision_mask & collision_mask) == 0) return false;
  if (GetClipFlags() == 0) {
    AnimateChildren();
    CalculateChildrenWorldTransformation(this);
  }
  bool any = false;
  for (null_object_c* object : View(objects))
    if (object->CollectColliders(_colliders, _collision_mask)) any = true;
  return any;
}

bool aggregate_c::FindNearestIntersection(intersection_t& _hit, const ray_t& _ray, bool _include_translucent,
                                          bool _precise, float _max_distance)
{
  if (!HasFlag(object_ray_testable) || !(dissolve < 1.0f)) return false;
  UpdateBoundingBox();
  local_ray_t local;
  if (!ReachBox(local, _ray, _max_distance, bounding_box, *this)) return false;

  if (GetClipFlags() == 0) {
    AnimateChildren();
    CalculateChildrenWorldTransformation(this);
  }
  intersection_t nearest;
  FindNearestAmong(View(objects), nearest, _ray, _include_translucent, _precise, _max_distance);
  if (!(_max_distance > nearest.distance)) return false;
  _hit = nearest;
  return true;
}

void aggregate_c::DrawBoundingBox()
{
  if (renderer != nullptr)
    renderer->DrawBox(bounding_box, vector3_c(0.75f, 0.75f, 0.5f), 0.75f, GetViewTransformation());
}

// --- Files.

void aggregate_c::Write(ofs_file_c& _file) const
{
  ofs_file_c body;
  WriteBody(body);
  WriteChunk(_file, aggregate_chunk, body);
}

void aggregate_c::WriteAggregatePart(ofs_file_c& _file) const
{
  ofs_file_c body;
  WriteBody(body);
  _file << body;
}

void aggregate_c::WriteBody(ofs_file_c& _body) const
{
  WriteNullObjectPart(_body);
  for (const camera_c* camera : View(cameras)) camera->Write(_body);
  for (const light_c* light : View(lights)) light->Write(_body);
  for (const null_object_c* object : View(objects)) object->Write(_body);
  WriteLinks(_body, View(cameras), *this);
  WriteLinks(_body, View(lights), *this);
  WriteLinks(_body, View(objects), *this);
}

void aggregate_c::ReadAggregatePart(ifs_file_c& _file)
{
  ifs_file_c body;
  ReadBlock(_file, body);
  ReadBody(body);
}

void aggregate_c::ReadBody(ifs_file_c& _body)
{
  ReadNullObjectPart(_body);
  // A reader that gives a child without consuming a byte (a foreign scene
  // reader reads its text in place) would give it again and again: such data
  // are refused. The child is the group's by then and goes with it.
  const auto consumed = [&_body](uint _start) {
    if (_body.GetPosition() == _start) throw file_error_c(_body.GetPath(), file_error_c::cause_invalid_data);
  };
  while (_body.GetRemaining() >= 4) {
    const uint start = _body.GetPosition();
    if (camera_c* camera = camera_c::Read(_body)) {
      AddCamera(camera);
      consumed(start);
      continue;
    }
    if (_body.GetPosition() != start) continue;
    if (light_c* light = light_c::Read(_body)) {
      AddLight(light);
      consumed(start);
      continue;
    }
    if (_body.GetPosition() != start) continue;
    if (null_object_c* object = null_object_c::Read(_body, renderer, 0)) {
      AddObject(object);
      consumed(start);
      continue;
    }
    if (_body.GetPosition() != start) continue;
    uint32 tag;
    ifs_file_c block;
    if (!ReadSubChunk(_body, tag, block)) break;
    ReadLink(tag, block);
  }
}

void aggregate_c::ReadLink(uint32 _tag, ifs_file_c& _block)
{
  if (_tag != parent_link_tag && _tag != target_link_tag) return;
  int child_id = aggregate_no_item;
  int link_id = aggregate_no_item;
  _block >> child_id >> link_id;
  entity_c* child = GetItem(child_id);
  if (child == nullptr) return;
  entity_c* link = GetItem(link_id);
  entity_c*& field = _tag == parent_link_tag ? child->parent : child->target;
  if (field != link) {
    field = link;
    NoteLinks(child);
    SetFlags(aggregate_order_unsorted | aggregate_box_stale);
  }
  if (_tag == target_link_tag) child->SetTargetAlignment(true, true);
}

aggregate_c* aggregate_c::Read(ifs_file_c& _file, renderer_c* _renderer)
{
  ifs_file_c body;
  if (OpenChunk(_file, aggregate_chunk, body) != chunk_open_e::opened) return nullptr;
  nesting_guard_c guard(_file);
  auto group = std::make_unique<aggregate_c>(unnamed_object_name, _renderer);
  group->ReadBody(body);
  return group.release();
}

aggregate_c* aggregate_c::Load(const char* _path, renderer_c* _renderer)
{
  return LoadChunkFile(_path, [&](ifs_file_c& _file) { return Read(_file, _renderer); });
}
