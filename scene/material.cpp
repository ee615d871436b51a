/*
 * Keeps a surface's values and its four optional maps, and moves them to and from files. Copying,
 * changing the renderer, writing and reading walk the maps by role number through MapOfRole, so
 * role order and role_tags must agree. The map setters build with the renderer the material has at
 * that moment, and SetRenderer carries existing maps over to a new one. Read first offers the file
 * to the registered foreign reader, then tries the material chunk, whose body ReadBody takes in
 * the order Write laid down.
 */
#include "scene/material.h"

#include "scene/chunk.h"

namespace {

// Bounds each loop over the maps. A further role needs a tag in role_tags and its own case in
// MapOfRole, where an unlisted number means the bump map.
constexpr int map_roles = 4;
// The sub-chunk of each map role, in writing order.
constexpr uint32 role_tags[map_roles] = {ChunkTag("col0"), ChunkTag("col1"), ChunkTag("refl"), ChunkTag("bump")};

// Returned by reference so that SetForeignReader can assign through it. As a local static it is
// there at first use, whichever source file's initialisers run first.
const foreign_material_reader_c*& ForeignMaterialReader()
{
  static const foreign_material_reader_c* reader = nullptr;
  return reader;
}

// Relies on x, y and z lying next to each other as three floats in vector3_c. _component must be 0
// to 2; GetChannel checks the range before calling.
float* Component(vector3_c& _vector, uint _component)
{
  return &(&_vector.x)[_component];
}

// A still map of a new texture definition of the file; none for no path.
std::unique_ptr<map_c> MakeStillMap(texture_type_e _type, const char* _path, renderer_c* _renderer)
{
  // The null test has to come first, as the second one reads through the pointer.
  if (_path == nullptr || *_path == '\0') return nullptr;
  return std::make_unique<still_map_c>(texture_def_c(_type, _path, true, false), _renderer);
}

} // namespace

material_c::material_c(const char* _name, renderer_c* _renderer) : name_c(_name), renderer(_renderer) {}

// The maps are left out of the list because unique_ptr cannot be copied; they start null and
// CopyMaps fills them. A new value field must be added here and in operator= alike.
material_c::material_c(const material_c& _other)
    : name_c(_other), channel_animation_c(_other), color(_other.color), luminosity(_other.luminosity),
      diffusion(_other.diffusion), shine_color(_other.shine_color), shininess(_other.shininess),
      specularity(_other.specularity), transparency(_other.transparency), reflectivity(_other.reflectivity),
      bumpiness(_other.bumpiness), point_size(_other.point_size), alpha_threshold(_other.alpha_threshold),
      renderer(_other.renderer), flags(_other.flags)
{
  CopyMaps(_other);
}

material_c& material_c::operator=(const material_c& _other)
{
  // Without this, self-assignment would swap each map for its clone and leave pointers obtained
  // from GetColorMap dangling.
  if (this == &_other) return *this;
  name_c::operator=(_other);
  channel_animation_c::operator=(_other);
  color = _other.color;
  luminosity = _other.luminosity;
  diffusion = _other.diffusion;
  shine_color = _other.shine_color;
  shininess = _other.shininess;
  specularity = _other.specularity;
  transparency = _other.transparency;
  reflectivity = _other.reflectivity;
  bumpiness = _other.bumpiness;
  point_size = _other.point_size;
  alpha_threshold = _other.alpha_threshold;
  renderer = _other.renderer;
  flags = _other.flags;
  CopyMaps(_other);
  return *this;
}

// The maps go in reverse role order: bump, reflection, layer 1, layer 0.
material_c::~material_c()
{
  bump_map.reset();
  reflection_map.reset();
  color_maps[1].reset();
  color_maps[0].reset();
}

void material_c::CopyMaps(const material_c& _other)
{
  for (int role = 0; role < map_roles; ++role) {
    const std::unique_ptr<map_c>& map = _other.MapOfRole(role);
    // Clone runs before reset deletes the old map. A role without a map in the source is cleared
    // here too, so assignment leaves no map of the former look behind.
    MapOfRole(role).reset(map != nullptr ? map->Clone() : nullptr);
  }
}

// Roles 0 and 1 double as the index into color_maps. Callers keep to 0 to 3.
std::unique_ptr<map_c>& material_c::MapOfRole(int _role)
{
  switch (_role) {
  case 0:
  case 1: return color_maps[_role];
  case 2: return reflection_map;
  default: return bump_map;
  }
}

const std::unique_ptr<map_c>& material_c::MapOfRole(int _role) const
{
  // The cast is harmless because the other overload only picks a member and changes nothing; the
  // role mapping thus stands in one place.
  return const_cast<material_c*>(this)->MapOfRole(_role);
}

void material_c::SetRenderer(renderer_c* _renderer)
{
  for (int role = 0; role < map_roles; ++role)
    if (MapOfRole(role) != nullptr) MapOfRole(role)->SetRenderer(_renderer);
  // Stored last: if a map throws while switching, the material still names its former renderer.
  renderer = _renderer;
}

void material_c::SetColorMap(uint _layer, const char* _path)
{
  if (_layer >= color_map_layers) return;
  // The old map goes before the new one is built, so the two never exist together, and a failure
  // while building leaves the layer empty.
  color_maps[_layer].reset();
  color_maps[_layer] = MakeStillMap(texture_type_image, _path, renderer);
}

