/*
 * Implements the owning and storing side of a scene: its children, maps, processes and settings,
 * how they are copied, and how they are written to and read from a chunk. The scene owns its maps
 * and processes, while the current camera and the lists of the frame are plain pointers, so each
 * removal also drops the pointers that could name the removed item. Copying and reading both bring
 * in the group's children first, because the current camera is then found among them by item id.
 * Write and ReadBody walk the same sequence of untagged values and must be changed together. A
 * query object lets flares ask for clip planes, fog and the nearest hit.
 */
#include "scene/scene.h"

#include <algorithm>
#include <cmath>

#include "scene/camera.h"
#include "scene/chunk.h"
#include "scene/flare.h"
#include "scene/light.h"
#include "scene/map.h"
#include "scene/process.h"
#include "scene/renderer.h"

namespace {

// Compile-time constants, because ReadMember uses the map tags as case labels.
constexpr uint32 illumination_map_tag = ChunkTag("lumi");
constexpr uint32 reflection_map_tag = ChunkTag("refl");
constexpr uint32 background_map_tag = ChunkTag("back");
constexpr uint32 foreground_map_tag = ChunkTag("fore");
constexpr uint32 current_camera_tag = ChunkTag("cmra");

// The tolerance is absolute and the comparison strict. From 1 upwards neighbouring floats are at
// least FLT_EPSILON apart, so there only identical values pass; a value that is not a number is
// near nothing, itself included.
bool Near(float _a, float _b)
{
  return std::fabs(_a - _b) < FLT_EPSILON;
}

// A value that is not a number fails the comparison and yields the limit, so the setters built on
// this never store one.
float AtLeast(float _value, float _limit)
{
  return _value > _limit ? _value : _limit;
}

// The map goes into a buffer of its own first, since the sub-chunk is written around finished
// content. A missing map writes nothing, and its absence from the file is what tells a reader
// there is none.
void WriteMapSubChunk(ofs_file_c& _body, uint32 _tag, const map_c* _map)
{
  if (_map == nullptr) return;
  ofs_file_c content;
  _map->Write(content);
  WriteSubChunk(_body, _tag, content);
}

// What flares ask of the scene they are culled in.
class scene_flare_query_c : public flare_scene_query_c {
public:
  void GetClipPlanes(const scene_c* _scene, float& _near, float& _far) const override
  {
    // Without a scene the answers equal the initial clip planes of scene_c: near 1, no far plane.
    _near = _scene != nullptr ? _scene->GetNearClip() : 1.0f;
    _far = _scene != nullptr ? _scene->GetFarClip() : FLT_MAX;
  }
  bool GetFogRange(const scene_c* _scene, float& _start, float& _end) const override
  {
    // On false the two outputs stay untouched, so the caller must not read them.
    if (_scene == nullptr || (_scene->GetFlags() & scene_fog) == 0) return false;
    _start = _scene->fog.start;
    _end = _scene->fog.end;
    return true;
  }
  float FindNearestHit(scene_c* _scene, const ray_t& _ray, float _max_distance) const override
  {
    if (_scene == nullptr) return FLT_MAX;
    intersection_t hit;
    // Translucent objects are left out and the precise test is asked for. The returned object is
    // ignored; only the distance left in the hit record counts.
    _scene->FindNearestVisibleObject(hit, _ray, false, true, _max_distance);
    return hit.distance;
  }
};

// Registered by address, so it needs static storage to outlive every scene made at run time. It
// holds no state, and one object serves all scenes.
const scene_flare_query_c flare_query;

} // namespace

bool fog_t::operator==(const fog_t& _other) const
{
  return mode == _other.mode && Near(color.x, _other.color.x) && Near(color.y, _other.color.y) &&
         Near(color.z, _other.color.z) && Near(start, _other.start) && Near(end, _other.end) &&
         Near(density, _other.density);
}

float GetLuminance(const vector3_c& _color)
{
  return 0.3f * _color.x + 0.59f * _color.y + 0.11f * _color.z;
}

