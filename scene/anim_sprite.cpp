/*
 * Turns animation time into a frame of an image sequence: Animate scales local time into a stored
 * frame time, and Draw hands that value to the renderer, so a sprite shows the frame of its latest
 * Animate. The sequence map is owned here and may be null. Write and ReadBody must keep the same
 * field order.
 */
#include "scene/anim_sprite.h"

#include "scene/chunk.h"
#include "scene/renderer.h"

anim_sprite_c::anim_sprite_c(const char* _name, renderer_c* _renderer) : sprite_c(_name, _renderer)
{
  null_object_c::SetFlags(initial_flags);
}

// The map is cloned because each sprite owns its own; the copied frame time lets the copy draw the
// same frame before its first Animate.
anim_sprite_c::anim_sprite_c(const anim_sprite_c& _other)
    : sprite_c(_other), frame_rate(_other.frame_rate), sequence_map(CloneMap(_other.sequence_map)),
      frame_time(_other.frame_time)
{
}

anim_sprite_c::~anim_sprite_c() = default;

float anim_sprite_c::Animate(float _time)
{
  const float local_time = sprite_c::Animate(_time);
  // At the default rate of 30, local time 2 gives frame time 60, while the caller still gets 2.
  frame_time = local_time * frame_rate;
  return local_time;
}

null_object_c* anim_sprite_c::Clone() const
{
  return new anim_sprite_c(*this);
}

void anim_sprite_c::Write(ofs_file_c& _file) const
{
  ofs_file_c body;
  WriteSpritePart(body);
  body << frame_rate;
  WriteMap(body, sequence_map);
  WriteChunk(_file, anim_sprite_chunk, body);
}

void anim_sprite_c::SetRenderer(renderer_c* _renderer)
{
  sprite_c::SetRenderer(_renderer);
  if (sequence_map != nullptr) sequence_map->SetRenderer(_renderer);
}

void anim_sprite_c::Draw(int)
{
  if (renderer != nullptr) renderer->DrawAnimSprite(*this, frame_time);
}

map_c* anim_sprite_c::GetMap() const
{
  return sequence_map.get();
}

void anim_sprite_c::SetColorMap(const std::vector<string_c>& _paths, int _first_frame, float _frame_rate,
                                bool _looping, bool _ping_pong)
{
  sequence_map.reset();
  if (!_paths.empty()) {
    std::vector<texture_def_c> frames;
    frames.reserve(_paths.size());
    for (const string_c& path : _paths) frames.emplace_back(path.GetData(), true, false);
    // The map runs at rate 1 because Animate already multiplies by frame_rate; passing the rate
    // here as well would apply it twice.
    sequence_map = std::make_unique<sequent_map_c>(frames, _first_frame, 1.0f, _looping, _ping_pong, renderer);
    sequence_map->wrap = false;
  }
  frame_rate = _frame_rate;
}

anim_sprite_c* anim_sprite_c::Read(ifs_file_c& _file, renderer_c* _renderer)
{
  ifs_file_c body;
  if (OpenChunk(_file, anim_sprite_chunk, body) != chunk_open_e::opened) return nullptr;
  auto sprite = std::make_unique<anim_sprite_c>(unnamed_object_name, _renderer);
  sprite->ReadBody(body);
  return sprite.release();
}

anim_sprite_c* anim_sprite_c::Load(const char* _path, renderer_c* _renderer)
{
  return LoadChunkFile(_path, [_renderer](ifs_file_c& _file) { return Read(_file, _renderer); });
}

void anim_sprite_c::ReadBody(ifs_file_c& _body)
{
  ReadSpritePart(_body);
  _body >> frame_rate;
  uint32 tag;
  ifs_file_c block;
  // Blocks with other tags are ignored, and without a map block sequence_map stays null.
  while (ReadSubChunk(_body, tag, block))
    if (tag == sprite_map_tag) ReadMap(block, sequence_map);
}
