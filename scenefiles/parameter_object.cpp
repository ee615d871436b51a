/*
 * Keeps an editable object's placement, its animation envelopes and its visual in step, and loads,
 * saves and copies them. The object's own fields are the hub: envelopes write into them through
 * raw pointers, property sheets read and set them, and changes are pushed from there to the
 * visual. Saving runs the other way, pulling the visual's placement back first. Envelopes have to
 * be created before Advance, BindEnvelopes or a save can do anything with them, and their order in
 * the list carries meaning for both binding and the file.
 */
#include "scenefiles/parameter_object.h"

#include "scene/entity.h"
#include "scene/null_object.h"
#include "scenefiles/chunk_saver.h"
#include "scenefiles/animsprite_object.h"
#include "scenefiles/control_point_object.h"
#include "scenefiles/emitter_object.h"
#include "scenefiles/flare_object.h"
#include "scenefiles/sprite_object.h"
#include "scenefiles/vob_object.h"
#include "scenefiles/walk_path.h"

namespace {

// Sizes both placement tables. One row too many fails to compile, but a missing row is zero-filled
// and leaves null pointers that the loops would use.
constexpr int placement_envelope_count = 9;

} // namespace

parameter_object_c::~parameter_object_c()
{
  // Whoever takes the visual over must clear this flag, or it is deleted twice.
  if (owns_visual)
    delete visual;
}

void parameter_object_c::OnEnvelopeChanged(int _index)
{
  if (visual == nullptr || _index < 0 || static_cast<size_t>(_index) >= envelopes.size())
    return;
  // The field is recognised by its address, not by the envelope's kind, so an envelope on a field
  // outside the placement matches nothing here and leaves the visual alone.
  const float* target = envelopes[static_cast<size_t>(_index)]->target;
  if (target == &position.x || target == &position.y || target == &position.z)
    visual->position = position;
  else if (target == &rotation.heading || target == &rotation.pitch || target == &rotation.bank)
    visual->rotation = rotation;
  else if (target == &scale.x || target == &scale.y || target == &scale.z)
    visual->scale = scale;
}

std::unique_ptr<parameter_object_c> parameter_object_c::Clone()
{
  return nullptr;
}

void parameter_object_c::CreateEnvelopes()
{
  // Existing keys are lost here. The new envelopes point into this object's own members, so they
  // are valid only while it lives at this address.
  envelopes.clear();
  struct placement_t {
    const char* suffix;
    int component;
    int kind;
    float* target;
  };
  // The row order must match the fields table in BindEnvelopes, which pairs by index, and it also
  // decides which "env" record belongs to which channel.
  const placement_t placements[placement_envelope_count] = {
      {".Position.X", 0, parameter_envelope_position, &position.x},
      {".Position.Y", 1, parameter_envelope_position, &position.y},
      {".Position.Z", 2, parameter_envelope_position, &position.z},
      {".Rotation.H", 0, parameter_envelope_rotation, &rotation.heading},
      {".Rotation.P", 1, parameter_envelope_rotation, &rotation.pitch},
      {".Rotation.B", 2, parameter_envelope_rotation, &rotation.bank},
      {".Scale.X", 0, parameter_envelope_scale, &scale.x},
      {".Scale.Y", 1, parameter_envelope_scale, &scale.y},
      {".Scale.Z", 2, parameter_envelope_scale, &scale.z},
  };
  for (const placement_t& placement : placements) {
    const float display_scale =
        placement.kind == parameter_envelope_rotation ? parameter_envelope_c::rotation_display_scale : 1.0f;
    AddEnvelope((name + placement.suffix).GetData(), placement.component, placement.kind, display_scale, 1.0f,
                placement.target);
  }
}

void parameter_object_c::BindEnvelopes(entity_c& _target) const
{
  float* const fields[placement_envelope_count] = {
      &_target.position.x,       &_target.position.y,     &_target.position.z,
      &_target.rotation.heading, &_target.rotation.pitch, &_target.rotation.bank,
      &_target.scale.x,          &_target.scale.y,        &_target.scale.z,
  };
  // Stops at nine, so envelopes appended after the placement ones are not bound, and an object
  // whose envelopes were never created binds nothing.
  for (size_t i = 0; i < placement_envelope_count && i < envelopes.size(); ++i)
    _target.AddController(envelopes[i]->Clone(), *fields[i]);
}

void parameter_object_c::Advance(float _dt)
{
  time += _dt;
  for (size_t i = 0; i < envelopes.size(); ++i) {
    parameter_envelope_c& envelope = *envelopes[i];
    if (envelope.target == nullptr)
      continue;
    // The field is overwritten on every step: if position.x was set to 5 by hand and its envelope
    // yields 2, it becomes 2 and counts as a change.
    const float before = *envelope.target;
    *envelope.target = envelope.GetValue(time);
    if (*envelope.target != before)
      OnEnvelopeChanged(static_cast<int>(i));
  }
}

