/*
 * Keeps a particle emitter's settings in step between scene records, an editable parameter list,
 * envelopes and the live emitter. The object's own fields are the centre: loading and editing
 * change them, and ApplyParameters then copies them all to the visual. An envelope change takes a
 * shorter path that pushes just the animated fields. The extra envelopes are matched to fields by
 * position, so the order in which they are created and the order in which they are bound must
 * agree.
 */
#include "scenefiles/emitter_object.h"

#include <cmath>

#include "scene/emitter.h"
#include "scenefiles/chunk_saver.h"
#include "scenefiles/effect_object_support.h"

namespace {

// The first six placement envelopes drive position and rotation; the remaining three are passed
// over, as an emitter is not scaled.
constexpr size_t position_rotation_envelopes = 6;

// Heading goes to x, pitch to y and bank to z, the form in which the emitter takes its particle
// rotation and spins.
vector3_c AnglesOf(const euler_c& _angles)
{
  return vector3_c(_angles.heading, _angles.pitch, _angles.bank);
}

} // namespace

uint32 RoundParticleCount(float _count)
{
  // A count from a file may be negative, huge or not a number; the emitter
  // caps what it keeps.
  if (!(_count > 0.0f))
    return 0;
  // As a float this limit is 4294967296, so every value that passes below it fits the cast, which
  // would be undefined for a larger one.
  if (_count >= 4294967295.0f)
    return 4294967295u;
  // Adding a half before the cut rounds to nearest: 2.4 gives 2, 2.5 gives 3, and 0.4 gives 0.
  return static_cast<uint32>(_count + 0.5f);
}

void emitter_object_c::OnEnvelopeChanged(int _index)
{
  // The base handles the change first; what follows copies the fields as it leaves them. Placement
  // envelopes need nothing more here.
  parameter_object_c::OnEnvelopeChanged(_index);
  emitter_c* emitter = dynamic_cast<emitter_c*>(visual);
  if (emitter == nullptr || _index < static_cast<int>(effect_first_extra_envelope))
    return;
  // The envelope is recognised by the field it points to and not by a fixed number, so this test
  // holds wherever dissolve stands among the extras.
  if (DrivesField(*this, _index, &dissolve)) {
    emitter->dissolve = dissolve;
    return;
  }
  // One end of a range changed: both go, so the range stays one.
  emitter->velocity_min = velocity_min;
  emitter->velocity_max = velocity_max;
  emitter->angle_min = angle_min;
  emitter->angle_max = angle_max;
  emitter->lifetime_min = lifetime_min;
  emitter->lifetime_max = lifetime_max;
}

std::unique_ptr<parameter_object_c> emitter_object_c::Clone()
{
  auto copy = std::make_unique<emitter_object_c>();
  // False stands for a placement without scale, and the loading and parameter code below pass the
  // same value.
  ClonePlacementInto(*copy, false);
  return copy;
}

void emitter_object_c::CreateEnvelopes()
{
  // The base's nine envelopes must exist before the extras are added, because the extras are
  // looked up from index 9 on.
  parameter_object_c::CreateEnvelopes();
  // The order here is the one BindEnvelopes relies on: dissolve is envelope 9, the velocity ends
  // are 10 and 11, the angle ends 12 and 13, the lifetime ends 14 and 15. A new entry has to go
  // into both lists at the same place.
  const struct {
    const char* suffix;
    int component;
    float* field;
  } extras[] = {
      {".Dissolve", 0, &dissolve},         {".Velocity.Min", 0, &velocity_min}, {".Velocity.Max", 2, &velocity_max},
      {".Angle.Min", 0, &angle_min},       {".Angle.Max", 2, &angle_max},       {".Lifetime.Min", 0, &lifetime_min},
      {".Lifetime.Max", 2, &lifetime_max},
  };
  for (const auto& extra : extras)
    AddEnvelope((name + extra.suffix).GetData(), extra.component, parameter_envelope_other, 1.0f, 1.0f, extra.field);
}

