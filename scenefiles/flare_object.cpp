/*
 * Holds a lens flare's settings and carries them between scene records, the parameter list,
 * envelopes and the live flare. Loading reads the records, then the flare definition, and only
 * then creates the visual, places it and applies the settings. Editing follows the same last step
 * after storing the values in the envelopes. The definition describes a texture that can be
 * painted in memory, and it is used only when generation is on and the texture size is above zero;
 * otherwise a named texture file is taken.
 */
#include "scenefiles/flare_object.h"

#include <algorithm>
#include <bit>
#include <climits>

#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "scene/flare.h"
#include "scenefiles/chunk_saver.h"
#include "scenefiles/effect_object_support.h"

namespace {

// The definition's stored size: 26 four-byte values, then three groups of
// a count and three floats.
constexpr uint64 flare_definition_size = 26 * 4 + 3 * 16;

// An int parameter over one of the definition's unsigned counts.
void ExchangeCountParameter(parameter_list_t& _list, const char* _name, uint& _field, bool _apply)
{
  // The count passes through a signed int. A stored 4000000000 would turn negative, so it is
  // capped at 2147483647 first; this also happens while the list is merely being filled, and the
  // field then keeps the capped value.
  int value = static_cast<int>(std::min<uint>(_field, INT_MAX));
  ExchangeIntParameter(_list, _name, value, _apply, 0, 30);
  // A negative entry becomes 0, since converting it to unsigned would give a huge count.
  _field = static_cast<uint>(std::max(value, 0));
}

} // namespace

void flare_object_c::OnEnvelopeChanged(int _index)
{
  // The base runs first, and the fields are then copied to the visual as it leaves them.
  parameter_object_c::OnEnvelopeChanged(_index);
  if (visual == nullptr)
    return;
  // Dissolve goes to a visual of any kind, while intensity below exists only on a flare and needs
  // the cast.
  if (DrivesField(*this, _index, &dissolve))
    visual->dissolve = dissolve;
  if (flare_c* flare = dynamic_cast<flare_c*>(visual); flare != nullptr && DrivesField(*this, _index, &intensity))
    flare->intensity = intensity;
}

std::unique_ptr<parameter_object_c> flare_object_c::Clone()
{
  auto copy = std::make_unique<flare_object_c>();
  // True includes the scale, which a flare's placement has and an emitter's does not.
  ClonePlacementInto(*copy, true);
  return copy;
}

void flare_object_c::CreateEnvelopes()
{
  parameter_object_c::CreateEnvelopes();
  // Intensity becomes envelope 9 and dissolve envelope 10, right after the nine of the base.
  // BindEnvelopes lists its fields in this order, so swapping these two lines alone would make
  // each drive the other's field.
  AddEnvelope((name + ".Intensity").GetData(), 0, parameter_envelope_other, 1.0f, 1.0f, &intensity);
  AddEnvelope((name + ".Dissolve").GetData(), 0, parameter_envelope_other, 1.0f, 1.0f, &dissolve);
}

void flare_object_c::BindEnvelopes(entity_c& _target) const
{
  // All nine placement envelopes are bound by the base, scale included.
  parameter_object_c::BindEnvelopes(_target);
  flare_c* flare = dynamic_cast<flare_c*>(&_target);
  null_object_c* node = dynamic_cast<null_object_c*>(&_target);
  // A null entry still uses up its envelope. For a target that is a node but not a flare, envelope
  // 9 is passed over and envelope 10 still reaches dissolve; leaving the null out would bind the
  // intensity envelope to dissolve.
  BindEnvelopesTo(*this, effect_first_extra_envelope, _target,
                  {flare != nullptr ? &flare->intensity : nullptr, node != nullptr ? &node->dissolve : nullptr});
}

void flare_object_c::Serialize(CChunkSaver& _saver, renderer_c* _renderer)
{
  // The base's records precede the flare's own, in saving and loading alike.
  parameter_object_c::Serialize(_saver, _renderer);
  ExchangeBool(_saver, "addi", additive);
  _saver.ExchangeData("alTh", &alpha_threshold, 4);
  ExchangeBool(_saver, "afBF", affected_by_fog);
  _saver.ExchangeFileName("txtr", texture);
  ExchangeBool(_saver, "faOS", fade_off_screen);
  ExchangeBool(_saver, "faWD", fade_with_distance);
  ExchangeBool(_saver, "faIF", fade_in_fog);
  ExchangeBool(_saver, "faBO", fade_behind_objects);
  ExchangeBool(_saver, "glBO", glow_behind_objects);
  _saver.ExchangeData("noDi", &nominal_distance, 4);
  _saver.ExchangeData("diFa", &distortion_factor, 4);
  _saver.ExchangeData("inte", &intensity, 4);
  _saver.ExchangeData("diss", &dissolve, 4);
  ExchangeBool(_saver, "geTe", generate_texture);
  _saver.ExchangeData("teSi", &texture_size, 4);
  ExchangeBool(_saver, "liWO", link_with_others);
  _saver.ExchangeData("seOF", &link_offset, 4);
  ExchangeBool(_saver, "fiIL", first_in_link);
  // This has to follow the "geTe" record: a definition that does not fit switches generation off,
  // and reading the record afterwards would switch it on again.
  ExchangeDefinition(_saver);
  if (_saver.GetMode() != CChunkSaver::mode_load)
    return;
  // The flare must exist before the next two calls, which write placement and settings into it.
  SetOwnedVisual(new flare_c(name.GetData(), _renderer));
  PushPlacementToVisual(true);
  ApplyParameters();
}

