#pragma once

#include <cstddef>
#include <list>
#include <vector>

#include "foundation/string.h"
#include "foundation/vector.h"

class game_object_c;
class game_object_plane_ai2_c;
class null_object_c;

enum navigator_order_e : int {
  NOP = 0,
  GO_TO_POINT = 1,
  TRACE = 2,
  ESCAPE = 3,
  PATROL = 4,
  GUARD = 5,
  BOMB = 6,
};

// One order of the navigator. GO_TO_POINT {point; param = arrival radius};
// TRACE {target; point = turn-back point; param = 1 while turning back};
// PATROL {point = centre; param = radius}; GUARD {target; param = distance}.
struct navigator_order_t {
  int kind = NOP; // a navigator_order_e
  vector3_c point;
  game_object_c* target = nullptr;
  float param = 0.0f;
};

// Flies one AI plane: a stack of orders whose current one becomes, every
// frame, a steering force (an avoidance mix first, else the order's own
// manoeuvre), integrated as a point mass with a limited force and a speed
// between the plane's minimum and maximum. When its last order is done it
// asks the plane for new ones (NEED_SOME_ORDERS).
//
// Files: ai_navigator.cpp (orders, the vehicle step, debug text),
// ai_navigator_steering.cpp (behaviours and manoeuvres).
class ai_navigator_c {
public:
  // The modes of AddOrder.
  static constexpr int add_on_top = 0;   // becomes current; the old one resumes after it
  static constexpr int add_at_bottom = 1; // runs when all others are done
  static constexpr int replace_current = 2; // or on top when there is none
  // The stack holds at most this many orders: far more than a plane is
  // given, however often it is hit or sent at targets.
  static constexpr size_t most_orders = 64;

  // Takes the level's ceiling (the top of the inner game area) now.
  explicit ai_navigator_c(game_object_plane_ai2_c* _owner);
  // Gives the debug markers back to the level.
  ~ai_navigator_c();
  ai_navigator_c(const ai_navigator_c&) = delete;
  ai_navigator_c& operator=(const ai_navigator_c&) = delete;

  // --- Orders.
  void ClearOrders() { orders.clear(); }
  // Modes other than the three above are refused with std::invalid_argument.
  // Past most_orders the bottom order (the one that would run last) leaves.
  void AddOrder(const navigator_order_t& _order, int _mode);
  // The last order; a NOP is appended first when there is none.
  navigator_order_t& CurrentOrder();
  const std::list<navigator_order_t>& GetOrders() const { return orders; }
  // With _raise the point is lifted to min_altitude × 1.5 above the ground;
  // its y is then capped 50 below the ceiling.
  void GoTo(const vector3_c& _point, int _mode, bool _raise, float _radius);
  // Nothing for a missing, destroyed or removed target. Draws a new chase
  // offset. An earlier chase of the same target leaves the stack.
  void Trace(game_object_c* _target, int _mode);
  // The centre is lifted to min_altitude × 1.5 above the ground.
  void Patrol(const vector3_c& _centre, int _mode, float _radius);
  void Guard(game_object_c* _object, int _mode, float _distance);

  // --- Flight.
  // One frame: the current order's step, then finishing it when done. A
  // step of at most 0.0001 s does nothing.
  void Think(float _time);
  // The vehicle step for the force.
  void ApplySteering(const vector3_c& _force, float _dt);
  vector3_c AdjustRawSteering(const vector3_c& _force) const;
  // Position + velocity × dt + smoothed acceleration × dt² / 2.
  vector3_c PredictFuturePosition(float _dt) const;

  // --- Behaviours (ai_navigator_steering.cpp); forces in world space.
  vector3_c Mix();
  vector3_c TerrainAvoidance(float _lookahead);
  vector3_c ObstacleAvoidance(float _lookahead, const std::vector<game_object_c*>& _candidates);
  vector3_c NeighbourAvoidance(float _min_time, const std::vector<game_object_c*>& _candidates);
  vector3_c KeepAltitude(float _min_altitude, float _max_altitude) const;
  vector3_c Seek(const vector3_c& _point) const;
  vector3_c OffsetPursuit(game_object_c* _target);
  vector3_c Wander(float _dt);
  vector3_c Arrival(const vector3_c& _point, float _radius) const;
  vector3_c LevelOut() const;
  vector3_c SpeedMatch(float _target_speed) const;
  void GoToStep(float _dt);
  void TraceStep(float _dt);
  void PatrolStep(float _dt);
  void GuardStep(float _dt);

  // --- Debug.
  // The order's text, "\n", then the behaviours used this frame.
  void GetDebugText(string_c& _out) const;
  const string_c& GetBehaviourText() const { return debug_text; }
  // The first marker not in use, or a new one ("data\debug\kula.lwo"),
  // hidden, in the world scene; null without a level that makes one.
  null_object_c* GetDebugMarker();
  const std::vector<null_object_c*>& GetDebugMarkers() const { return debug_markers; }

  // --- Tuning and state.
  float GetMinAltitude() const { return min_altitude; }
  void SetMinAltitude(float _altitude) { min_altitude = _altitude; }
  float GetMaxAltitude() const { return max_altitude; }
  void SetManeuverability(float _fraction, float _exponent)
  {
    slow_speed_fraction = _fraction;
    slow_turn_exponent = _exponent;
  }
  float GetSlowSpeedFraction() const { return slow_speed_fraction; }
  float GetSlowTurnExponent() const { return slow_turn_exponent; }
  float GetTurnBackDistance() const { return turn_back_distance; }
  void SetTurnBackDistance(float _distance) { turn_back_distance = _distance; }
  const vector3_c& GetSmoothedAcceleration() const { return smoothed_acceleration; }
  const vector3_c& GetChaseOffset() const { return chase_offset; }
  float GetWanderSide() const { return wander_side; }
  float GetWanderUp() const { return wander_up; }

private:
  // The air chase of a plane and the strafing runs against anything else.
  void AirChaseStep(navigator_order_t& _order, float _dt);
  void GroundAttackStep(navigator_order_t& _order, float _dt);
  void CircleStep(const vector3_c& _centre, float _radius, float _dt);
  // The chase's turn-back point turn_back_distance along the direction,
  // lifted above the ground (and for air chases kept below the ceiling).
  void StartTurnBack(navigator_order_t& _order, const vector3_c& _direction, bool _below_ceiling);
  // Removes the current order; with none left the plane is asked for more.
  void FinishOrder();
  bool IsOrderDone(const navigator_order_t& _order) const;
  // Marks every marker unused and hides it.
  void ResetDebugMarkers();

  game_object_plane_ai2_c* owner;
  vector3_c smoothed_acceleration;
  float last_think_time = 0.0f;
  vector3_c chase_offset;
  float wander_side = 0.0f;
  float wander_up = 0.0f;
  std::list<navigator_order_t> orders;
  float min_altitude = 150.0f;
  float max_altitude;
  float slow_speed_fraction = 0.2f;
  float slow_turn_exponent = 6.0f;
  float turn_back_distance = 200.0f;
  string_c debug_text;
  std::vector<null_object_c*> debug_markers;
  std::vector<bool> markers_in_use;
};

// Lifts the point to the clearance above the ground under it (a ray down
// from 10000, water included); true when it was raised.
bool RaiseAboveGround(vector3_c& _point, float _clearance);

// An AI plane or the player's plane: chased in the air, not strafed.
bool IsAirTarget(const game_object_c* _object);

// A missing object, one destroyed (destruction ≥ 1), or one the manager has
// removed (it waits in the pool for re-use): nothing to chase, guard or fear.
bool IsGoneObject(const game_object_c* _object);
