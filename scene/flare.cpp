/*
 * Decides per frame whether a lens flare is seen, how strong and how large it is, and where its
 * secondaries lie. Cull takes the flare into camera space, and from there visibility determines
 * size, size determines the view transformation, and the secondaries are placed from the same
 * position and culled recursively. Clip planes, fog and ray hits come through one process-wide
 * query pointer, with fallbacks while none is registered. Animate should run before Cull, because
 * the secondaries are animated with the local time it stores. Chunks nest in the same way as the
 * flares, so reading and writing recurse too.
 */
#include "scene/flare.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "scene/camera.h"
#include "scene/chunk.h"
#include "scene/renderer.h"

namespace {

// Returns a reference to the pointer, so RegisterFlareSceneQuery assigns through the same function
// that the readers use. Being local to the function, it is ready even if called while other
// statics are being initialised.
const flare_scene_query_c*& FlareSceneQuery()
{
  static const flare_scene_query_c* query = nullptr;
  return query;
}

// Beyond this many screen half-widths (or half-heights) a flare that fades
// off screen is gone; it fades out over the last fifth.
constexpr float off_screen_limit = 1.2f;
// The inverse of off_screen_limit - 1, which is 1 / 0.2. The two must change together, or
// EdgeFactor no longer reaches 0 exactly at the limit.
constexpr float off_screen_fade = 5.0f;
// The occlusion samples spread this fraction of the view window around the
// flare.
constexpr float occlusion_spread = 0.005f;

float AtLeastEpsilon(float _value)
{
  // Zero, negative values and NaN all fail the comparison and become FLT_EPSILON.
  return _value > FLT_EPSILON ? _value : FLT_EPSILON;
}

// The strength left at a ratio of the screen edge distance.
float EdgeFactor(float _ratio)
{
  // A ratio of 1.1 gives 1 - 0.1 * 5 = 0.5, and 1.2 gives 0.
  return _ratio <= 1.0f ? 1.0f : 1.0f - (_ratio - 1.0f) * off_screen_fade;
}

float OffScreenFactor(const vector3_c& _position, const camera_c& _camera)
{
  // The ratio is 1 at the screen edge: with an extent of 0.5 and a depth of 10, x = 5.5 gives 1.1.
  // The depth must not be 0; Cull has already refused flares that are not beyond the near plane.
  const float a = std::fabs(_position.x / (_camera.GetHorizontalExtent() * _position.z));
  const float b = std::fabs(_position.y / (_camera.GetVerticalExtent() * _position.z));
  if (a >= off_screen_limit || b >= off_screen_limit) return 0.0f;
  // The two factors multiply, so a flare at 1.1 on both axes keeps 0.25.
  return EdgeFactor(a) * EdgeFactor(b);
}

float FogFactor(float _distance, float _start, float _end)
{
  // Testing both ends first means the division never meets an empty range, even when start equals
  // end. A fog from 10 to 30 leaves 0.75 at distance 15.
  if (_distance <= _start) return 1.0f;
  if (_distance >= _end) return 0.0f;
  return 1.0f - (_distance - _start) / (_end - _start);
}

// The share of nine rays from the camera around the flare that reach it
// unhindered: the centre weighs 1/4, the edges 1/8, the corners 1/16.
float UncoveredShare(scene_c* _scene, const camera_c& _camera, const vector3_c& _position)
{
  const flare_scene_query_c* query = FlareSceneQuery();
  if (query == nullptr) return 1.0f;
  const float reach = _position.Length();
  // Growing the spread with depth keeps the sample pattern equally wide on the screen: an extent
  // of 0.5 at depth 100 gives 0.25.
  const float spread_x = occlusion_spread * _camera.GetHorizontalExtent() * _position.z;
  const float spread_y = occlusion_spread * _camera.GetVerticalExtent() * _position.z;
  ray_t ray;
  ray.origin = _camera.GetWorldTransformation().GetTranslation();
  float share = 0.0f;
  for (int j = 1; j >= -1; --j) {
    for (int i = -1; i <= 1; ++i) {
      // The weights add up to 0.25 + 4 * 0.125 + 4 * 0.0625 = 1, so covering a single corner
      // leaves 0.9375.
      const float weight = i == 0 && j == 0 ? 0.25f : (i == 0 || j == 0 ? 0.125f : 0.0625f);
      const vector3_c target(_position.x + spread_x * static_cast<float>(i),
                             _position.y + spread_y * static_cast<float>(j), _position.z);
      // Rotation alone is right here, since the target is relative to the camera and the ray's
      // origin already carries the camera's position.
      ray.direction = target * _camera.GetWorldRotation();
      ray.direction.NormalizeExactly();
      const float hit = query->FindNearestHit(_scene, ray, reach);
      // An object hit farther away than the flare lies behind it and does not cover it.
      if (hit == FLT_MAX || hit > reach) share += weight;
    }
  }
  return share;
}

} // namespace

