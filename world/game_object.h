#pragma once

#include <vector>

#include "foundation/euler.h"
#include "foundation/matrix.h"
#include "foundation/string.h"
#include "foundation/vector.h"
#include "scene/bounding_box.h"
#include "scene/ray.h"
#include "world/anim_params.h"
#include "world/class_id.h"
#include "world/creation_params.h"
#include "world/game_event.h"
#include "world/sound_params.h"

struct lua_State;
class collision_body_c;
class effect_c;
class geom_object_c;
class light_c;
class null_object_c;
class octree_node_c;
class script_loader_c;

// The smallest contract of everything the game-object manager and the
// generated groups keep: initialised from creation parameters, updated with
// the absolute level time, deactivated when it leaves the world, asked to
// preload its resources, marked as removed. Weapons and shots derive from it
// directly, every other actor through game_object_c.
class basic_game_object_c {
public:
  basic_game_object_c() = default;
  basic_game_object_c(const basic_game_object_c&) = delete;
  basic_game_object_c& operator=(const basic_game_object_c&) = delete;
  virtual ~basic_game_object_c() = default;

  virtual void Update(float _time);
  virtual void Initialize(const creation_params_t& _params);
  // Where subclasses take themselves out of the world.
  virtual void Deactivate();
  virtual void Preload(int _count);

  // Takes the ids from the parameters, clears the removed flag and calls
  // Initialize with them. Every creation and every re-use from the pool
  // goes through it; name and Lua state stay.
  void Init(const creation_params_t& _params);
  // Deactivate, then the removed flag. The manager keeps the object until
  // its next sweep puts it into the pool.
  void Remove();
  void PreloadResources(int _count);

  const string_c& GetName() const { return name; }
  void SetName(const string_c& _name) { name = _name; }
  // The mission's Lua state, given to objects it names; the destruction
  // hook runs in it.
  lua_State* GetLuaState() const { return lua_state; }
  void SetLuaState(lua_State* _state) { lua_state = _state; }
  class_id_t GetClassId() const { return class_id; }
  class_id_t GetParamId() const { return param_id; }
  bool IsRemoved() const { return removed; }
  // The 1-based entry of the generated group that spawned the object, 0
  // for every other object.
  int GetGeneratedIndex() const { return generated_index; }
  void SetGeneratedIndex(int _index) { generated_index = _index; }

private:
  string_c name;
  lua_State* lua_state = nullptr;
  class_id_t class_id = 0;
  class_id_t param_id = 0;
  bool removed = false;
  int generated_index = 0;
};

// A named point of an object's model where effects start.
struct attachment_point_t {
  string_c name;
  vector3_c position;
  euler_c rotation;
};


// What every actor of the world has: placement and motion, a local box, a
// collision body and an octree link, shields and energy with damage, the
// collision sounds and animations of its parameter file, an optional scene
// light that follows it, named attachment points, attached effects, loss
// and regain of control, events and hits.
//
// The world's services (scene, effects, collisions) are reached through
// GetLevelServices(); without a level those operations do nothing.
class game_object_c : public basic_game_object_c {
public:
  game_object_c();
  // Deletes the collision body, detaches every effect, leaves the octree and
  // removes and deletes the light.
  ~game_object_c() override;

  // Fresh durability and control: shield and energy back to their start
  // values, no destruction, shield loss 0 with a shield and 1 without.
  void Initialize(const creation_params_t& _params) override;

