/*
 * Makes a cube with up to six owned face maps take part in culling, drawing, copying and storage
 * like other scene nodes. Cull places the box in view space and adds it to the solid list, from
 * which the scene later calls Draw, and that leaves the work to the renderer. One face number from
 * 0 to 5 ties together the map array, the script names and the tags in the saved chunk, so their
 * orders must stay the same.
 */
#include "scene/sky_box.h"

#include "scene/camera.h"
#include "scene/chunk.h"
#include "scene/renderer.h"

namespace {

const bounding_box_c& GetUnitCube()
{
  static const bounding_box_c cube(vector3_c(-1.0f, -1.0f, -1.0f), vector3_c(1.0f, 1.0f, 1.0f));
  return cube;
}

// "col0" + face: the tag's last character is the face's digit.
uint32 FaceTag(uint _face)
{
  // The last character sits in the top byte, so the face is added there: face 3 turns '0' into '3'
  // and gives "col3". With six faces the digit never passes '5'.
  return ChunkTag("col0") + (_face << 24);
}

bool EqualWithoutCase(const char* _a, const char* _b)
{
  for (; *_a != '\0' && *_b != '\0'; ++_a, ++_b) {
    char a = *_a, b = *_b;
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  // Equal only if both strings end together, so "up" does not match "upper". Only the letters A to
  // Z are folded.
  return *_a == *_b;
}

} // namespace

sky_box_c::sky_box_c(const char* _name, renderer_c* _renderer) : null_object_c(_name), renderer(_renderer)
{
  null_object_c::SetFlags(initial_flags);
}

sky_box_c::sky_box_c(const sky_box_c& _other) : null_object_c(_other), renderer(_other.renderer)
{
  // Each map is cloned, so the copy and the source can change or drop their maps independently;
  // the renderer pointer is shared.
  for (uint face = 0; face < face_count; ++face)
    if (_other.face_maps[face] != nullptr) face_maps[face].reset(_other.face_maps[face]->Clone());
}

sky_box_c::~sky_box_c() = default;

null_object_c* sky_box_c::Clone() const
{
  return new sky_box_c(*this);
}

const std::array<const char*, sky_box_c::face_count>& sky_box_c::GetFaceNames()
{
  static const std::array<const char*, face_count> names{"right", "left", "up", "down", "front", "back"};
  return names;
}

void sky_box_c::Write(ofs_file_c& _file) const
{
  ofs_file_c body;
  WriteNullObjectPart(body);
  for (uint face = 0; face < face_count; ++face) {
    // A face without a map leaves no sub-chunk, and Read leaves that face empty. The tag names the
    // face, so the order of the sub-chunks does not matter.
    if (face_maps[face] == nullptr) continue;
    ofs_file_c content;
    face_maps[face]->Write(content);
    WriteSubChunk(body, FaceTag(face), content);
  }
  WriteChunk(_file, sky_box_chunk, body);
}

void sky_box_c::SetRenderer(renderer_c* _renderer)
{
  for (auto& map : face_maps)
    if (map != nullptr) map->SetRenderer(_renderer);
  renderer = _renderer;
}

const bounding_box_c& sky_box_c::GetBoundingBox() const
{
  return GetUnitCube();
}

bool sky_box_c::Cull(std::vector<null_object_c*>& _solid, std::vector<null_object_c*>&, scene_c*,
                     const camera_c& _camera, uint _clip_flags, int)
{
  // Reset first, so a box refused below does not keep the clip flags of an earlier frame.
  SetClipFlags(0);
  // The negated comparison also refuses a NaN dissolve. A partly dissolved box passes and still
  // goes to the solid list.
  if ((GetFlags() & object_visible) == 0 || !(dissolve < 1.0f) || GetFaceCount() == 0) return false;
  // ClipBox needs this placement, and DrawBoundingBox uses it later, so it must be current before
  // the test.
  null_object_c::CalculateViewTransformation(_camera);
  const uint clip_flags = _camera.ClipBox(GetUnitCube(), GetViewTransformation(), static_cast<uint8>(_clip_flags));
  if (clip_flags == 0) return false;
  _solid.push_back(this);
  SetClipFlags(clip_flags);
  return true;
}

void sky_box_c::Draw(int)
{
  if (renderer != nullptr) renderer->DrawSkyBox(*this);
}

void sky_box_c::DrawBoundingBox()
{
  if (renderer != nullptr)
    renderer->DrawBox(GetUnitCube(), vector3_c(0.5f, 0.75f, 0.75f), 0.75f, GetViewTransformation());
}

void sky_box_c::SetColorMap(uint32 _face, const char* _path)
{
  if (_face >= face_count) return;
  // The old map goes before the path is looked at, which is how an empty path removes a map.
  face_maps[_face].reset();
  if (_path == nullptr || *_path == '\0') return;
  face_maps[_face] = std::make_unique<still_map_c>(texture_def_c(_path, false, false), renderer);
  face_maps[_face]->wrap = false;
}

void sky_box_c::SetColorMap(const char* _face_name, const char* _path)
{
  if (_face_name == nullptr) return;
  for (uint face = 0; face < face_count; ++face)
    if (EqualWithoutCase(_face_name, GetFaceNames()[face])) {
      SetColorMap(face, _path);
      return;
    }
}

uint sky_box_c::GetFaceCount() const
{
  uint count = 0;
  for (const auto& map : face_maps)
    if (map != nullptr) ++count;
  return count;
}

sky_box_c* sky_box_c::Read(ifs_file_c& _file, renderer_c* _renderer)
{
  ifs_file_c body;
  if (OpenChunk(_file, sky_box_chunk, body) != chunk_open_e::opened) return nullptr;
  // Held by a smart pointer so that an exception while reading frees the half-read box; the caller
  // owns it once released.
  auto sky_box = std::make_unique<sky_box_c>(unnamed_object_name, _renderer);
  sky_box->ReadNullObjectPart(body);
  uint32 tag;
  ifs_file_c block;
  while (ReadSubChunk(body, tag, block))
    for (uint face = 0; face < face_count; ++face)
      if (tag == FaceTag(face)) {
        std::unique_ptr<map_c> map(map_c::Read(block, _renderer));
        // A map that cannot be read leaves the face as it was. If a tag is repeated, the last
        // readable map stays.
        if (map != nullptr) sky_box->face_maps[face] = std::move(map);
      }
  return sky_box.release();
}

sky_box_c* sky_box_c::Load(const char* _path, renderer_c* _renderer)
{
  return LoadChunkFile(_path, [_renderer](ifs_file_c& _file) { return Read(_file, _renderer); });
}