void RegisterFlareSceneQuery(const flare_scene_query_c* _query)
{
  // The pointer is read afresh during culling, so the query must outlive its registration.
  FlareSceneQuery() = _query;
}

flare_c::flare_c(const char* _name, renderer_c* _renderer) : sprite_c(_name, _renderer)
{
  // Drops whatever flags the base constructors set, so that a new flare starts with exactly
  // initial_flags.
  ClearAllFlags();
  null_object_c::SetFlags(initial_flags);
}

flare_c::flare_c(const flare_c& _other)
    : sprite_c(_other), intensity(_other.intensity), offset(_other.offset), flare_map(CloneMap(_other.flare_map)),
      nominal_distance(_other.nominal_distance), distortion_factor(_other.distortion_factor), size(_other.size),
      local_time(_other.local_time)
{
  secondaries.reserve(_other.secondaries.size());
  // Copying runs this constructor again for each secondary, so the whole tree is duplicated and
  // the two flares own separate secondaries.
  for (const std::unique_ptr<flare_c>& secondary : _other.secondaries)
    secondaries.push_back(std::make_unique<flare_c>(*secondary));
}

flare_c::~flare_c() = default;

float* flare_c::GetChannel(uint _index)
{
  return _index == intensity_channel ? &intensity : sprite_c::GetChannel(_index);
}

float flare_c::Animate(float _time)
{
  // Kept for CullSecondaries, which passes it on to the secondaries; without this call they would
  // be animated at an old time.
  local_time = sprite_c::Animate(_time);
  return local_time;
}

null_object_c* flare_c::Clone() const
{
  return new flare_c(*this);
}

void flare_c::Write(ofs_file_c& _file) const
{
  ofs_file_c body;
  WriteSpritePart(body);
  // ReadBody reads these four in the same order, so a change here has to be made there as well.
  body << intensity << nominal_distance << distortion_factor << offset;
  WriteMap(body, flare_map);
  for (const std::unique_ptr<flare_c>& secondary : secondaries) secondary->Write(body);
  WriteChunk(_file, flare_chunk, body);
}

void flare_c::SetRenderer(renderer_c* _renderer)
{
  sprite_c::SetRenderer(_renderer);
  if (flare_map != nullptr) flare_map->SetRenderer(_renderer);
  for (const std::unique_ptr<flare_c>& secondary : secondaries) secondary->SetRenderer(_renderer);
}

const bounding_box_c& flare_c::GetBoundingBox() const
{
  return GetSpriteCube();
}

void flare_c::CalculateViewTransformation(const camera_c& _camera)
{
  matrix34_c local = GetScaleAndBank();
  // Applied after the bank, so the stretch follows the screen's axes and does not turn with the
  // flare. A distortion of 2 at size 3 scales by 6 across and 3 up. The size has to be current,
  // which is why Cull computes it first.
  local *= matrix34_c().SetScale(vector3_c(distortion_factor * size, size, 1.0f));
  view_transformation = FaceCamera(local, _camera);
}

bool flare_c::Cull(std::vector<null_object_c*>& _solid, std::vector<null_object_c*>& _translucent,
                   scene_c* _scene, const camera_c& _camera, uint _clip_flags, int _depth)
{
  // Cleared before the first test so that each early return leaves no clip flags from an earlier
  // frame; they are set again once the flare is accepted.
  SetClipFlags(0);
  if ((GetFlags() & object_visible) == 0 || !(dissolve < 1.0f)) return false;
  const vector3_c position = GetWorldTransformation().GetTranslation() * _camera.GetInverseWorldTransformation();
  float near_clip = 1.0f;
  float far_clip = FLT_MAX;
  if (const flare_scene_query_c* query = FlareSceneQuery(); query != nullptr)
    query->GetClipPlanes(_scene, near_clip, far_clip);
  // Excludes the near plane and includes the far one. Writing it as a negated condition also
  // refuses a NaN depth.
  if (!(position.z > near_clip && position.z <= far_clip)) return false;
  const float visibility = CalculateVisibility(_scene, _camera, position, _depth);
  if (!(visibility > 0.0f)) return false;
  size = CalculateSize(_camera, position, visibility);
  CalculateViewTransformation(_camera);
  if (!(GetTotalDissolve() < 1.0f)) return false;
  const uint clip_flags = ClipSquare(_camera, _clip_flags);
  if (clip_flags == 0) return false;
  // Reached after the main flare has passed its tests, so a refused flare takes its secondaries
  // with it. Accepted secondaries enter the translucent list ahead of this flare.
  CullSecondaries(_solid, _translucent, _scene, _camera, position, visibility, _depth);
  _translucent.push_back(this);
  SetClipFlags(clip_flags);
  return true;
}

