/*
 * Keeps a water surface's settings, derives its box and grid mesh from them, and culls, draws,
 * ray-tests, saves and loads it. Setters that change the grid's shape only mark the mesh stale;
 * Cull and Write rebuild it through RebuildMesh, so several changes cost one rebuild. Waves and
 * caustics leave the mesh alone and reach the renderer through Draw, which hands over the whole
 * object with its local time. The flag water_fixed chooses between lake and open sea in the box,
 * the grid, the view transformation and the ray test. Write and ReadBody must keep the same field
 * order.
 */
#include "scene/water.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <stdexcept>

#include "foundation/random.h"
#include "scene/camera.h"
#include "scene/chunk.h"
#include "scene/local_ray.h"
#include "scene/map.h"
#include "scene/mesh.h"
#include "scene/name.h"
#include "scene/primitive_set.h"
#include "scene/renderer.h"
#include "scene/special_object.h"
#include "scene/texture_def.h"

namespace {

// Write and ReadBody both use these tags; a changed tag makes ReadBody pass over the blocks of
// files already saved.
constexpr uint32 geography_tag = ChunkTag("geog");
constexpr uint32 reflection_tag = ChunkTag("refl");
constexpr uint32 caustic_tag = ChunkTag("caus");
// Half the side of the open sea's box: far beyond any visibility range.
constexpr float sea_half_extent = 1e8f;

// A damaged file shows itself here.
const char* const scale_refused = "water \"%s\" is scaled: a water surface takes no scale";
const char* const placement_refused =
    "the open sea \"%s\" lies at x = %g, z = %g; it is always under the camera and must lie at x = z = 0";

// A NaN fails the comparison and becomes 0 as well, which a plain std::max would not promise.
float AtLeastZero(float _value)
{
  return _value > 0.0f ? _value : 0.0f;
}

// The fade of a rim of width 1 / _inverse; without a rim the surface is
// whole everywhere (an infinite inverse would make 0 × ∞ at the very edge).
float Fade(float _distance, float _inverse)
{
  if (std::isinf(_inverse)) return 1.0f;
  // For a lake of extent 100 and border 0.05 the inverse is 1 / 5 = 0.2: 2 units from the edge the
  // fade is 0.4, from 5 units on it is 1.
  return std::min(1.0f, _distance * _inverse);
}

// Each vertex gets a random grey scaled by the fade, and the fade itself as alpha: 0.5 gives
// floor(127.5) = 127. The clamp keeps both conversions within a byte even where rounding puts a
// rim vertex slightly outside.
vertex_t GridVertex(float _x, float _z, float _fade)
{
  vertex_t vertex{};
  vertex.position = vector3_c(_x, 0.0f, _z);
  const float f = std::clamp(_fade, 0.0f, 1.0f);
  const auto grey = static_cast<uint8>(std::floor(RandomFloat(1.0f, 255.0f) * f));
  vertex.color.blue = grey;
  vertex.color.green = grey;
  vertex.color.red = grey;
  vertex.color.alpha = static_cast<uint8>(std::floor(f * 255.0f));
  return vertex;
}

} // namespace

water_c::water_c(const char* _name, renderer_c* _renderer) : null_object_c(_name), renderer(_renderer)
{
  SetFlags(initial_flags);
  UpdateBoundingBox();
}

// The copy owns its own maps and mesh and shares only the renderer pointer. The wave arrays are
// copied in the body, so a new member must be added here by hand.
water_c::water_c(const water_c& _other)
    : null_object_c(_other), bounding_box(_other.bounding_box), extent(_other.extent),
      visibility_range(_other.visibility_range), border(_other.border), grid(_other.grid),
      geography_map(_other.geography_map), reflection_map(CloneOwnedMap(_other.reflection_map)),
      caustic_map(CloneOwnedMap(_other.caustic_map)), caustic_scale(_other.caustic_scale),
      caustic_intensity(_other.caustic_intensity), local_time(_other.local_time), renderer(_other.renderer)
{
  for (uint wave = 0; wave < wave_count; ++wave) {
    wave_amplitudes[wave] = _other.wave_amplitudes[wave];
    wave_lengths[wave] = _other.wave_lengths[wave];
    wave_velocities[wave] = _other.wave_velocities[wave];
  }
  if (_other.mesh != nullptr) mesh = std::make_unique<mesh_c>(*_other.mesh);
}

