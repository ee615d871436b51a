#pragma once

#include <memory>

#include "foundation/ifs_file.h"
#include "foundation/matrix.h"
#include "foundation/ofs_file.h"
#include "foundation/types.h"
#include "scene/bounding_box.h"
#include "scene/ray.h"

class entity_c;
class map_c;
class null_object_c;
class renderer_c;

// What the special drawables (terrain patches, water, forests) share: their
// owned maps, their inspection box and the placements they refuse.

std::unique_ptr<map_c> CloneOwnedMap(const std::unique_ptr<map_c>& _map);
// Nothing without a map; else the tag and a block of the map's chunk.
void WriteMapSubChunk(ofs_file_c& _body, uint32 _tag, const std::unique_ptr<map_c>& _map);
// Replaces the map by the one the block holds, when it holds one.
void ReadMapSubChunk(ifs_file_c& _block, renderer_c* _renderer, std::unique_ptr<map_c>& _map);

// The box every node shows for inspection: colour (0.5, 0.75, 0.75),
// alpha 0.75, through the node's view transformation.
void DrawInspectionBox(renderer_c* _renderer, const bounding_box_c& _box, const matrix34_c& _view);

// std::domain_error unless the node's world transformation is of unit and
// uniform scale: "<kind> \"<name>\" is scaled: a <kind> takes no scale".
void RefuseScaled(const entity_c& _node, const char* _kind);

// A hit at a local point of the object: the distance along the world ray
// and the normal as given (already in world space).
void SetLocalHit(intersection_t& _hit, null_object_c* _object, const vector3_c& _local_point,
                 const vector3_c& _world_normal, const ray_t& _ray, const matrix34_c& _world);
