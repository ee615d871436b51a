/*
 * Keeps a sprite's settings in fields and copies them to its sprite_c. The settings arrive from a
 * file through Serialize or from the editor's list through ExchangeParameters, and both end in
 * ApplyParameters, which updates the visual. Dissolve has a third way in: its envelope changes the
 * field, and OnEnvelopeChanged passes that single value on.
 */
#include "scenefiles/sprite_object.h"

#include "scene/sprite.h"
#include "scenefiles/chunk_saver.h"
#include "scenefiles/effect_object_support.h"

void sprite_object_c::OnEnvelopeChanged(int _index)
{
  parameter_object_c::OnEnvelopeChanged(_index);
  // Only the envelope that drives this object's dissolve field matters here; changes of the others
  // are left to the base call above.
  if (visual != nullptr && DrivesField(*this, _index, &dissolve))
    visual->dissolve = dissolve;
}

std::unique_ptr<parameter_object_c> sprite_object_c::Clone()
{
  auto copy = std::make_unique<sprite_object_c>();
  // Settings such as the texture are not copied, so those fields of the copy keep their defaults.
  ClonePlacementInto(*copy, true);
  return copy;
}

void sprite_object_c::CreateEnvelopes()
{
  // The base's envelopes must come first: BindEnvelopes counts on dissolve being the first extra
  // one. An object named "lamp" gets "lamp.Dissolve".
  parameter_object_c::CreateEnvelopes();
  AddEnvelope((name + ".Dissolve").GetData(), 0, parameter_envelope_other, 1.0f, 1.0f, &dissolve);
}

void sprite_object_c::BindEnvelopes(entity_c& _target) const
{
  parameter_object_c::BindEnvelopes(_target);
  null_object_c* node = dynamic_cast<null_object_c*>(&_target);
  // Binds the target's dissolve, not this object's own. A target that is no null_object_c gives a
  // null entry in the list.
  BindEnvelopesTo(*this, effect_first_extra_envelope, _target, {node != nullptr ? &node->dissolve : nullptr});
}

void sprite_object_c::Serialize(CChunkSaver& _saver, renderer_c* _renderer)
{
  parameter_object_c::Serialize(_saver, _renderer);
  ExchangeBool(_saver, "addi", additive);
  _saver.ExchangeData("alTh", &alpha_threshold, 4);
  _saver.ExchangeFileName("txtr", texture);
  ExchangeBool(_saver, "dete", depth_test);
  _saver.ExchangeData("diss", &dissolve, 4);
  ExchangeBool(_saver, "camf", facing_camera);
  ExchangeBool(_saver, "albl", alpha_blending);
  if (_saver.GetMode() != CChunkSaver::mode_load)
    return;
  // Made only after all records are read, because ApplyParameters copies the finished fields to
  // it.
  SetOwnedVisual(new sprite_c(name.GetData(), _renderer));
  PushPlacementToVisual(true);
  ApplyParameters();
}

void sprite_object_c::ExchangeParameters(parameter_list_t& _list, bool _apply)
{
  // When applying, the list is the source of the values and must not be emptied.
  if (!_apply)
    ClearParameterList(_list);
  ExchangePlacementParameters(_list, _apply, true);
  // Serialize does not exchange this flag, so a newly loaded sprite starts with the default, true.
  ExchangeBoolParameter(_list, "Affected by fog", affected_by_fog, _apply);
  ExchangeBoolParameter(_list, "Depth Test", depth_test, _apply);
  ExchangeFloatParameter(_list, "Dissolve", dissolve, _apply, 0.0f, 1.0f);
  ExchangeBoolParameter(_list, "Additivity", additive, _apply);
  ExchangeBoolParameter(_list, "Alpha blending", alpha_blending, _apply);
  ExchangeFloatParameter(_list, "Alpha Threshold", alpha_threshold, _apply, 0.0f, 1.0f);
  ExchangeBoolParameter(_list, "Facing camera", facing_camera, _apply);
  ExchangeFileParameter(_list, "Texture", texture, _apply);
  if (_apply) {
    // Without this, the dissolve envelope would still hold the value from before the edit.
    StoreValuesInEnvelopes();
    ApplyParameters();
  }
}

void sprite_object_c::ApplyParameters()
{
  sprite_c* sprite = dynamic_cast<sprite_c*>(visual);
  if (sprite == nullptr)
    return;
  sprite->SetFlag(sprite_additive, additive);
  sprite->SetAlphaThreshold(alpha_threshold);
  sprite->dissolve = dissolve;
  sprite->SetFlag(object_depth_test, depth_test);
  sprite->SetFlag(object_affected_by_fog, affected_by_fog);
  sprite->SetFlag(sprite_face_camera, facing_camera);
  sprite->SetFlag(sprite_alpha_blending, alpha_blending);
  // An empty name leaves the visual's colour map as it is.
  if (texture.GetLength() > 0)
    sprite->SetColorMap(texture.GetData());
}