// Defined here because the header only declares mesh_c and map_c, and unique_ptr needs the
// complete types to delete them.
water_c::~water_c() = default;

null_object_c* water_c::Clone() const
{
  return new water_c(*this);
}

float water_c::Animate(float _time)
{
  // Kept for Draw, which passes this time on to the renderer.
  local_time = null_object_c::Animate(_time);
  return local_time;
}

void water_c::CalculateWorldTransformation(const entity_c* _parent)
{
  null_object_c::CalculateWorldTransformation(_parent);
  // The entity's transformation is computed first, since both checks read its result; when one
  // throws, the new transformation is already in place.
  if (!IsUnitScale() || !IsUniformScale()) throw std::domain_error(Format(scale_refused, name.GetData()).GetData());
  if (!IsFixed()) {
    // Only x and z are tested; the height of the open sea is free.
    const vector3_c& place = GetWorldTransformation().GetTranslation();
    if (std::fabs(place.x) > FLT_EPSILON || std::fabs(place.z) > FLT_EPSILON)
      throw std::domain_error(
          Format(placement_refused, name.GetData(), static_cast<double>(place.x), static_cast<double>(place.z))
              .GetData());
  }
}

void water_c::CalculateViewTransformation(const camera_c& _camera)
{
  // With both water and camera frozen the view transformation from the last call is kept.
  if (IsFrozen() && _camera.IsFrozen()) return;
  if (IsFixed()) {
    view_transformation.SetProduct(GetWorldTransformation(), _camera.GetInverseWorldTransformation());
    return;
  }
  // Takes the eye's x and z but not its height: an eye at (500, 20, −300) puts the middle of the
  // sea at x = 500, z = −300, at the water's own level.
  const vector3_c& eye = _camera.GetWorldTransformation().GetTranslation();
  matrix34_c under_camera;
  under_camera.SetTranslation(vector3_c(eye.x, 0.0f, eye.z));
  matrix34_c placed;
  placed.SetProduct(GetWorldTransformation(), under_camera);
  view_transformation.SetProduct(placed, _camera.GetInverseWorldTransformation());
}

// The mesh and both maps hold a renderer of their own, so a new one has to reach them as well.
void water_c::SetRenderer(renderer_c* _renderer)
{
  if (mesh != nullptr) mesh->SetRenderer(_renderer);
  if (reflection_map != nullptr) reflection_map->SetRenderer(_renderer);
  if (caustic_map != nullptr) caustic_map->SetRenderer(_renderer);
  renderer = _renderer;
}

void water_c::Draw(int)
{
  if (renderer != nullptr) renderer->DrawWater(*this, mesh.get(), local_time);
}

void water_c::DrawBoundingBox()
{
  DrawInspectionBox(renderer, bounding_box, GetViewTransformation());
}

bool water_c::Cull(std::vector<null_object_c*>&, std::vector<null_object_c*>& _translucent, scene_c*,
                   const camera_c& _camera, uint _clip_flags, int)
{
  // Cleared first, so that every early return leaves the object with no clip flags.
  SetClipFlags(0);
  // Written as a negated comparison, so a NaN dissolve is rejected along with values of 1 and
  // more.
  if ((GetFlags() & object_visible) == 0 || !(dissolve < 1.0f)) return false;
  // The stale grid is rebuilt before the null test; otherwise a water whose first mesh is still
  // pending would never be shown.
  RebuildMesh();
  if (mesh == nullptr) return false;
  // ClipBox below needs the view transformation for this camera, so it is refreshed first.
  CalculateViewTransformation(_camera);
  const uint clip_flags = _camera.ClipBox(bounding_box, GetViewTransformation(), static_cast<uint8>(_clip_flags));
  if (clip_flags == 0) return false;
  _translucent.push_back(this);
  SetClipFlags(clip_flags);
  return true;
}