void emitter_object_c::BindEnvelopes(entity_c& _target) const
{
  // These are the target's own fields and not this object's, so one set of envelopes can animate
  // any entity given.
  float* const placement[position_rotation_envelopes] = {
      &_target.position.x,       &_target.position.y,     &_target.position.z,
      &_target.rotation.heading, &_target.rotation.pitch, &_target.rotation.bank,
  };
  BindEnvelopesTo(*this, 0, _target,
                  {placement[0], placement[1], placement[2], placement[3], placement[4], placement[5]});
  // A target of another kind keeps the position and rotation controllers and gets none of the
  // extras.
  emitter_c* emitter = dynamic_cast<emitter_c*>(&_target);
  if (emitter == nullptr)
    return;
  BindEnvelopesTo(*this, effect_first_extra_envelope, _target,
                  {&emitter->dissolve, &emitter->velocity_min, &emitter->velocity_max, &emitter->angle_min,
                   &emitter->angle_max, &emitter->lifetime_min, &emitter->lifetime_max});
}

void emitter_object_c::Serialize(CChunkSaver& _saver, renderer_c* _renderer)
{
  // The base's records come first in the chunk; the calls below serve both saving and loading, so
  // a change in one changes the other.
  parameter_object_c::Serialize(_saver, _renderer);
  _saver.ExchangeData("paco", &particle_count, 4);
  ExchangeBool(_saver, "expl", explosion);
  _saver.ExchangeData("erfr", &eruption_frequency, 4);
  ExchangeBool(_saver, "addi", additive);
  _saver.ExchangeData("pasS", &particle_size_start, 4);
  _saver.ExchangeData("pasE", &particle_size_end, 4);
  ExchangeVector3(_saver, "pacS", particle_color_start);
  ExchangeVector3(_saver, "pacE", particle_color_end);
  _saver.ExchangeData("vemi", &velocity_min, 4);
  _saver.ExchangeData("vemx", &velocity_max, 4);
  _saver.ExchangeData("anmi", &angle_min, 4);
  _saver.ExchangeData("anmx", &angle_max, 4);
  _saver.ExchangeData("radi", &emission_radius, 4);
  _saver.ExchangeData("limi", &lifetime_min, 4);
  _saver.ExchangeData("limx", &lifetime_max, 4);
  ExchangeVector3(_saver, "grav", gravity);
  _saver.ExchangeFileName("txtr", texture);
  _saver.ExchangeData("diss", &dissolve, 4);
  ExchangeBool(_saver, "dete", depth_test);
  ExchangeBool(_saver, "camf", facing_camera);
  ExchangeBool(_saver, "cosy", local_coordinates);
  ExchangeBool(_saver, "seTa", self_targeting);
  ExchangeEuler(_saver, "paRo", particle_rotation);
  ExchangeEuler(_saver, "miSp", minimum_spin);
  ExchangeEuler(_saver, "maSp", maximum_spin);
  // Saving ends here. The visual is made only once every record has been read, since
  // ApplyParameters copies the loaded fields into it.
  if (_saver.GetMode() != CChunkSaver::mode_load)
    return;
  SetOwnedVisual(new emitter_c(name.GetData(), _renderer));
  PushPlacementToVisual(false);
  ApplyParameters();
}