map_c* flare_c::GetMap() const
{
  return flare_map.get();
}

void flare_c::SetColorMap(const char* _path)
{
  // The old map goes first, so a null or empty path leaves the flare without one.
  flare_map.reset();
  if (_path == nullptr || *_path == '\0') return;
  flare_map = std::make_unique<still_map_c>(texture_def_c(_path, true, true), renderer);
  flare_map->wrap = false;
}

void flare_c::SetFlareMap(const flare_def_c& _flare_def, int _size)
{
  flare_map.reset();
  flare_map = std::make_unique<still_map_c>(texture_def_c(_flare_def, _size), renderer);
  flare_map->wrap = false;
}

void flare_c::SetNominalDistance(float _distance)
{
  nominal_distance = AtLeastEpsilon(_distance);
}

void flare_c::SetDistortionFactor(float _factor)
{
  distortion_factor = AtLeastEpsilon(_factor);
}

void flare_c::AddSecondary(flare_c* _secondary)
{
  // The list deletes what it holds, so taking this flare itself or the same flare twice would lead
  // to a double deletion. A refused flare stays with the caller.
  if (_secondary == nullptr || _secondary == this) return;
  for (const std::unique_ptr<flare_c>& secondary : secondaries)
    if (secondary.get() == _secondary) return;
  secondaries.emplace_back(_secondary);
}

flare_c* flare_c::AddSecondary(const char* _name)
{
  secondaries.push_back(std::make_unique<flare_c>(_name, renderer));
  // The list keeps ownership. The pointer stays valid as the list grows, since the vector moves
  // its unique_ptrs and not the flares.
  return secondaries.back().get();
}

flare_c* flare_c::RemoveSecondary(flare_c* _secondary)
{
  const auto found = std::find_if(secondaries.begin(), secondaries.end(),
                                  [_secondary](const std::unique_ptr<flare_c>& _entry) {
                                    return _entry.get() == _secondary;
                                  });
  if (found == secondaries.end()) return nullptr;
  // Ownership is released before the entry is erased, otherwise erase would delete the flare about
  // to be returned.
  flare_c* removed = found->release();
  secondaries.erase(found);
  return removed;
}

void flare_c::DeleteSecondary(flare_c* _secondary)
{
  // RemoveSecondary gives null for a flare that is not in the list, and deleting null does
  // nothing, so a flare owned elsewhere is left alone.
  delete RemoveSecondary(_secondary);
}

flare_c* flare_c::GetSecondary(size_t _index) const
{
  return _index < secondaries.size() ? secondaries[_index].get() : nullptr;
}

flare_c* flare_c::FindSecondary(const char* _name) const
{
  for (const std::unique_ptr<flare_c>& secondary : secondaries)
    if (secondary->name == _name) return secondary.get();
  return nullptr;
}

float flare_c::CalculateVisibility(scene_c* _scene, const camera_c& _camera, const vector3_c& _position,
                                   int _depth) const
{
  // The factors multiply onto the intensity, and the nine rays come last so that a flare already
  // faded out never casts them. Intensity 0.8, half off screen and 0.75 in fog leaves 0.3.
  float visibility = intensity;
  if (!(visibility > 0.0f)) return 0.0f;
  const uint flags = GetFlags();
  if ((flags & flare_fade_off_screen) != 0) {
    visibility *= OffScreenFactor(_position, _camera);
    if (!(visibility > 0.0f)) return 0.0f;
  }
  float fog_start = 0.0f;
  float fog_end = 0.0f;
  const flare_scene_query_c* query = FlareSceneQuery();
  if ((flags & flare_fade_in_fog) != 0 && query != nullptr && query->GetFogRange(_scene, fog_start, fog_end)) {
    visibility *= FogFactor(_position.Length(), fog_start, fog_end);
    if (!(visibility > 0.0f)) return 0.0f;
  }
  // Flares inside groups and secondaries skip the nine rays.
  if ((flags & flare_fade_behind_objects) != 0 && _depth == 0) {
    visibility *= UncoveredShare(_scene, _camera, _position);
    if (!(visibility > 0.0f)) return 0.0f;
  }
  return visibility;
}