bool water_c::FindNearestIntersection(intersection_t& _hit, const ray_t& _ray, bool, bool _precise,
                                      float _max_distance)
{
  // A water dissolved completely cannot be hit, just as Cull does not show it.
  if ((GetFlags() & object_ray_testable) == 0 || !(dissolve < 1.0f)) return false;
  local_ray_t reach;
  if (!ReachBox(reach, _ray, _max_distance, bounding_box, *this)) return false;
  const matrix34_c& world = GetWorldTransformation();
  const ray_t& local = reach.ray;
  vector3_c point;
  vector3_c normal(0.0f, 0.0f, 0.0f);
  if (!_precise) {
    // The coarse answer is where the ray enters the box; its normal stays the zero vector.
    point = local.origin + local.direction * reach.box_distance;
  } else {
    // Without grid cells there is no surface, and a ray parallel to the plane would divide by zero
    // below.
    if (grid < 1 || local.direction.y == 0.0f) return false;
    // The parameter at which the ray meets y = 0: from height 10 with direction.y = −2 it is 5.
    const float t = -local.origin.y / local.direction.y;
    // The negated comparisons reject NaN as well as hits behind the origin or at the limit and
    // beyond.
    if (!(t >= 0.0f) || !(t < reach.limit)) return false;
    point = local.origin + local.direction * t;
    // Removes the rounding left over from the sum, so the point lies exactly in the plane.
    point.y = 0.0f;
    // The extent and the geography map bound only a lake; the open sea is hit wherever the box
    // lets the ray through.
    if (IsFixed()) {
      const float half = extent / 2.0f;
      if (!(extent > 0.0f) || !(std::fabs(point.x) <= half) || !(std::fabs(point.z) <= half)) return false;
      if (const uint8* pixels = GetGeographyPixels(); pixels != nullptr) {
        const auto cell = [this](float _offset) {
          // With grid 4 and extent 100 an offset of 60 gives floor(2.4) = 2. The far edge, offset
          // 100, would give 4 and is clamped to the last cell, 3.
          return std::clamp(static_cast<int>(std::floor(static_cast<float>(grid) * _offset / extent)), 0, grid - 1);
        };
        const int column = cell(point.x + half);
        // Row 0 lies at the +z edge, as in BuildGrid, hence half − z rather than z + half.
        const int row = cell(half - point.z);
        if (pixels[row * grid + column] == 0) return false;
      }
    }
    // The difference of two transformed points cancels the translation and leaves the turned up
    // vector. It does not depend on the side the ray comes from.
    normal = (point + vector3_c(0.0f, 1.0f, 0.0f)) * world - point * world;
    normal.NormalizeExactly();
  }
  SetLocalHit(_hit, this, point, normal, _ray, world);
  return true;
}

void water_c::Write(ofs_file_c& _file) const
{
  // The grid is derived data; what is saved is the grid of the settings.
  const_cast<water_c*>(this)->RebuildMesh();
  // The content is gathered apart and then wrapped in one water chunk. ReadBody reads the fields
  // back in exactly this order.
  ofs_file_c body;
  WriteNullObjectPart(body);
  body << bounding_box << extent << visibility_range << border << grid;
  for (float amplitude : wave_amplitudes) body << amplitude;
  for (float length : wave_lengths) body << length;
  for (const vector3_c& velocity : wave_velocities) body << velocity;
  body << caustic_scale << caustic_intensity;
  // An absent map writes no block, and ReadBody then leaves its own map empty.
  if (geography_map.IsValid()) {
    ofs_file_c content;
    geography_map.Save(content, image_c::type_e::bmp);
    WriteSubChunk(body, geography_tag, content);
  }
  WriteMapSubChunk(body, reflection_tag, reflection_map);
  WriteMapSubChunk(body, caustic_tag, caustic_map);
  if (mesh != nullptr) mesh->Write(body);
  WriteChunk(_file, water_chunk, body);
}

void water_c::UpdateBoundingBox()
{
  // The three crests can coincide, so their amplitudes add up: 1, 0.5 and 0.25 give a box from
  // −1.75 to 1.75.
  const float h = wave_amplitudes[0] + wave_amplitudes[1] + wave_amplitudes[2];
  const float d = IsFixed() ? extent / 2.0f : sea_half_extent;
  bounding_box.Set(vector3_c(-d, -h, -d), vector3_c(d, h, d));
}