  // Also places an existing light: at the position minus the light offset
  // turned by the orientation.
  virtual void SetPosition(const vector3_c& _position);
  virtual void SetOrientation(const euler_c& _orientation);
  // Also sets the speed to the velocity's length.
  virtual void SetVelocity(const vector3_c& _velocity);
  // Rotation of the orientation, translation the position.
  virtual void GetTransformation(matrix34_c& _transformation) const;
  // (0, 0, 1) turned by the orientation.
  virtual vector3_c GetDirection() const;
  // The nearest hit of the ray on the object within the range, with the
  // options of the scene library's nearest-intersection test; none here.
  virtual bool IntersectRay(float& _distance, const ray_t& _ray, bool _include_translucent, bool _precise,
                            float _range);
  virtual void Hit(const vector3_c& _point, float _damage, game_object_c* _source);
  virtual void OnEvent(const game_event_t* _event);
  // Position + velocity × dt.
  virtual vector3_c GetPredictedPosition(float _dt) const;
  virtual null_object_c* GetModel();
  // Offered every command of the object parameter file, known here or not,
  // with the reader standing on it.
  virtual void ReadParameter(script_loader_c& _reader, const string_c& _keyword);
  virtual void RestorePosition();
  // Out of control for the duration, counted from the next UpdateControlLoss.
  virtual void LoseControl(float _duration);
  virtual void RegainControl();

  // The scheduler's way of delivering an event.
  void OnEvent(const game_event_t& _event) { OnEvent(&_event); }

  bool IsDestroyed() const { return destruction >= 1.0f; }
  // A part that stands for the object carrying it as target (the HUD
  // marks the carrier, not the part); none here.
  virtual bool IsOwnerTarget() const { return false; }

  // The body is owned by the object from then on; a previous one is deleted
  // through the level's services, which made it.
  collision_body_c* GetCollisionBody() const { return collision_body; }
  void SetCollisionBody(collision_body_c* _body);
  // Hands the body back to the caller without deleting it; the object has
  // none afterwards. For owners that keep several bodies and show one.
  collision_body_c* ReleaseCollisionBody();
  // A new body for the geometry's model (shared under the key) in the
  // level's collision context, replacing the current one.
  void CreateCollisionBody(geom_object_c* _geometry, const void* _key);

  octree_node_c* GetOctreeNode() const { return octree_node; }
  // A null node also clears the octree's two link words.
  void SetOctreeNode(octree_node_c* _node);

  const bounding_box_c& GetBoundingBox() const { return bounding_box; }
  void SetBoundingBox(const bounding_box_c& _box) { bounding_box = _box; }
  // The node's own box, or for an aggregate the union of its direct
  // geometry children's boxes; a null node changes nothing.
  void SetBoundingBoxFromModel(const null_object_c* _model);
  // The box SetBoundingBoxFromModel takes; the empty box for null.
  static bounding_box_c GetModelBox(const null_object_c* _model);
  // The local box turned by the orientation and moved to the position.
  bounding_box_c GetWorldBoundingBox() const;
  // Half the diagonal of the local box turned by the orientation; 0 for an
  // object without a box.
  float GetBoundingRadius() const;

  // The first attachment point of that name (ignoring case), or null.
  const attachment_point_t* FindNull(const char* _name) const;
  std::vector<attachment_point_t>& GetAttachmentPoints() { return attachment_points; }

  // Hand the matching block with the place to the level's effects manager;
  // the collision ones only when their block names a file.
  void PlayCollisionSound(const vector3_c& _position, const vector3_c& _velocity);
  void PlayCollisionAnim(const vector3_c& _position, const vector3_c& _velocity);
  void PlayTerrainCollisionSound(const vector3_c& _position, const vector3_c& _velocity);
  void PlayTerrainCollisionAnim(const vector3_c& _position, const vector3_c& _velocity);

  // Effects call these when they attach to or leave the object.
  void AttachEffect(effect_c* _effect);
  void DetachEffect(effect_c* _effect);
  // Every attached effect attaches to nothing; the list is emptied.
  void DetachEffects();
  const std::vector<effect_c*>& GetAttachedEffects() const { return attached_effects; }

  // Subclasses call it from Update: records the start of a fresh loss, and
  // regains control once start + duration lies before the time.
  void UpdateControlLoss(float _time);
  // 0 at the start of the loss … 1 once its duration has passed.
  float GetControlLossProgress(float _time) const;
  bool IsOutOfControl() const { return out_of_control; }

