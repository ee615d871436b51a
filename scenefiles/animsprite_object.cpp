/*
 * Carries the settings of an animated sprite between the scene document, the parameter list and
 * the sprite that is drawn. Loading a file and applying an edited list both end in
 * ApplyParameters, which copies the fields to the visual. Dissolve has a second route: when its
 * envelope changes, the new value goes straight to the visual.
 */
#include "scenefiles/animsprite_object.h"

#include "scene/anim_sprite.h"
#include "scenefiles/chunk_saver.h"
#include "scenefiles/effect_object_support.h"

void animsprite_object_c::OnEnvelopeChanged(int _index)
{
  parameter_object_c::OnEnvelopeChanged(_index);
  // Limited to the envelope behind dissolve, so a moving placement leaves the visual's dissolve
  // alone. The visual is null until one has been set.
  if (visual != nullptr && DrivesField(*this, _index, &dissolve))
    visual->dissolve = dissolve;
}

std::unique_ptr<parameter_object_c> animsprite_object_c::Clone()
{
  auto copy = std::make_unique<animsprite_object_c>();
  ClonePlacementInto(*copy, true);
  return copy;
}

void animsprite_object_c::CreateEnvelopes()
{
  parameter_object_c::CreateEnvelopes();
  // Added after the base's envelopes, because BindEnvelopes counts from
  // effect_first_extra_envelope. An object named "Smoke" gets "Smoke.Dissolve".
  AddEnvelope((name + ".Dissolve").GetData(), 0, parameter_envelope_other, 1.0f, 1.0f, &dissolve);
}

void animsprite_object_c::BindEnvelopes(entity_c& _target) const
{
  parameter_object_c::BindEnvelopes(_target);
  // A target of another class has no dissolve to drive; the null pointer holds its place in the
  // list of fields.
  null_object_c* node = dynamic_cast<null_object_c*>(&_target);
  BindEnvelopesTo(*this, effect_first_extra_envelope, _target, {node != nullptr ? &node->dissolve : nullptr});
}

void animsprite_object_c::Serialize(CChunkSaver& _saver, renderer_c* _renderer)
{
  parameter_object_c::Serialize(_saver, _renderer);
  _saver.ExchangeFileName("txtr", texture);
  ExchangeBool(_saver, "filt", filtering);
  _saver.ExchangeData("diss", &dissolve, 4);
  ExchangeBool(_saver, "dete", depth_test);
  _saver.ExchangeData("offs", &offset, 4);
  _saver.ExchangeData("mfps", &frames_per_second, 4);
  ExchangeBool(_saver, "loop", looping);
  ExchangeBool(_saver, "bidi", bidirectional);
  ExchangeBool(_saver, "addi", additive);
  ExchangeBool(_saver, "camf", facing_camera);
  ExchangeBool(_saver, "albl", alpha_blending);
  // Saving ends here. Loading builds the visual last, since ApplyParameters needs the fields read
  // above.
  if (_saver.GetMode() != CChunkSaver::mode_load)
    return;
  SetOwnedVisual(new anim_sprite_c(name.GetData(), _renderer));
  PushPlacementToVisual(true);
  ApplyParameters();
}

void animsprite_object_c::ExchangeParameters(parameter_list_t& _list, bool _apply)
{
  // When applying, the list holds the edited values and must not be emptied.
  if (!_apply)
    ClearParameterList(_list);
  ExchangePlacementParameters(_list, _apply, true);
  ExchangeBoolParameter(_list, "Additivity", additive, _apply);
  ExchangeBoolParameter(_list, "Alpha blending", alpha_blending, _apply);
  ExchangeBoolParameter(_list, "Depth Test", depth_test, _apply);
  ExchangeBoolParameter(_list, "Filtering", filtering, _apply);
  ExchangeFloatParameter(_list, "Dissolve", dissolve, _apply, 0.0f, 1.0f);
  ExchangeIntParameter(_list, "Offset", offset, _apply, 0, 100);
  ExchangeFloatParameter(_list, "FPS", frames_per_second, _apply, 0.0f, 100.0f);
  ExchangeBoolParameter(_list, "Looping", looping, _apply);
  ExchangeBoolParameter(_list, "Bidirectional", bidirectional, _apply);
  ExchangeBoolParameter(_list, "Facing camera", facing_camera, _apply);
  ExchangeFileParameter(_list, "Texture#multi", texture, _apply);
  if (_apply) {
    StoreValuesInEnvelopes();
    ApplyParameters();
  }
}

void animsprite_object_c::ApplyParameters()
{
  // The cast also gives null when there is no visual yet.
  anim_sprite_c* sprite = dynamic_cast<anim_sprite_c*>(visual);
  if (sprite == nullptr)
    return;
  sprite->SetFlag(sprite_additive, additive);
  sprite->dissolve = dissolve;
  sprite->SetFlag(sprite_filtering, filtering);
  sprite->SetFlag(object_depth_test, depth_test);
  sprite->SetFlag(sprite_face_camera, facing_camera);
  sprite->SetFlag(sprite_alpha_blending, alpha_blending);
  // An empty texture leaves the sprite's present color map as it is.
  if (texture.GetLength() > 0)
    sprite->SetColorMap(SplitFileSequence(texture), offset, frames_per_second, looping, bidirectional);
}
