/*
 * Serves the plane's weapons, keeps its list of enemies, takes damage, runs the shield layer and
 * feeds the HUD. Two TIME events that reschedule themselves do the periodic work: value 0 tests
 * the collision segments, value 1 rebuilds the target list. Auto-targeting, a target-bound
 * secondary weapon and the HUD markers all read that list as the last refresh left it. The shield
 * layer is loaded hidden, shown by StartShieldLayer, and moved and hidden again by
 * UpdateShieldLayer, which FeedHud calls first.
 */
#include <algorithm>

#include "actors/plane_user.h"
#include "actors/weapons/shot_effects.h"
#include "foundation/random.h"
#include "scene/bounding_box.h"
#include "scene/scene.h"
#include "world/engine_services.h"
#include "world/game_camera.h"
#include "world/game_event.h"
#include "world/gom.h"
#include "world/hud_feed.h"
#include "world/level_services.h"
#include "world/octree.h"

namespace {

// A primary shot shows sight layer 1 for this long.
constexpr float sight_shown_time = 0.25f;
// Auto-targeting takes robots and AI planes within this cosine of the nose
// (about 3.6°).
constexpr float auto_target_cone = 0.998f;
constexpr class_id_t robot_class = MakeClassId("robo");
constexpr class_id_t ai_plane_class = MakeClassId("aipl");
// Targets are searched in this box around the plane.
constexpr float target_reach = 20000.0f;
// Bounds of the random delay before the next segment test; it is drawn anew at each reschedule.
constexpr float segment_test_min = 0.025f;
constexpr float segment_test_max = 0.05f;
constexpr float refresh_min = 0.1f;
constexpr float refresh_max = 0.3f;
constexpr float hit_shake_time = 1.0f;
constexpr float hit_shake_per_damage = 0.3f;
constexpr float hit_shake_cap = 2.5f;

// Target kinds that get no marker: 0 none, 3 to 5 set by the mission's
// special-target commands.
bool IsMarkedKind(int _kind)
{
  return _kind != 0 && _kind != 3 && _kind != 4 && _kind != 5;
}

} // namespace

void game_object_plane_user_c::ServeWeapons(float _time, const vector3_c& _aim_point)
{
  level_services_c* services = GetLevelServices();
  hud_feed_c* hud = services != nullptr ? services->GetHudFeed() : nullptr;
  // One step of the secondary weapon per press of the key, however many
  // frames it is held.
  const bool change_pressed = ReadAction(action_change_secondary) == 1.0f;
  if (change_pressed && !change_secondary_held && GetSecondaryWeapon() != nullptr)
    NextSecondaryWeapon();
  // Stored on every call, even without a secondary weapon, so a key still held from before never
  // counts as a new press.
  change_secondary_held = change_pressed;
  weapon_c* primary = GetPrimaryWeapon();
  // Fetched after the step above, so aiming, firing and markers below use the weapon it selected.
  weapon_c* secondary = GetSecondaryWeapon();
  if (ReadAction(action_fire) == 1.0f && primary != nullptr && primary->HasAmmo()) {
    primary->SetAimPoint(auto_targeting ? AutoTarget(primary, _aim_point) : _aim_point);
    primary->Fire(_time);
    sight_shown = true;
    // Each frame of fire moves the end forward, so the layer stays on through continuous fire and
    // goes off 0.25 after the last one.
    sight_off_time = _time + sight_shown_time;
    if (hud != nullptr)
      hud->SetSightLayer(1);
  }
  // A target-bound weapon (the rocket pods) chooses among the enemies the
  // last scan found; it keeps those its next shot can go for, and the HUD
  // below marks them.
  if (secondary != nullptr && secondary->IsTargetBound())
    secondary->SetTargets(targets, _time);
  if (secondary != nullptr && secondary->HasAmmo()) {
    // The aim point follows even while the weapon charges; only a new Fire call is held back until
    // charging is over.
    secondary->SetAimPoint(_aim_point);
    if (secondary->GetState() != weapon_charging && ReadAction(action_fire_secondary) == 1.0f)
      secondary->Fire(_time);
  }
  if (secondary != nullptr && hud != nullptr)
    hud->ShowWeaponTargetMarkers(secondary->GetTargets(), secondary->GetHudCursorId());
  if (sight_shown && sight_off_time <= _time) {
    if (hud != nullptr)
      hud->SetSightLayer(0);
    sight_shown = false;
  }
}

