/*
 * Gives a scene node its default behaviour, its stored form and the reader that tells the drawable
 * kinds apart. The culling, collision and drawing operations here find and do nothing, so a
 * subclass overrides those it takes part in. One private body layout serves both a plain node's
 * chunk and the block nested in a subclass's data, and reading mirrors writing. The distance fade
 * is measured on the view transformation, which must therefore be brought up to date before the
 * fade is asked for.
 */
#include "scene/null_object.h"

#include <algorithm>
#include <memory>

#include "scene/aggregate.h"
#include "scene/anim_sprite.h"
#include "scene/camera.h"
#include "scene/chunk.h"
#include "scene/emitter.h"
#include "scene/flare.h"
#include "scene/forest.h"
#include "scene/geom_object.h"
#include "scene/scene.h"
#include "scene/sky_box.h"
#include "scene/sprite.h"
#include "scene/terrain.h"
#include "scene/trail.h"
#include "scene/water.h"

null_object_c::null_object_c(const char* _name) : entity_c(_name) {}

// Members are listed by hand: a new field must be added here too, or clones get its default value,
// while the defaulted assignment picks it up by itself.
null_object_c::null_object_c(const null_object_c& _other)
    : entity_c(_other), dissolve(_other.dissolve), collision_mask(_other.collision_mask),
      view_transformation(_other.view_transformation), distance_dissolve_start(_other.distance_dissolve_start),
      distance_dissolve_end(_other.distance_dissolve_end), clip_flags(_other.clip_flags), flags(_other.flags)
{
}

null_object_c* null_object_c::Clone() const
{
  // A subclass that does not override this is cloned as a plain node, without its own members.
  return new null_object_c(*this);
}

void null_object_c::Save(const char* _path) const
{
  ofs_file_c file(_path);
  // Write is virtual, so a subclass saves its own form through this same method.
  Write(file);
}

void null_object_c::Write(ofs_file_c& _file) const
{
  ofs_file_c body;
  WriteBody(body);
  WriteChunk(_file, null_object_chunk, body);
}

void null_object_c::SetRenderer(renderer_c*) {}

void null_object_c::SetFlags(uint _mask)
{
  flags |= _mask;
}

void null_object_c::ClearFlags(uint _mask)
{
  flags &= ~_mask;
}

const bounding_box_c& null_object_c::GetBoundingBox() const
{
  // Returned by reference, so it must outlive the call; one static box serves all nodes.
  static const bounding_box_c empty;
  return empty;
}

void null_object_c::CalculateViewTransformation(const camera_c& _camera)
{
  UpdateViewTransformation(view_transformation, *this, _camera);
}

bool null_object_c::Cull(std::vector<null_object_c*>&, std::vector<null_object_c*>&, scene_c*, const camera_c&,
                         uint, int)
{
  return false;
}

bool null_object_c::CollectShadowCasters(std::vector<null_object_c*>&, const camera_c&)
{
  return false;
}

bool null_object_c::CollectColliders(std::vector<null_object_c*>&, uint)
{
  return false;
}

uint null_object_c::DetectCollision(std::vector<collision_c>&, null_object_c*, bool)
{
  return 0;
}

bool null_object_c::FindNearestIntersection(intersection_t&, const ray_t&, bool, bool, float)
{
  return false;
}

void null_object_c::Draw(int) {}
void null_object_c::DrawShadowVolume() {}
void null_object_c::DrawShadowVolumeDebug() {}
void null_object_c::DrawBones() {}
void null_object_c::DrawBoundingBox() {}

float* null_object_c::GetChannel(uint _index)
{
  switch (_index) {
  case dissolve_channel: return &dissolve;
  case distance_dissolve_start_channel: return &distance_dissolve_start;
  case distance_dissolve_end_channel: return &distance_dissolve_end;
  default: return entity_c::GetChannel(_index);
  }
}

void null_object_c::SetFlag(uint _mask, bool _on)
{
  // Goes through the virtual setters, so an override of either one also sees changes made here.
  if (_on)
    SetFlags(_mask);
  else
    ClearFlags(_mask);
}

void null_object_c::ClearAllFlags()
{
  // Clears the higher bits that belong to subclasses as well.
  ClearFlags(~0u);
}

void null_object_c::SetVisibility(bool _visible, bool _ray_testable)
{
  SetFlag(object_visible, _visible);
  SetFlag(object_ray_testable, _ray_testable);
}

bool null_object_c::NeedsClipping() const
{
  // One missing bit of clip_planes is enough for true; bits outside that mask are ignored.
  return (clip_flags & clip_planes) != clip_planes;
}

void null_object_c::SetDistanceDissolve(float _start, float _end)
{
  // Written as "above 0 or else 0" so that a NaN also becomes 0. The order of the two values is
  // not checked here but in GetDistanceFactor.
  distance_dissolve_start = _start > 0.0f ? _start : 0.0f;
  distance_dissolve_end = _end > 0.0f ? _end : 0.0f;
}