// Saves or loads the definition in a chunk of its own. When the chunk is not found on loading,
// both the definition and the generation setting stay as they were. The chunk is closed on every
// path, so the records after it are read from the right level.
void flare_object_c::ExchangeDefinition(CChunkSaver& _saver)
{
  _saver.BeginChunk("flDe");
  if (_saver.GetMode() == CChunkSaver::mode_save) {
    if (ofs_file_c* output = _saver.GetOutput())
      flare_def.Write(*output);
  } else if (ifs_file_c* input = _saver.GetInput(); input != nullptr && _saver.IsFound()) {
    // The definition starts at the next multiple of 4, and it takes 26 * 4 + 3 * 16 = 152 bytes.
    // From position 101 it starts at 104, so the chunk must end at 256 or later.
    const uint64 start = (uint64(input->GetPosition()) + 3) / 4 * 4;
    // A chunk that is too short is not read at all, which keeps the definition whole; turning
    // generation off then lets ApplyParameters fall back to the texture file.
    if (start + flare_definition_size <= _saver.GetChunkEnd())
      flare_def.Read(*input);
    else
      generate_texture = false;
  }
  _saver.EndChunk();
}

void flare_object_c::ExchangeParameters(parameter_list_t& _list, bool _apply)
{
  // Filling starts from an empty list, so entries do not pile up when the list is filled again.
  if (!_apply)
    ClearParameterList(_list);
  ExchangePlacementParameters(_list, _apply, true);
  ExchangeFloatParameter(_list, "Alpha Threshold", alpha_threshold, _apply, 0.0f, 1.0f);
  ExchangeBoolParameter(_list, "Fade Off Screen", fade_off_screen, _apply);
  ExchangeBoolParameter(_list, "Fade With Distance", fade_with_distance, _apply);
  ExchangeBoolParameter(_list, "Fade In Fog", fade_in_fog, _apply);
  ExchangeBoolParameter(_list, "Fade Behind Objects", fade_behind_objects, _apply);
  ExchangeBoolParameter(_list, "Glow Behind Objects", glow_behind_objects, _apply);
  ExchangeFloatParameter(_list, "Nominal Distance", nominal_distance, _apply, 0.0f, 50.0f);
  ExchangeBoolParameter(_list, "Link With Others", link_with_others, _apply);
  ExchangeBoolParameter(_list, "First In Link", first_in_link, _apply);
  ExchangeFloatParameter(_list, "In Link Offset", link_offset, _apply, -1.0f, 1.0f);
  ExchangeFloatParameter(_list, "Distortion Factor", distortion_factor, _apply, 0.0f, 1.0f);
  ExchangeFloatParameter(_list, "Intensity", intensity, _apply, 0.0f, 1.0f);
  ExchangeFloatParameter(_list, "Dissolve", dissolve, _apply, 0.0f, 1.0f);
  ExchangeBoolParameter(_list, "Generate Texture", generate_texture, _apply);
  // The limit is enforced again in ApplyParameters, because a size loaded from a scene never
  // passes through this list.
  ExchangeIntParameter(_list, "Texture Size", texture_size, _apply, 0, max_texture_size);
  ExchangeFileParameter(_list, "Texture", texture, _apply);
  // The definition's entries come last, after all of the flare's own, and use the same list.
  ExchangeDefinitionParameters(_list, _apply);
  if (_apply) {
    // The envelopes take the edited values before the visual does, so dissolve, intensity and
    // placement agree in both.
    StoreValuesInEnvelopes();
    ApplyParameters();
  }
}

