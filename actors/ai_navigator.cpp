#include "actors/ai_navigator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <stdexcept>

#include "actors/plane_ai.h"
#include "foundation/random.h"
#include "scene/null_object.h"
#include "scene/ray.h"
#include "world/class_id.h"
#include "world/game_math.h"
#include "world/level_services.h"

namespace {

// A marker's model, shown at each obstacle while the AI debug view is on.
constexpr const char* debug_marker_file = "data\\debug\\kula.lwo";
// GO_TO_POINT and turn-back points keep this far below the ceiling.
constexpr float ceiling_margin = 50.0f;

} // namespace

bool IsGoneObject(const game_object_c* _object)
{
  return _object == nullptr || _object->IsDestroyed() || _object->IsRemoved();
}

bool RaiseAboveGround(vector3_c& _point, float _clearance)
{
  // The ray reaches from its start down to the deepest ground the plane's
  // altitude ray finds; a reach of only 1000 would miss all ground below
  // 9000 and raise nothing.
  constexpr float ray_height = 10000.0f;
  constexpr float culling_range = 13000.0f;
  level_services_c* services = GetLevelServices();
  if (services == nullptr)
    return false;
  intersection_t hit;
  const ray_t ray{vector3_c(_point.x, ray_height, _point.z), vector3_c(0.0f, -1.0f, 0.0f)};
  if (services->FindNearestIntersection(hit, ray, culling_range, true) == 0)
    return false;
  const float ground = ray_height - hit.distance + _clearance;
  if (ground < _point.y)
    return false;
  _point.y = ground;
  return true;
}

ai_navigator_c::ai_navigator_c(game_object_plane_ai2_c* _owner) : owner(_owner)
{
  vector3_c low(-FLT_MAX, -FLT_MAX, -FLT_MAX);
  vector3_c high(FLT_MAX, FLT_MAX, FLT_MAX);
  if (level_services_c* services = GetLevelServices())
    services->GetInnerGameArea(low, high);
  max_altitude = high.y;
}

ai_navigator_c::~ai_navigator_c()
{
  level_services_c* services = GetLevelServices();
  for (null_object_c* marker : debug_markers) {
    if (services != nullptr) {
      services->RemoveObject(marker);
      services->ReleaseObject(marker);
    } else {
      delete marker;
    }
  }
}

void ai_navigator_c::AddOrder(const navigator_order_t& _order, int _mode)
{
  switch (_mode) {
  case add_on_top:
    orders.push_back(_order);
    break;
  case add_at_bottom:
    orders.push_front(_order);
    break;
  case replace_current:
    if (orders.empty())
      orders.push_back(_order);
    else
      orders.back() = _order;
    break;
  default:
    throw std::invalid_argument("ai_navigator_c::AddOrder(): unknown mode");
  }
  // A full stack gives up the order that would run last; a plane that runs
  // out of orders asks for new ones.
  if (orders.size() > most_orders)
    orders.pop_front();
}

navigator_order_t& ai_navigator_c::CurrentOrder()
{
  if (orders.empty())
    orders.push_back(navigator_order_t());
  return orders.back();
}

void ai_navigator_c::GoTo(const vector3_c& _point, int _mode, bool _raise, float _radius)
{
  navigator_order_t order;
  order.kind = GO_TO_POINT;
  order.point = _point;
  order.param = _radius;
  if (_raise)
    RaiseAboveGround(order.point, min_altitude * 1.5f);
  order.point.y = std::min(order.point.y, max_altitude - ceiling_margin);
  AddOrder(order, _mode);
}

