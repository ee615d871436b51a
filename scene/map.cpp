/*
 * Keeps textures as applied to a surface, either one fixed texture or a sequence whose frame is
 * picked from the time, and moves them to and from chunks. The definitions stay in the map with or
 * without a renderer; device textures are acquired from them and go back to the renderer that gave
 * them before another takes its place. Copies acquire textures of their own instead of sharing
 * handles. Writing puts the kind's own fields ahead of the shared map part, and reading must take
 * them in that same order.
 */
#include "scene/map.h"

#include <cmath>

#include "scene/chunk.h"
#include "scene/renderer.h"

namespace {

// The kind's fields come first in the chunk's body, the map part after them.
template <typename map_t, typename body_reader_t>
map_t* ReadMapChunk(ifs_file_c& _file, const chunk_type_t& _type, body_reader_t&& _read_body)
{
  // Any result but an opened chunk ends in null, and the callback then never runs, so no map is
  // built from a foreign or outdated chunk.
  ifs_file_c body;
  if (OpenChunk(_file, _type, body) != chunk_open_e::opened) return nullptr;
  return _read_body(body);
}

} // namespace

// --- map_c

void map_c::Save(const char* _path) const
{
  ofs_file_c file(_path);
  Write(file);
}

void map_c::SetTextureSet(uint _texture_set)
{
  // The parameter is unsigned, so a negative argument arrives as a huge value and gives 0 too.
  texture_set = _texture_set <= 2 ? _texture_set : 0;
}

void map_c::SetTransformation(const matrix34_c& _transformation)
{
  transformation = _transformation;
  // The comparison is done once here, so GetTransformation only has to look at the flag.
  transformed = transformation != IdentityTransformation();
}

const matrix34_c* map_c::GetTransformation() const
{
  // The pointer leads into this map: it is valid while the map lives, and a later
  // SetTransformation changes what it shows.
  return transformed ? &transformation : nullptr;
}

map_c* map_c::Read(ifs_file_c& _file, renderer_c* _renderer)
{
  return ReadFirstAccepted<map_c>(
      _file, [_renderer](ifs_file_c& _input) { return still_map_c::Read(_input, _renderer); },
      [_renderer](ifs_file_c& _input) { return sequent_map_c::Read(_input, _renderer); });
}

map_c* map_c::Load(const char* _path, renderer_c* _renderer)
{
  return LoadChunkFile(_path, [_renderer](ifs_file_c& _file) { return Read(_file, _renderer); });
}

void map_c::WriteMapPart(ofs_file_c& _file) const
{
  ofs_file_c block;
  // ReadMapPart takes these fields in this order. Blending is stored as its low byte, so only 0 to
  // 255 come back unchanged.
  block << texture_set << transformation << static_cast<uchar>(transformed) << static_cast<uchar>(wrap)
        << static_cast<uchar>(filtering) << static_cast<uchar>(blending);
  _file << block;
}

void map_c::ReadMapPart(ifs_file_c& _file)
{
  ifs_file_c block;
  _file >> block;
  uchar transformed_byte = transformed;
  uchar wrap_byte = wrap;
  uchar filtering_byte = filtering;
  uchar blending_byte = static_cast<uchar>(blending);
  uint set = texture_set;
  block >> set >> transformation >> transformed_byte >> wrap_byte >> filtering_byte >> blending_byte;
  // A set outside the three the vertex carries would select nothing.
  SetTextureSet(set);
  // The stored flag decides here, without the comparison SetTransformation makes: a matrix stored
  // with flag 0 is kept, yet GetTransformation gives null.
  transformed = transformed_byte != 0;
  wrap = wrap_byte != 0;
  filtering = filtering_byte != 0;
  blending = blending_byte;
}

matrix34_c map_c::IdentityTransformation()
{
  matrix34_c identity;
  identity.SetIdentity();
  return identity;
}

// --- still_map_c

still_map_c::still_map_c(const texture_def_c& _definition, renderer_c* _renderer)
    : definition(_definition), renderer(_renderer)
{
  if (renderer != nullptr) texture = renderer->AcquireTexture(definition);
}

still_map_c::still_map_c(const still_map_c& _other)
    : map_c(_other), definition(_other.definition), renderer(_other.renderer)
{
  // The handle is not copied from the other map: both destructors would then release the same one.
  if (renderer != nullptr) texture = renderer->AcquireTexture(definition);
}

