/*
 * Indexes game objects by place and size in a complete octree held in one array, and answers box
 * queries from it. Build lays out the cells, parents before children. AddGameObject picks a depth
 * from the object's size and walks down by its position; the node then threads the object into its
 * list and raises the counts up to the root. Queries descend from the root and use those counts to
 * pass over empty branches, so links and counts must change together, as LinkGameObject and
 * UnlinkGameObject do.
 */
#include "world/octree.h"

#include <stdexcept>

#include "world/game_object.h"

namespace {

bool IsStrictlyInside(const vector3_c& _point, const bounding_box_c& _box)
{
  return _point.x > _box.min.x && _point.x < _box.max.x && _point.y > _box.min.y && _point.y < _box.max.y &&
         _point.z > _box.min.z && _point.z < _box.max.z;
}

// Equality is tested before containment, since equal ranges would pass both containment tests too.
// Touching ends are not apart: 0 to 2 against 2 to 5 gives 8, while 2 to 3 against 0 to 5 gives 2.
int ClassifyAxis(float _a0, float _a1, float _b0, float _b1)
{
  if (_a1 < _b0 || _a0 > _b1)
    return 0;
  if (_a0 == _b0 && _a1 == _b1)
    return 1;
  if (_b0 <= _a0 && _a1 <= _b1)
    return 2;
  if (_a0 <= _b0 && _b1 <= _a1)
    return 4;
  return 8;
}

} // namespace

bounding_box_c GetOctreeBox(const game_object_c& _object)
{
  const bounding_box_c box = _object.GetWorldBoundingBox();
  if (box.IsValid())
    return box;
  return bounding_box_c(_object.GetPosition(), _object.GetPosition());
}

// --- octree_node_c -----------------------------------------------------------

void octree_node_c::LinkGameObject(game_object_c* _object)
{
  // An object has one set of link fields, so linking it twice would corrupt the list it is already
  // in.
  if (_object == nullptr || _object->octree_node != nullptr)
    return;
  _object->octree_previous = nullptr;
  _object->octree_next = first_object;
  if (first_object != nullptr)
    first_object->octree_previous = _object;
  first_object = _object;
  _object->octree_node = this;
  ++object_count;
  // Queries skip a branch whose count is 0, so an ancestor left out here would hide the object.
  for (octree_node_c* node = this; node != nullptr; node = node->parent)
    ++node->subtree_count;
}

void octree_node_c::UnlinkGameObject(game_object_c* _object)
{
  if (_object == nullptr || _object->octree_node != this)
    return;
  if (_object->octree_previous != nullptr)
    _object->octree_previous->octree_next = _object->octree_next;
  else
    first_object = _object->octree_next;
  if (_object->octree_next != nullptr)
    _object->octree_next->octree_previous = _object->octree_previous;
  _object->SetOctreeNode(nullptr);
  --object_count;
  for (octree_node_c* node = this; node != nullptr; node = node->parent)
    --node->subtree_count;
}

// The margin matches GetLevelForSize: below the root, the chosen cell is more than 12 times the
// object's size on each axis, so half the object is less than 1/24 of the cell. An object of that
// size centred in its cell therefore stays within the loose box.
bounding_box_c octree_node_c::GetLooseBox() const
{
  const vector3_c margin = (box.max - box.min) * (1.0f / 24.0f);
  return bounding_box_c(box.min - margin, box.max + margin);
}

// --- octree_c ----------------------------------------------------------------

octree_c::octree_c(const bounding_box_c& _area, int _levels)
{
  Build(_area, _levels);
}

octree_c::~octree_c()
{
  Clear();
}

// The first index of a level is also the node count of all levels above it: level 2 starts at (64
// − 1) / 7 = 9, after 1 + 8 nodes.
int octree_c::GetFirstIndex(int _level)
{
  return ((1 << (3 * _level)) - 1) / 7;
}