float null_object_c::GetDistanceFactor() const
{
  // The negated comparison also rejects NaN and equal ends, which keeps the division below from
  // dividing by zero. With the default range, both ends FLT_MAX, setting the flag alone fades
  // nothing.
  if ((flags & object_distance_dissolve) == 0 || !(distance_dissolve_start < distance_dissolve_end)) return 0.0f;
  const float distance = view_transformation.GetTranslation().Length();
  // With a range of 10 to 30, distance 15 gives 0.25, and distance 40 gives 1.5, clamped to 1.
  const float factor =
      (distance - distance_dissolve_start) / (distance_dissolve_end - distance_dissolve_start);
  return std::clamp(factor, 0.0f, 1.0f);
}

float null_object_c::GetTotalDissolve() const
{
  if ((flags & object_distance_dissolve) == 0) return dissolve;
  // The remaining opacities multiply: a factor of 0.25 and a dissolve of 0.5 leave 0.75 × 0.5 =
  // 0.375, so the result is 0.625.
  return 1.0f - (1.0f - GetDistanceFactor()) * (1.0f - dissolve);
}

null_object_c* null_object_c::Read(ifs_file_c& _file, renderer_c* _renderer, int _index)
{
  // Geometry objects come first and alone read other indices; aggregates
  // and scenes join the order after them as they come, ahead of the special
  // objects of drawable_read_order and the plain node.
  const uint start = _file.GetPosition();
  if (null_object_c* model = geom_object_c::Read(_file, _renderer, _index)) return model;
  // A moved position means the geometry reader consumed data without yielding a model; the other
  // readers would then start at the wrong place.
  if (_file.GetPosition() != start || _index != 0) return nullptr;
  return ReadFirstAccepted<null_object_c>(
      _file, [_renderer](ifs_file_c& _input) { return aggregate_c::Read(_input, _renderer); },
      [_renderer](ifs_file_c& _input) { return scene_c::Read(_input, _renderer); },
      [_renderer](ifs_file_c& _input) { return sprite_c::Read(_input, _renderer); },
      [_renderer](ifs_file_c& _input) { return anim_sprite_c::Read(_input, _renderer); },
      [_renderer](ifs_file_c& _input) { return flare_c::Read(_input, _renderer); },
      [_renderer](ifs_file_c& _input) { return emitter_c::Read(_input, _renderer); },
      [_renderer](ifs_file_c& _input) { return trail_c::Read(_input, _renderer); },
      [_renderer](ifs_file_c& _input) { return sky_box_c::Read(_input, _renderer); },
      [_renderer](ifs_file_c& _input) { return terrain_c::Read(_input, _renderer); },
      [_renderer](ifs_file_c& _input) { return water_c::Read(_input, _renderer); },
      [_renderer](ifs_file_c& _input) { return forest_c::Read(_input, _renderer); },
      [](ifs_file_c& _input) { return ReadPlain(_input); });
}

null_object_c* null_object_c::ReadPlain(ifs_file_c& _file)
{
  ifs_file_c body;
  if (OpenChunk(_file, null_object_chunk, body) != chunk_open_e::opened) return nullptr;
  // Held by a unique_ptr so that an exception in ReadBody frees the object; release then hands
  // ownership to the caller.
  auto object = std::make_unique<null_object_c>(unnamed_object_name);
  object->ReadBody(body);
  return object.release();
}

null_object_c* null_object_c::Load(const char* _path, renderer_c* _renderer, int _index)
{
  return LoadChunkFile(_path, [&](ifs_file_c& _file) { return Read(_file, _renderer, _index); });
}

void null_object_c::WriteNullObjectPart(ofs_file_c& _file) const
{
  ofs_file_c body;
  WriteBody(body);
  _file << body;
}

void null_object_c::ReadNullObjectPart(ifs_file_c& _file)
{
  ifs_file_c body;
  ReadBlock(_file, body);
  ReadBody(body);
}

matrix34_c null_object_c::IdentityTransformation()
{
  matrix34_c identity;
  identity.SetIdentity();
  return identity;
}

void null_object_c::WriteBody(ofs_file_c& _body) const
{
  // The order of these fields is the stored format: ReadBody must take them in the same order, the
  // entity part first.
  WriteEntityPart(_body);
  _body << dissolve << distance_dissolve_start << distance_dissolve_end << collision_mask << flags;
}

void null_object_c::ReadBody(ifs_file_c& _body)
{
  ReadEntityPart(_body);
  _body >> dissolve >> distance_dissolve_start >> distance_dissolve_end >> collision_mask >> flags;
}

void UpdateViewTransformation(matrix34_c& _view, const entity_c& _node, const entity_c& _camera)
{
  // Either one not being frozen is enough to recompute. When both are, _view keeps its last value,
  // which for a node never calculated is still the identity.
  if (_node.IsFrozen() && _camera.IsFrozen()) return;
  _view.SetProduct(_node.GetWorldTransformation(), _camera.GetInverseWorldTransformation());
}
