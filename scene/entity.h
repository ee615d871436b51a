#pragma once

#include <cfloat>
#include <memory>

#include "foundation/euler.h"
#include "foundation/ifs_file.h"
#include "foundation/matrix.h"
#include "foundation/ofs_file.h"
#include "foundation/vector.h"
#include "scene/channel.h"
#include "scene/motion_controller.h"
#include "scene/name.h"

enum entity_flag_e : uint {
  entity_pivot_position = 0x1,       // set exactly when the pivot position is not 0
  entity_pivot_rotation = 0x2,       // set exactly when the pivot rotation is not 0
  entity_heading_at_target = 0x4,
  entity_pitch_at_target = 0x8,
  entity_heading_along_path = 0x10,  // heading follows the direction of motion
  entity_pitch_along_path = 0x20,
  entity_frozen = 0x1000,            // the world transformation is kept
  entity_unit_scale = 0x2000,        // the world transformation carries no scaling
  entity_uniform_scale = 0x4000,     // it scales equally on all axes
};

// A new entity aims heading and pitch at its target whenever it has one.
inline constexpr uint entity_initial_flags =
    entity_heading_at_target | entity_pitch_at_target | entity_unit_scale | entity_uniform_scale;

// The transform node of the scene graph: every drawable, light, camera and
// bone. Holds the local transform, weak parent and target links, an
// optional motion controller, and the results of the last transform pass.
//
// A point of the entity's geometry is moved by: - pivot position, scale,
// rotation, pivot rotation, + position, then the parent's world
// transformation (row vectors).
//
// Channel table (4-byte words of the reference layout):
//   4 time offset, 8-10 position, 11-13 rotation (heading, pitch, bank),
//   14-16 scale, 17-19 pivot position, 20-22 pivot rotation, 23-25 lower
//   bound, 26-28 upper bound, 31 path alignment. Subclasses continue at 76.
class entity_c : public name_c, public channel_animation_c {
public:
  explicit entity_c(const char* _name);
  // Copies the name, clones the controllers and the motion controller and
  // copies every member, matrix and flag; parent and target become null.
  entity_c(const entity_c& _other);
  entity_c& operator=(const entity_c& _other);
  ~entity_c() override;

  // With path alignment (flag 0x10 or 0x20 and path_alignment above 0) the
  // channels are first evaluated path_alignment seconds ahead, and heading
  // and pitch turn towards that point. Returns the local time.
  float Animate(float _time) override;
  // Recomputes the world transformation and its inverse from the members;
  // _parent stands in when the parent link is null. A frozen entity whose
  // parent and target (if any) are frozen keeps its matrices.
  virtual void CalculateWorldTransformation(const entity_c* _parent);

  float* GetChannel(uint _index) override;
  uint GetChannelCount() const override { return entity_channel_count; }

  const matrix34_c& GetWorldTransformation() const { return world_transformation; }
  // Carries normals to world space.
  const matrix33_c& GetWorldRotation() const { return world_rotation; }
  const matrix34_c& GetInverseWorldTransformation() const { return inverse_world_transformation; }
  const matrix33_c& GetInverseWorldRotation() const { return inverse_world_rotation; }
  bool IsUnitScale() const { return (entity_flags & entity_unit_scale) != 0; }
  bool IsUniformScale() const { return (entity_flags & entity_uniform_scale) != 0; }
  bool IsFrozen() const { return (entity_flags & entity_frozen) != 0; }

  const vector3_c& GetPivotPosition() const { return pivot_position; }
  const euler_c& GetPivotRotation() const { return pivot_rotation; }
  void SetPivotPosition(const vector3_c& _pivot);
  // x heading, y pitch, z bank.
  void SetPivotRotation(const vector3_c& _pivot);

  // Stored, loaded and copied with the entity; nothing else reads them.
  const vector3_c& GetLowerBound() const { return lower_bound; }
  const vector3_c& GetUpperBound() const { return upper_bound; }
  void SetBounds(const vector3_c& _lower, const vector3_c& _upper);

  // Aim at the target: an axis switched on here stops following the path.
  void SetTargetAlignment(bool _heading, bool _pitch);
  // Follow the path: an axis switched on here stops aiming at the target.
  void SetPathAlignment(bool _heading, bool _pitch);

  // Hands the controller the position, rotation and scale, deletes the
  // previous one and takes ownership.
  void SetMotionController(motion_controller_c* _controller);
  void RemoveMotionController();
  motion_controller_c* GetMotionController() const { return motion_controller.get(); }

  uint GetEntityFlags() const { return entity_flags; }
  void SetEntityFlags(uint _mask, bool _set);
  void ClearEntityFlags(uint _mask) { entity_flags &= ~_mask; }

  // The entity's share of every scene node's chunk, a block of its own:
  // name, controllers, position, rotation, scale, pivots, bounds, flags and
  // the motion controller when there is one. Links, path alignment and
  // matrices are not stored.
  void WriteEntityPart(ofs_file_c& _file) const;
  void ReadEntityPart(ifs_file_c& _file);

  static constexpr uint position_channel = 8;
  static constexpr uint rotation_channel = 11;
  static constexpr uint scale_channel = 14;
  static constexpr uint pivot_position_channel = 17;
  static constexpr uint pivot_rotation_channel = 20;
  static constexpr uint lower_bound_channel = 23;
  static constexpr uint upper_bound_channel = 26;
  static constexpr uint path_alignment_channel = 31;
  static constexpr uint entity_channel_count = 76;

  // Relative to the parent.
  vector3_c position;
  euler_c rotation;
  // Components not above 0 count as 0.
  vector3_c scale{1.0f, 1.0f, 1.0f};
  // Not owned; whoever deletes a node clears the links to it.
  entity_c* parent = nullptr;
  entity_c* target = nullptr;
  // Look-ahead of path alignment in seconds; only values above 0 act.
  float path_alignment = 0.0f;

private:
  void CopyMembers(const entity_c& _other);

  vector3_c pivot_position;
  euler_c pivot_rotation;
  vector3_c lower_bound{-FLT_MAX, -FLT_MAX, -FLT_MAX};
  vector3_c upper_bound{FLT_MAX, FLT_MAX, FLT_MAX};
  std::unique_ptr<motion_controller_c> motion_controller;
  matrix34_c world_transformation;
  matrix33_c world_rotation;
  matrix34_c inverse_world_transformation;
  matrix33_c inverse_world_rotation;
  uint entity_flags = entity_initial_flags;
};
