/*
 * Keeps a path as three parallel key envelopes, samples it for its length and its display, and
 * turns it into marker models and red lines. Saving depends on order: MeasurePath normalises the
 * key times, the envelopes are exchanged, and RenumberKeys then replaces those times. Display is
 * split in two: PlanVisual computes names and places without touching the scene, and BuildVisual
 * creates nodes from that plan. BuildVisual also stores the aggregate and renderer, which
 * ApplyParameters and Clone use to build again.
 */
#include "scenefiles/walk_path.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <stdexcept>

#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "scene/geometry_def.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/null_object.h"
#include "scene/primitive_set.h"
#include "scene/renderer.h"
#include "scenefiles/chunk_saver.h"

namespace {

constexpr int samples_per_segment = 100;
constexpr int steps_per_segment = 10;

uint NextWalkPathId()
{
  // The atomic counter keeps two paths constructed on different threads from drawing the same id.
  static std::atomic<uint> next{1};
  return next++;
}

} // namespace

walk_path_c::walk_path_c() : id(NextWalkPathId())
{
  for (int i = 0; i < 3; ++i)
    path[i] = std::make_unique<envelope_c>(Format("path%d", i).GetData());
}

uint walk_path_c::GetKeyCount() const
{
  // With 5, 4 and 6 keys the count is 4: an index below it is valid in all three envelopes.
  return static_cast<uint>(std::min({path[0]->keys.size(), path[1]->keys.size(), path[2]->keys.size()}));
}

vector3_c walk_path_c::GetPoint(uint _key) const
{
  // _key must be below GetKeyCount(); it is not checked here.
  return vector3_c(path[0]->keys[_key].value, path[1]->keys[_key].value, path[2]->keys[_key].value);
}

vector3_c walk_path_c::Evaluate(float _time) const
{
  return vector3_c(path[0]->GetValue(_time), path[1]->GetValue(_time), path[2]->GetValue(_time));
}

void walk_path_c::MeasurePath()
{
  path_length = 0.0f;
  const uint count = GetKeyCount();
  // Leaves the times of a single key alone, and keeps count - 1 below from being 0.
  if (count < 2)
    return;
  std::vector<float> cumulative(count, 0.0f);
  // Carried over from one segment to the next, so the sampled line has no gap at a key.
  vector3_c previous = GetPoint(0);
  for (uint i = 0; i + 1 < count; ++i) {
    const float start = path[0]->keys[i].time;
    const float end = path[0]->keys[i + 1].time;
    float segment = 0.0f;
    for (int k = 0; k < samples_per_segment; ++k) {
      const vector3_c sample = Evaluate(start + k * 0.01f * (end - start));
      segment += (sample - previous).Length();
      previous = sample;
    }
    path_length += segment;
    cumulative[i + 1] = path_length;
  }
  // Dividing by a length of 0 would leave the keys without a finite time.
  const bool measurable = path_length > 0.0f && std::isfinite(path_length);
  // The times change only after all the sampling, because Evaluate and the segment bounds read
  // them. Segments of length 2 and 6 give cumulative lengths 0, 2, 8 and times 0, 0.25, 1.
  for (uint i = 0; i < count; ++i) {
    const float normalised = measurable ? cumulative[i] / path_length : static_cast<float>(i) / (count - 1);
    for (const std::unique_ptr<envelope_c>& envelope : path)
      envelope->keys[i].time = normalised;
  }
}

void walk_path_c::EqualiseKeyCounts()
{
  const uint count = GetKeyCount();
  // The count is the smallest of the three sizes, so this resize can only drop trailing keys,
  // never add empty ones.
  for (const std::unique_ptr<envelope_c>& envelope : path)
    envelope->keys.resize(count);
}

void walk_path_c::Serialize(CChunkSaver& _saver, renderer_c*)
{
  const bool saving = _saver.GetMode() == CChunkSaver::mode_save;
  // Has to come before the exchange, so that "paLe" and the envelope blocks hold the fresh length
  // and the normalised times.
  if (saving)
    MeasurePath();
  ExchangeNameAndPlacement(_saver);
  _saver.ExchangeData("vksL", &key_scale, 4);
  _saver.ExchangeData("vkss", &step_scale, 4);
  _saver.ExchangeData("paLe", &path_length, 4);
  ExchangeBool(_saver, "sktg", snap_to_ground);
  _saver.ExchangeData("keIn", &interpolation, 4);
  for (const std::unique_ptr<envelope_c>& envelope : path) {
    _saver.BeginChunk("enve");
    ExchangeEnvelopeBlock(_saver, *envelope);
    _saver.EndChunk();
  }
  if (saving)
    RenumberKeys();
  else
    EqualiseKeyCounts();  // point i reads key i of all three envelopes
  // Set after the envelope blocks, so it also overrides a behaviour that loading may have put
  // there.
  for (const std::unique_ptr<envelope_c>& envelope : path)
    envelope->post_behaviour = envelope_behaviour_linear;
}

