/*
 * Builds, culls, draws, saves and loads a flat square with one map, either fixed in its frame or
 * turned to face the camera. For each frame Cull first works out the view transformation, then
 * clips the square through it and puts the sprite on the solid or translucent list; Draw later
 * hands the sprite to the renderer. Saving and loading share one body layout, so WriteSpriteBody
 * and ReadSpriteBody must change together. The map belongs to the sprite, while the renderer is
 * only pointed to.
 */
#include "scene/sprite.h"

#include "scene/camera.h"
#include "scene/chunk.h"
#include "scene/renderer.h"

namespace {

// Half the diagonal of the square: the reach of its corners however it turns.
constexpr float square_reach = 1.4142135f;

float ClampThreshold(float _threshold)
{
  // The negated comparison also catches a value that is not a number, since every ordered
  // comparison with it is false.
  if (!(_threshold > 0.0f)) return 0.0f;
  return _threshold < 1.0f ? _threshold : 1.0f;
}

float EffectiveComponent(float _value)
{
  return _value > 0.0f ? _value : 0.0f;
}

} // namespace

const bounding_box_c& GetSpriteSquare()
{
  static const bounding_box_c square(vector3_c(-1.0f, -1.0f, 0.0f), vector3_c(1.0f, 1.0f, 0.0f));
  return square;
}

const bounding_box_c& GetSpriteCube()
{
  // The corner (1, 1, 0) lies √(1 + 1) ≈ 1.4142135 from the centre, so no turn carries it past
  // these sides.
  static const bounding_box_c cube(vector3_c(-square_reach, -square_reach, -square_reach),
                                   vector3_c(square_reach, square_reach, square_reach));
  return cube;
}

sprite_c::sprite_c(const char* _name, renderer_c* _renderer) : null_object_c(_name), renderer(_renderer)
{
  null_object_c::SetFlags(initial_flags);
}

// The map is cloned, so neither sprite can delete or alter the other's; the renderer pointer is
// shared.
sprite_c::sprite_c(const sprite_c& _other)
    : null_object_c(_other), renderer(_other.renderer), color_map(CloneMap(_other.color_map)),
      alpha_threshold(_other.alpha_threshold)
{
}

sprite_c::~sprite_c() = default;

null_object_c* sprite_c::Clone() const
{
  return new sprite_c(*this);
}

void sprite_c::Write(ofs_file_c& _file) const
{
  ofs_file_c body;
  WriteSpriteBody(body);
  WriteChunk(_file, sprite_chunk, body);
}

void sprite_c::SetRenderer(renderer_c* _renderer)
{
  if (color_map != nullptr) color_map->SetRenderer(_renderer);
  renderer = _renderer;
}

const bounding_box_c& sprite_c::GetBoundingBox() const
{
  return (GetFlags() & sprite_face_camera) != 0 ? GetSpriteCube() : GetSpriteSquare();
}

void sprite_c::CalculateViewTransformation(const camera_c& _camera)
{
  if (IsFrozen() && _camera.IsFrozen()) return;
  if ((GetFlags() & sprite_face_camera) == 0) {
    UpdateViewTransformation(view_transformation, *this, _camera);
    return;
  }
  // Scale and bank are the sprite's own and only the position comes from the world transformation,
  // so a parent's turn or scale does not reach the square's shape.
  view_transformation = FaceCamera(GetScaleAndBank(), _camera);
}

bool sprite_c::Cull(std::vector<null_object_c*>& _solid, std::vector<null_object_c*>& _translucent, scene_c*,
                    const camera_c& _camera, uint _clip_flags, int)
{
  // Cleared first, so that every refusal below leaves the flags at 0.
  SetClipFlags(0);
  if ((GetFlags() & object_visible) == 0 || !(dissolve < 1.0f)) return false;
  // This must come before ClipSquare, which clips through the view transformation stored here.
  CalculateViewTransformation(_camera);
  const float total_dissolve = GetTotalDissolve();
  if (!(total_dissolve < 1.0f)) return false;
  const uint clip_flags = ClipSquare(_camera, _clip_flags);
  if (clip_flags == 0) return false;
  const bool blended = (GetFlags() & (sprite_additive | sprite_alpha_blending)) != 0;
  // A plain sprite with total dissolve 0 is solid; at 0.3 it goes to the translucent list even
  // without a blending flag.
  if (!blended && !(total_dissolve > 0.0f))
    _solid.push_back(this);
  else
    _translucent.push_back(this);
  SetClipFlags(clip_flags);
  return true;
}

void sprite_c::Draw(int)
{
  if (renderer != nullptr) renderer->DrawSprite(*this);
}