// Picks by angle, not by distance: a far enemy close to the plane's forward axis wins over a near
// one further off it. The angle is measured from the muzzle of the current slot, so without a slot
// node the aim point is returned unchanged.
vector3_c game_object_plane_user_c::AutoTarget(weapon_c* _weapon, const vector3_c& _aim_point)
{
  const std::vector<weapon_slot_t>& slots = _weapon->GetSlots();
  if (slots.empty() || _weapon->GetCurrentSlot().node == nullptr)
    return _aim_point;
  const vector3_c muzzle = _weapon->GetCurrentSlot().node->GetWorldTransformation().GetTranslation();
  game_object_c* best = nullptr;
  // Starting at the cone's limit lets one comparison serve as both the cone test and the search
  // for the best.
  float best_cosine = auto_target_cone;
  for (game_object_c* target : targets) {
    const class_id_t kind = target->GetClassId();
    if (kind != robot_class && kind != ai_plane_class)
      continue;
    vector3_c to_target = target->GetPosition() - muzzle;
    const float cosine = forward_axis.Dot(to_target.Normalize());
    if (cosine > best_cosine) {
      best_cosine = cosine;
      best = target;
    }
  }
  if (best == nullptr)
    return _aim_point;
  const float projectile_speed = _weapon->GetProjectileSpeed();
  // Also true for a speed that is not a number, and keeps the division below away from zero.
  if (!(projectile_speed > 0.0f))
    return best->GetPosition();
  const float distance = (best->GetPosition() - muzzle).Length();
  // Leads by the flight time to where the target is now: distance 600 at speed 1200 asks for its
  // position 0.5 ahead.
  return best->GetPredictedPosition(distance / projectile_speed);
}

void game_object_plane_user_c::RefreshTargets()
{
  // Cleared before the octree is looked up, so without one the list ends up empty, not stale.
  targets.clear();
  octree_c* octree = GetLevelOctree();
  if (octree == nullptr)
    return;
  const vector3_c reach(target_reach, target_reach, target_reach);
  octree->GetGameObjects(bounding_box_c(position - reach, position + reach), targets, nullptr);
  // The box query also returns the plane itself, friends and wrecks. Comparing with the negated
  // team keeps just the opposing side: for team 1 that is −1, so objects of team 0 drop out.
  std::erase_if(targets, [this](const game_object_c* _object) {
    return _object == this || _object->GetTeam() != -team || _object->IsDestroyed() ||
           !IsMarkedKind(_object->GetTargetKind());
  });
}

// Each event schedules at most one successor, so a chain that was started twice would run twice,
// and one that ended must be scheduled anew.
void game_object_plane_user_c::OnEvent(const game_event_t* _event)
{
  if (_event == nullptr || _event->code != TIME)
    return;
  level_services_c* services = GetLevelServices();
  // A wreck neither tests nor scans: the chains end with it.
  if (IsDestroyed() || services == nullptr)
    return;
  if (_event->value == 0.0f) {
    TestCollisionSegments(3, ~0u);
    // A test that ended the plane ends the chain with it.
    if (!IsDestroyed())
      services->ScheduleEvent(this, RandomFloat(segment_test_min, segment_test_max), 0.0f);
  } else if (_event->value == 1.0f) {
    RefreshTargets();
    services->ScheduleEvent(this, RandomFloat(refresh_min, refresh_max), 1.0f);
  }
}