void walk_path_c::ExchangeParameters(parameter_list_t& _list, bool _apply)
{
  if (!_apply)
    ClearParameterList(_list);
  ExchangeFloatParameter(_list, "Vis Key Scale", key_scale, _apply, -FLT_MAX, FLT_MAX);
  ExchangeFloatParameter(_list, "Vis Key Step Scale", step_scale, _apply, -FLT_MAX, FLT_MAX);
  ExchangeBoolParameter(_list, "Snap keys to ground", snap_to_ground, _apply);
  ExchangeEnumParameter(_list, "Key interpolation", interpolation, _apply, interpolation_names);
  if (_apply)
    ApplyParameters();
}

void walk_path_c::ApplyParameters()
{
  for (const std::unique_ptr<envelope_c>& envelope : path)
    for (envelope_key_t& key : envelope->keys)
      key.shape = static_cast<uint>(interpolation);
  // The shape changes the curve between the keys, so a path already shown is rebuilt; one without
  // a visual stays without.
  if (visual != nullptr)
    BuildVisual(aggregate, renderer);
}

void walk_path_c::RenumberKeys()
{
  // Runs over each envelope's own size rather than the common count, so surplus keys are numbered
  // too.
  for (const std::unique_ptr<envelope_c>& envelope : path)
    for (size_t i = 0; i < envelope->keys.size(); ++i)
      envelope->keys[i].time = static_cast<float>(i + 1);
}

// Changes the keys only: markers and lines already shown keep their old heights until BuildVisual
// runs again.
void walk_path_c::SnapKeysToGround(const ground_probe_t& _probe)
{
  if (!snap_to_ground)
    return;
  const uint count = GetKeyCount();
  for (uint i = 0; i < count; ++i) {
    // The ray starts at the key itself and points down, so ground above the key is not found. A
    // key at y = 12 over ground at y = 3 ends at y = 3.
    const ray_t ray{GetPoint(i), vector3_c(0.0f, -1.0f, 0.0f)};
    vector3_c hit;
    if (!_probe(ray, ground_probe_range, hit))
      throw std::runtime_error("Couldn't find intersection for path key.");
    path[1]->keys[i].value = hit.y;
  }
}

void walk_path_c::SnapToGround(aggregate_c& _ground)
{
  SnapKeysToGround([&_ground](const ray_t& _ray, float _range, vector3_c& _hit) {
    intersection_t hit;
    if (_ground.FindNearestObject(hit, _ray, true, true, _range) == nullptr)
      return false;
    // The direction has length 1, so the distance is in world units: from y = 12 a hit at distance
    // 9 lies at y = 3.
    _hit = _ray.origin + _ray.direction * hit.distance;
    return true;
  });
}