// Siblings lie side by side, in the order of their parents: octant 3 of node 2 on level 1 is 9 +
// (2 − 1) * 8 + 3 = 20.
int octree_c::GetChildIndex(int _index, int _level, int _octant)
{
  return GetFirstIndex(_level + 1) + (_index - GetFirstIndex(_level)) * 8 + _octant;
}

// Integer division drops the octant: node 20 on level 2 gives 1 + (20 − 9) / 8 = 2. The level must
// be at least 1.
int octree_c::GetParentIndex(int _index, int _level)
{
  return GetFirstIndex(_level - 1) + (_index - GetFirstIndex(_level)) / 8;
}

void octree_c::Build(const bounding_box_c& _area, int _levels)
{
  Clear();
  if (_levels < 0 || _levels > max_levels)
    throw std::invalid_argument("octree_c::Build(): levels out of range");
  levels = _levels;
  if (levels == 0)
    return;
  // The array gets its full size before any parent pointer is taken, because growing it later
  // could move the nodes.
  nodes.resize(static_cast<size_t>(GetFirstIndex(levels)));
  octree_node_c& root = nodes[0];
  root.octree = this;
  root.box = _area;
  for (int level = 0; level + 1 < levels; ++level) {
    const int first = GetFirstIndex(level);
    const int end = GetFirstIndex(level + 1);
    for (int index = first; index < end; ++index) {
      octree_node_c& node = nodes[index];
      const vector3_c centre = node.box.GetCentre();
      for (int octant = 0; octant < 8; ++octant) {
        octree_node_c& child = nodes[GetChildIndex(index, level, octant)];
        child.octree = this;
        child.parent = &node;
        child.index = GetChildIndex(index, level, octant);
        child.level = static_cast<uint8>(level + 1);
        // Octant bits 1, 2 and 4 select the upper half in x, y and z. AddGameObject forms its
        // octant from the same bits, so the two must stay in step.
        child.box.min.x = (octant & 1) ? centre.x : node.box.min.x;
        child.box.max.x = (octant & 1) ? node.box.max.x : centre.x;
        child.box.min.y = (octant & 2) ? centre.y : node.box.min.y;
        child.box.max.y = (octant & 2) ? node.box.max.y : centre.y;
        child.box.min.z = (octant & 4) ? centre.z : node.box.min.z;
        child.box.max.z = (octant & 4) ? node.box.max.z : centre.z;
      }
    }
  }
}

void octree_c::Clear()
{
  // Objects still linked would keep a pointer into the freed nodes.
  for (octree_node_c& node : nodes) {
    while (node.first_object != nullptr)
      node.UnlinkGameObject(node.first_object);
  }
  nodes.clear();
  nodes.shrink_to_fit();
  levels = 0;
}

int octree_c::GetLevelForSize(const bounding_box_c& _box) const
{
  if (levels <= 0 || nodes.empty())
    return -1;
  const vector3_c size = _box.max - _box.min;
  vector3_c cell = nodes[0].box.max - nodes[0].box.min;
  int level = 0;
  // All three axes must pass, so one long axis keeps an object high up. With a root 1000 wide and
  // an object of 10, the cells 1000, 500 and 250 exceed 240 and 125 doesn't, which gives level 3
  // if the tree is that deep.
  while (level < levels - 1 && cell.x > 24.0f * size.x && cell.y > 24.0f * size.y && cell.z > 24.0f * size.z) {
    ++level;
    cell *= 0.5f;
  }
  return level;
}

void octree_c::AddGameObject(game_object_c* _object, const bounding_box_c* _box)
{
  if (_object == nullptr || nodes.empty() || _object->GetOctreeNode() != nullptr)
    return;
  const bounding_box_c box = (_box != nullptr && _box->IsValid()) ? *_box : GetOctreeBox(*_object);
  if (!IsStrictlyInside(box.GetCentre(), nodes[0].box))
    return;
  const int level = GetLevelForSize(box);
  const vector3_c& position = _object->GetPosition();
  int index = 0;
  for (int step = 0; step < level; ++step) {
    const vector3_c centre = nodes[index].box.GetCentre();
    const int octant = (position.x > centre.x ? 1 : 0) | (position.y > centre.y ? 2 : 0) |
                       (position.z > centre.z ? 4 : 0);
    index = GetChildIndex(index, step, octant);
  }
  nodes[index].LinkGameObject(_object);
}

