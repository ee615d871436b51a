/*
 * Turns stored placements into live objects once the camera can see them. BuildTree sorts the
 * entry indexes into an octree; Process lets GenerateObjectsInVF query it with a box around the
 * view, test the hits against the projection and spawn the visible ones, then updates live objects
 * and sweeps out the removed ones. Leaving the view ends nothing here: an object stays live until
 * its removed flag is set. Entries, tree nodes and the live map share one 1-based index, so
 * entries are added before BuildTree, and generation needs a camera and a pool.
 */
#include "world/gog.h"

#include <algorithm>
#include <cmath>

#include "scene/camera.h"
#include "world/game_object.h"
#include "world/level_services.h"
#include "world/object_pool.h"
#include "world/parameter_registry.h"

namespace {

bool IsStrictlyInside(const vector3_c& _point, const vector3_c& _min, const vector3_c& _max)
{
  // Strict on all sides, so a box with no thickness along one axis contains nothing.
  return _point.x > _min.x && _point.x < _max.x && _point.y > _min.y && _point.y < _max.y && _point.z > _min.z &&
         _point.z < _max.z;
}

void Widen(vector3_c& _min, vector3_c& _max, const vector3_c& _point)
{
  _min.x = std::min(_min.x, _point.x);
  _min.y = std::min(_min.y, _point.y);
  _min.z = std::min(_min.z, _point.z);
  _max.x = std::max(_max.x, _point.x);
  _max.y = std::max(_max.y, _point.y);
  _max.z = std::max(_max.z, _point.z);
}

} // namespace

gog_c::~gog_c()
{
  Clear(0);
}

int gog_c::AddGameObject(const object_desc_t& _desc)
{
  // Nodes hold indexes, not pointers, so growth of the vector leaves an existing tree usable.
  entries.push_back(_desc);
  return static_cast<int>(entries.size());
}

void gog_c::BuildTree()
{
  root.reset();
  if (entries.empty())
    return;
  std::vector<int> indexes(entries.size());
  for (size_t i = 0; i < indexes.size(); ++i)
    indexes[i] = static_cast<int>(i) + 1;
  root = BuildNode(indexes);
}

std::unique_ptr<gog_node_t> gog_c::BuildNode(const std::vector<int>& _indexes) const
{
  auto node = std::make_unique<gog_node_t>();
  node->count = static_cast<int>(_indexes.size());
  // Needs at least one index; BuildTree and the octant loop below never pass an empty list.
  node->box_min = node->box_max = entries[_indexes.front() - 1].position;
  vector3_c sum;
  for (int index : _indexes) {
    const vector3_c& position = entries[index - 1].position;
    Widen(node->box_min, node->box_max, position);
    sum += position;
  }
  node->mean = sum / static_cast<float>(_indexes.size());
  if (_indexes.size() <= static_cast<size_t>(leaf_size)) {
    node->indexes = _indexes;
    return node;
  }
  std::vector<int> octants[8];
  for (int index : _indexes) {
    const vector3_c& position = entries[index - 1].position;
    // A position above the mean in x and z but equal in y gives 1 | 0 | 4 = octant 5.
    const int octant = (position.x > node->mean.x ? 1 : 0) | (position.y > node->mean.y ? 2 : 0) |
                       (position.z > node->mean.z ? 4 : 0);
    octants[octant].push_back(index);
  }
  for (const std::vector<int>& octant : octants) {
    // An octant that received every index would recurse with the same list for ever.
    if (octant.size() == _indexes.size()) {
      // No division possible (all at one place): a large leaf.
      node->indexes = _indexes;
      return node;
    }
  }
  for (int octant = 0; octant < 8; ++octant) {
    if (!octants[octant].empty())
      node->children[octant] = BuildNode(octants[octant]);
  }
  return node;
}

int gog_c::GetGameObjects(const vector3_c& _min, const vector3_c& _max, std::vector<int>& _indexes)
{
  _indexes.clear();
  query_min = _min;
  query_max = _max;
  if (root == nullptr)
    return 0;
  CollectNode(*root, _indexes);
  return static_cast<int>(_indexes.size());
}

void gog_c::CollectNode(const gog_node_t& _node, std::vector<int>& _indexes) const
{
  // Boxes that merely touch the query are still descended; the strict test per position decides.
  if (_node.box_max.x < query_min.x || _node.box_min.x > query_max.x || _node.box_max.y < query_min.y ||
      _node.box_min.y > query_max.y || _node.box_max.z < query_min.z || _node.box_min.z > query_max.z)
    return;
  // Only leaves hold indexes, so a non-empty list marks a leaf.
  if (!_node.indexes.empty()) {
    for (int index : _node.indexes) {
      if (IsStrictlyInside(entries[index - 1].position, query_min, query_max))
        _indexes.push_back(index);
    }
    return;
  }
  for (const auto& child : _node.children) {
    if (child != nullptr)
      CollectNode(*child, _indexes);
  }
}

basic_game_object_c* gog_c::FindLiveObject(int _index) const
{
  const auto found = live.find(_index);
  return found != live.end() ? found->second.object : nullptr;
}