void ai_navigator_c::Trace(game_object_c* _target, int _mode)
{
  if (IsGoneObject(_target))
    return;
  // A target is chased once: a new chase takes the place of an earlier one
  // wherever that stands, so that a plane sent at the same target again
  // and again does not pile up orders. The current order is spared when
  // the new one replaces it anyway.
  const auto spared = _mode == replace_current && !orders.empty() ? std::prev(orders.end()) : orders.end();
  for (auto it = orders.begin(); it != spared;) {
    if (it->kind == TRACE && it->target == _target)
      it = orders.erase(it);
    else
      ++it;
  }
  navigator_order_t order;
  order.kind = TRACE;
  order.target = _target;
  AddOrder(order, _mode);
  // Each chase comes in from its own side: behind an air target, above and
  // behind a ground target so that the run dives at it.
  if (IsAirTarget(_target)) {
    chase_offset.x = RandomFloat(-5.0f, 5.0f);
    chase_offset.y = RandomFloat(-25.0f, 5.0f);
    chase_offset.z = RandomFloat(30.0f, 90.0f);
  } else {
    chase_offset.x = RandomFloat(-5.0f, 5.0f);
    chase_offset.y = RandomFloat(-100.0f, -20.0f);
    chase_offset.z = 30.0f - 1.5f * chase_offset.y;
  }
}

void ai_navigator_c::Patrol(const vector3_c& _centre, int _mode, float _radius)
{
  navigator_order_t order;
  order.kind = PATROL;
  order.point = _centre;
  order.param = _radius;
  RaiseAboveGround(order.point, min_altitude * 1.5f);
  AddOrder(order, _mode);
}

void ai_navigator_c::Guard(game_object_c* _object, int _mode, float _distance)
{
  navigator_order_t order;
  order.kind = GUARD;
  order.target = _object;
  order.param = _distance;
  AddOrder(order, _mode);
}

void ai_navigator_c::Think(float _time)
{
  const float dt = std::min(_time - last_think_time, 0.2f);
  last_think_time = _time;
  if (dt <= 0.0001f)
    return;
  ResetDebugMarkers();
  debug_text = "";
  navigator_order_t& order = CurrentOrder();
  switch (order.kind) {
  case GO_TO_POINT:
    GoToStep(dt);
    break;
  case TRACE:
    TraceStep(dt);
    break;
  case PATROL:
    PatrolStep(dt);
    break;
  case GUARD:
    GuardStep(dt);
    break;
  default:
    break;
  }
  if (IsOrderDone(CurrentOrder()))
    FinishOrder();
}

bool ai_navigator_c::IsOrderDone(const navigator_order_t& _order) const
{
  switch (_order.kind) {
  case GO_TO_POINT:
    return (owner->GetPosition() - _order.point).Length() < _order.param;
  case TRACE:
  case GUARD:
  case BOMB:
    return IsGoneObject(_order.target);
  case PATROL:
    return false;
  default:
    // NOP, and ESCAPE, which nothing here flies: done at once, so that the
    // plane is never left without orders.
    return true;
  }
}

void ai_navigator_c::FinishOrder()
{
  if (!orders.empty())
    orders.pop_back();
  if (orders.empty()) {
    game_event_t event;
    event.code = NEED_SOME_ORDERS;
    owner->OnEvent(&event);
  }
}

void ai_navigator_c::ApplySteering(const vector3_c& _force, float _dt)
{
  orientation_frame_c& frame = owner->GetFrame();
  const vector3_c clipped = TruncateLength(AdjustRawSteering(_force), owner->GetMaxAcceleration());
  const float rate = std::clamp(9.0f * _dt, 0.15f, 0.4f);
  smoothed_acceleration += (clipped - smoothed_acceleration) * rate;

  vector3_c v = TruncateLength(owner->GetVelocity() + smoothed_acceleration * _dt, owner->GetMaxSpeed());
  float s = v.Length();
  if (s < owner->GetMinSpeed()) {
    v.SetLength(owner->GetMinSpeed());
    s = owner->GetMinSpeed();
  }
  owner->SetPosition(owner->GetPosition() + v * _dt);

  // The plane banks into its acceleration and rights itself without one.
  vector3_c up = frame.up + ((smoothed_acceleration * 0.05f + vector3_c(0.0f, 1.0f, 0.0f)) - frame.up) *
                                std::min(_dt, 1.0f);
  frame.up = up.Renormalize(0.0001f);
  if (s > 0.0001f)
    owner->UpdateOrientation(v / s);
  owner->SetVelocity(frame.forward * s);
}

