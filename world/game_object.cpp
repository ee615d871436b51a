/*
 * Gives game objects their shared behaviour: setup and removal, placement, collision body, octree
 * links, bounding boxes, collision effects and a timed loss of control. Init stores the ids and
 * then runs Initialize, which resets the condition values; Remove runs Deactivate and sets a flag.
 * Bodies, sounds and effects are reached through the level services, looked up at each use because
 * they may be absent. The destructor undoes the links that other systems hold to the object.
 */
#include "world/game_object.h"

#include <algorithm>

#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "scene/null_object.h"
#include "world/level_services.h"
#include "world/octree.h"

// --- basic_game_object_c ---------------------------------------------------

void basic_game_object_c::Update(float) {}
void basic_game_object_c::Initialize(const creation_params_t&) {}
void basic_game_object_c::Deactivate() {}
void basic_game_object_c::Preload(int) {}

void basic_game_object_c::Init(const creation_params_t& _params)
{
  // The ids are stored before Initialize runs, so code there can already read them.
  class_id = _params.class_id;
  param_id = _params.param_id;
  removed = false;
  Initialize(_params);
}

void basic_game_object_c::Remove()
{
  // Deactivate runs while removed is still false. Nothing is deleted here; the flag is left for
  // whoever holds the object.
  Deactivate();
  removed = true;
}

void basic_game_object_c::PreloadResources(int _count)
{
  Preload(_count);
}

// --- game_object_c: placement, links, effects, control ----------------------

int& GetTargetCounter()
{
  // One counter for the whole program; callers change it through the reference.
  static int counter = 0;
  return counter;
}

game_object_c::game_object_c() = default;

game_object_c::~game_object_c()
{
  // The body, the effects and the octree node may all refer to this object, so the ties are cut
  // while its members still exist.
  SetCollisionBody(nullptr);
  DetachEffects();
  if (octree_node != nullptr)
    octree_node->UnlinkGameObject(this);
  DeleteLight();
}

void game_object_c::Initialize(const creation_params_t&)
{
  shield = start_shield;
  energy = start_energy;
  destruction = 0.0f;
  // An object that starts without a shield counts as having lost all of it: a start_shield of 50
  // gives 0, a start_shield of 0 gives 1.
  shield_loss = start_shield > 0.0f ? 0.0f : 1.0f;
  out_of_control = false;
  control_loss_start = 0.0f;
  control_loss_duration = 0.0f;
}

void game_object_c::SetOrientation(const euler_c& _orientation)
{
  orientation = _orientation;
}

void game_object_c::SetVelocity(const vector3_c& _velocity)
{
  velocity = _velocity;
  // The speed is stored beside the velocity, so a velocity written without this method leaves it
  // out of date.
  speed = _velocity.Length();
}

void game_object_c::GetTransformation(matrix34_c& _transformation) const
{
  _transformation.SetRotation(orientation);
  _transformation.SetTranslationPart(position);
}

vector3_c game_object_c::GetDirection() const
{
  // Forward is the object's own z axis; the orientation turns it into the world.
  vector3_c direction(0.0f, 0.0f, 1.0f);
  return direction.Rotate(orientation);
}

bool game_object_c::IntersectRay(float&, const ray_t&, bool, bool, float)
{
  // The base object is missed by every ray, and the distance argument is left untouched.
  return false;
}

void game_object_c::Hit(const vector3_c&, float, game_object_c*) {}
void game_object_c::OnEvent(const game_event_t*) {}

vector3_c game_object_c::GetPredictedPosition(float _dt) const
{
  // Assumes a straight path at the present velocity: from 100 at 20 per second, half a second
  // ahead is 110.
  return position + velocity * _dt;
}

null_object_c* game_object_c::GetModel()
{
  return nullptr;
}

void game_object_c::ReadParameter(script_loader_c&, const string_c&) {}
void game_object_c::RestorePosition() {}

void game_object_c::LoseControl(float _duration)
{
  out_of_control = true;
  // The method has no clock, so -1 marks the start as not yet known and UpdateControlLoss fills it
  // in. A second call during a loss starts the time over with the new duration.
  control_loss_start = -1.0f;
  control_loss_duration = _duration;
}

void game_object_c::RegainControl()
{
  out_of_control = false;
}

void game_object_c::SetCollisionBody(collision_body_c* _body)
{
  // Setting the body already held must do nothing; going on would delete the body that the object
  // keeps.
  if (_body == collision_body)
    return;
  collision_body_c* previous = collision_body;
  // The new body is in place before the old one is deleted, so the object never points at a
  // deleted body.
  collision_body = _body;
  if (previous != nullptr) {
    if (level_services_c* services = GetLevelServices())
      services->DeleteCollisionBody(previous);
  }
}

collision_body_c* game_object_c::ReleaseCollisionBody()
{
  collision_body_c* body = collision_body;
  // Forgets the body without deleting it: from here on the caller has to see to it.
  collision_body = nullptr;
  return body;
}

void game_object_c::CreateCollisionBody(geom_object_c* _geometry, const void* _key)
{
  // The old body goes before the new one is made. Without level services the object ends up with
  // none.
  SetCollisionBody(nullptr);
  if (level_services_c* services = GetLevelServices())
    collision_body = services->CreateCollisionBody(this, _geometry, _key);
}

