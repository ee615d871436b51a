/*
 * Walks the chunk tree from Read through ReadMain and ReadEditor down to materials, meshes, lights
 * and cameras. Each level gets its chunk's body as a span, takes chunks off it with NextChunk and
 * hands their bodies on, so a read cannot leave the chunk it belongs to. The value readers take
 * bytes from the front of a span and move it on, which makes the order of the calls the layout of
 * the file. The material list is shared by all levels and grows as the file is read, so objects
 * see just the materials that came before them. Errors are thrown, and objects added to the scene
 * by then stay there.
 */
#include "scenefiles/3ds/three_ds_reader.h"

#include <cmath>
#include <cstring>

#include "foundation/euler.h"
#include "foundation/file_error.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/scene.h"
#include "scenefiles/3ds/three_ds_chunks.h"
#include "scenefiles/lightwave/lws_assembly.h"

namespace tds = three_ds_chunk;

namespace {

// Two bytes of id and four of length.
constexpr uint32 header_size = 6;

// Puts the value together from bytes, so neither the alignment of the data nor the byte order of
// the machine matters: 00 40 gives 0x4000. The caller must have made sure of the two bytes.
uint16 LoadWord(const uint8* _bytes)
{
  return uint16(_bytes[0] | _bytes[1] << 8);
}

uint32 LoadDword(const uint8* _bytes)
{
  // The casts come before the shifts, since a top byte of 0x80 or more shifted by 24 would not fit
  // a signed int. The bytes 10 27 00 00 give 10000.
  return uint32(_bytes[0]) | uint32(_bytes[1]) << 8 | uint32(_bytes[2]) << 16 | uint32(_bytes[3]) << 24;
}

} // namespace

three_ds_reader_c::three_ds_reader_c(const ifs_file_c& _file)
    : data(_file.GetCurrent()), size(_file.GetRemaining()), path(_file.GetPath()),
      directory(path_c(_file.GetPath()))
{
}

three_ds_reader_c::~three_ds_reader_c() = default;

bool three_ds_reader_c::CanRead(const ifs_file_c& _file)
{
  // More than 5 bytes means at least one whole chunk header. The size test has to come first, as
  // LoadWord does not check.
  return _file.GetRemaining() > 5 && LoadWord(_file.GetCurrent()) == tds::main_chunk;
}

void three_ds_reader_c::Throw(int _cause) const
{
  throw file_error_c(path, _cause);
}

// Moves the parent span past the whole chunk at once, so whatever a caller leaves unread in the
// body is skipped. With 20 bytes left and a length of 14, the body gets 8 bytes and the span keeps
// 6.
bool three_ds_reader_c::NextChunk(span_t& _span, chunk_t& _chunk) const
{
  if (_span.size == 0) return false;
  if (_span.size < header_size) Throw(file_error_c::cause_unexpected_end_of_file);
  const uint32 length = LoadDword(_span.data + 2);
  // The lower bound keeps the unsigned subtraction below from wrapping around and makes every call
  // move on, so the loops over chunks end. The upper bound keeps the body inside its parent.
  if (length < header_size || length > _span.size) Throw(file_error_c::cause_unexpected_end_of_file);
  // Each chunk is read into a record: a file of millions of them ends at
  // the memory ceiling as they are built.
  memory_ceiling_c::CheckBuilding();
  _chunk.id = LoadWord(_span.data);
  _chunk.body = span_t{_span.data + header_size, length - header_size};
  _span.data += length;
  _span.size -= length;
  return true;
}

uint16 three_ds_reader_c::ReadWord(span_t& _span) const
{
  if (_span.size < 2) Throw(file_error_c::cause_unexpected_end_of_file);
  const uint16 value = LoadWord(_span.data);
  _span.data += 2;
  _span.size -= 2;
  return value;
}

uint32 three_ds_reader_c::ReadDword(span_t& _span) const
{
  if (_span.size < 4) Throw(file_error_c::cause_unexpected_end_of_file);
  const uint32 value = LoadDword(_span.data);
  _span.data += 4;
  _span.size -= 4;
  return value;
}