vector3_c ai_navigator_c::AdjustRawSteering(const vector3_c& _force) const
{
  const float slow_speed = owner->GetMaxSpeed() * slow_speed_fraction;
  const float speed = owner->GetSpeed();
  // Without a slow range (a fraction of 0) there is no speed at which the
  // turns are limited, and the ratio below would be 0 / 0.
  if (speed > slow_speed || !(slow_speed > 0.0f) || IsZeroVector(_force))
    return _force;
  const float cos_max = 1.0f - 2.0f * std::pow(speed / slow_speed, slow_turn_exponent);
  return LimitMaxDeviation(_force, cos_max, owner->GetFrame().forward);
}

vector3_c ai_navigator_c::PredictFuturePosition(float _dt) const
{
  return owner->GetPosition() + owner->GetVelocity() * _dt + smoothed_acceleration * (0.5f * _dt * _dt);
}

void ai_navigator_c::GetDebugText(string_c& _out) const
{
  const navigator_order_t* order = orders.empty() ? nullptr : &orders.back();
  const vector3_c& position = owner->GetPosition();
  char text[320];
  const int kind = order != nullptr ? order->kind : NOP;
  const game_object_c* target = order != nullptr ? order->target : nullptr;
  if (kind == GO_TO_POINT) {
    std::snprintf(text, sizeof(text), "GO_TO_POINT: %.3f, %.3f, %.3f, dist: %.3f", order->point.x, order->point.y,
                  order->point.z, (order->point - position).Length());
  } else if ((kind == TRACE || kind == BOMB || kind == ESCAPE || kind == GUARD) && target != nullptr) {
    const vector3_c& p = target->GetPosition();
    const float distance = (p - position).Length();
    const unsigned identity = unsigned(reinterpret_cast<std::uintptr_t>(target));
    if (kind == TRACE) {
      char name[5];
      std::snprintf(text, sizeof(text), "TRACE: 0x%X (%s), [%.3f, %.3f, %.3f], shield: %.3f, energy: %.3f, dist: %.3f",
                    identity, ClassIdToText(target->GetClassId(), name), p.x, p.y, p.z, 1.0f - target->shield_loss,
                    1.0f - target->destruction, distance);
    } else if (kind == BOMB) {
      std::snprintf(text, sizeof(text), "BOMB: 0x%X [%.3f, %.3f, %.3f], shield: %.3f, energy: %.3f, dist: %.3f",
                    identity, p.x, p.y, p.z, 1.0f - target->shield_loss, 1.0f - target->destruction, distance);
    } else if (kind == ESCAPE) {
      std::snprintf(text, sizeof(text), "ESCAPE: 0x%X [%.3f, %.3f, %.3f], dist: %.3f", identity, p.x, p.y, p.z,
                    distance);
    } else {
      std::snprintf(text, sizeof(text), "GUARD: 0x%X [%.3f, %.3f, %.3f], radius: %.3f, dist: %.3f", identity, p.x,
                    p.y, p.z, order->param, distance);
    }
  } else if (kind == PATROL) {
    std::snprintf(text, sizeof(text), "PATROL: center [%.3f, %.3f, %.3f], radius: %.3f, dist from center: %.3f",
                  order->point.x, order->point.y, order->point.z, order->param, (order->point - position).Length());
  } else {
    std::snprintf(text, sizeof(text), "NOP");
  }
  _out = text;
  _out += "\n";
  _out += debug_text;
}

null_object_c* ai_navigator_c::GetDebugMarker()
{
  for (size_t i = 0; i < debug_markers.size(); ++i) {
    if (!markers_in_use[i]) {
      markers_in_use[i] = true;
      return debug_markers[i];
    }
  }
  level_services_c* services = GetLevelServices();
  null_object_c* marker = services != nullptr ? services->LoadObject(debug_marker_file) : nullptr;
  if (marker == nullptr)
    return nullptr;
  marker->SetVisibility(false, false);
  services->AddObject(marker);
  debug_markers.push_back(marker);
  markers_in_use.push_back(true);
  return marker;
}

void ai_navigator_c::ResetDebugMarkers()
{
  for (size_t i = 0; i < debug_markers.size(); ++i) {
    markers_in_use[i] = false;
    debug_markers[i]->SetVisibility(false, false);
  }
}