still_map_c& still_map_c::operator=(const still_map_c& _other)
{
  if (this == &_other) return *this;
  // Must come before the renderer is overwritten, since the old texture goes back to the old
  // renderer.
  Release();
  map_c::operator=(_other);
  definition = _other.definition;
  renderer = _other.renderer;
  if (renderer != nullptr) texture = renderer->AcquireTexture(definition);
  return *this;
}

still_map_c::~still_map_c()
{
  Release();
}

void still_map_c::Release()
{
  if (renderer != nullptr && texture != nullptr) renderer->ReleaseTexture(texture);
  // Clearing the handle makes a second Release do nothing, and leaves the map without a texture
  // when no new renderer follows.
  texture = nullptr;
}

map_c* still_map_c::Clone() const
{
  return new still_map_c(*this);
}

void still_map_c::Write(ofs_file_c& _file) const
{
  ofs_file_c block;
  definition.Write(block);
  WriteMapPart(block);
  WriteChunk(_file, still_map_chunk, block);
}

const texture_def_c* still_map_c::GetTextureDef(float) const
{
  return &definition;
}

texture_handle_c* still_map_c::GetTexture(float) const
{
  return renderer != nullptr ? texture : nullptr;
}

void still_map_c::SetRenderer(renderer_c* _renderer)
{
  // Null never takes this branch, even when the map has no renderer yet; it goes on to the release
  // below.
  if (_renderer != nullptr && _renderer == renderer) {
    if (texture != nullptr) renderer->RebuildTexture(texture);
    return;
  }
  Release();
  renderer = _renderer;
  if (renderer != nullptr) texture = renderer->AcquireTexture(definition);
}

still_map_c* still_map_c::Read(ifs_file_c& _file, renderer_c* _renderer)
{
  return ReadMapChunk<still_map_c>(_file, still_map_chunk, [_renderer](ifs_file_c& _block) {
    texture_def_c definition;
    definition.Read(_block);
    auto* map = new still_map_c(definition, _renderer);
    map->ReadMapPart(_block);
    return map;
  });
}

still_map_c* still_map_c::Load(const char* _path, renderer_c* _renderer)
{
  // Read is this class's own here, so a file that holds a sequence is not accepted, while
  // map_c::Load takes either kind.
  return LoadChunkFile(_path, [_renderer](ifs_file_c& _file) { return Read(_file, _renderer); });
}

// --- sequent_map_c

sequent_map_c::sequent_map_c(const std::vector<texture_def_c>& _frames, int _first_frame, float _frame_rate,
                             bool _looping, bool _ping_pong, renderer_c* _renderer)
    : first_frame(_first_frame), frame_rate(_frame_rate), looping(_looping), ping_pong(_ping_pong),
      frames(_frames), renderer(_renderer)
{
  Acquire();
}

sequent_map_c::sequent_map_c(const sequent_map_c& _other)
    : map_c(_other), first_frame(_other.first_frame), frame_rate(_other.frame_rate), looping(_other.looping),
      ping_pong(_other.ping_pong), frames(_other.frames), renderer(_other.renderer)
{
  Acquire();
}

sequent_map_c& sequent_map_c::operator=(const sequent_map_c& _other)
{
  if (this == &_other) return *this;
  // Release needs the old renderer and handles, Acquire the new frames and renderer, so the
  // members are replaced between the two.
  Release();
  map_c::operator=(_other);
  first_frame = _other.first_frame;
  frame_rate = _other.frame_rate;
  looping = _other.looping;
  ping_pong = _other.ping_pong;
  frames = _other.frames;
  renderer = _other.renderer;
  Acquire();
  return *this;
}

sequent_map_c::~sequent_map_c()
{
  Release();
}

void sequent_map_c::Acquire()
{
  if (renderer == nullptr) return;
  // The list must be empty on entry, as it is in a constructor or after Release; then textures[i]
  // belongs to frames[i].
  textures.reserve(frames.size());
  for (const texture_def_c& frame : frames) textures.push_back(renderer->AcquireTexture(frame));
}

void sequent_map_c::Release()
{
  if (renderer != nullptr)
    for (texture_handle_c* texture : textures) renderer->ReleaseTexture(texture);
  textures.clear();
}

map_c* sequent_map_c::Clone() const
{
  return new sequent_map_c(*this);
}