void game_object_plane_user_c::Hit(const vector3_c&, float _damage, game_object_c*)
{
  // The source may be null (collisions, area damage) and is not needed.
  if (IsDestroyed())
    return;
  if (TakeHitDamage(_damage)) {
    engine_running = 0.0f;
    Explode();
    Remove();
    return;
  }
  level_services_c* services = GetLevelServices();
  if (game_camera_c* camera = services != nullptr ? services->GetGameCamera() : nullptr)
    camera->Shake(hit_shake_time, std::min(_damage * hit_shake_per_damage, hit_shake_cap));
}

void game_object_plane_user_c::Deactivate()
{
  if (level_services_c* services = GetLevelServices())
    services->RemoveEvents(this);
  if (shield_layer != nullptr)
    shield_layer->SetVisibility(false, false);
  game_object_plane_c::Deactivate();
}

void game_object_plane_user_c::LoadShieldLayer(const char* _file)
{
  engine_services_c* engine = GetEngineServices();
  if (engine == nullptr)
    return;
  // Released first, so a second load does not leave the earlier layer behind in the level.
  ReleaseShieldLayer();
  shield_layer = engine->LoadScene(_file, true);
  if (shield_layer == nullptr)
    return;
  if (level_services_c* services = GetLevelServices())
    services->AddObject(shield_layer);
  shield_layer->SetVisibility(false, false);
}

void game_object_plane_user_c::ReleaseShieldLayer()
{
  if (shield_layer == nullptr)
    return;
  // Taken out of the level before it is given back, so the level does not keep a pointer to a
  // released object.
  if (level_services_c* services = GetLevelServices())
    services->RemoveObject(shield_layer);
  if (engine_services_c* engine = GetEngineServices())
    engine->ReleaseObject(shield_layer);
  else
    delete shield_layer;
  shield_layer = nullptr;
}

void game_object_plane_user_c::StartShieldLayer(float _time)
{
  // A start time of 0 marks the layer as idle; UpdateShieldLayer sets it back once the animation
  // is over.
  if (shield_layer == nullptr || shield_layer_start != 0.0f)
    return;
  shield_layer_start = _time;
  shield_layer->SetVisibility(true, false);
  shield_layer->time_offset = _time;
}

void game_object_plane_user_c::UpdateShieldLayer(float _time)
{
  if (shield_layer == nullptr)
    return;
  const float length = shield_layer->GetTimeRangeEnd() - shield_layer->GetTimeRangeStart();
  // With a range of 2 and a start at 10, the layer is hidden in the first frame after 12. While
  // idle the start is 0, so this merely hides a hidden layer again.
  if (shield_layer_start + length < _time) {
    shield_layer->SetVisibility(false, false);
    shield_layer_start = 0.0f;
  }
  shield_layer->position = position;
  shield_layer->rotation = orientation;
}

void game_object_plane_user_c::FeedHud(float _time)
{
  // Comes before the HUD check, because the shield layer must follow the plane even when there is
  // no HUD.
  UpdateShieldLayer(_time);
  level_services_c* services = GetLevelServices();
  hud_feed_c* hud = services != nullptr ? services->GetHudFeed() : nullptr;
  if (hud == nullptr)
    return;
  hud->ShowTargetMarkers(targets, _time);
  // Both gauges show what is left: a destruction of 0.25 gives an energy of 0.75.
  hud->SetEnergy(1.0f - destruction);
  hud->SetShield(1.0f - shield_loss);
  hud->SetSpeed(GetSpeedFraction());
  if (weapon_c* secondary = GetSecondaryWeapon()) {
    if (secondary->IsEnabled())
      hud->UpdateChargingLayers(_time, secondary->GetAmmoFraction(), secondary->GetChargeGauge(_time),
                                secondary->GetHudStateLayersId());
    else
      hud->ResetChargingLayers(_time);
  }
  hud->SetPlaneVectors(position, orientation);
}