uint GetSortBucket(float _key, float _lowest, float _scale)
{
  // Rounds to the nearest bucket instead of cutting off. With keys from 2 to 4 the scale is 1023 /
  // 2 = 511.5, so key 2.5 gives 0.5 * 511.5 = 255.75 and lands in bucket 256.
  const float position = std::nearbyint((_key - _lowest) * _scale);
  // The negated test catches negative positions as well as values that are not numbers. When all
  // keys are equal the scale is infinite, and zero times infinity ends up here.
  if (!(position >= 0.0f)) return 0; // not a number
  // Compared before the cast, because converting a float too large for the integer type is
  // undefined.
  return position < 1023.0f ? static_cast<uint>(position) : 1023u;
}

scene_c::scene_c(const char* _name, renderer_c* _renderer) : aggregate_c(_name, _renderer)
{
  SetFlags(scene_initial_flags);
  RegisterFlareSceneQuery(&flare_query);
}

scene_c::scene_c(const scene_c& _other) : aggregate_c(_other)
{
  RegisterFlareSceneQuery(&flare_query);
  // The base constructor has already copied the children, which CopyFrom needs to find the current
  // camera.
  CopyFrom(_other);
}

scene_c& scene_c::operator=(const scene_c& _other)
{
  // Without this test, assigning a scene to itself would delete the maps and processes it is about
  // to copy.
  if (this == &_other) return *this;
  // The lists and the camera pointer go before the group is assigned, so none of them can still
  // name a former child. DeleteMembers also empties the process list, to which CopyFrom only
  // appends.
  ClearFrameLists();
  DeleteMembers();
  aggregate_c::operator=(_other);
  CopyFrom(_other);
  return *this;
}

scene_c::~scene_c()
{
  ClearFrameLists();
  DeleteMembers();
}

void scene_c::ClearFrameLists()
{
  // The lists own nothing, so clearing them destroys no light or object.
  frame_lights.clear();
  visible_objects.clear();
  left_visible_objects.clear();
  solid_list.clear();
  translucent_list.clear();
  shadow_casters.clear();
}

void scene_c::DeleteMembers()
{
  for (process_c* process : processes) delete process;
  processes.clear();
  foreground_map.reset();
  background_map.reset();
  global_illumination_map.reset();
  global_reflection_map.reset();
  // The camera is a child of the group, so it is only forgotten here, not deleted.
  current_camera = nullptr;
}

// Expects the group part to be copied already and the process list to be empty.
void scene_c::CopyFrom(const scene_c& _other)
{
  ambient_color = _other.ambient_color;
  ambient_intensity = _other.ambient_intensity;
  fog = _other.fog;
  background_color = _other.background_color;
  foreground_dissolve = _other.foreground_dissolve;
  glow_intensity = _other.glow_intensity;
  viewport_x = _other.viewport_x;
  viewport_y = _other.viewport_y;
  viewport_width = _other.viewport_width;
  viewport_height = _other.viewport_height;
  aspect = _other.aspect;
  near_clip = _other.near_clip;
  far_clip = _other.far_clip;
  near_depth_weight = _other.near_depth_weight;
  far_depth_weight = _other.far_depth_weight;
  time_range_start = _other.time_range_start;
  time_range_end = _other.time_range_end;
  // Each scene owns its maps, so a copy gets clones and never shares a pointer; a missing map
  // stays missing.
  auto clone = [](const std::unique_ptr<map_c>& _map) {
    return std::unique_ptr<map_c>(_map != nullptr ? _map->Clone() : nullptr);
  };
  global_illumination_map = clone(_other.global_illumination_map);
  global_reflection_map = clone(_other.global_reflection_map);
  background_map = clone(_other.background_map);
  foreground_map = clone(_other.foreground_map);
  for (const process_c* process : _other.processes) processes.push_back(process->Clone());
  // The other scene's pointer names its own child, so it is translated through the item id into
  // the child of this scene. The cast leaves null when that item is not a camera.
  current_camera = dynamic_cast<camera_c*>(GetItem(_other.GetItemId(_other.current_camera)));
}

