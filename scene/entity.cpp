/*
 * Animates a scene node's local transform and turns it into world matrices. Animate evaluates the
 * channels into position, rotation and scale, and CalculateWorldTransformation then combines these
 * with the pivots and the parent's world matrix. That pass reads the matrices of the parent and
 * the target as they stand, so both should have had their own pass first for the result to be
 * current. The entity flags tie the parts together: setters choose aiming, path following and
 * pivot steps, and the transform pass records whether the result is free of scaling. Saving and
 * loading use one block whose fields must keep the same order on both sides.
 */
#include "scene/entity.h"

#include "scene/chunk.h"

namespace {

// Callers pass 0 to 2; anything above 1 lands on z, so range checks belong in GetChannel.
float* Component(vector3_c& _v, uint _component)
{
  switch (_component) {
  case 0: return &_v.x;
  case 1: return &_v.y;
  default: return &_v.z;
  }
}

float* Component(euler_c& _angles, uint _component)
{
  switch (_component) {
  case 0: return &_angles.heading;
  case 1: return &_angles.pitch;
  default: return &_angles.bank;
  }
}

void WriteVector(ofs_file_c& _file, const vector3_c& _v)
{
  _file << _v.x << _v.y << _v.z;
}

void WriteAngles(ofs_file_c& _file, const euler_c& _angles)
{
  _file << _angles.heading << _angles.pitch << _angles.bank;
}

void ReadVector(ifs_file_c& _file, vector3_c& _v)
{
  _file >> _v.x >> _v.y >> _v.z;
}

void ReadAngles(ifs_file_c& _file, euler_c& _angles)
{
  _file >> _angles.heading >> _angles.pitch >> _angles.bank;
}

// An exact test without tolerance: a tiny pivot still counts as set, while -0.0 counts as zero.
bool IsZero(const vector3_c& _v)
{
  return _v.x == 0.0f && _v.y == 0.0f && _v.z == 0.0f;
}

} // namespace

// Identity matrices give children and aiming entities something valid to read before the first
// transform pass.
entity_c::entity_c(const char* _name) : name_c(_name)
{
  world_transformation.SetIdentity();
  world_rotation.SetIdentity();
  inverse_world_transformation.SetIdentity();
  inverse_world_rotation.SetIdentity();
}

entity_c::entity_c(const entity_c& _other) : name_c(_other), channel_animation_c(_other)
{
  CopyMembers(_other);
}

entity_c& entity_c::operator=(const entity_c& _other)
{
  // Without this test, self-assignment would destroy the motion controller before CopyMembers
  // could clone it.
  if (&_other == this) return *this;
  motion_controller.reset();
  name_c::operator=(_other);
  channel_animation_c::operator=(_other);
  CopyMembers(_other);
  return *this;
}

entity_c::~entity_c() = default;

void entity_c::CopyMembers(const entity_c& _other)
{
  position = _other.position;
  rotation = _other.rotation;
  scale = _other.scale;
  pivot_position = _other.pivot_position;
  pivot_rotation = _other.pivot_rotation;
  lower_bound = _other.lower_bound;
  upper_bound = _other.upper_bound;
  // The links are weak and describe a place in one scene graph, so the caller has to link the copy
  // itself.
  parent = nullptr;
  target = nullptr;
  path_alignment = _other.path_alignment;
  motion_controller.reset(_other.motion_controller != nullptr ? _other.motion_controller->Clone() : nullptr);
  world_transformation = _other.world_transformation;
  world_rotation = _other.world_rotation;
  inverse_world_transformation = _other.inverse_world_transformation;
  inverse_world_rotation = _other.inverse_world_rotation;
  entity_flags = _other.entity_flags;
}

// Translates a flat channel index into the address of one float, so callers write straight into
// the member. Index 12, for example, passes the rotation test and gives 12 - 11 = 1, the pitch.
// Indices outside the ranges below, such as 29 or 30, go to the base class.
float* entity_c::GetChannel(uint _index)
{
  if (_index >= position_channel && _index < rotation_channel) return Component(position, _index - position_channel);
  if (_index >= rotation_channel && _index < scale_channel) return Component(rotation, _index - rotation_channel);
  if (_index >= scale_channel && _index < pivot_position_channel) return Component(scale, _index - scale_channel);
  if (_index >= pivot_position_channel && _index < pivot_rotation_channel)
    return Component(pivot_position, _index - pivot_position_channel);
  if (_index >= pivot_rotation_channel && _index < lower_bound_channel)
    return Component(pivot_rotation, _index - pivot_rotation_channel);
  if (_index >= lower_bound_channel && _index < upper_bound_channel)
    return Component(lower_bound, _index - lower_bound_channel);
  if (_index >= upper_bound_channel && _index < upper_bound_channel + 3)
    return Component(upper_bound, _index - upper_bound_channel);
  if (_index == path_alignment_channel) return &path_alignment;
  return channel_animation_c::GetChannel(_index);
}