void walk_path_c::BuildVisual(aggregate_c* _aggregate, renderer_c* _renderer)
{
  // Stored even when the method returns early below; a later ApplyParameters or Clone builds with
  // these two.
  aggregate = _aggregate;
  renderer = _renderer;
  auto* group = dynamic_cast<aggregate_c*>(visual);
  if (group == nullptr && _aggregate == nullptr)
    return;  // nowhere to show it
  // Loaded before the old visual is cleared, so a missing marker model
  // leaves the visual as it was.
  const std::unique_ptr<geom_object_c> marker(geom_object_c::Load(marker_model, _renderer, 0));
  if (group != nullptr) {
    // Only the children go. The group stays in its aggregate with its current placement, which is
    // why position, rotation and scale are set only for a new group.
    while (!group->GetObjects().empty())
      group->DeleteObject(group->GetObjects().back());
    if (_renderer != nullptr) {
      // Purging follows the deletion, because until then the old nodes still use their resources.
      _renderer->PurgeFonts();
      _renderer->PurgeGeometries();
      _renderer->PurgeTextures();
    }
  } else {
    group = new aggregate_c(name.GetData(), _renderer);
    group->position = position;
    group->rotation = rotation;
    group->scale = scale;
    _aggregate->AddObject(group);
    visual = group;
  }

  const walk_path_visual_t plan = PlanVisual();
  const auto add_marker = [&marker](aggregate_c& _key_group, const walk_path_marker_t& _place) {
    // The loaded marker serves only as a template: each place gets its own clone, and the template
    // is freed when the method ends.
    null_object_c* copy = _key_group.AddObject(marker->Clone());
    copy->name = _place.name;
    copy->position = _place.position;
    copy->scale = vector3_c(_place.scale, _place.scale, _place.scale);
  };
  for (const walk_path_key_visual_t& key : plan.keys) {
    auto key_group = std::make_unique<aggregate_c>(key.aggregate_name.GetData(), _renderer);
    add_marker(*key_group, key.key);
    for (const walk_path_marker_t& step : key.steps)
      add_marker(*key_group, step);
    group->AddObject(key_group.release());
  }

  // A path with fewer than two keys has no segment, so it gets no line object.
  if (plan.lines.empty())
    return;
  geometry_def_c geometry(plan.line_geometry_name.GetData());
  geometry.format = render_op_t(true, 0, 0, false, false, 0);
  auto lines = std::make_shared<line_set_c>();
  for (const auto& [from, to] : plan.lines) {
    // Each line brings its own two vertices, and joints are stored twice: the first line uses 0
    // and 1, the second 2 and 3.
    const uint32 first = static_cast<uint32>(lines->vertices.size());
    lines->vertices.resize(first + 2);
    lines->vertices[first].position = from;
    lines->vertices[first + 1].position = to;
    lines->lines.push_back({first, first + 1});
  }
  geometry.primitive_sets.push_back(lines);
  auto line_object = std::make_unique<geom_object_c>(name.GetData(), _renderer);
  mesh_c* mesh = line_object->CreateMesh(plan.mesh_name.GetData(), geometry);
  material_c* material = line_object->CreateMaterial(plan.material_name.GetData());
  material->color = vector3_c(1.0f, 0.0f, 0.0f);
  material->luminosity = 1.0f;
  material->diffusion = 1.0f;
  line_object->SetMeshMaterial(mesh, 0, material);
  group->AddObject(line_object.release());
}

walk_path_visual_t walk_path_c::PlanVisual() const
{
  walk_path_visual_t plan;
  const char* base = name.GetData();
  // The id at the end keeps the names of two paths called alike apart: "path" with id 26 gives
  // "path_key_lines_1a".
  plan.line_geometry_name = Format("%s_key_lines_%x", base, id);
  plan.mesh_name = Format("%s_key_lines_msh_%x", base, id);
  plan.material_name = Format("%s_key_lines_mat_%x", base, id);
  const uint count = GetKeyCount();
  for (uint i = 0; i < count; ++i) {
    walk_path_key_visual_t key;
    key.aggregate_name = Format("%s_key_aggregate_%d_%x", base, i, id);
    key.key = {Format("%s_key_%d_%x", base, i, id), GetPoint(i), key_scale};
    // The last key starts no segment and gets only its own marker, so 3 keys make 20 steps and 20
    // lines.
    if (i + 1 < count) {
      // The steps run across the segment to the next key, whatever the key
      // times are (1 apart in the editor, normalised after loading).
      const float start = path[0]->keys[i].time;
      const float span = path[0]->keys[i + 1].time - start;
      vector3_c previous = GetPoint(i);
      for (int j = 1; j <= steps_per_segment; ++j) {
        // With key times 1 and 2, step 3 is evaluated at 1.3 and step 10 at 2, the time of the
        // next key, so each run of lines ends there.
        const vector3_c point = Evaluate(start + j * span / steps_per_segment);
        // The name holds the step number but not the key's, so it repeats from one key group to
        // the next.
        key.steps.push_back({Format("%s_key_step_%d_%x", base, j, id), point, step_scale});
        plan.lines.emplace_back(previous, point);
        previous = point;
      }
    }
    plan.keys.push_back(std::move(key));
  }
  return plan;
}

std::unique_ptr<parameter_object_c> walk_path_c::Clone()
{
  auto copy = std::make_unique<walk_path_c>();
  copy->name = name;
  if (visual != nullptr) {
    copy->position = visual->position;
    copy->rotation = visual->rotation;
    copy->scale = visual->scale;
  } else {
    copy->position = position;
    copy->rotation = rotation;
    copy->scale = scale;
  }
  // The copy already has envelopes of its own from the constructor, so only their contents are
  // copied and the two paths share no keys.
  for (int i = 0; i < 3; ++i) {
    copy->path[i]->keys = path[i]->keys;
    copy->path[i]->pre_behaviour = path[i]->pre_behaviour;
    copy->path[i]->post_behaviour = path[i]->post_behaviour;
  }
  // The nodes are built anew instead of cloned, because their names must carry the copy's own id.
  // The copy's group joins the same aggregate.
  if (visual != nullptr)
    copy->BuildVisual(aggregate, renderer);
  CopyParametersTo(*copy);
  return copy;
}