// --- Children.

camera_c* scene_c::AddCamera(camera_c* _camera)
{
  aggregate_c::AddCamera(_camera);
  if (current_camera == nullptr) current_camera = _camera;
  return _camera;
}

camera_c* scene_c::RemoveCamera(camera_c* _camera)
{
  // No other camera is promoted in its place; the scene stays without one until a camera is added
  // or set.
  if (_camera != nullptr && _camera == current_camera) current_camera = nullptr;
  return aggregate_c::RemoveCamera(_camera);
}

light_c* scene_c::RemoveLight(light_c* _light)
{
  frame_lights.clear();
  return aggregate_c::RemoveLight(_light);
}

null_object_c* scene_c::RemoveObject(null_object_c* _object)
{
  // Only noted here; DropLeftVisibleObjects takes all noted objects out in one pass. Searching the
  // list on each removal would make emptying a scene quadratic. With an empty list there is
  // nothing to drop later.
  if (!visible_objects.empty()) left_visible_objects.insert(_object);
  solid_list.clear();
  translucent_list.clear();
  shadow_casters.clear();
  return aggregate_c::RemoveObject(_object);
}

void scene_c::DropLeftVisibleObjects() const
{
  if (left_visible_objects.empty()) return;
  // Compares addresses only and never looks into the objects, which may have been destroyed since
  // their removal.
  std::erase_if(visible_objects,
                [this](const null_object_c* _object) { return left_visible_objects.count(_object) != 0; });
  left_visible_objects.clear();
}

void scene_c::SetCurrentCamera(camera_c* _camera)
{
  if (_camera != nullptr && GetItemId(_camera) == aggregate_no_item) return;
  current_camera = _camera;
}

// --- Maps.

std::unique_ptr<map_c> scene_c::MakeMap(const char* _path, bool _mipmapping) const
{
  // Null makes the calling setter release its former map, so an empty path is the way to remove
  // one.
  if (_path == nullptr || _path[0] == '\0') return nullptr;
  return std::make_unique<still_map_c>(texture_def_c(_path, _mipmapping, false), GetRenderer());
}

void scene_c::SetBackgroundMap(const char* _path)
{
  background_map = MakeMap(_path, false);
  if (background_map != nullptr) background_map->wrap = false;
}

void scene_c::SetForegroundMap(const char* _path)
{
  foreground_map = MakeMap(_path, false);
  if (foreground_map != nullptr) foreground_map->wrap = false;
}

void scene_c::SetGlobalIlluminationMap(const char* _path)
{
  global_illumination_map = MakeMap(_path, true);
}

void scene_c::SetGlobalReflectionMap(const char* _path)
{
  global_reflection_map = MakeMap(_path, true);
}

// --- Settings.

void scene_c::SetViewport(float _x, float _y, float _width, float _height)
{
  viewport_width = std::clamp(_width, 0.0f, 1.0f);
  viewport_height = std::clamp(_height, 0.0f, 1.0f);
  // Uses the width already clamped above, so the order matters. For x 0.8 and width 0.5 the limit
  // is 1 - 0.5, and x becomes 0.5; a negative x becomes 0.
  viewport_x = _x > 0.0f ? std::min(_x, 1.0f - viewport_width) : 0.0f;
  viewport_y = _y > 0.0f ? std::min(_y, 1.0f - viewport_height) : 0.0f;
}

void scene_c::SetClipPlanes(float _near, float _far)
{
  near_clip = AtLeast(_near, FLT_EPSILON);
  far_clip = AtLeast(_far, FLT_EPSILON);
}

void scene_c::SetDepthWeights(float _near_side, float _far_side)
{
  near_depth_weight = AtLeast(_near_side, 0.0f);
  far_depth_weight = AtLeast(_far_side, 0.0f);
}

void scene_c::SetTimeRange(float _time_offset, float _start, float _end, bool _looping)
{
  time_offset = _time_offset;
  time_range_start = _start;
  time_range_end = _end;
  SetFlag(scene_looping, _looping);
}