void entity_c::SetPivotPosition(const vector3_c& _pivot)
{
  pivot_position = _pivot;
  // The flag lets the transform pass skip the pivot translation when it would change nothing.
  SetEntityFlags(entity_pivot_position, !IsZero(_pivot));
}

void entity_c::SetPivotRotation(const vector3_c& _pivot)
{
  pivot_rotation = euler_c(_pivot.x, _pivot.y, _pivot.z);
  SetEntityFlags(entity_pivot_rotation, !IsZero(_pivot));
}

void entity_c::SetBounds(const vector3_c& _lower, const vector3_c& _upper)
{
  lower_bound = _lower;
  upper_bound = _upper;
}

// The exclusion works per axis, and an axis passed as false keeps its path setting. (true, false)
// clears 0x10 and 0x8, sets 0x4 and leaves 0x20 alone.
void entity_c::SetTargetAlignment(bool _heading, bool _pitch)
{
  if (_heading) ClearEntityFlags(entity_heading_along_path);
  if (_pitch) ClearEntityFlags(entity_pitch_along_path);
  SetEntityFlags(entity_heading_at_target, _heading);
  SetEntityFlags(entity_pitch_at_target, _pitch);
}

void entity_c::SetPathAlignment(bool _heading, bool _pitch)
{
  if (_heading) ClearEntityFlags(entity_heading_at_target);
  if (_pitch) ClearEntityFlags(entity_pitch_at_target);
  SetEntityFlags(entity_heading_along_path, _heading);
  SetEntityFlags(entity_pitch_along_path, _pitch);
}

void entity_c::SetMotionController(motion_controller_c* _controller)
{
  // Resetting the unique_ptr to the pointer it already holds would delete the controller and keep
  // a dangling pointer.
  if (_controller == motion_controller.get()) return;
  if (_controller != nullptr) {
    _controller->AttachPosition(position);
    _controller->AttachRotation(rotation);
    _controller->AttachScale(scale);
  }
  motion_controller.reset(_controller);
}

void entity_c::RemoveMotionController()
{
  motion_controller.reset();
}

void entity_c::SetEntityFlags(uint _mask, bool _set)
{
  if (_set)
    entity_flags |= _mask;
  else
    entity_flags &= ~_mask;
}

float entity_c::Animate(float _time)
{
  const bool along_path = (entity_flags & (entity_heading_along_path | entity_pitch_along_path)) != 0;
  // Written as a negated comparison so that a NaN look-ahead also takes the plain route.
  if (!along_path || !(path_alignment > 0.0f)) {
    const float local_time = channel_animation_c::Animate(_time);
    if (motion_controller != nullptr) motion_controller->Animate(local_time);
    return local_time;
  }

  // This pass exists for the position it leaves behind. The pass at the real time must come
  // second, because it overwrites the channel results of the first: with _time 2 and a look-ahead
  // of 0.5, channels are evaluated at 2.5, then at 2.
  channel_animation_c::Animate(_time + path_alignment);
  const vector3_c ahead = position;
  const float local_time = channel_animation_c::Animate(_time);
  if (motion_controller != nullptr) motion_controller->Animate(local_time);
  // Equal points give no direction, so a resting entity keeps the rotation it has.
  if (ahead != position) {
    const euler_c direction(ahead - position);
    if (entity_flags & entity_heading_along_path) rotation.heading = direction.heading;
    if (entity_flags & entity_pitch_along_path) rotation.pitch = direction.pitch;
  }
  return local_time;
}