void sequent_map_c::Write(ofs_file_c& _file) const
{
  ofs_file_c block;
  block << static_cast<uint>(frames.size());
  for (const texture_def_c& frame : frames) frame.Write(block);
  block << first_frame << frame_rate << static_cast<uchar>(looping) << static_cast<uchar>(ping_pong);
  WriteMapPart(block);
  WriteChunk(_file, sequent_map_chunk, block);
}

int sequent_map_c::SelectFrame(float _time) const
{
  const int64 count = static_cast<int64>(frames.size());
  if (count == 0) return -1;
  // Times far beyond any int (or not a number) must not overflow the frame
  // arithmetic; they still land past the end or before the start.
  double position = std::trunc(static_cast<double>(_time) * frame_rate);
  // Not a number arises from an infinite time at frame rate 0, for example, and counts as position
  // 0.
  if (std::isnan(position)) position = 0.0;
  // The bound lies well inside int64, whose limit is about 9.2e18, so the cast is defined and
  // subtracting first_frame cannot overflow.
  position = std::fmax(std::fmin(position, 4.0e18), -4.0e18);
  // Time 2.5 at rate 10 with first_frame 5 gives 25 - 5 = 20.
  const int64 frame = static_cast<int64>(position) - first_frame;
  if (frame < 0) return 0;
  if (frame < count) return static_cast<int>(frame);
  if (!looping) return static_cast<int>(count - 1);
  // With 4 frames, frame 5 is in pass 5 / 4 = 1, an odd one, and shows 4 - 1 - 1 = 2. Frames 4 to
  // 7 thus show 3, 2, 1, 0 and frame 8 shows 0 again, so the end frames appear twice in a row.
  // Without looping the line above has already returned, and ping_pong has no effect.
  if (ping_pong && (frame / count) % 2 == 1) return static_cast<int>(count - 1 - frame % count);
  return static_cast<int>(frame % count);
}

const texture_def_c* sequent_map_c::GetTextureDef(float _time) const
{
  const int frame = SelectFrame(_time);
  // SelectFrame gives a negative index only for an empty sequence.
  return frame >= 0 ? &frames[frame] : nullptr;
}

texture_handle_c* sequent_map_c::GetTexture(float _time) const
{
  const int frame = SelectFrame(_time);
  if (renderer == nullptr || frame < 0 || frame >= static_cast<int>(textures.size())) return nullptr;
  return textures[frame];
}

void sequent_map_c::SetRenderer(renderer_c* _renderer)
{
  if (_renderer != nullptr && _renderer == renderer) {
    // With the same renderer nothing is acquired or released; each texture is rebuilt from the
    // list as it stands.
    for (texture_handle_c* texture : textures) renderer->RebuildTexture(texture);
    return;
  }
  Release();
  renderer = _renderer;
  Acquire();
}

sequent_map_c* sequent_map_c::Read(ifs_file_c& _file, renderer_c* _renderer)
{
  return ReadMapChunk<sequent_map_c>(_file, sequent_map_chunk, [&_file, _renderer](ifs_file_c& _block) {
    uint count = 0;
    // With 40 bytes left after the count, up to 10 frames pass the check below and 11 raise the
    // error. A count of 0 passes and gives a sequence without frames.
    _block >> count;
    // Every frame takes at least its block's length word: a count beyond
    // that is corrupt data, not a reason to allocate.
    if (count > _block.GetRemaining() / sizeof(uint32))
      throw file_error_c(_file.GetPath(), file_error_c::cause_invalid_data);
    // A frame takes many times its length word in memory.
    memory_ceiling_c::AskFor(count, sizeof(texture_def_c));
    std::vector<texture_def_c> frames(count);
    for (texture_def_c& frame : frames) frame.Read(_block);
    int first_frame = 0;
    float frame_rate = 0.0f;
    uchar looping = 0;
    uchar ping_pong = 0;
    _block >> first_frame >> frame_rate >> looping >> ping_pong;
    // The constructor copies the frames and acquires their textures; the map part, which follows
    // in the chunk, then replaces the default settings.
    auto* map = new sequent_map_c(frames, first_frame, frame_rate, looping != 0, ping_pong != 0, _renderer);
    map->ReadMapPart(_block);
    return map;
  });
}

sequent_map_c* sequent_map_c::Load(const char* _path, renderer_c* _renderer)
{
  return LoadChunkFile(_path, [_renderer](ifs_file_c& _file) { return Read(_file, _renderer); });
}