void scene_c::SetAspect(float _aspect)
{
  aspect = AtLeast(_aspect, FLT_EPSILON);
}

// --- Processes.

process_c* scene_c::AddProcess(process_c* _process)
{
  // Ownership passes to the scene here. Null is handed back without being stored, so ReadProcess
  // and LoadProcess can report a failure through the same call.
  if (_process != nullptr) processes.push_back(_process);
  return _process;
}

process_c* scene_c::ReadProcess(ifs_file_c& _file)
{
  return AddProcess(process_c::Read(_file));
}

process_c* scene_c::LoadProcess(const char* _path)
{
  return AddProcess(process_c::Load(_path));
}

process_c* scene_c::RemoveProcess(process_c* _process)
{
  // The test comes before the decrement, so the unsigned index stops cleanly at zero: three
  // processes are visited as 2, 1, 0. Only the last match is unlinked, and the others keep their
  // order.
  for (size_t k = processes.size(); k-- > 0;) {
    if (processes[k] != _process) continue;
    processes.erase(processes.begin() + static_cast<std::ptrdiff_t>(k));
    break;
  }
  // Returned whether or not it was found; a process that was unlinked now belongs to the caller.
  return _process;
}

void scene_c::DeleteProcess(process_c* _process)
{
  // Only a process of this scene is this scene's to destroy.
  if (std::find(processes.begin(), processes.end(), _process) == processes.end()) return;
  delete RemoveProcess(_process);
}

// --- Overrides.

null_object_c* scene_c::Clone() const
{
  return new scene_c(*this);
}

void scene_c::SetRenderer(renderer_c* _renderer)
{
  aggregate_c::SetRenderer(_renderer);
  for (map_c* map : {global_illumination_map.get(), global_reflection_map.get(), background_map.get(),
                     foreground_map.get()})
    if (map != nullptr) map->SetRenderer(_renderer);
  for (process_c* process : processes) process->SetRenderer(_renderer);
}

// --- Files.

void scene_c::Write(ofs_file_c& _file) const
{
  ofs_file_c body;
  WriteAggregatePart(body);
  body << ambient_color << ambient_intensity;
  // The fog values form a block of their own, which ReadBody opens separately from the values
  // around it.
  ofs_file_c fog_block;
  fog_block << static_cast<uchar>(fog.mode) << fog.color << fog.start << fog.end << fog.density;
  body << fog_block;
  body << background_color;
  body << foreground_dissolve << glow_intensity << viewport_x << viewport_y << viewport_width << viewport_height
       << aspect << near_clip << far_clip << near_depth_weight << far_depth_weight << time_range_start
       << time_range_end;
  WriteMapSubChunk(body, illumination_map_tag, global_illumination_map.get());
  WriteMapSubChunk(body, reflection_map_tag, global_reflection_map.get());
  WriteMapSubChunk(body, background_map_tag, background_map.get());
  WriteMapSubChunk(body, foreground_map_tag, foreground_map.get());
  if (current_camera != nullptr) {
    ofs_file_c id;
    // A pointer means nothing in a file, so the item id stands for the camera.
    id << GetItemId(current_camera);
    WriteSubChunk(body, current_camera_tag, id);
  }
  for (const process_c* process : processes) process->Write(body);
  WriteChunk(_file, scene_chunk, body);
}

void scene_c::ReadBody(ifs_file_c& _body)
{
  // Must come first: the children have to exist before a camera sub-chunk further on can be
  // resolved by id.
  ReadAggregatePart(_body);
  _body >> ambient_color >> ambient_intensity;
  ifs_file_c fog_block;
  if (ReadBlock(_body, fog_block)) {
    uchar mode = fog.mode;
    fog_block >> mode >> fog.color >> fog.start >> fog.end >> fog.density;
    fog.mode = mode;
  }
  _body >> background_color;
  _body >> foreground_dissolve >> glow_intensity >> viewport_x >> viewport_y >> viewport_width >>
      viewport_height >> aspect >> near_clip >> far_clip >> near_depth_weight >> far_depth_weight >>
      time_range_start >> time_range_end;
  // Process chunks and tagged sub-chunks are accepted in any order; fewer than four bytes cannot
  // hold a tag.
  while (_body.GetRemaining() >= 4) {
    const uint start = _body.GetPosition();
    // Null with the position moved means a process chunk was consumed without giving a process,
    // and reading goes on behind it. Null with the position unchanged means this is something
    // else, which is tried as a sub-chunk.
    if (ReadProcess(_body) != nullptr || _body.GetPosition() != start) continue;
    uint32 tag;
    ifs_file_c block;
    // Nothing more can be recognised here, and going round again would not be sure to advance.
    if (!ReadSubChunk(_body, tag, block)) break;
    ReadMember(tag, block);
  }
}