void game_object_c::SetOctreeNode(octree_node_c* _node)
{
  octree_node = _node;
  // Leaving the tree also drops the neighbours, so no link to a former list remains. Setting a
  // node leaves both links as they are.
  if (_node == nullptr) {
    octree_next = nullptr;
    octree_previous = nullptr;
  }
}

void game_object_c::SetBoundingBoxFromModel(const null_object_c* _model)
{
  // A null model keeps the box the object already has.
  if (_model != nullptr)
    bounding_box = GetModelBox(_model);
}

bounding_box_c game_object_c::GetModelBox(const null_object_c* _model)
{
  if (_model == nullptr)
    return bounding_box_c();
  const aggregate_c* group = dynamic_cast<const aggregate_c*>(_model);
  if (group == nullptr)
    return _model->GetBoundingBox();
  // The geometry children's own boxes, as each reports it: the group's box
  // would place them.
  bounding_box_c box;
  // Looks at direct children alone and skips those that are not geometry; a group with no geometry
  // gives the default box.
  for (const null_object_c* child : group->GetObjects())
    if (dynamic_cast<const geom_object_c*>(child) != nullptr)
      box.SetUnion(box, child->GetBoundingBox());
  return box;
}

bounding_box_c game_object_c::GetWorldBoundingBox() const
{
  // Works on a copy, since bounding_box must stay in the object's own frame for the next call.
  bounding_box_c box = bounding_box;
  matrix34_c transformation;
  transformation.SetRotation(orientation);
  transformation.SetTranslationPart(position);
  box.Transform(transformation);
  return box;
}

float game_object_c::GetBoundingRadius() const
{
  if (!bounding_box.IsValid())
    return 0.0f;
  bounding_box_c box = bounding_box;
  matrix34_c rotation;
  // Just the rotation is applied, so the radius does not depend on where the object stands.
  rotation.SetRotation(orientation);
  box.Transform(rotation);
  return box.GetRadius();
}

const attachment_point_t* game_object_c::FindNull(const char* _name) const
{
  for (const attachment_point_t& point : attachment_points) {
    // The first of several points with the same name wins. The pointer leads into
    // attachment_points, so it lasts no longer than that entry.
    if (point.name == _name)
      return &point;
  }
  return nullptr;
}

void game_object_c::PlayCollisionSound(const vector3_c& _position, const vector3_c& _velocity)
{
  level_services_c* services = GetLevelServices();
  // An empty file name means that the object has no collision sound.
  if (services != nullptr && collision_sound.file.GetLength() > 0)
    services->PlaySound(collision_sound, _position, _velocity);
}

void game_object_c::PlayCollisionAnim(const vector3_c& _position, const vector3_c& _velocity)
{
  level_services_c* services = GetLevelServices();
  if (services != nullptr && collision_anim.file.GetLength() > 0)
    services->PlayEffect(collision_anim, _position, _velocity);
}

void game_object_c::PlayTerrainCollisionSound(const vector3_c& _position, const vector3_c& _velocity)
{
  if (level_services_c* services = GetLevelServices())
    services->PlaySound(terrain_collision_sound, _position, _velocity);
}

void game_object_c::PlayTerrainCollisionAnim(const vector3_c& _position, const vector3_c& _velocity)
{
  if (level_services_c* services = GetLevelServices())
    services->PlayEffect(terrain_collision_anim, _position, _velocity);
}

void game_object_c::AttachEffect(effect_c* _effect)
{
  // The same effect attached twice is listed twice, and DetachEffect takes out one entry per call.
  if (_effect != nullptr)
    attached_effects.push_back(_effect);
}

void game_object_c::DetachEffect(effect_c* _effect)
{
  const auto found = std::find(attached_effects.begin(), attached_effects.end(), _effect);
  if (found != attached_effects.end())
    attached_effects.erase(found);
}

void game_object_c::DetachEffects()
{
  // An effect that attaches to nothing calls DetachEffect on this object,
  // so the list is taken over first.
  std::vector<effect_c*> effects;
  effects.swap(attached_effects);
  if (level_services_c* services = GetLevelServices()) {
    for (effect_c* effect : effects)
      services->DetachEffect(effect);
  }
  // Drops whatever was attached while the loop ran, so the list ends empty.
  attached_effects.clear();
}

void game_object_c::UpdateControlLoss(float _time)
{
  if (!out_of_control)
    return;
  // The first update after LoseControl sets the start. With a duration of 3 and a first update at
  // 10, control returns at the first update later than 13, not at 13 itself. Times must not be
  // negative, or the start would keep reading as unset.
  if (control_loss_start < 0.0f)
    control_loss_start = _time;
  else if (control_loss_start + control_loss_duration < _time)
    RegainControl();
}

float game_object_c::GetControlLossProgress(float _time) const
{
  // A loss without duration counts as over, which also avoids a division by zero.
  if (control_loss_duration <= 0.0f)
    return 1.0f;
  // With start 10 and duration 4, time 11 leaves 3 and gives 1 - 3/4 = 0.25. The clamp holds the
  // result in 0 to 1. The figure means something once UpdateControlLoss has set the start; until
  // then it is reckoned from -1.
  const float remaining =
      std::clamp(control_loss_start + control_loss_duration - _time, 0.0f, control_loss_duration);
  return 1.0f - remaining / control_loss_duration;
}
