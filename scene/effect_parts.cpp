/*
 * Supplies what an effect object is put together from: a map with its chunk reading and writing, a
 * checked element count, a clock that moves only forward, and a geometry that comes without
 * vertices and is sized and filled by the caller.
 */
#include "scene/effect_parts.h"

#include "foundation/file_error.h"
#include "scene/primitive_set.h"
#include "scene/texture_def.h"

std::unique_ptr<map_c> MakeEffectMap(const char* _path, renderer_c* _renderer)
{
  if (_path == nullptr || *_path == '\0') return nullptr;
  auto map = std::make_unique<still_map_c>(texture_def_c(_path, true, false), _renderer);
  map->wrap = false;
  return map;
}

void WriteEffectMap(ofs_file_c& _body, const map_c* _map)
{
  if (_map == nullptr) return;
  ofs_file_c content;
  _map->Write(content);
  WriteSubChunk(_body, effect_map_tag, content);
}

void ReadEffectSubChunks(ifs_file_c& _body, std::unique_ptr<map_c>& _map, renderer_c* _renderer)
{
  uint32 tag;
  ifs_file_c block;
  while (ReadSubChunk(_body, tag, block))
    if (tag == effect_map_tag) {
      // A block that holds no map the reader knows keeps the current one.
      std::unique_ptr<map_c> map(map_c::Read(block, _renderer));
      if (map != nullptr) _map = std::move(map);
    }
}

uint32 ReadEffectElementCount(ifs_file_c& _body, uint32 _count)
{
  _body >> _count;
  if (_count > max_effect_elements) throw file_error_c(_body.GetPath(), file_error_c::cause_invalid_data);
  return _count;
}

std::unique_ptr<map_c> CloneEffectMap(const std::unique_ptr<map_c>& _map)
{
  return std::unique_ptr<map_c>(_map != nullptr ? _map->Clone() : nullptr);
}

// The stored local time is updated on a step back as well, so counting resumes from the new
// position: from a fresh clock, local times 2, 5, 1, 3 give clock times 2, 5, 5, 7.
bool effect_clock_t::Advance(float _local_time)
{
  const float step = _local_time - previous_local_time;
  previous_local_time = _local_time;
  if (step >= 0.0f) {
    time += step;
    return true;
  }
  return false;
}

geometry_def_c MakeEffectGeometry(const char* _name, uint32 _texture_set_count)
{
  geometry_def_c geometry(_name);
  geometry.format = render_op_t(true, 0, 0, true, false, _texture_set_count);
  geometry.dynamic = true;
  geometry.vertex_shader = true;
  // RebuildParticles of the emitter casts the first set back to triangle_set_c, so this one must
  // stay in front.
  geometry.primitive_sets.push_back(std::make_shared<triangle_set_c>());
  return geometry;
}
