/*
 * Gives scene nodes shared helpers to copy, save and read the maps they own, draw their inspection
 * box, refuse a scale and report a ray hit found in local space.
 */
#include "scene/special_object.h"

#include <stdexcept>
#include <string>

#include "foundation/bound_text.h"

#include "scene/chunk.h"
#include "scene/entity.h"
#include "scene/map.h"
#include "scene/renderer.h"

namespace {

// What of a node's name a fault tells: far more than a model's names hold.
constexpr size_t most_shown_name_bytes = 256;

} // namespace

std::unique_ptr<map_c> CloneOwnedMap(const std::unique_ptr<map_c>& _map)
{
  return _map != nullptr ? std::unique_ptr<map_c>(_map->Clone()) : nullptr;
}

void WriteMapSubChunk(ofs_file_c& _body, uint32 _tag, const std::unique_ptr<map_c>& _map)
{
  // A missing map writes nothing at all, so a reader must take the absence of the tag as no map.
  if (_map == nullptr) return;
  ofs_file_c content;
  _map->Write(content);
  WriteSubChunk(_body, _tag, content);
}

void ReadMapSubChunk(ifs_file_c& _block, renderer_c* _renderer, std::unique_ptr<map_c>& _map)
{
  std::unique_ptr<map_c> map(map_c::Read(_block, _renderer));
  // Replaced only after a successful read, so a failed one leaves the present map in place.
  if (map != nullptr) _map = std::move(map);
}

void DrawInspectionBox(renderer_c* _renderer, const bounding_box_c& _box, const matrix34_c& _view)
{
  if (_renderer != nullptr) _renderer->DrawBox(_box, vector3_c(0.5f, 0.75f, 0.75f), 0.75f, _view);
}

void RefuseScaled(const entity_c& _node, const char* _kind)
{
  // A node passes only if both tests hold. The name is cut to a bounded length, so a damaged one
  // cannot swell the message.
  if (_node.IsUnitScale() && _node.IsUniformScale()) return;
  throw std::domain_error(std::string(_kind) + " \"" + BoundText(_node.name.GetData(), most_shown_name_bytes) +
                          "\" is scaled: a " + _kind + " takes no scale");
}

void SetLocalHit(intersection_t& _hit, null_object_c* _object, const vector3_c& _local_point,
                 const vector3_c& _world_normal, const ray_t& _ray, const matrix34_c& _world)
{
  _hit = intersection_t();
  _hit.object = _object;
  // Measured in lengths of the ray's direction, which must not be zero: a point 10 units away
  // along a direction of length 2 gives 5, so origin plus direction times distance is the hit.
  _hit.distance = (_local_point * _world - _ray.origin).Length() / _ray.direction.Length();
  _hit.normal = _world_normal;
}