void sprite_c::DrawBoundingBox()
{
  // Draws the flat square even when GetBoundingBox answers with the cube.
  if (renderer != nullptr)
    renderer->DrawBox(GetSpriteSquare(), vector3_c(0.5f, 0.75f, 0.75f), 0.75f, GetViewTransformation());
}

map_c* sprite_c::GetMap() const
{
  return color_map.get();
}

void sprite_c::SetColorMap(const char* _path)
{
  // The old map goes before the new one is made, so if making it throws, the sprite is left
  // without a map.
  color_map.reset();
  if (_path == nullptr || *_path == '\0') return;
  color_map = std::make_unique<still_map_c>(texture_def_c(_path, true, false), renderer);
  color_map->wrap = false;
}

void sprite_c::SetAlphaThreshold(float _threshold)
{
  alpha_threshold = ClampThreshold(_threshold);
}

sprite_c* sprite_c::Read(ifs_file_c& _file, renderer_c* _renderer)
{
  ifs_file_c body;
  if (OpenChunk(_file, sprite_chunk, body) != chunk_open_e::opened) return nullptr;
  // The unique_ptr deletes the half-read sprite if reading throws; on success the caller owns the
  // result.
  auto sprite = std::make_unique<sprite_c>(unnamed_object_name, _renderer);
  sprite->ReadSpriteBody(body);
  return sprite.release();
}

sprite_c* sprite_c::Load(const char* _path, renderer_c* _renderer)
{
  return LoadChunkFile(_path, [_renderer](ifs_file_c& _file) { return Read(_file, _renderer); });
}

void sprite_c::WriteSpriteBody(ofs_file_c& _body) const
{
  WriteNullObjectPart(_body);
  _body << alpha_threshold;
  WriteMap(_body, color_map);
}

void sprite_c::ReadSpriteBody(ifs_file_c& _body)
{
  ReadNullObjectPart(_body);
  float threshold = alpha_threshold;
  _body >> threshold;
  // Goes through the setter so that a value from a file is clamped like any other.
  SetAlphaThreshold(threshold);
  uint32 tag;
  ifs_file_c block;
  // Sub-chunks with other tags are passed over; if the map's tag comes twice, the later map that
  // can be read wins.
  while (ReadSubChunk(_body, tag, block))
    if (tag == sprite_map_tag) ReadMap(block, color_map);
}

void sprite_c::WriteSpritePart(ofs_file_c& _file) const
{
  // The body is wrapped as a block because ReadSpriteBody reads sub-chunks until none is left; the
  // block's end keeps it out of the data that follows.
  ofs_file_c body;
  WriteSpriteBody(body);
  _file << body;
}

void sprite_c::ReadSpritePart(ifs_file_c& _file)
{
  ifs_file_c body;
  ReadBlock(_file, body);
  ReadSpriteBody(body);
}

matrix34_c sprite_c::GetScaleAndBank() const
{
  matrix34_c local;
  local.SetScale(vector3_c(EffectiveComponent(scale.x), EffectiveComponent(scale.y), EffectiveComponent(scale.z)));
  local *= matrix34_c().SetRotation(2, rotation.bank);
  return local;
}

matrix34_c sprite_c::FaceCamera(const matrix34_c& _local, const camera_c& _camera) const
{
  matrix34_c turn;
  const matrix33_c& camera_rotation = _camera.GetWorldRotation();
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) turn.m[row][column] = camera_rotation.m[row][column];
  // Factors apply from left to right: scale and bank, camera rotation, world position, then the
  // view. With an unscaled camera its rotation cancels against the inverse, which leaves the
  // square parallel to the image plane.
  matrix34_c result = _local * turn;
  result *= matrix34_c().SetTranslation(GetWorldTransformation().GetTranslation());
  result *= _camera.GetInverseWorldTransformation();
  return result;
}

uint sprite_c::ClipSquare(const camera_c& _camera, uint _parent_flags) const
{
  return _camera.ClipBox(GetSpriteSquare(), GetViewTransformation(), static_cast<uint8>(_parent_flags));
}

void sprite_c::ReadMap(ifs_file_c& _block, std::unique_ptr<map_c>& _map) const
{
  std::unique_ptr<map_c> map(map_c::Read(_block, renderer));
  // A block without a readable map leaves the present one in place.
  if (map != nullptr) _map = std::move(map);
}

void sprite_c::WriteMap(ofs_file_c& _body, const std::unique_ptr<map_c>& _map)
{
  if (_map == nullptr) return;
  ofs_file_c content;
  _map->Write(content);
  WriteSubChunk(_body, sprite_map_tag, content);
}

std::unique_ptr<map_c> sprite_c::CloneMap(const std::unique_ptr<map_c>& _map)
{
  return std::unique_ptr<map_c>(_map != nullptr ? _map->Clone() : nullptr);
}