void flare_object_c::ExchangeDefinitionParameters(parameter_list_t& _list, bool _apply)
{
  // A reference, so that applying changes the member itself and the next painted map uses the new
  // values.
  flare_def_c& d = flare_def;
  ExchangeColorParameter(_list, "Color", &d.color.x, _apply);
  ExchangeFloatParameter(_list, "Brightness", d.brightness, _apply, 0.0f, 1.0f);
  ExchangeFloatParameter(_list, "Size", d.size, _apply, 0.0f, 5.0f);
  ExchangeColorParameter(_list, "Glow color", &d.glow_color.x, _apply);
  ExchangeFloatParameter(_list, "Glow size", d.glow_size, _apply, 0.0f, 5.0f);
  ExchangeFloatParameter(_list, "Glow power", d.glow_power, _apply, 0.0f, 10.0f);
  ExchangeColorParameter(_list, "Dot color", &d.dot_color.x, _apply);
  ExchangeFloatParameter(_list, "Dot size", d.dot_size, _apply, 0.0f, 1.0f);
  ExchangeFloatParameter(_list, "Dot power", d.dot_power, _apply, 0.0f, 10.0f);
  ExchangeColorParameter(_list, "Ring color", &d.ring_color.x, _apply);
  ExchangeFloatParameter(_list, "Ring size", d.ring_size, _apply, 0.0f, 1.0f);
  ExchangeFloatParameter(_list, "Ring thickness", d.ring_thickness, _apply, 0.0f, 0.5f);
  ExchangeColorParameter(_list, "Disc color", &d.disc_color.x, _apply);
  ExchangeFloatParameter(_list, "Disc size", d.disc_size, _apply, 0.0f, 2.0f);
  ExchangeFloatParameter(_list, "Disc rim", d.disc_rim, _apply, 0.0f, 1.0f);
  ExchangeFloatParameter(_list, "Flare Rotation", d.rotation, _apply, 0.0f, std::bit_cast<float>(0x40C90FD0u));
  // The three counts are unsigned and go through the helper, which keeps the conversion to and
  // from int in range.
  ExchangeCountParameter(_list, "Primary rays", d.primary_rays, _apply);
  ExchangeFloatParameter(_list, "Primary ray size", d.primary_ray_size, _apply, 0.0f, 2.0f);
  ExchangeFloatParameter(_list, "Primary ray thickness", d.primary_ray_thickness, _apply, 0.0f, 0.5f);
  ExchangeFloatParameter(_list, "Primary ray brightness", d.primary_ray_brightness, _apply, 0.0f, 1.0f);
  ExchangeCountParameter(_list, "Secondary rays", d.secondary_rays, _apply);
  ExchangeFloatParameter(_list, "Secondary ray size", d.secondary_ray_size, _apply, 0.0f, 2.0f);
  ExchangeFloatParameter(_list, "Secondary ray thickness", d.secondary_ray_thickness, _apply, 0.0f, 0.5f);
  ExchangeFloatParameter(_list, "Secondary ray brightness", d.secondary_ray_brightness, _apply, 0.0f, 1.0f);
  ExchangeCountParameter(_list, "Streaks", d.streaks, _apply);
  ExchangeFloatParameter(_list, "Streak size", d.streak_size, _apply, 0.0f, 5.0f);
  ExchangeFloatParameter(_list, "Streak thickness", d.streak_thickness, _apply, 0.0f, 1.0f);
  ExchangeFloatParameter(_list, "Streak brightness", d.streak_brightness, _apply, 0.0f, 1.0f);
}

// Copies the settings to the flare, and does nothing for another kind of visual or none. The
// colour map is chosen last: a painted one wins when generation is on and the size is above 0, a
// named file comes second, and with neither the present map stays. Painting can therefore run
// again on each edit, whichever setting changed.
void flare_object_c::ApplyParameters()
{
  flare_c* flare = dynamic_cast<flare_c*>(visual);
  if (flare == nullptr)
    return;
  flare->SetAlphaThreshold(alpha_threshold);
  flare->SetFlag(flare_fade_off_screen, fade_off_screen);
  flare->SetFlag(flare_fade_with_distance, fade_with_distance);
  flare->SetFlag(flare_fade_in_fog, fade_in_fog);
  flare->SetFlag(flare_fade_behind_objects, fade_behind_objects);
  flare->SetFlag(object_depth_test, glow_behind_objects);
  flare->SetNominalDistance(nominal_distance);
  flare->SetDistortionFactor(distortion_factor);
  // Intensity and dissolve are written straight into the fields, the same two that
  // OnEnvelopeChanged updates while an envelope plays.
  flare->intensity = intensity;
  flare->dissolve = dissolve;
  flare->offset = link_offset;
  // The painted texture stays in memory: the game writes nothing into its
  // data tree.
  if (generate_texture && texture_size > 0)
    flare->SetFlareMap(flare_def, std::min(texture_size, max_texture_size));
  else if (texture.GetLength() > 0)
    flare->SetColorMap(texture.GetData());
}