void entity_c::CalculateWorldTransformation(const entity_c* _parent)
{
  // The entity's own parent link wins over the argument.
  const entity_c* frame_parent = parent != nullptr ? parent : _parent;
  const entity_c* aim = (entity_flags & (entity_heading_at_target | entity_pitch_at_target)) != 0 ? target : nullptr;

  // A moving parent or aimed-at target forces a recalculation even when this entity is frozen. A
  // target that isn't being aimed at has no say, since aim is null then.
  if (IsFrozen() && (frame_parent == nullptr || frame_parent->IsFrozen()) && (aim == nullptr || aim->IsFrozen()))
    return;

  if (aim != nullptr) {
    vector3_c point = aim->world_transformation.GetTranslation();
    // Position and rotation are relative to the parent, so the target point has to enter the
    // parent's space before the direction is taken.
    if (frame_parent != nullptr) point *= frame_parent->inverse_world_transformation;
    const euler_c direction(point - position);
    if (entity_flags & entity_heading_at_target) rotation.heading = direction.heading;
    if (entity_flags & entity_pitch_at_target) rotation.pitch = direction.pitch;
  }

  if (motion_controller != nullptr) {
    bool unit_scale = false;
    bool uniform_scale = false;
    motion_controller->CalculateTransformation(world_transformation, unit_scale, uniform_scale);
    SetEntityFlags(entity_unit_scale, unit_scale);
    SetEntityFlags(entity_uniform_scale, uniform_scale);
  } else {
    // Negative and NaN components become 0 here, while the scale member keeps its value.
    const vector3_c effective_scale(scale.x > 0.0f ? scale.x : 0.0f, scale.y > 0.0f ? scale.y : 0.0f,
                                    scale.z > 0.0f ? scale.z : 0.0f);
    matrix34_c step;
    matrix34_c& world = world_transformation;
    // With row vectors the leftmost matrix acts first, so the order of these products is the order
    // of the steps. With pivot (1,0,0) and scale 2, the point (3,0,0) moves to (2,0,0), then
    // (4,0,0), before rotation and position apply.
    if (entity_flags & entity_pivot_position) {
      world.SetTranslation(-pivot_position);
      world *= step.SetScale(effective_scale);
    } else {
      world.SetScale(effective_scale);
    }
    world *= step.SetRotation(rotation);
    if (entity_flags & entity_pivot_rotation) world *= step.SetRotation(pivot_rotation);
    world *= step.SetTranslation(position);
    if (frame_parent != nullptr) world *= frame_parent->world_transformation;

    // Both tests look at the raw scale, not the effective one.
    const bool unit = scale.x == 1.0f && scale.y == 1.0f && scale.z == 1.0f;
    const bool uniform = scale.x == scale.y && scale.y == scale.z;
    // The flags describe the whole chain, so one scaled ancestor clears unit scale for everything
    // below it. A scale of (2,2,2) under an unscaled parent stays uniform but is not unit.
    SetEntityFlags(entity_unit_scale, (frame_parent == nullptr || frame_parent->IsUnitScale()) && unit);
    SetEntityFlags(entity_uniform_scale, (frame_parent == nullptr || frame_parent->IsUniformScale()) && uniform);
  }

  // The inverse must be ready before world_rotation, which is its transpose. That form keeps
  // normals perpendicular under uneven scaling: a scale of (2,1,1) multiplies a normal's x by 0.5.
  inverse_world_transformation.SetInverse(world_transformation);
  inverse_world_rotation.SetTransposed(world_transformation);
  world_rotation.SetTransposed(inverse_world_transformation);
}

void entity_c::WriteEntityPart(ofs_file_c& _file) const
{
  // Fields are gathered in a separate buffer and appended as one block, which lets the reader take
  // the part as a whole.
  ofs_file_c part;
  part << name;
  WriteChannelPart(part);
  WriteVector(part, position);
  WriteAngles(part, rotation);
  WriteVector(part, scale);
  WriteVector(part, pivot_position);
  WriteAngles(part, pivot_rotation);
  WriteVector(part, lower_bound);
  WriteVector(part, upper_bound);
  part << entity_flags;
  // Being optional, the controller goes last, where the reader can detect it from the bytes left
  // over.
  if (motion_controller != nullptr) motion_controller->Write(part);
  _file << part;
}

void entity_c::ReadEntityPart(ifs_file_c& _file)
{
  ifs_file_c part;
  ReadBlock(_file, part);
  part >> name;
  ReadChannelPart(part);
  ReadVector(part, position);
  ReadAngles(part, rotation);
  ReadVector(part, scale);
  ReadVector(part, pivot_position);
  ReadAngles(part, pivot_rotation);
  ReadVector(part, lower_bound);
  ReadVector(part, upper_bound);
  // The pivots were read directly into their members, bypassing the setters, so their flags come
  // from this stored word.
  part >> entity_flags;
  // With fewer than 4 bytes left no controller is read, and one already attached stays.
  // SetMotionController binds the new one to this entity's members and takes ownership.
  if (part.GetRemaining() >= 4)
    if (motion_controller_c* controller = motion_controller_c::Read(part)) SetMotionController(controller);
}