  // The object parameter file, command by command; errors of the file shell
  // and the command reader propagate, values read before them stay.
  void ReadParameters(const char* _path);
  // ReadParameters with the string `scr ` of the object's parameter set.
  void LoadParameters(const creation_params_t& _params);
  // Takes the amount off the shield, the rest off the energy; returns the
  // new destruction. A destroyed object with a Lua state calls its
  // "OnDestroyed<name>" function.
  float Damage(float _amount);
  // While energy remains the shield grows at its rate up to its start value.
  void RegenerateShield(float _dt);
  // Makes the light on the first call and puts it on the object.
  void UpdateLight();
  // The light no longer affects diffuse or specular shading.
  void SwitchOffLight();
  light_c* GetLight() const { return light; }

  const vector3_c& GetPosition() const { return position; }
  const euler_c& GetOrientation() const { return orientation; }
  const vector3_c& GetVelocity() const { return velocity; }
  float GetSpeed() const { return speed; }
  int GetTargetNumber() const { return target_number; }
  int GetTeam() const { return team; }
  void SetTeam(int _team) { team = _team; }
  int GetTargetKind() const { return target_kind; }
  void SetTargetKind(int _kind) { target_kind = _kind; }
  float GetMass() const { return mass; }

  // Durability, read by the HUD, the collision responses and the actors.
  float start_shield = 0.0f;
  float start_energy = 1.0f;
  float shield = 0.0f;
  float energy = 1.0f;
  float shield_growth_rate = 0.0f;  // units per second while energy remains
  float destruction = 0.0f;         // 0 intact … 1 destroyed
  float shield_loss = 1.0f;         // 0 full shield … 1 none

protected:
  std::vector<attachment_point_t> attachment_points;
  // Targetable subclasses take the next value of GetTargetCounter(); it is
  // also their uid in the collision system.
  int target_number = -1;
  int team = 0;
  vector3_c position;
  euler_c orientation;
  vector3_c velocity;
  float speed = 0.0f;
  bool out_of_control = false;
  float control_loss_start = 0.0f;
  float control_loss_duration = 0.0f;
  sound_params_with_file_c collision_sound;
  anim_params_c collision_anim;
  sound_params_with_file_c terrain_collision_sound;
  anim_params_c terrain_collision_anim;
  bounding_box_c bounding_box;
  // Light block.
  bool has_light = false;
  float light_falloff_nominal_distance = 100.0f;
  vector3_c light_color{1.0f, 1.0f, 1.0f};
  float light_intensity = 1.0f;
  bool light_affects_diffuse = true;
  bool light_affects_specular = true;
  vector3_c light_offset;
  int target_kind = 1;
  float mass = 0.0f;

private:
  friend class octree_c;
  friend class octree_node_c;

  // Lets the known keys read the command, then offers it to the subclass.
  void ReadParameterCommand(script_loader_c& _reader);
  void RunDestructionHook();
  void DeleteLight();

  octree_node_c* octree_node = nullptr;
  collision_body_c* collision_body = nullptr;
  game_object_c* octree_next = nullptr;
  game_object_c* octree_previous = nullptr;
  light_c* light = nullptr;
  std::vector<effect_c*> attached_effects;
};

// Enemies have team values that are negatives of each other, friends equal
// ones. A missing object (the source of a collision or of area damage) is
// neither.
inline bool AreEnemies(const game_object_c* _a, const game_object_c* _b)
{
  return _a != nullptr && _b != nullptr && _a->GetTeam() + _b->GetTeam() == 0;
}
inline bool AreFriends(const game_object_c* _a, const game_object_c* _b)
{
  return _a != nullptr && _b != nullptr && _a->GetTeam() == _b->GetTeam();
}

// The process-wide counter whose value targetable objects take as their
// target number at construction, incrementing it; it starts at 0.
int& GetTargetCounter();