float flare_c::CalculateSize(const camera_c& _camera, const vector3_c& _position, float _visibility) const
{
  const float base = _visibility * nominal_distance;
  if ((GetFlags() & flare_fade_with_distance) != 0) return base / _camera.zoom;
  // Multiplying by the depth cancels the perspective shrinking, so the flare keeps its size on the
  // screen. With visibility 0.5, nominal distance 2, zoom 1 and depth 10 the size is 10; with
  // flare_fade_with_distance it stays 1 and shrinks as it recedes.
  return base * _position.z / _camera.zoom;
}

void flare_c::CullSecondaries(std::vector<null_object_c*>& _solid, std::vector<null_object_c*>& _translucent,
                              scene_c* _scene, const camera_c& _camera, const vector3_c& _position,
                              float _visibility, int _depth)
{
  // The opacity of the main flare is scaled by its visibility and passed on: a total dissolve of
  // 0.2 at visibility 0.5 gives 1 - 0.8 * 0.5 = 0.6.
  const float dissolve_of_secondaries = 1.0f - (1.0f - GetTotalDissolve()) * _visibility;
  for (const std::unique_ptr<flare_c>& secondary : secondaries) {
    const float weight = secondary->offset;
    // Scales x and y by the offset and leaves the depth as it was. From (4, 2, 10) an offset of
    // -0.5 gives (-2, -1, 10), on the opposite side of the screen centre.
    const vector3_c place = _position * weight + vector3_c(0.0f, 0.0f, _position.z) * (1.0f - weight);
    secondary->Animate(local_time);
    // Set after Animate so that the computed place and dissolve replace anything the animation
    // wrote there, and before the world transformation, from which Cull takes the position.
    secondary->position = place * _camera.GetWorldTransformation();
    secondary->dissolve = dissolve_of_secondaries;
    // No parent is passed, because the place is already in world space.
    secondary->CalculateWorldTransformation(nullptr);
    secondary->Cull(_solid, _translucent, _scene, _camera, 0, _depth + 1);
  }
}

flare_c* flare_c::Read(ifs_file_c& _file, renderer_c* _renderer)
{
  return Read(_file, _renderer, 0);
}

flare_c* flare_c::Read(ifs_file_c& _file, renderer_c* _renderer, int _nesting)
{
  ifs_file_c body;
  if (OpenChunk(_file, flare_chunk, body) != chunk_open_e::opened) return nullptr;
  // Each level of secondaries is a level of recursion here and in Cull.
  if (_nesting > max_nesting) throw file_error_c(_file.GetPath(), file_error_c::cause_invalid_data);
  auto flare = std::make_unique<flare_c>(unnamed_object_name, _renderer);
  flare->ReadBody(body, _nesting);
  return flare.release();
}

flare_c* flare_c::Load(const char* _path, renderer_c* _renderer)
{
  return LoadChunkFile(_path, [_renderer](ifs_file_c& _file) { return Read(_file, _renderer); });
}

void flare_c::ReadBody(ifs_file_c& _body, int _nesting)
{
  ReadSpritePart(_body);
  // Read into locals so that the stored values pass through the setters and stay at least
  // FLT_EPSILON. Both start from the present values.
  float distance = nominal_distance;
  float factor = distortion_factor;
  _body >> intensity >> distance >> factor >> offset;
  SetNominalDistance(distance);
  SetDistortionFactor(factor);
  for (;;) {
    // The position tells the two null results of Read apart: if it moved, a chunk was consumed; if
    // not, the data are something else and are tried as a sub-chunk.
    const uint start = _body.GetPosition();
    std::unique_ptr<flare_c> secondary(Read(_body, renderer, _nesting + 1));
    if (secondary != nullptr) {
      secondaries.push_back(std::move(secondary));
      continue;
    }
    // A secondary of another version was consumed and is dropped.
    if (_body.GetPosition() != start) continue;
    uint32 tag;
    ifs_file_c block;
    // The loop ends when no further sub-chunk can be read; those with a tag other than
    // sprite_map_tag are passed over.
    if (!ReadSubChunk(_body, tag, block)) break;
    if (tag == sprite_map_tag) ReadMap(block, flare_map);
  }
}