// The old mesh goes first, so settings that allow no surface leave none behind. The flag is
// cleared in that case too, or every Cull would try again.
void water_c::RebuildMesh()
{
  if ((GetFlags() & water_mesh_stale) == 0) return;
  mesh.reset();
  if (grid > 0 && (IsFixed() ? extent > 0.0f : visibility_range > 0.0f)) BuildGrid();
  ClearFlags(water_mesh_stale);
}

void water_c::BuildGrid()
{
  // A side of grid cells has grid + 1 vertices. The table maps each grid place to its vertex, −1
  // meaning that none was made.
  const int side = grid + 1;
  std::vector<int> index(static_cast<size_t>(side) * static_cast<size_t>(side), -1);
  auto set = std::make_shared<triangle_set_c>();
  const uint8* pixels = GetGeographyPixels();
  const bool fixed = IsFixed();
  const float half = fixed ? extent / 2.0f : visibility_range;
  // A lake of extent 100 with grid 4 has a step of 25 and x from −50 to 50; z runs the other way,
  // from 50 down to −50.
  const float step = 2.0f * half / static_cast<float>(grid);
  // The border is a fraction of the full width: a sea of range 1000 with border 0.05 has a rim of
  // 100, so the inverse is 0.01.
  const float inverse = 1.0f / (2.0f * half * border);
  for (int j = 0; j <= grid; ++j) {
    for (int i = 0; i <= grid; ++i) {
      const float x = -half + static_cast<float>(i) * step;
      const float z = half - static_cast<float>(j) * step;
      float fade;
      if (fixed) {
        if (pixels != nullptr) {
          // The cells around the vertex: with grid 4, j = 2 touches rows 1 and 2, while j = 0 is
          // clamped to row 0 twice and j = 4 to row 3 twice. One water cell among them is enough
          // to make the vertex.
          const int rows[2] = {std::max(j - 1, 0), std::min(j, grid - 1)};
          const int columns[2] = {std::max(i - 1, 0), std::min(i, grid - 1)};
          bool water = false;
          for (int row : rows)
            for (int column : columns) water = water || pixels[row * grid + column] != 0;
          if (!water) continue;
        }
        // The four edges multiply, so near a corner the surface fades faster: 0.4 towards two
        // edges gives 0.16.
        fade = Fade(x + half, inverse) * Fade(half - x, inverse) * Fade(z + half, inverse) *
               Fade(half - z, inverse);
      } else {
        const float distance = std::sqrt(x * x + z * z);
        // Leaves out the corners of the square, so that a disc remains.
        if (!(distance <= half)) continue;
        fade = Fade(half - distance, inverse);
      }
      // The size before push_back is the index the new vertex will get, so this line must come
      // first.
      index[static_cast<size_t>(j) * side + i] = static_cast<int>(set->vertices.size());
      set->vertices.push_back(GridVertex(x, z, fade));
    }
  }
  for (int j = 0; j < grid; ++j) {
    for (int i = 0; i < grid; ++i) {
      const int a = index[static_cast<size_t>(j) * side + i];
      const int b = index[static_cast<size_t>(j) * side + i + 1];
      const int c = index[static_cast<size_t>(j + 1) * side + i];
      const int d = index[static_cast<size_t>(j + 1) * side + i + 1];
      // A cell gives its two triangles only when all four corners exist, since a −1 must never
      // become an index.
      if (a < 0 || b < 0 || c < 0 || d < 0) continue;
      // a and b lie on the +z side, c and d below them. Both triangles share the diagonal b–c and
      // are wound so that (B − A) × (C − A) points up; swapping two indices would turn one face
      // down.
      set->triangles.push_back(
          triangle_t{static_cast<uint32>(a), static_cast<uint32>(b), static_cast<uint32>(c)});
      set->triangles.push_back(
          triangle_t{static_cast<uint32>(b), static_cast<uint32>(d), static_cast<uint32>(c)});
    }
  }
  geometry_def_c definition(name.GetData());
  definition.format = render_op_t(true, 0, 0, false, true, 0);
  definition.vertex_shader = true;
  definition.primitive_sets.push_back(set);
  // Replaces the mesh, which the water then owns.
  mesh = std::make_unique<mesh_c>(name.GetData(), definition, renderer);
}

