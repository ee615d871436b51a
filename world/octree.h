#pragma once

#include <vector>

#include "foundation/types.h"
#include "scene/bounding_box.h"

class game_object_c;
class octree_c;

// One cell of the octree: its box, its place in the tree and the list of
// objects linked into it, threaded through the objects' own link words.
class octree_node_c {
public:
  // A null object or one already linked somewhere is ignored; otherwise it
  // goes to the head of the list and the counts up to the root grow.
  void LinkGameObject(game_object_c* _object);
  // Takes an object linked into this node out of its list and clears its
  // link; the counts up to the root shrink.
  void UnlinkGameObject(game_object_c* _object);

  // The cell grown on every side by 1/24 of its size on that axis.
  bounding_box_c GetLooseBox() const;

  octree_c* octree = nullptr;
  octree_node_c* parent = nullptr; // null for the root
  bounding_box_c box;
  game_object_c* first_object = nullptr;
  int index = 0;
  uint8 level = 0;
  // Counts of objects in this node, and in it and every node below it.
  uint32 object_count = 0;
  uint32 subtree_count = 0;
};

// The spatial index of the level's game objects: a complete tree of fixed
// depth over the game area, all nodes made at construction and kept level
// by level in one array, so children and parents are found by arithmetic.
// Every indexed object is linked into exactly one node, chosen by the size
// of its box (small objects deep) and by its position. Queries compare
// against the cells' loose boxes.
class octree_c {
public:
  // The deepest tree accepted; 7 levels are some 300 000 nodes.
  static constexpr int max_levels = 7;

  octree_c(const bounding_box_c& _area, int _levels);
  // Unlinks the objects still indexed, then deletes the nodes.
  ~octree_c();

  octree_c(const octree_c&) = delete;
  octree_c& operator=(const octree_c&) = delete;

  // Every node of every level anew over the area. Levels outside 0 to
  // max_levels raise std::invalid_argument and leave an empty tree.
  void Build(const bounding_box_c& _area, int _levels);
  // Unlinks every object still indexed and deletes every node.
  void Clear();

  // Links the object by _box when that is valid, else by its world box
  // (an object without a box counts as the point at its position): into the
  // node of the box's size on the path of the object's position, and only
  // when the root cell strictly contains the box's centre. A linked object
  // stays where it is.
  void AddGameObject(game_object_c* _object, const bounding_box_c* _box);
  // Keeps an object whose world box centre is still strictly inside its
  // cell (false); otherwise unlinks it and adds it anew by _box (true).
  bool UpdateGameObject(game_object_c* _object, const bounding_box_c& _box);
  void RemoveGameObject(game_object_c* _object);

  // Appends the objects whose world boxes touch or overlap the box (the
  // list is not emptied first); stores the number of nodes looked at in
  // *_visited when given; returns the list's size.
  int GetGameObjects(const bounding_box_c& _box, std::vector<game_object_c*>& _objects, int* _visited);

  // The level whose cells an object of this box's size goes into; −1
  // without levels.
  int GetLevelForSize(const bounding_box_c& _box) const;

  int GetLevels() const { return levels; }
  int GetVisited() const { return visited; }
  size_t GetNodeCount() const { return nodes.size(); }
  octree_node_c* GetNode(int _index) { return &nodes[_index]; }
  octree_node_c* GetRoot() { return nodes.empty() ? nullptr : &nodes[0]; }

  // The first index of a level: (8^level − 1) / 7.
  static int GetFirstIndex(int _level);
  static int GetChildIndex(int _index, int _level, int _octant);
  static int GetParentIndex(int _index, int _level);

  // How box A lies against box B per axis: 0 apart, 1 equal, 2 A inside B,
  // 4 B inside A, 8 overlapping; for the whole box 0 when any axis is
  // apart, the common value when all axes agree, else 8.
  static int ClassifyBox(const bounding_box_c& _a, const bounding_box_c& _b);

private:
  void Visit(octree_node_c* _node, const bounding_box_c& _box, std::vector<game_object_c*>& _objects);
  void AppendSubtree(const octree_node_c* _node, std::vector<game_object_c*>& _objects) const;

  // Never resized between Build and Clear, so the nodes stay put.
  std::vector<octree_node_c> nodes;
  int levels = 0;
  int visited = 0;
};

// The box by which the octree places and finds an object: its world box, or
// the point box at its position when it has none.
bounding_box_c GetOctreeBox(const game_object_c& _object);
