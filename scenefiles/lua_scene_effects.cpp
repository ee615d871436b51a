// Methods of sprites, animated sprites, flares, emitters, trails and sky
// boxes.

#include <algorithm>
#include <cfloat>

#include "scene/anim_sprite.h"
#include "scene/emitter.h"
#include "scene/flare.h"
#include "scene/sky_box.h"
#include "scene/sprite.h"
#include "scene/trail.h"
#include "scenefiles/lua_scene_support.h"

namespace lua_scene {
namespace {

// The optional tail of a sequence map: offset = 0, looping = true,
// bidirectional = false, from the argument at the index on.
struct sequence_options_t {
  int offset = 0;
  bool looping = true;
  bool bidirectional = false;
};

// Tests each position by itself, so an option left out keeps its default and the ones before it
// still count. For an animated sprite the tail starts at position 4: color_map(list, 15, 2) puts 2
// there, which gives offset 2 with looping still true and bidirectional still false.
sequence_options_t ToSequenceOptions(lua_State* _state, int _index)
{
  sequence_options_t options;
  if (Has(_state, _index)) options.offset = ToInt(_state, _index);
  if (Has(_state, _index + 1)) options.looping = ToBool(_state, _index + 1);
  if (Has(_state, _index + 2)) options.bidirectional = ToBool(_state, _index + 2);
  return options;
}

// --- Sprite.

int SpriteColorMap(lua_State* _state)
{
  // Argument 2 is read without a Has test, so unlike the properties this method has no form that
  // only reads.
  Check<sprite_c>(_state, 1, kind_sprite)->SetColorMap(ToPath(_state, 2));
  return 0;
}

// Argument 2 names a list file whose paths are handed over together, argument 3 is a number passed
// along with them, and the optional tail starts at 4. Every argument is converted before the
// sprite is touched, so an error while reading them leaves its map as it was.
int AnimSpriteColorMap(lua_State* _state)
{
  anim_sprite_c* sprite = Check<anim_sprite_c>(_state, 1, kind_anim_sprite);
  const std::vector<string_c> paths = ReadListFile(ToPath(_state, 2));
  const sequence_options_t options = ToSequenceOptions(_state, 4);
  sprite->SetColorMap(paths, options.offset, ToFloat(_state, 3), options.looping, options.bidirectional);
  return 0;
}

// --- Flare.

flare_c* Flare(lua_State* _state) { return Check<flare_c>(_state, 1, kind_flare); }

// Takes one path; the list-file form of the emitter's color_map does not exist here.
int FlareColorMap(lua_State* _state)
{
  Flare(_state)->SetColorMap(ToPath(_state, 2));
  return 0;
}

// A distance of 0 or below is raised to FLT_EPSILON (about 1.19e-7), so the setter gets a value
// above zero. The result comes from the getter and shows the value in force, not the one passed
// in.
int NominalDistance(lua_State* _state)
{
  flare_c* flare = Flare(_state);
  if (Has(_state, 2)) flare->SetNominalDistance(std::max(ToFloat(_state, 2), FLT_EPSILON));
  return Push(_state, flare->GetNominalDistance());
}

// Keeps the same floor as NominalDistance: -1 reaches the setter as FLT_EPSILON, while 0.5 passes
// unchanged.
int DistortionFactor(lua_State* _state)
{
  flare_c* flare = Flare(_state);
  if (Has(_state, 2)) flare->SetDistortionFactor(std::max(ToFloat(_state, 2), FLT_EPSILON));
  return Push(_state, flare->GetDistortionFactor());
}

// The flare in argument 2 moves from the Lua state to the flare in argument 1, so it has to be
// detached at the time of the call. Both checks come before the list changes; an error from either
// leaves the flare without the new secondary.
int AddSecondary(lua_State* _state)
{
  flare_c* flare = Flare(_state);
  flare_c* secondary = Check<flare_c>(_state, 2, kind_flare);
  CheckNotInside(flare, secondary);
  // The cast to const void* gives the address of the complete object, whichever base class the
  // pointer has. The ownership record needs that: one object must give one key from each method
  // that claims or detaches it.
  Claim(_state, dynamic_cast<const void*>(secondary), "the flare");
  flare->AddSecondary(secondary);
  return 0;
}

// The reverse of AddSecondary: the flare leaves the list and then belongs to the Lua state. A
// flare that is not a secondary of this one is ignored without an error.
int RemoveSecondary(lua_State* _state)
{
  flare_c* flare = Flare(_state);
  flare_c* secondary = Check<flare_c>(_state, 2, kind_flare);
  bool member = false;
  // Membership is settled first, because a flare held by some other owner must not be recorded as
  // detached.
  for (size_t i = 0; i < flare->GetSecondaryCount(); ++i) member = member || flare->GetSecondary(i) == secondary;
  if (!member) return 0;
  // Has to run before the removal: if it raises, the flare is still in the list and still has its
  // owner.
  CheckDetachable(_state, dynamic_cast<const void*>(secondary));
  Detach(_state, flare->RemoveSecondary(secondary));
  return 0;
}

// The count bounds the positions Secondary takes: with a count of 3 they are 0, 1 and 2.
int Secondaries(lua_State* _state) { return Push(_state, static_cast<float>(Flare(_state)->GetSecondaryCount())); }

// Argument 2 is a position or a name. The secondaries are gathered as null_object_c pointers
// because PushSceneObject, which builds the table, takes that type.
int Secondary(lua_State* _state)
{
  const flare_c* flare = Flare(_state);
  std::vector<null_object_c*> list;
  for (size_t i = 0; i < flare->GetSecondaryCount(); ++i) list.push_back(flare->GetSecondary(i));
  return PushItem(_state, 2, list, PushSceneObject);
}

// --- Emitter.

emitter_c* Emitter(lua_State* _state) { return Check<emitter_c>(_state, 1, kind_emitter); }

// One body for the word properties of the emitter; the accessor pair is fixed at compile time, so
// each pair makes its own plain function for the method table. The getter's word is returned, so a
// script can see which word is in force after the call.
template <void (emitter_c::*setter)(const char*), const char* (emitter_c::*getter)() const>
int EmitterWord(lua_State* _state)
{
  emitter_c* emitter = Emitter(_state);
  if (Has(_state, 2)) (emitter->*setter)(ToText(_state, 2));
  return Push(_state, (emitter->*getter)());
}

// Birth size comes first, death size second, both in the arguments and in the two results.
// particle_size(2) lacks the second value and so only reads; particle_size(2, 0.5) sets both.
int ParticleSize(lua_State* _state)
{
  emitter_c* emitter = Emitter(_state);
  if (Has(_state, 3)) emitter->SetParticleSize(ToFloat(_state, 2), ToFloat(_state, 3));
  Push(_state, emitter->GetBirthSize());
  return 1 + Push(_state, emitter->GetDeathSize());
}

// Works as ParticleSize does, with a birth and a death color: both go in through one setter call,
// and both are returned.
int ParticleColor(lua_State* _state)
{
  emitter_c* emitter = Emitter(_state);
  if (Has(_state, 3)) emitter->SetParticleColor(ToVector(_state, 2), ToVector(_state, 3));
  Push(_state, emitter->birth_color);
  return 1 + Push(_state, emitter->death_color);
}

// The field holds a vector while scripts deal in angles, so the value is converted on the way in
// and back again on the way out. Both conversions must stay paired, or a value read and written
// back would change.
int ParticleRotation(lua_State* _state)
{
  emitter_c* emitter = Emitter(_state);
  if (Has(_state, 2)) emitter->particle_rotation = AsVector(ToAngles(_state, 2));
  return Push(_state, AsAngles(emitter->particle_rotation));
}

// A range stored as two fields; both values are needed to change it.
template <float emitter_c::*minimum, float emitter_c::*maximum>
int EmitterRange(lua_State* _state)
{
  // velocity(1, 3) stores 1 and 3 and returns both; velocity(1) changes nothing and returns the
  // stored pair.
  emitter_c* emitter = Emitter(_state);
  if (Has(_state, 3)) {
    emitter->*minimum = ToFloat(_state, 2);
    emitter->*maximum = ToFloat(_state, 3);
  }
  Push(_state, emitter->*minimum);
  return 1 + Push(_state, emitter->*maximum);
}

// A range like those of EmitterRange, written separately because its two fields are vectors that
// scripts see as angles.
int Spin(lua_State* _state)
{
  emitter_c* emitter = Emitter(_state);
  if (Has(_state, 3)) {
    emitter->spin_min = AsVector(ToAngles(_state, 2));
    emitter->spin_max = AsVector(ToAngles(_state, 3));
  }
  Push(_state, AsAngles(emitter->spin_min));
  return 1 + Push(_state, AsAngles(emitter->spin_max));
}

// Has two forms, told apart by argument 3. color_map(path) sets one image; color_map(list, 15)
// reads a list file and sets a sequence, with the optional tail from position 4.
int EmitterColorMap(lua_State* _state)
{
  emitter_c* emitter = Emitter(_state);
  // The test decides how argument 2 is read: as the image itself, or as the list file that names
  // the images.
  if (!Has(_state, 3)) {
    emitter->SetColorMap(ToPath(_state, 2));
    return 0;
  }
  const std::vector<string_c> paths = ReadListFile(ToPath(_state, 2));
  const sequence_options_t options = ToSequenceOptions(_state, 4);
  emitter->SetColorMapSequence(paths, options.offset, ToFloat(_state, 3), options.looping, options.bidirectional);
  return 0;
}

// --- Sky box.

int SkyBoxColorMap(lua_State* _state)
{
  // Argument 2 goes through as plain text and only argument 3 is treated as a path, so the order
  // of the two matters.
  Check<sky_box_c>(_state, 1, kind_sky_box)->SetColorMap(ToText(_state, 2), ToPath(_state, 3));
  return 0;
}

} // namespace

// The null entry ends the table and must stay last. Flags are reached through null_object_c, while
// kind_sprite is the class the object is checked for.
const method_t sprite_methods[] = {
    {"face_camera", Protected<FlagProperty<null_object_c, kind_sprite, sprite_face_camera>>},
    {"additive", Protected<FlagProperty<null_object_c, kind_sprite, sprite_additive>>},
    {"alpha_blending", Protected<FlagProperty<null_object_c, kind_sprite, sprite_alpha_blending>>},
    {"alpha_threshold",
     Protected<SetterProperty<sprite_c, kind_sprite, &sprite_c::SetAlphaThreshold, &sprite_c::GetAlphaThreshold>>},
    {"color_map", Protected<SpriteColorMap>},
    {nullptr, nullptr},
};

// color_map has the same name as in sprite_methods but takes a list file and a number, and checks
// for kind_anim_sprite.
const method_t anim_sprite_methods[] = {
    {"filtering", Protected<FlagProperty<null_object_c, kind_anim_sprite, sprite_filtering>>},
    {"color_map", Protected<AnimSpriteColorMap>},
    {nullptr, nullptr},
};

// intensity and offset go straight to fields, while nominal_distance and distortion_factor need
// their own functions for the lower limit.
const method_t flare_methods[] = {
    {"intensity", Protected<FieldProperty<flare_c, kind_flare, &flare_c::intensity>>},
    {"fade_off_screen", Protected<FlagProperty<null_object_c, kind_flare, flare_fade_off_screen>>},
    {"fade_with_distance", Protected<FlagProperty<null_object_c, kind_flare, flare_fade_with_distance>>},
    {"fade_in_fog", Protected<FlagProperty<null_object_c, kind_flare, flare_fade_in_fog>>},
    {"fade_behind_objects", Protected<FlagProperty<null_object_c, kind_flare, flare_fade_behind_objects>>},
    {"glow_behind_objects", Protected<FlagProperty<null_object_c, kind_flare, object_depth_test>>},
    {"nominal_distance", Protected<NominalDistance>},
    {"distortion_factor", Protected<DistortionFactor>},
    {"color_map", Protected<FlareColorMap>},
    {"add_secondary", Protected<AddSecondary>},
    {"remove_secondary", Protected<RemoveSecondary>},
    {"secondaries", Protected<Secondaries>},
    {"secondary", Protected<Secondary>},
    {"offset", Protected<FieldProperty<flare_c, kind_flare, &flare_c::offset>>},
    {nullptr, nullptr},
};

// The minimum and maximum pairs share EmitterRange; spin and the particle_ methods have their own
// functions since their values are sizes, colors or angles.
const method_t emitter_methods[] = {
    {"particle_count",
     Protected<CountProperty<emitter_c, kind_emitter, &emitter_c::SetParticleCount, &emitter_c::GetParticleCount>>},
    {"mode", Protected<EmitterWord<&emitter_c::SetMode, &emitter_c::GetMode>>},
    {"type", Protected<EmitterWord<&emitter_c::SetType, &emitter_c::GetType>>},
    {"coordinate_system", Protected<EmitterWord<&emitter_c::SetCoordinateSystem, &emitter_c::GetCoordinateSystem>>},
    {"emission_radius",
     Protected<SetterProperty<emitter_c, kind_emitter, &emitter_c::SetEmissionRadius, &emitter_c::GetEmissionRadius>>},
    {"eruption_frequency", Protected<SetterProperty<emitter_c, kind_emitter, &emitter_c::SetEruptionFrequency,
                                                    &emitter_c::GetEruptionFrequency>>},
    {"additive", Protected<FlagProperty<null_object_c, kind_emitter, emitter_additive>>},
    {"face_camera", Protected<FlagProperty<null_object_c, kind_emitter, emitter_face_camera>>},
    {"self_target", Protected<FlagProperty<null_object_c, kind_emitter, emitter_self_target>>},
    {"particle_rotation", Protected<ParticleRotation>},
    {"particle_size", Protected<ParticleSize>},
    {"particle_color", Protected<ParticleColor>},
    {"velocity", Protected<EmitterRange<&emitter_c::velocity_min, &emitter_c::velocity_max>>},
    {"angle", Protected<EmitterRange<&emitter_c::angle_min, &emitter_c::angle_max>>},
    {"lifetime", Protected<EmitterRange<&emitter_c::lifetime_min, &emitter_c::lifetime_max>>},
    {"spin", Protected<Spin>},
    {"gravity", Protected<FieldProperty<emitter_c, kind_emitter, &emitter_c::gravity>>},
    {"color_map", Protected<EmitterColorMap>},
    {nullptr, nullptr},
};

// The numeric properties go through the accessors of trail_c, so the value returned is the one the
// trail reports after the change.
const method_t trail_methods[] = {
    {"segment_count",
     Protected<CountProperty<trail_c, kind_trail, &trail_c::SetSegmentCount, &trail_c::GetSegmentCount>>},
    {"segment_size", Protected<SetterProperty<trail_c, kind_trail, &trail_c::SetSegmentSize, &trail_c::GetSegmentSize>>},
    {"lifetime", Protected<SetterProperty<trail_c, kind_trail, &trail_c::SetLifetime, &trail_c::GetLifetime>>},
    {"measurement", Protected<SetterProperty<trail_c, kind_trail, &trail_c::SetMeasurement, &trail_c::GetMeasurement>>},
    {"additive", Protected<FlagProperty<null_object_c, kind_trail, trail_additive>>},
    {"color_map", Protected<PathAction<trail_c, kind_trail, &trail_c::SetColorMap>>},
    {nullptr, nullptr},
};

// Checked for kind_sky_box, as the one method here takes a word before the path and fits no shared
// template.
const method_t sky_box_methods[] = {
    {"color_map", Protected<SkyBoxColorMap>},
    {nullptr, nullptr},
};

} // namespace lua_scene
