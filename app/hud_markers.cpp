// Target markers: a marker on every target in view, an arrow at the edge of
// the HUD for those outside it. Instances are clones of the slot's layer,
// pooled per slot and handed out again every frame.
#include "app/hud.h"

#include "scene/camera.h"
#include "scene/scene.h"
#include "world/game_object.h"
#include "world/level_services.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace {

constexpr int first_marker_slot = 10;
constexpr int frame_part = 0;
constexpr int arrow_part = 1;
constexpr int marker_part = 2;
constexpr int last_marker_part = 4;
// Weapon cursors come from these slots' pools.
constexpr int weapon_cursor_slots[] = {3, 4};

// Markers only on targets nearer than this.
constexpr float marker_range = 1000.0f;
// The world scene's usual near plane; off-screen tests hardly depend on it.
constexpr float camera_near_clip = 1.0f;
constexpr float marker_scale = 0.06f;
// cos(22.5°) is about 0.924, so the cone reaches 22.5 degrees to each side of the view direction.
const float marker_cone_cosine = std::cos(std::numbers::pi_v<float> / 8.0f);
constexpr float arrow_half_height = 9.0f;
constexpr float arrow_depth = 30.0f;

int GetMarkerSlot(int _kind, int _part)
{
  // Each kind owns a block of ten slots: the arrow of kind 2 is 10 + 20 + 1 = 31. The kind is not
  // checked here; TakeInstance turns away a slot outside the pools.
  return first_marker_slot + 10 * _kind + _part;
}

// Kinds 0, 3, 4 and 5 are marked wherever they are; 1 and 2 only near and
// ahead, with a limited number of arrows.
bool IsAlwaysShown(int _kind)
{
  return _kind == 0 || _kind == 3 || _kind == 4 || _kind == 5;
}

bool StartsWith(const string_c& _name, const char* _prefix)
{
  return _name.Left(uint(std::char_traits<char>::length(_prefix))) == _prefix;
}

// A gauge child of a marker: shown while the value is below 1, shortened
// along x as it grows.
void ShowGauge(null_object_c* _child, float _value)
{
  _child->SetFlag(object_visible, _value < 1.0f);
  _child->dissolve = 0.0f;
  _child->scale = vector3_c(1.0f - _value, 1.0f, 1.0f);
}

} // namespace

void hud_c::HidePool(int _slot)
{
  // Slots past the end are skipped, so BeginFrame also works while the pools are empty.
  if (_slot < 0 || _slot >= int(pools.size()))
    return;
  for (null_object_c* instance : pools[size_t(_slot)])
    instance->SetFlag(object_visible, false);
}

void hud_c::BeginFrame()
{
  for (int kind = 0; kind < marker_kinds; ++kind)
    for (int part = frame_part; part <= last_marker_part; ++part)
      HidePool(GetMarkerSlot(kind, part));
  for (const int slot : weapon_cursor_slots)
    HidePool(slot);
  off_screen.clear();
  arrows_shown = 0;
  // TakeInstance hands out clones from index 0 again after this. Without the reset each frame
  // would go on past the clones already taken and add new ones to the pools.
  std::fill(next_free.begin(), next_free.end(), 0);
}

bool hud_c::GetView(view_t& _view) const
{
  camera_c* camera = level != nullptr ? level->GetCameraObject() : nullptr;
  if (camera == nullptr)
    return false;
  int width = 0;
  int height = 0;
  float aspect = 1.0f;
  level->GetViewport(width, height, aspect);
  // With an empty viewport the camera keeps the projection it has, and the view still counts as
  // valid.
  if (width > 0 && height > 0)
    camera->CalculateProjection(width, height, aspect, camera_near_clip, FLT_MAX);
  _view.view_projection = camera->GetViewProjection();
  _view.position = camera->GetWorldTransformation().GetTranslation();
  // Row vectors: the third row of the rotation is the local z axis.
  const matrix33_c& rotation = camera->GetWorldRotation();
  _view.forward = vector3_c(rotation.m[2][0], rotation.m[2][1], rotation.m[2][2]).Normalize();
  _view.rotation = euler_c(rotation);
  return true;
}

void hud_c::ShowTargetMarkers(const std::vector<game_object_c*>& _objects, float)
{
  if (pools.empty())
    return;
  view_t view;
  if (!GetView(view))
    return;
  off_screen.clear();
  // The slot -1 asks for the marker of the object's own kind and lets PlaceMarker collect targets
  // outside the view in off_screen.
  for (game_object_c* object : _objects)
    if (object != nullptr)
      PlaceMarker(object, view, -1);
  // Nearest first, because PlaceArrow stops giving arrows to kinds 1 and 2 once the limit is
  // reached. The stable sort keeps the order of the objects at equal distances.
  std::stable_sort(off_screen.begin(), off_screen.end(),
                   [](const off_screen_t& _a, const off_screen_t& _b) { return _a.distance < _b.distance; });
  for (const off_screen_t& entry : off_screen)
    PlaceArrow(entry);
}

void hud_c::ShowWeaponTargetMarkers(const std::vector<game_object_c*>& _objects, int _slot)
{
  if (_slot < 0 || _slot >= int(pools.size()))
    return;
  view_t view;
  if (!GetView(view))
    return;
  // A slot of 0 or more makes PlaceMarker skip the view cone and drop off-screen targets without
  // an arrow.
  for (game_object_c* object : _objects)
    if (object != nullptr && object->destruction < 1.0f)
      PlaceMarker(object, view, _slot);
}