void parameter_object_c::Serialize(CChunkSaver& _saver, renderer_c*)
{
  const bool loading = _saver.GetMode() == CChunkSaver::mode_load;
  ExchangeNameAndPlacement(_saver);
  // Has to follow the name and placement, since labels are built from the name and each default
  // key takes the field's current value.
  if (loading)
    CreateEnvelopes();
  _saver.BeginChunk("Envs");
  for (const std::unique_ptr<parameter_envelope_c>& envelope : envelopes) {
    // One "env" per envelope in stored order; an envelope without its own
    // record keeps its one-key default rather than another's keys.
    _saver.BeginChunk("env");
    // The exchange must stay first in the condition because it also does the writing when saving.
    // After a successful load of three keys the flags become three zeros; a failed read keeps the
    // default key and its single flag.
    if (ExchangeEnvelopeBlock(_saver, *envelope) && loading)
      envelope->key_flags.assign(envelope->keys.size(), 0);
    _saver.EndChunk();
  }
  _saver.EndChunk();
}

void parameter_object_c::ExchangeNameAndPlacement(CChunkSaver& _saver)
{
  // The visual's placement wins over the fields, so saving can change this object. Without a
  // visual the fields are written as they stand.
  if (_saver.GetMode() == CChunkSaver::mode_save && visual != nullptr) {
    position = visual->position;
    rotation = visual->rotation;
    scale = visual->scale;
  }
  _saver.ExchangeString("name", name);
  ExchangeVector3(_saver, "posi", position);
  ExchangeEuler(_saver, "rota", rotation);
  ExchangeVector3(_saver, "scal", scale);
}

// Does nothing in the base, so a kind without its own sheet gives CopyParametersTo an empty one
// and only the user parameters are copied.
void parameter_object_c::ExchangeParameters(parameter_list_t&, bool) {}

void parameter_object_c::ApplyParameters() {}

void parameter_object_c::RenumberKeys() {}

void parameter_object_c::SnapToGround(aggregate_c&) {}

void parameter_object_c::BuildVisual(aggregate_c*, renderer_c*) {}

void parameter_object_c::AddEnvelope(const char* _label, int _component, int _kind, float _display_scale_a,
                                     float _display_scale_b, float* _target)
{
  auto envelope = std::make_unique<parameter_envelope_c>();
  envelope->label = _label;
  envelope->component = _component;
  envelope->kind = _kind;
  envelope->display_scale_a = _display_scale_a;
  envelope->display_scale_b = _display_scale_b;
  envelope->target = _target;
  envelope_key_t key;
  // An envelope without a target starts at 0, and Advance later skips it.
  key.value = _target != nullptr ? *_target : 0.0f;
  envelope->keys.push_back(key);
  envelope->key_flags.push_back(0);
  envelopes.push_back(std::move(envelope));
}

void parameter_object_c::StoreValuesInEnvelopes()
{
  // Later keys keep their values: with keys 0 and 10 and a field at 4, the envelope then holds 4
  // and 10.
  for (const std::unique_ptr<parameter_envelope_c>& envelope : envelopes)
    if (envelope->target != nullptr && !envelope->keys.empty())
      envelope->keys.front().value = *envelope->target;
}

void parameter_object_c::CopyParametersTo(parameter_object_c& _target)
{
  CopyParameterList(parameters, _target.parameters);
  parameter_list_t sheet;
  // The sheet carries values by name from this object to the target, so a target of another kind
  // takes only entries whose name and value type it shares.
  ExchangeParameters(sheet, false);
  _target.ExchangeParameters(sheet, true);
}

void parameter_object_c::SetOwnedVisual(null_object_c* _visual)
{
  // Passing the current visual again must not delete it. A visual that was not owned is merely
  // dropped.
  if (owns_visual && visual != _visual)
    delete visual;
  visual = _visual;
  owns_visual = _visual != nullptr;
}

void parameter_object_c::ExchangePlacementParameters(parameter_list_t& _list, bool _apply, bool _with_scale)
{
  ExchangeVectorParameter(_list, "Position", position, _apply);
  // The name with its marker is the lookup key in both directions; if the two differed, applying
  // would silently leave the rotation unchanged.
  ExchangeRotationParameter(_list, "Rotation#R", rotation, _apply);
  if (_with_scale)
    ExchangeVectorParameter(_list, "Scale", scale, _apply);
}

void parameter_object_c::PushPlacementToVisual(bool _with_scale)
{
  if (visual == nullptr)
    return;
  visual->position = position;
  visual->rotation = rotation;
  if (_with_scale)
    visual->scale = scale;
}

void parameter_object_c::ClonePlacementInto(parameter_object_c& _copy, bool _with_scale) const
{
  _copy.name = name;
  _copy.position = position;
  _copy.rotation = rotation;
  if (_with_scale)
    _copy.scale = scale;
  // Envelopes and user parameters are not copied here.
  if (visual != nullptr)
    _copy.SetOwnedVisual(visual->Clone());
  // Comes after the visual is set, as it does nothing without one. Without scale, the cloned
  // visual keeps the scale it came with.
  _copy.PushPlacementToVisual(_with_scale);
}

std::unique_ptr<parameter_object_c> CreateParameterObject(int _type)
{
  switch (_type) {
  case parameter_object_walk_path:
    return std::make_unique<walk_path_c>();
  case parameter_object_emitter:
    return std::make_unique<emitter_object_c>();
  case parameter_object_sprite:
    return std::make_unique<sprite_object_c>();
  case parameter_object_flare:
    return std::make_unique<flare_object_c>();
  case parameter_object_animsprite:
    return std::make_unique<animsprite_object_c>();
  case parameter_object_vob:
    return std::make_unique<vob_object_c>();
  case parameter_object_control_point:
    return std::make_unique<control_point_object_c>();
  default:
    return nullptr;
  }
}