void scene_c::ReadMember(uint32 _tag, ifs_file_c& _block)
{
  if (_tag == current_camera_tag) {
    int id = aggregate_no_item;
    _block >> id;
    current_camera = dynamic_cast<camera_c*>(GetItem(id));
    return;
  }
  std::unique_ptr<map_c>* member = nullptr;
  switch (_tag) {
  case illumination_map_tag: member = &global_illumination_map; break;
  case reflection_map_tag: member = &global_reflection_map; break;
  case background_map_tag: member = &background_map; break;
  case foreground_map_tag: member = &foreground_map; break;
  // An unknown tag is skipped without harm, since its block has already been taken from the body.
  default: return;
  }
  // A map that cannot be read leaves the member as it was.
  if (map_c* map = map_c::Read(_block, GetRenderer())) member->reset(map);
}

float* scene_c::GetChannel(uint _index)
{
  // Steps on from x, so it relies on x, y and z lying next to each other in the vector. Channel
  // 133, for example, is offset 1 from 132 and gives the y of the fog colour.
  const auto component = [](vector3_c& _vector, uint _offset) { return &(&_vector.x)[_offset]; };
  if (_index >= ambient_color_channel && _index < ambient_color_channel + 3)
    return component(ambient_color, _index - ambient_color_channel);
  if (_index >= fog_color_channel && _index < fog_color_channel + 3)
    return component(fog.color, _index - fog_color_channel);
  if (_index >= background_color_channel && _index < background_color_channel + 3)
    return component(background_color, _index - background_color_channel);
  switch (_index) {
  case ambient_intensity_channel: return &ambient_intensity;
  case fog_start_channel: return &fog.start;
  case fog_end_channel: return &fog.end;
  case foreground_dissolve_channel: return &foreground_dissolve;
  case glow_intensity_channel: return &glow_intensity;
  // Indexes that are not the scene's own go to the group, whose channels lie below 128.
  default: return aggregate_c::GetChannel(_index);
  }
}

scene_c* scene_c::Read(ifs_file_c& _file, renderer_c* _renderer)
{
  // Every format, ours and the foreign ones, is told by its first bytes: an
  // empty file (a failed export, a file cut at zero) has none to probe and
  // no chunk to open, and is answered without asking anyone.
  if (_file.GetRemaining() == 0) return nullptr;
  if (const foreign_scene_reader_c* reader = FindForeignSceneReader(_file)) {
    // Held by a unique pointer until it is complete, so an exception from the reader does not leak
    // the scene.
    auto scene = std::make_unique<scene_c>(GetSceneFileTitle(_file.GetPath()).GetData(), _renderer);
    reader->Read(_file, *scene, _renderer);
    return scene.release();
  }
  ifs_file_c body;
  if (OpenChunk(_file, scene_chunk, body) != chunk_open_e::opened) return nullptr;
  // Stays alive until the function returns, and so covers the whole of ReadBody.
  nesting_guard_c guard(_file);
  auto scene = std::make_unique<scene_c>(unnamed_object_name, _renderer);
  scene->ReadBody(body);
  return scene.release();
}

scene_c* scene_c::Load(const char* _path, renderer_c* _renderer)
{
  return LoadChunkFile(_path, [&](ifs_file_c& _file) { return Read(_file, _renderer); });
}