basic_game_object_c* gog_c::GetGameObject(int _index)
{
  if (_index < 1 || _index > GetEntryCount())
    return nullptr;
  // May be an object already marked as removed, as it stays in the map until the sweep in Process.
  if (basic_game_object_c* object = FindLiveObject(_index))
    return object;
  return Spawn(_index, std::fabs(entries[_index - 1].scale));
}

basic_game_object_c* gog_c::Spawn(int _index, float _scale)
{
  const object_desc_t& entry = entries[_index - 1];
  if (pool == nullptr)
    return nullptr;
  basic_game_object_c* object = nullptr;
  pool->Take(entry.class_id, entry.param_id, false, object);
  if (object == nullptr)
    return nullptr;
  try {
    object->Init(MakeCreationParams(entry, _scale));
  } catch (...) {
    // Out of the pool and not live: nobody else would ever delete it.
    delete object;
    throw;
  }
  // Recorded only after Init succeeded; the ids are copied because Clear(2) can empty the entries
  // while the object lives on.
  live[_index] = object_entry_t{object, entry.class_id, entry.param_id};
  object->SetGeneratedIndex(_index);
  CountEntryIntoWorld(entry.class_id);
  return object;
}

void gog_c::DisableGameObject(int _index)
{
  if (_index < 1 || _index > GetEntryCount())
    return;
  float& scale = entries[_index - 1].scale;
  // Repeating the call changes nothing: 2 becomes -2 and -2 stays -2. A live object of the entry
  // is left alone.
  scale = -std::fabs(scale);
}

void gog_c::GenerateObjectsInVF()
{
  if (camera == nullptr)
    return;
  const float d = generation_distance;
  const float h = camera->GetHorizontalExtent();
  const float v = camera->GetVerticalExtent();
  const matrix34_c& world = camera->GetWorldTransformation();
  // The box starts at the camera and widens to the four far corners; with d = 500 and h = 0.5
  // these lie 250 to either side.
  vector3_c view_min = world.GetTranslation();
  vector3_c view_max = view_min;
  const vector3_c corners[4] = {{-h * d, v * d, d}, {h * d, v * d, d}, {h * d, -v * d, d}, {-h * d, -v * d, d}};
  for (const vector3_c& corner : corners) {
    vector3_c point;
    point.SetProduct(corner, world);
    Widen(view_min, view_max, point);
  }
  if (GetGameObjects(view_min, view_max, candidates) == 0)
    return;

  if (level_services_c* services = GetLevelServices()) {
    int width = 0;
    int height = 0;
    float aspect = 1.0f;
    services->GetViewport(width, height, aspect);
    camera->CalculateProjection(width, height, aspect, 1.0f, d);
  }
  // Row-vector order: world to camera space first, then the projection.
  const matrix44_c clip = ExtendTransformation(camera->GetInverseWorldTransformation()) * camera->GetProjection();

  param_registry_c& registry = param_registry_c::GetInstance();
  for (int index : candidates) {
    const object_desc_t& entry = entries[index - 1];
    if (live.count(index) != 0 || entry.scale < 0.0f)
      continue;
    vector4_c point;
    point.SetProduct(vector4_c(entry.position.x, entry.position.y, entry.position.z, 1.0f), clip);
    const float dist = registry.FindParamSet(entry.class_id, entry.param_id).GetFloat(param_id_dist);
    // Tested before dividing by w. With w = 100, x = 100 passes and x = -100 does not; a type
    // whose dist is 80 fails at once.
    const bool visible = point.w <= dist && -point.w < point.x && point.x <= point.w && -point.w < point.y &&
                         point.y <= point.w && 0.0f < point.z && point.z <= point.w;
    if (!visible || pool == nullptr || !pool->Contains(entry.class_id, entry.param_id))
      continue;
    Spawn(index, entry.scale);
  }
}

void gog_c::Process(float _time)
{
  if (generation_enabled)
    GenerateObjectsInVF();
  // An Update may spawn through GetGameObject, since inserting into a std::map keeps its iterators
  // valid.
  for (auto& [index, entry] : live) {
    if (!entry.object->IsRemoved())
      entry.object->Update(_time);
  }
  for (auto it = live.begin(); it != live.end();) {
    object_entry_t& entry = it->second;
    if (!entry.object->IsRemoved()) {
      ++it;
      continue;
    }
    if (pool != nullptr)
      pool->Put(entry.object, entry.class_id, entry.param_id);
    else
      delete entry.object; // nothing would ever take it back
    // Dropping the index lets a later generation pass spawn the entry again.
    it = live.erase(it);
  }
}

void gog_c::Clear(int _kind)
{
  if (_kind == 0 || _kind == 1) {
    // The map is emptied before the deletions, so a destructor that looks into the group finds no
    // dying object.
    auto objects = std::move(live);
    live.clear();
    for (auto& [index, entry] : objects)
      delete entry.object;
  }
  if (_kind == 0 || _kind == 2) {
    entries.clear();
    root.reset();
    candidates.clear();
  }
}