// A change of size alone moves nothing while the centre stays in the cell. True means that the
// object was offered to AddGameObject, not that it is linked: one centred outside the area ends up
// in no node.
bool octree_c::UpdateGameObject(game_object_c* _object, const bounding_box_c& _box)
{
  if (_object == nullptr)
    return false;
  if (octree_node_c* node = _object->GetOctreeNode()) {
    if (IsStrictlyInside(GetOctreeBox(*_object).GetCentre(), node->box))
      return false;
    node->UnlinkGameObject(_object);
  }
  AddGameObject(_object, &_box);
  return true;
}

void octree_c::RemoveGameObject(game_object_c* _object)
{
  if (_object != nullptr && _object->GetOctreeNode() != nullptr)
    _object->GetOctreeNode()->UnlinkGameObject(_object);
}

int octree_c::ClassifyBox(const bounding_box_c& _a, const bounding_box_c& _b)
{
  const int x = ClassifyAxis(_a.min.x, _a.max.x, _b.min.x, _b.max.x);
  const int y = ClassifyAxis(_a.min.y, _a.max.y, _b.min.y, _b.max.y);
  const int z = ClassifyAxis(_a.min.z, _a.max.z, _b.min.z, _b.max.z);
  if (x == 0 || y == 0 || z == 0)
    return 0;
  // Axes that disagree give 8 even when A lies within B, such as 1 on x with 2 on y and z.
  if (x == y && y == z)
    return x;
  return 8;
}

int octree_c::GetGameObjects(const bounding_box_c& _box, std::vector<game_object_c*>& _objects, int* _visited)
{
  visited = 0;
  if (!nodes.empty() && nodes[0].subtree_count != 0)
    Visit(&nodes[0], _box, _objects);
  if (_visited != nullptr)
    *_visited = visited;
  return static_cast<int>(_objects.size());
}

void octree_c::Visit(octree_node_c* _node, const bounding_box_c& _box, std::vector<game_object_c*>& _objects)
{
  ++visited;
  const int kind = ClassifyBox(_node->GetLooseBox(), _box);
  if (kind == 0)
    return;
  // With the whole loose box inside the query, the subtree is taken without testing the objects'
  // own boxes. Equal or mixed results go on to the test of each object below.
  if (kind == 2) {
    AppendSubtree(_node, _objects);
    return;
  }
  for (game_object_c* object = _node->first_object; object != nullptr; object = object->octree_next) {
    if (ClassifyBox(GetOctreeBox(*object), _box) != 0)
      _objects.push_back(object);
  }
  if (_node->level + 1 >= levels || _node->subtree_count == 0)
    return;
  for (int octant = 0; octant < 8; ++octant) {
    octree_node_c* child = &nodes[GetChildIndex(_node->index, _node->level, octant)];
    if (child->subtree_count != 0)
      Visit(child, _box, _objects);
  }
}

void octree_c::AppendSubtree(const octree_node_c* _node, std::vector<game_object_c*>& _objects) const
{
  for (game_object_c* object = _node->first_object; object != nullptr; object = object->octree_next)
    _objects.push_back(object);
  // Equal counts mean that nothing is linked further down; for an empty child this ends the call
  // at once.
  if (_node->level + 1 >= levels || _node->subtree_count == _node->object_count)
    return;
  for (int octant = 0; octant < 8; ++octant)
    AppendSubtree(&nodes[GetChildIndex(_node->index, _node->level, octant)], _objects);
}