float three_ds_reader_c::ReadFloat(span_t& _span) const
{
  const uint32 bits = ReadDword(_span);
  float value;
  // Copies the bit pattern, as reading an integer through a float pointer is undefined in C++. No
  // value is filtered out, so infinities and NaNs in the file pass through.
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

vector3_c three_ds_reader_c::ReadPoint(span_t& _span) const
{
  if (_span.size < 12) Throw(file_error_c::cause_unexpected_end_of_file);
  // Separate statements fix the order of the reads. A point 1, 2, 3 in the file comes back as (1,
  // 3, 2).
  const float x = ReadFloat(_span);
  const float y = ReadFloat(_span);
  const float z = ReadFloat(_span);
  return vector3_c(x, z, y);
}

vector3_c three_ds_reader_c::ReadColor24(span_t& _span) const
{
  if (_span.size < 3) Throw(file_error_c::cause_unexpected_end_of_file);
  // Red comes first in the file: FF 80 00 becomes 0xFF8000.
  const uint32 rgb = uint32(_span.data[0]) << 16 | uint32(_span.data[1]) << 8 | _span.data[2];
  _span.data += 3;
  _span.size -= 3;
  return ColorFromRgb(rgb);
}

string_c three_ds_reader_c::ReadText(span_t& _span) const
{
  // The search stops at the end of the span, so text without a NUL cannot run on into the next
  // chunk. The string may be built from the bare pointer only after a NUL is found.
  const void* nul = _span.size > 0 ? std::memchr(_span.data, 0, _span.size) : nullptr;
  if (nul == nullptr) Throw(file_error_c::cause_unexpected_end_of_file);
  const string_c text(reinterpret_cast<const char*>(_span.data));
  // Counts the NUL too: "Box" uses 4 bytes, and the next read starts right behind it.
  const uint32 used = uint32(static_cast<const uint8*>(nul) - _span.data) + 1;
  _span.data += used;
  _span.size -= used;
  return text;
}

vector3_c three_ds_reader_c::ReadColorChunk(span_t _body) const
{
  vector3_c color;
  chunk_t chunk;
  while (NextChunk(_body, chunk)) {
    switch (chunk.id) {
    case 0: return color;
    case tds::color_float: {
      const float red = ReadFloat(chunk.body);
      const float green = ReadFloat(chunk.body);
      return vector3_c(red, green, ReadFloat(chunk.body));
    }
    case tds::color_24: return ReadColor24(chunk.body);
    case tds::linear_color_24: color = ReadColor24(chunk.body); break;
    case tds::linear_color_float: {
      const float red = ReadFloat(chunk.body);
      const float green = ReadFloat(chunk.body);
      color = vector3_c(red, green, ReadFloat(chunk.body));
      break;
    }
    default: break;
    }
  }
  return color;
}

// Takes the first percentage in the block, signed and without limiting it to 0 to 100; a block
// that has none gives 0.
int three_ds_reader_c::ReadPercentage(span_t _body) const
{
  chunk_t chunk;
  while (NextChunk(_body, chunk)) {
    if (chunk.id == 0) return 0;
    if (chunk.id == tds::int_percentage) return int16(ReadWord(chunk.body));
  }
  return 0;
}

int three_ds_reader_c::FindMaterial(const string_c& _name) const
{
  const int* found = material_index.Find(_name);
  return found != nullptr ? *found : -1;
}

// Both callers have looked the name up and not found it, so no name is added twice. The name must
// be indexed before the move, which leaves _material empty.
int three_ds_reader_c::AddMaterial(std::unique_ptr<tds_material_t> _material)
{
  const int index = int(materials.size());
  material_index.Add(_material->name.GetData(), index);
  materials.push_back(std::move(_material));
  return index;
}

// Reads the first main chunk and ignores what follows it. A file without one adds nothing to the
// scene and raises no error.
void three_ds_reader_c::Read(aggregate_c* _scene, renderer_c* _renderer)
{
  span_t file{data, size};
  chunk_t chunk;
  while (NextChunk(file, chunk)) {
    if (chunk.id == 0) return;
    if (chunk.id == tds::main_chunk) {
      ReadMain(chunk.body, _scene, _renderer);
      return;
    }
  }
}

void three_ds_reader_c::ReadMain(span_t _body, aggregate_c* _scene, renderer_c* _renderer)
{
  chunk_t chunk;
  while (NextChunk(_body, chunk)) {
    if (chunk.id == 0) return;
    if (chunk.id == tds::version_chunk) {
      // Tested where the chunk stands, so a file without a version chunk is read as well.
      if (ReadWord(chunk.body) != 3) Throw(file_error_c::cause_unknown_format);
    } else if (chunk.id == tds::editor_chunk) {
      ReadEditor(chunk.body, _scene, _renderer);
    }
  }
}

void three_ds_reader_c::ReadEditor(span_t _body, aggregate_c* _scene, renderer_c* _renderer)
{
  // Null when the aggregate is not a scene. Ambient and background colours are then read but not
  // stored, while objects are still added.
  scene_c* scene = dynamic_cast<scene_c*>(_scene);
  vector3_c solid_background;
  // The colour and the chunk that turns it on may come in either order, so the background is set
  // after the loop.
  bool use_solid_background = false;
  chunk_t chunk;
  while (NextChunk(_body, chunk)) {
    if (chunk.id == 0) break;
    switch (chunk.id) {
    case tds::mesh_version_chunk:
      if (ReadWord(chunk.body) != 3) Throw(file_error_c::cause_unknown_format);
      break;
    case tds::solid_background_chunk: solid_background = ReadColorChunk(chunk.body); break;
    case tds::use_solid_background_chunk: use_solid_background = true; break;
    case tds::ambient_light_chunk: {
      const vector3_c ambient = ReadColorChunk(chunk.body);
      if (scene != nullptr) scene->ambient_color = ambient;
      break;
    }
    case tds::named_object_chunk: ReadNamedObject(chunk.body, _scene, _renderer); break;
    case tds::material_chunk: ReadMaterial(chunk.body, _renderer); break;
    default: break;
    }
  }
  if (use_solid_background && scene != nullptr) scene->background_color = solid_background;
}

// The text at the front names whatever follows, and the first light, camera or nonempty mesh ends
// the search. Until it is added, the new object belongs to a unique_ptr, so an error thrown while
// reading frees it; release then hands it to the aggregate.
void three_ds_reader_c::ReadNamedObject(span_t _body, aggregate_c* _scene, renderer_c* _renderer)
{
  const string_c name = ReadText(_body);
  chunk_t chunk;
  while (NextChunk(_body, chunk)) {
    if (chunk.id == tds::triangle_mesh_chunk) {
      auto object = std::make_unique<geom_object_c>(name.GetData(), _renderer);
      // An empty mesh does not end the search, so a light or camera later in the same block still
      // counts.
      if (ReadMesh(chunk.body, object.get(), _renderer)) {
        _scene->AddObject(object.release());
        return;
      }
    } else if (chunk.id == tds::light_chunk) {
      auto light = std::make_unique<light_c>(name.GetData());
      ReadLight(chunk.body, light.get());
      _scene->AddLight(light.release());
      return;
    } else if (chunk.id == tds::camera_chunk) {
      auto camera = std::make_unique<camera_c>(name.GetData());
      ReadCamera(chunk.body, camera.get());
      _scene->AddCamera(camera.release());
      return;
    }
  }
}

void three_ds_reader_c::ReadLight(span_t _body, light_c* _light) const
{
  // The position stands before the chunks and must be set first, because ReadSpotLight aims from
  // it.
  _light->position = ReadPoint(_body);
  _light->SetType(light_point);
  // Applied after the loop, so that an intensity chunk behind the off chunk cannot turn the light
  // on again.
  bool off = false;
  chunk_t chunk;
  while (NextChunk(_body, chunk)) {
    if (chunk.id == 0) break;
    switch (chunk.id) {
    case tds::color_float: {
      const float red = ReadFloat(chunk.body);
      const float green = ReadFloat(chunk.body);
      _light->SetColor(vector3_c(red, green, ReadFloat(chunk.body)));
      break;
    }
    case tds::color_24: _light->SetColor(ReadColor24(chunk.body)); break;
    case tds::spot_light_chunk: ReadSpotLight(chunk.body, _light); break;
    case tds::light_off_chunk: off = true; break;
    case tds::light_intensity_chunk: _light->SetIntensity(ReadFloat(chunk.body)); break;
    default: break;
    }
  }
  if (off) _light->SetIntensity(0.0f);
}

void three_ds_reader_c::ReadSpotLight(span_t _body, light_c* _light) const
{
  // Twenty bytes: a target point of 12 and two floats.
  if (_body.size < 20) Throw(file_error_c::cause_unexpected_end_of_file);
  const vector3_c target = ReadPoint(_body);
  const float hotspot = ReadFloat(_body);
  const float falloff = ReadFloat(_body);
  _light->SetType(light_spot);
  _light->rotation.SetDirection(target - _light->position);
  _light->SetConeAngle(falloff * tds::radians_per_degree);
  // The edge is the band between the two cones: a falloff of 45 and a hotspot of 30 leave 15
  // degrees, about 0.262 radians.
  _light->SetConeEdgeAngle((falloff - hotspot) * tds::radians_per_degree);
  chunk_t chunk;
  while (NextChunk(_body, chunk)) {
    if (chunk.id == 0) break;
    // Set after SetDirection above, with the sign turned as for a camera's roll: 10 degrees become
    // a bank of about -0.1745.
    if (chunk.id == tds::spot_roll_chunk) _light->rotation.bank = -ReadFloat(chunk.body) * tds::radians_per_degree;
  }
}

void three_ds_reader_c::ReadCamera(span_t _body, camera_c* _camera) const
{
  // Two points of 12 bytes, then roll and lens. Chunks behind them are not read.
  if (_body.size < 32) Throw(file_error_c::cause_unexpected_end_of_file);
  _camera->position = ReadPoint(_body);
  const vector3_c target = ReadPoint(_body);
  const float roll = ReadFloat(_body);
  // A lens of 48 gives a view of 50 degrees; half of it is 25, whose tangent is about 0.466, so
  // the zoom below becomes about 2.14.
  const float lens = ReadFloat(_body);
  _camera->rotation.SetDirection(target - _camera->position, -roll * tds::radians_per_degree);
  // The lens in millimetres of 35 mm film: 2400 / lens degrees of view. A
  // lens that is not positive states no view; the camera keeps its zoom.
  if (lens > 0.0f) _camera->zoom = 1.0f / std::tan(0.5f * (2400.0f / lens) * tds::radians_per_degree);
}