void material_c::SetColorSequence(uint _layer, const std::vector<string_c>& _paths, int _first_frame,
                                  float _frame_rate, bool _looping, bool _ping_pong)
{
  if (_layer >= color_map_layers) return;
  color_maps[_layer].reset();
  // Comes after the reset, so an empty list clears the layer rather than keeping its old map.
  if (_paths.empty()) return;
  std::vector<texture_def_c> frames;
  frames.reserve(_paths.size());
  // Each path becomes a frame, even an empty one, so frame numbers match positions in _paths.
  for (const string_c& path : _paths) frames.emplace_back(texture_type_image, path.GetData(), true, false);
  color_maps[_layer] =
      std::make_unique<sequent_map_c>(frames, _first_frame, _frame_rate, _looping, _ping_pong, renderer);
}

void material_c::SetReflectionMap(const char* _path)
{
  reflection_map.reset();
  reflection_map = MakeStillMap(texture_type_image, _path, renderer);
}

void material_c::SetBumpMap(const char* _path)
{
  bump_map.reset();
  bump_map = MakeStillMap(texture_type_bump, _path, renderer);
}

map_c* material_c::GetColorMap(uint _layer) const
{
  return _layer < color_map_layers ? color_maps[_layer].get() : nullptr;
}

bool material_c::IsOpaque() const
{
  // An additive material with transparency 0 is therefore neither opaque here nor transparent by
  // IsTransparent; the two are not opposites.
  return (flags & (material_additive | material_alpha_blending)) == 0 && !(transparency > 0.0f);
}

// The two colours are resolved by offset: index 9 gives 9 - 8 = 1, color.y, and index 15 gives 15
// - 13 = 2, shine_color.z. Indices without a value here, such as 4 or 23, go to the base class.
// The pointer is into the material and ends with it.
float* material_c::GetChannel(uint _index)
{
  if (_index >= color_channel && _index < color_channel + 3) return Component(color, _index - color_channel);
  if (_index >= shine_color_channel && _index < shine_color_channel + 3)
    return Component(shine_color, _index - shine_color_channel);
  switch (_index) {
  case 11: return &luminosity;
  case 12: return &diffusion;
  case 16: return &shininess;
  case 17: return &specularity;
  case 18: return &transparency;
  case 19: return &reflectivity;
  case 20: return &bumpiness;
  case 21: return &point_size;
  case 22: return &alpha_threshold;
  default: return channel_animation_c::GetChannel(_index);
  }
}

void material_c::Write(ofs_file_c& _file) const
{
  ofs_file_c body;
  body << name;
  WriteChannelPart(body);
  // ReadBody extracts these in the same order; a value added or moved here must change there as
  // well.
  body << color.x << color.y << color.z << luminosity << diffusion << shine_color.x << shine_color.y
       << shine_color.z << shininess << specularity << transparency << reflectivity << bumpiness << point_size
       << alpha_threshold << flags;
  for (int role = 0; role < map_roles; ++role) {
    const std::unique_ptr<map_c>& map = MapOfRole(role);
    // A missing map leaves no trace in the file, and on reading its role simply stays null.
    if (map == nullptr) continue;
    ofs_file_c content;
    map->Write(content);
    WriteSubChunk(body, role_tags[role], content);
  }
  WriteChunk(_file, material_chunk, body);
}

void material_c::Save(const char* _path) const
{
  ofs_file_c file(_path);
  Write(file);
}

void material_c::ReadBody(ifs_file_c& _body)
{
  _body >> name;
  ReadChannelPart(_body);
  _body >> color.x >> color.y >> color.z >> luminosity >> diffusion >> shine_color.x >> shine_color.y >>
      shine_color.z >> shininess >> specularity >> transparency >> reflectivity >> bumpiness >> point_size >>
      alpha_threshold >> flags;
  uint32 tag;
  ifs_file_c block;
  while (ReadSubChunk(_body, tag, block)) {
    for (int role = 0; role < map_roles; ++role) {
      // A tag that matches no role is passed over, and the sub-chunks may come in any order.
      if (tag != role_tags[role]) continue;
      std::unique_ptr<map_c> map(map_c::Read(block, renderer));
      // If a tag occurs twice, the later map replaces the earlier. A block that yields no map
      // leaves the role as it was.
      if (map != nullptr) MapOfRole(role) = std::move(map);
    }
  }
}

material_c* material_c::Read(ifs_file_c& _file, renderer_c* _renderer)
{
  if (const foreign_material_reader_c* reader = ForeignMaterialReader();
      reader != nullptr && reader->Probe(_file)) {
    // Held by unique_ptr until release, so an exception from the reader destroys the half-filled
    // material.
    auto material = std::make_unique<material_c>(unnamed_object_name, _renderer);
    reader->Read(_file, *material);
    return material.release();
  }
  ifs_file_c body;
  if (OpenChunk(_file, material_chunk, body) != chunk_open_e::opened) return nullptr;
  auto material = std::make_unique<material_c>(unnamed_object_name, _renderer);
  material->ReadBody(body);
  return material.release();
}

material_c* material_c::Load(const char* _path, renderer_c* _renderer)
{
  return LoadChunkFile(_path, [_renderer](ifs_file_c& _file) { return Read(_file, _renderer); });
}

void material_c::SetForeignReader(const foreign_material_reader_c* _reader)
{
  // Affects later calls of Read only. The reader must stay alive for as long as it is installed.
  ForeignMaterialReader() = _reader;
}