void water_c::Fix()
{
  // The flag must change before UpdateBoundingBox, which reads it through IsFixed. The grid is
  // stale because a square replaces the disc.
  SetFlags(water_fixed);
  UpdateBoundingBox();
  SetFlags(water_mesh_stale);
}

void water_c::Unfix()
{
  // As in Fix, the flag changes first, so the box takes the size of the open sea.
  ClearFlags(water_fixed);
  UpdateBoundingBox();
  SetFlags(water_mesh_stale);
}

void water_c::SetExtent(float _extent)
{
  extent = AtLeastZero(_extent);
  UpdateBoundingBox();
  SetFlags(water_mesh_stale);
}

void water_c::SetVisibilityRange(float _range)
{
  // The box needs no update: for the open sea its half side is a constant, and for a lake it
  // follows the extent.
  visibility_range = AtLeastZero(_range);
  SetFlags(water_mesh_stale);
}

void water_c::SetBorder(float _border)
{
  // At 0.5 the rims of opposite edges meet in the middle, so the fade reaches 1 only there.
  border = std::min(AtLeastZero(_border), 0.5f);
  SetFlags(water_mesh_stale);
}

void water_c::SetGrid(int32 _grid)
{
  grid = std::clamp(_grid, 0, max_grid);
  // The map is tied to the old number of cells, so a new grid drops it, even when the value stays
  // the same.
  geography_map.Release();
  SetFlags(water_mesh_stale);
}

void water_c::SetGeographyMap(const image_c& _image)
{
  // An invalid image removes the map but keeps the grid, which makes a lake all water again.
  if (!_image.IsValid()) {
    geography_map.Release();
    SetFlags(water_mesh_stale);
    return;
  }
  image_c map(_image, format_e::grayscale);
  // The smaller side, at most max_grid, becomes the grid: 300 × 200 pixels give a 200 × 200 map,
  // 4096 × 2048 give 1024 × 1024. The conversion works on a copy, so the caller's image keeps its
  // size and format.
  const int side = std::min({map.GetWidth(), map.GetHeight(), max_grid});
  if (map.GetWidth() != side || map.GetHeight() != side) map.Scale(side, side, resample_e::bicubic);
  geography_map = map;
  grid = side;
  SetFlags(water_mesh_stale);
}

const uint8* water_c::GetGeographyPixels() const
{
  // The callers index row * grid + column, so the map must have one byte per pixel, exactly grid
  // pixels each way and no row padding. A map loaded by ReadBody with another size ends here as
  // null.
  if (!geography_map.IsValid() || geography_map.GetFormat() != format_e::grayscale ||
      geography_map.GetWidth() != grid || geography_map.GetHeight() != grid || geography_map.GetModulo() != 0)
    return nullptr;
  return geography_map.GetData();
}

void water_c::SetWaveAmplitude(uint32 _wave, float _amplitude)
{
  if (_wave >= wave_count) return;
  // Only the box depends on the amplitude; the grid is flat and stays valid.
  wave_amplitudes[_wave] = AtLeastZero(_amplitude);
  UpdateBoundingBox();
}

float water_c::GetWaveAmplitude(uint32 _wave) const
{
  return _wave < wave_count ? wave_amplitudes[_wave] : 0.0f;
}

void water_c::SetWaveLength(uint32 _wave, float _length)
{
  if (_wave >= wave_count) return;
  // Keeps the stored length above zero; zero, negative values and NaN all become FLT_EPSILON.
  wave_lengths[_wave] = _length > FLT_EPSILON ? _length : FLT_EPSILON;
}

float water_c::GetWaveLength(uint32 _wave) const
{
  return _wave < wave_count ? wave_lengths[_wave] : 0.0f;
}

