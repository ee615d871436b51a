#pragma once

#include <vector>

#include "actors/plane.h"
#include "foundation/vector.h"

class scene_c;

// The player's plane, class "usrplane". It is not flown by stick and rudder:
// the controls move a steering point in front of the game camera, and every
// frame the plane's axes turn towards that point at the follow speed while
// its speed follows the throttle. It fires the primary and the secondary
// weapon on the "fire" actions, keeps the list of enemy targets for the HUD,
// shows its shield layer while a collision has thrown it out of control and
// feeds the HUD every frame.
//
// Files: plane_user.cpp (controls and flight), plane_user_combat.cpp
// (weapons, targets, hits, shield layer, HUD feed).
class game_object_plane_user_c : public game_object_plane_c {
public:
  // The player's team is 1; its enemies are the objects of team −1.
  game_object_plane_user_c();
  // Gives the shield layer back to the resource cache.
  ~game_object_plane_user_c() override;

  void Update(float _time) override;
  // The plane's placement, then the axes from the orientation, the input
  // actions and the first target refresh a moment later.
  void Initialize(const creation_params_t& _params) override;
  // Drops the plane's pending events and hides the shield layer before
  // the plane leaves the world.
  void Deactivate() override;
  void SetOrientation(const euler_c& _orientation) override;
  // The plane's keys, then the flight keys.
  void ReadParameter(script_loader_c& _reader, const string_c& _keyword) override;
  // Flies on at the speed the collision left, along the current axes.
  void RegainControl() override;
  // Damage; a destroyed plane explodes and leaves, a surviving one shakes
  // the camera. A wreck takes no further hits.
  void Hit(const vector3_c& _point, float _damage, game_object_c* _source) override;
  // TIME events: value 0 runs the segment test, value 1 refreshes the
  // targets; each reschedules itself.
  void OnEvent(const game_event_t* _event) override;
  using game_object_c::OnEvent;

  // Set by the mission: the plane stops, flies level and holds fire.
  void SetSteeringDisabled(bool _disabled) override { steering_disabled = _disabled; }
  bool IsSteeringDisabled() const { return steering_disabled; }
  // Looks the flight actions up by name (case ignored); absent ones are −1.
  void BindActions();

  // Steps the secondary weapon on a press of "change-secondary", fires the
  // weapons on the "fire" actions and keeps the sight layer.
  void ServeWeapons(float _time, const vector3_c& _aim_point);
  // Where the weapon should aim: the predicted position of the robot or AI
  // plane nearest the nose within a narrow cone, else the aim point.
  vector3_c AutoTarget(weapon_c* _weapon, const vector3_c& _aim_point);
  // The enemies around the plane worth a marker.
  void RefreshTargets();
  // Hides the shield layer once its animation has played; it follows the
  // plane.
  void UpdateShieldLayer(float _time);
  // Shows the shield layer from the start of its animation, unless it is
  // already running.
  void StartShieldLayer(float _time);

  float GetFlightSpeed() const { return flight_speed; }
  const vector3_c& GetSideAxis() const { return side_axis; }
  const vector3_c& GetUpAxis() const { return up_axis; }
  const vector3_c& GetForwardAxis() const { return forward_axis; }
  const vector3_c& GetAimPoint() const { return aim_point; }
  const std::vector<game_object_c*>& GetTargets() const { return targets; }
  scene_c* GetShieldLayer() const { return shield_layer; }
  float GetShieldLayerStart() const { return shield_layer_start; }
  bool IsSightShown() const { return sight_shown; }
  bool HasAutoTargeting() const { return auto_targeting; }
  int GetSteersType() const { return steers_type; }
  float GetMaxTurnSlowDown() const { return max_turn_slow_down; }
  float GetSteersSensX() const { return steers_sens_x; }
  float GetSteersSensY() const { return steers_sens_y; }
  float GetSteersPointDist() const { return steers_point_dist; }
  float GetSteersFollowSpeed() const { return steers_follow_speed; }
  float GetSteersBank() const { return steers_bank; }
  float GetSteersBankBack() const { return steers_bank_back; }
  float GetSteersBankThresholdX() const { return steers_bank_treshold_x; }
  float GetSteersBankThresholdY() const { return steers_bank_treshold_y; }
  int GetDebugSpeedMode() const { return debug_speed_mode; }
  // The index of the action bound to "up" ... "thrust up", −1 when none.
  int GetActionUp() const { return action_up; }
  int GetActionLeft() const { return action_left; }
  int GetActionThrustUp() const { return action_thrust_up; }
  int GetActionFire() const { return action_fire; }
  int GetActionFireSecondary() const { return action_fire_secondary; }
  int GetActionChangeSecondary() const { return action_change_secondary; }

private:
  // The steering direction and the up vector of the target frame.
  struct steering_t {
    vector3_c direction;
    vector3_c up;
  };

  float ReadAction(int _index) const;
  void ReadDebugSpeedKeys();
  // The drift of a plane thrown out of control, with its shield layer.
  void Drift(float _time, float _dt);
  // Steps 5 to 11 of a frame under control: controls, steering point,
  // target frame, speed and turn.
  void Fly(float _time, float _dt);
  steering_t Steer(float& _up, float& _left);
  vector3_c PushIntoGameArea(const vector3_c& _direction) const;
  vector3_c ChooseUp(const vector3_c& _direction, float _up, float _left) const;
  // Lifts a plane that flies too close over something below it, eases a
  // steep dive and rolls its wings level.
  void KeepOffTheGround(float _dt);
  // The gauges, markers and weapon layers of the frame.
  void FeedHud(float _time);
  // The flight speed between min_speed and max_speed, as 0 … 1.
  float GetSpeedFraction() const;
  void LoadShieldLayer(const char* _file);
  void ReleaseShieldLayer();

  bool auto_targeting = false;
  int debug_speed_mode = 0;
  int action_up = -1;
  int action_left = -1;
  int action_look = -1;
  int action_fire = -1;
  int action_fire_secondary = -1;
  int action_change_secondary = -1;
  int action_thrust_up = -1;
  // "change-secondary" was down in the last frame that served the weapons.
  bool change_secondary_held = false;
  vector3_c side_axis{1.0f, 0.0f, 0.0f};
  vector3_c up_axis{0.0f, 1.0f, 0.0f};
  vector3_c forward_axis{0.0f, 0.0f, 1.0f};
  float last_update_time = 0.0f;
  float sight_off_time = 0.0f;
  bool sight_shown = false;
  bool steering_disabled = false;
  float flight_speed = 0.0f;
  float max_turn_slow_down = 0.75f;
  int steers_type = 0;
  float steers_sens_x = 1.8f;
  float steers_sens_y = 1.8f;
  float steers_point_dist = 100.0f;
  float steers_follow_speed = 10.0f;
  float steers_bank_treshold_x = 0.1f;
  float steers_bank_treshold_y = 0.2f;
  float steers_bank = 0.2617994f;
  float steers_bank_back = 0.5235988f;
  scene_c* shield_layer = nullptr;
  float shield_layer_start = 0.0f;
  std::vector<game_object_c*> targets;
  // The steering point of the last frame, in the world.
  vector3_c aim_point;
};