void emitter_object_c::ExchangeParameters(parameter_list_t& _list, bool _apply)
{
  // The list is emptied only when it is about to be filled; when applying, its entries are the
  // input.
  if (!_apply)
    ClearParameterList(_list);
  ExchangePlacementParameters(_list, _apply, false);
  ExchangeRotationParameter(_list, "Particle Rotation#R", particle_rotation, _apply);
  ExchangeRotationParameter(_list, "Minimum spin#R", minimum_spin, _apply);
  ExchangeRotationParameter(_list, "Maximum spin#R", maximum_spin, _apply);
  ExchangeBoolParameter(_list, "Switch to local system", local_coordinates, _apply);
  ExchangeBoolParameter(_list, "Facing camera", facing_camera, _apply);
  ExchangeBoolParameter(_list, "Depth Test", depth_test, _apply);
  // Serialize does not exchange this field, so a newly loaded emitter starts with the default,
  // true.
  ExchangeBoolParameter(_list, "Affected by fog", affected_by_fog, _apply);
  ExchangeFloatParameter(_list, "Dissolve", dissolve, _apply, 0.0f, 1.0f);
  ExchangeBoolParameter(_list, "Self targeting", self_targeting, _apply);
  // The count is edited as a float and turned into a whole number only when it is applied.
  ExchangeFloatParameter(_list, "Particles count", particle_count, _apply, 0.0f, 100.0f);
  ExchangeBoolParameter(_list, "Explosion emitter", explosion, _apply);
  ExchangeFloatParameter(_list, "Eruption frequency", eruption_frequency, _apply, 0.0f, 100.0f);
  ExchangeBoolParameter(_list, "Additivity", additive, _apply);
  ExchangeFloatParameter(_list, "Particle size start", particle_size_start, _apply, 0.0f, 1000.0f);
  ExchangeFloatParameter(_list, "Particle size end", particle_size_end, _apply, 0.0f, 1000.0f);
  ExchangeColorParameter(_list, "Particle color start", &particle_color_start.x, _apply);
  ExchangeColorParameter(_list, "Particle color end", &particle_color_end.x, _apply);
  ExchangeFloatParameter(_list, "Velocity min", velocity_min, _apply, 0.0f, 100.0f);
  ExchangeFloatParameter(_list, "Velocity max", velocity_max, _apply, 0.0f, 100.0f);
  // The upper limit is two pi, a full turn in radians.
  ExchangeFloatParameter(_list, "Angle min", angle_min, _apply, 0.0f, 6.2831855f);
  ExchangeFloatParameter(_list, "Angle max", angle_max, _apply, 0.0f, 6.2831855f);
  ExchangeFloatParameter(_list, "Emission radius", emission_radius, _apply, 0.0f, 100.0f);
  ExchangeFloatParameter(_list, "Lifetime min", lifetime_min, _apply, 0.0f, 10.0f);
  ExchangeFloatParameter(_list, "Lifetime max", lifetime_max, _apply, 0.0f, 10.0f);
  ExchangeVectorParameter(_list, "Gravity", gravity, _apply);
  ExchangeFileParameter(_list, "Texture", texture, _apply);
  if (_apply) {
    // Edited values go into the envelopes as well as the emitter, so the two agree on the animated
    // fields.
    StoreValuesInEnvelopes();
    ApplyParameters();
  }
}

// Copies every setting and not just the changed ones, so it can be called after any change.
// Without a visual, or with one that is not an emitter, it does nothing and the fields keep their
// values.
void emitter_object_c::ApplyParameters()
{
  emitter_c* emitter = dynamic_cast<emitter_c*>(visual);
  if (emitter == nullptr)
    return;
  emitter->SetParticleCount(RoundParticleCount(particle_count));
  emitter->SetMode(explosion ? emitter_explosion : emitter_eruption);
  // Set in both modes, so switching from explosion to eruption later needs no further value.
  emitter->SetEruptionFrequency(eruption_frequency);
  emitter->SetFlag(emitter_additive, additive);
  emitter->SetParticleSize(particle_size_start, particle_size_end);
  emitter->SetParticleColor(particle_color_start, particle_color_end);
  emitter->velocity_min = velocity_min;
  emitter->velocity_max = velocity_max;
  emitter->angle_min = angle_min;
  emitter->angle_max = angle_max;
  emitter->SetEmissionRadius(emission_radius);
  emitter->lifetime_min = lifetime_min;
  emitter->lifetime_max = lifetime_max;
  emitter->gravity = gravity;
  emitter->dissolve = dissolve;
  emitter->SetFlag(object_affected_by_fog, affected_by_fog);
  emitter->SetFlag(object_depth_test, depth_test);
  emitter->SetCoordinateSystem(local_coordinates ? emitter_local : emitter_world);
  emitter->SetFlag(emitter_self_target, self_targeting);
  emitter->particle_rotation = AnglesOf(particle_rotation);
  emitter->spin_min = AnglesOf(minimum_spin);
  emitter->spin_max = AnglesOf(maximum_spin);
  // An empty name leaves the emitter's present colour map alone.
  if (texture.GetLength() > 0)
    emitter->SetColorMap(texture.GetData());
  emitter->SetFlag(emitter_face_camera, facing_camera);
}