void hud_c::PlaceMarker(game_object_c* _object, const view_t& _view, int _weapon_slot)
{
  const vector3_c& position = _object->GetPosition();
  vector4_c clip;
  clip.SetProduct(vector4_c(position.x, position.y, position.z, 1.0f), _view.view_projection);
  // A point behind the camera has a negative w and fails by itself: with w = -5, x would have to
  // be above 5 and at most -5.
  const bool on_screen = -clip.w < clip.x && clip.x <= clip.w && -clip.w < clip.y && clip.y <= clip.w &&
                         0.0f < clip.z && clip.z <= clip.w;
  const vector3_c to_object = position - _view.position;
  const float distance = to_object.Length();
  if (!on_screen) {
    if (_weapon_slot < 0 && !_object->IsOwnerTarget())
      off_screen.push_back({_object, clip.x, clip.y, clip.z, clip.w, distance});
    return;
  }

  const int kind = _object->GetTargetKind();
  if (_weapon_slot < 0 && (kind == 1 || kind == 2)) {
    if (distance >= marker_range)
      return;
    // The forward vector has length 1, so dividing the offset by its distance makes the dot
    // product the cosine of the angle. A target at the camera's own position skips the test, which
    // would divide by zero.
    if (distance > 0.0f && _view.forward.Dot(to_object * (1.0f / distance)) < marker_cone_cosine)
      return;
  }
  if (!(distance < marker_range))
    return;
  const int slot = _weapon_slot >= 0 ? _weapon_slot : GetMarkerSlot(kind, marker_part);
  // Taken only after every test has passed, so a rejected target uses up no clone.
  null_object_c* marker = TakeInstance(slot, false);
  if (marker == nullptr)
    return;

  if (auto* group = dynamic_cast<aggregate_c*>(marker)) {
    const float time_now = GetLevelTime();
    for (null_object_c* child : group->GetObjects()) {
      if (StartsWith(child->name, "shield")) {
        // A loss of 0.25 leaves the gauge at 0.75 of its length; at 1 it is hidden.
        ShowGauge(child, _object->shield_loss);
      } else if (StartsWith(child->name, "energy")) {
        ShowGauge(child, _object->destruction);
        // Chosen so that the level time less both offsets equals the destruction: at time 50 with
        // a marker offset of 10 and destruction 0.3 this gives 39.7, and 50 - 10 - 39.7 = 0.3.
        child->time_offset = time_now - marker->time_offset - _object->destruction;
      }
    }
  }
  // Growing with distance cancels the perspective, so markers look equally large near and far: 6
  // at distance 100, 30 at 500.
  const float size = distance * marker_scale;
  marker->scale = vector3_c(size, size, size);
  marker->rotation = _view.rotation;
  marker->position = position;
  marker->ClearFlags(object_depth_test);
  marker->SetFlag(object_visible, true);
}

void hud_c::PlaceArrow(const off_screen_t& _entry)
{
  const int kind = _entry.object->GetTargetKind();
  // Arrows of the always shown kinds count as well, so they can use up the limit for kinds 1 and 2
  // but are never refused by it.
  if (arrows_shown >= max_arrows && !IsAlwaysShown(kind))
    return;
  null_object_c* arrow = TakeInstance(GetMarkerSlot(kind, arrow_part), true);
  if (arrow == nullptr)
    return;
  const float arrow_half_width = GetHalfWidth();
  const float length = std::hypot(_entry.x, _entry.y);
  // Only the direction on the screen matters from here on; a zero length gives 0, 0 instead of a
  // division by zero.
  const float u = length > 0.0f ? _entry.x / length : 0.0f;
  const float v = length > 0.0f ? _entry.y / length : 0.0f;
  float bank = 0.0f;
  // The larger component picks the edge: x = 3, y = 1 gives u of about 0.95 and v of about 0.32,
  // so the arrow goes to the right side.
  if (std::fabs(u) > std::fabs(v)) {
    arrow->position = vector3_c(u > 0.0f ? arrow_half_width : -arrow_half_width, -arrow_half_height * v, arrow_depth);
    if (v != 0.0f)
      bank = -std::atan2(u, -v);
  } else {
    arrow->position = vector3_c(arrow_half_width * u, v > 0.0f ? arrow_half_height : -arrow_half_height, arrow_depth);
    if (v != 0.0f)
      bank = -std::atan2(u, v);
  }
  arrow->rotation = euler_c(0.0f, 0.0f, bank);
  arrow->SetFlag(object_visible, true);
  ++arrows_shown;
}

null_object_c* hud_c::TakeInstance(int _slot, bool _arrow)
{
  if (_slot < 0 || _slot >= int(pools.size()))
    return nullptr;
  std::vector<null_object_c*>& pool = pools[size_t(_slot)];
  int& next = next_free[size_t(_slot)];
  // The pool grows by one clone, and only when all it holds are already handed out this frame.
  if (next >= int(pool.size())) {
    const null_object_c* layer = slots[size_t(_slot)];
    if (layer == nullptr)
      return nullptr;
    null_object_c* clone = layer->Clone();
    // Arrows hang under the camera, so PlaceArrow can give them fixed offsets; the other clones go
    // into the world, where PlaceMarker sets world positions.
    if (_arrow) {
      scene->AddObject(clone);
      scene->SetParent(clone, GetCamera());
      clone->ClearFlags(object_depth_test);
      clone->SetFlag(object_visible, false);
    } else {
      clone->ClearFlags(object_depth_test | object_affected_by_fog);
      AddToWorld(clone);
    }
    pool.push_back(clone);
  }
  return pool[size_t(next++)];
}