void water_c::SetWaveVelocity(uint32 _wave, const vector3_c& _velocity)
{
  if (_wave < wave_count) wave_velocities[_wave] = _velocity;
}

vector3_c water_c::GetWaveVelocity(uint32 _wave) const
{
  return _wave < wave_count ? wave_velocities[_wave] : vector3_c(0.0f, 0.0f, 0.0f);
}

void water_c::SetReflectionMap(const char* _path)
{
  // The old map goes first, so a null or empty path simply removes it.
  reflection_map.reset();
  if (_path == nullptr || *_path == '\0') return;
  reflection_map = std::make_unique<still_map_c>(texture_def_c(_path, true, false), renderer);
}

void water_c::SetCausticMap(const std::vector<const char*>& _paths, float _rate)
{
  caustic_map.reset();
  if (_paths.empty()) return;
  std::vector<texture_def_c> frames;
  frames.reserve(_paths.size());
  // One texture definition per path, in the order of the list, which is the order of the frames.
  for (const char* path : _paths) frames.emplace_back(path, true, true);
  caustic_map = std::make_unique<sequent_map_c>(frames, 0, _rate, true, false, renderer);
}

void water_c::SetCausticScale(float _scale)
{
  caustic_scale = AtLeastZero(_scale);
}

void water_c::SetCausticIntensity(float _intensity)
{
  // The inner call turns NaN and negative values into 0 before the upper limit applies.
  caustic_intensity = std::min(AtLeastZero(_intensity), 1.0f);
}

// Returns null when no water chunk can be opened. The caller owns the result; until ReadBody is
// done the unique_ptr holds it, so an exception frees the half-read water.
water_c* water_c::Read(ifs_file_c& _file, renderer_c* _renderer)
{
  ifs_file_c body;
  if (OpenChunk(_file, water_chunk, body) != chunk_open_e::opened) return nullptr;
  auto water = std::make_unique<water_c>(unnamed_object_name, _renderer);
  water->ReadBody(body);
  return water.release();
}

water_c* water_c::Load(const char* _path, renderer_c* _renderer)
{
  return LoadChunkFile(_path, [_renderer](ifs_file_c& _file) { return Read(_file, _renderer); });
}

void water_c::ReadBody(ifs_file_c& _body)
{
  ReadNullObjectPart(_body);
  // Read into a local first, so that the member only ever holds a clamped grid.
  int32 read_grid = grid;
  _body >> bounding_box >> extent >> visibility_range >> border >> read_grid;
  // A later change rebuilds the grid from this value.
  grid = std::clamp(read_grid, 0, max_grid);
  for (float& amplitude : wave_amplitudes) _body >> amplitude;
  for (float& length : wave_lengths) _body >> length;
  for (vector3_c& velocity : wave_velocities) _body >> velocity;
  _body >> caustic_scale >> caustic_intensity;
  // The blocks may come in any order. Each turn tries a mesh first; if none came but the position
  // moved, something was consumed and the loop goes on. Otherwise a sub-chunk is read, and the
  // loop ends when there is none. Blocks with an unknown tag are passed over.
  for (;;) {
    const uint start = _body.GetPosition();
    if (std::unique_ptr<mesh_c> read_mesh(mesh_c::Read(_body, renderer)); read_mesh != nullptr) {
      mesh = std::move(read_mesh);
      continue;
    }
    if (_body.GetPosition() != start) continue;
    uint32 tag;
    ifs_file_c block;
    if (!ReadSubChunk(_body, tag, block)) break;
    if (tag == geography_tag) {
      geography_map.Load(block);
      // Read one byte per cell, whatever format the file held it in.
      if (geography_map.IsValid() && geography_map.GetFormat() != format_e::grayscale)
        geography_map.ChangeFormat(format_e::grayscale);
    } else if (tag == reflection_tag) {
      ReadMapSubChunk(block, renderer, reflection_map);
    } else if (tag == caustic_tag) {
      ReadMapSubChunk(block, renderer, caustic_map);
    }
  }
  // The mesh from the file counts as current; with the flag set, the next Cull would replace it by
  // a newly built grid.
  ClearFlags(water_mesh_stale);
}
