/*
 * Carries a scene through a frame and answers questions about it between frames. Prepare places
 * the objects, sets up the projection and fills the shared lists: frame_lights, the solid and
 * translucent lists, visible_objects and shadow_casters. Render, RenderOverBackdrop, picking and
 * the inspection passes read those lists and do not rebuild them, so Prepare must run first and
 * again after the scene or camera changes. CollisionTest stands apart: it gathers its own
 * colliders and needs neither a camera nor a renderer.
 */
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

#include "scene/camera.h"
#include "scene/light.h"
#include "scene/map.h"
#include "scene/process.h"
#include "scene/renderer.h"
#include "scene/scene.h"
#include "scene/sky_box.h"

namespace {

float GetLightLuminance(const light_c& _light)
{
  return GetLuminance(_light.GetEffectiveColor());
}

// The nearest and farthest key.
void GetKeyRange(const std::vector<float>& _keys, float& _lowest, float& _highest)
{
  // The range starts inverted, so the first key sets both ends and an empty list leaves it
  // inverted. A NaN key compares false both times and is passed over: 3, NaN, 7 gives 3 and 7.
  _lowest = FLT_MAX;
  _highest = -FLT_MAX;
  for (float key : _keys) {
    _lowest = std::min(_lowest, key);
    _highest = std::max(_highest, key);
  }
}

} // namespace

void scene_c::Clear()
{
  renderer_c* renderer = GetRenderer();
  if (renderer == nullptr) return;
  renderer->SetRelativeViewport(viewport_x, viewport_y, viewport_width, viewport_height, aspect);
  const uint flags = GetFlags();
  // The background colour is not asked for when there is a background map, because Render draws
  // that map before anything else of the scene. The other clears follow the features that are
  // switched on.
  renderer->Clear(background_color, 0, (flags & scene_clear_background) != 0 && background_map == nullptr,
                  (flags & scene_depth_test) != 0, (flags & scene_shadows) != 0, (flags & scene_glow) != 0);
}

// Turns the caller's time into a time within the scene's range and drives the animation with it.
// With a range of 10 to 20, an offset of 5 and looping, time 32 gives t = 37, which wraps to
// fmod(27, 10) + 10 = 17, and Animate gets 22. Without looping it stays at 20 and Animate gets 25.
float scene_c::Advance(float _time, bool _animate_children)
{
  const float start = time_range_start;
  const float end = time_range_end;
  float local;
  // An empty or reversed range has no length to wrap by, and fmod by zero would give NaN, so the
  // scene stands at its start.
  if (end <= start) {
    local = start;
  } else {
    // A time before the start is held there even when looping, and t equal to the end stays at the
    // end; wrapping begins just past it.
    const float t = start + (_time - time_offset);
    if (t <= end)
      local = std::max(t, start);
    else if ((GetFlags() & scene_looping) != 0)
      local = std::fmod(t - start, end - start) + start;
    else
      local = end;
  }
  // The offset taken off above is put back, so Animate works in the caller's time. The processes
  // then advance by what Animate returns, not by the time passed in, and after the children have
  // been animated.
  const float result = Animate(local + time_offset);
  if (_animate_children) AnimateChildren();
  for (process_c* process : processes) process->Advance(result);
  return result;
}

void scene_c::Prepare()
{
  // Processes are prepared even without a renderer or camera, and before the world
  // transformations, so a change they make to a node's placement counts in this frame.
  for (process_c* process : processes) process->Prepare(this);
  renderer_c* renderer = GetRenderer();
  // This return and the one for a missing camera come before the lists are rebuilt, so the lists
  // keep their earlier contents.
  if (renderer == nullptr) return;
  // Must come before the projection, which reads the viewport's size and aspect back from the
  // renderer.
  renderer->SetRelativeViewport(viewport_x, viewport_y, viewport_width, viewport_height, aspect);
  if (current_camera == nullptr) return;
  // Placement comes before lights and culling, since both work from where the nodes and the camera
  // are. A frozen scene keeps the transformations it has.
  if (!IsFrozen()) CalculateChildrenWorldTransformation(nullptr);
  current_camera->CalculateProjection(renderer->GetViewportWidth(), renderer->GetViewportHeight(),
                                      renderer->GetViewportAspect() * renderer->GetDisplayAspect(), near_clip,
                                      far_clip);
  PrepareLights();
  CullObjects();
  // Emptied even with shadows off, because GetShadowLight takes an empty list to mean that no
  // shadow is drawn. The casters are asked for from all the scene's objects and not from the
  // visible ones, as an object outside the view can still throw a shadow into it.
  shadow_casters.clear();
  if ((GetFlags() & scene_shadows) != 0)
    for (null_object_c* object : GetObjects()) object->CollectShadowCasters(shadow_casters, *current_camera);
}

// Chooses the lights of the frame and orders them from brightest to dimmest. GetShadowLight
// depends on that order, as it takes the first light that fits.
void scene_c::PrepareLights()
{
  frame_lights.clear();
  if (current_camera == nullptr) return;
  std::vector<light_c*> taking_part;
  sort_keys.clear();
  for (light_c* light : GetLights()) {
    if ((light->GetFlags() & (light_affect_diffuse | light_affect_specular)) == 0) continue;
    const float luminance = GetLightLuminance(*light);
    // Written as a negation so that a NaN luminance is refused together with black and negative
    // lights.
    if (!(luminance > 0.0f)) continue;
    light->CalculateViewTransformation(*current_camera);
    // The light and its key are pushed together, because the sort matches the two lists by index.
    taking_part.push_back(light);
    sort_keys.push_back(luminance);
  }
  float lowest;
  float highest;
  GetKeyRange(sort_keys, lowest, highest);
  BucketSort(frame_lights, taking_part, sort_keys, lowest, highest, true);
}

// Gives the depth an object is sorted by: a weighted mean of the near and far side of its box in
// view space. If the weights were 3 and 1, a box from z = 4 to z = 8 would get (12 + 8) / 4 = 5.
float scene_c::GetSortKey(const null_object_c& _object) const
{
  // A copy, because Transform changes the box in place and the object's own box must stay in local
  // space.
  bounding_box_c box = _object.GetBoundingBox();
  // Without a valid box there is no near or far side, so the depth of the object's origin stands
  // in.
  if (!box.IsValid()) return _object.GetViewTransformation().GetTranslation().z;
  box.Transform(_object.GetViewTransformation());
  return (box.min.z * near_depth_weight + box.max.z * far_depth_weight) / (near_depth_weight + far_depth_weight);
}

void scene_c::SortInto(std::vector<null_object_c*>& _out, const std::vector<null_object_c*>& _candidates,
                       bool _descending)
{
  // sort_keys is scratch space shared with PrepareLights, so its contents last only until the next
  // sort. Key i belongs to candidate i.
  sort_keys.clear();
  for (const null_object_c* object : _candidates) sort_keys.push_back(GetSortKey(*object));
  float lowest;
  float highest;
  GetKeyRange(sort_keys, lowest, highest);
  BucketSort(_out, _candidates, sort_keys, lowest, highest, _descending);
}

void scene_c::CullObjects()
{
  // Emptied before the camera is checked, so a call without a camera leaves nothing to draw or
  // pick.
  visible_objects.clear();
  left_visible_objects.clear();
  solid_list.clear();
  translucent_list.clear();
  if (current_camera == nullptr) return;
  solid_candidates.clear();
  translucent_candidates.clear();
  // Cull may add to either candidate list, while its result alone decides whether the object
  // counts as visible for picking. The two are separate: drawing uses the sorted lists, and
  // queries use visible_objects.
  for (null_object_c* object : GetObjects())
    if (object->Cull(solid_candidates, translucent_candidates, this, *current_camera, 0, 0))
      visible_objects.push_back(object);
  // With depth testing the near objects go first, so what they cover can be rejected; without it
  // the far ones go first and are painted over. Keys 2 and 9 are thus drawn as 2, 9 or as 9, 2.
  if (!solid_candidates.empty()) SortInto(solid_list, solid_candidates, (GetFlags() & scene_depth_test) == 0);
  // Far to near whatever the flags, because blending needs what lies behind to be drawn already.
  if (!translucent_candidates.empty()) SortInto(translucent_list, translucent_candidates, true);
  // The candidates and keys serve only this call; clearing them leaves no object pointers behind
  // in the scratch lists.
  solid_candidates.clear();
  translucent_candidates.clear();
  sort_keys.clear();
}

// Finds the one light that casts the frame's shadows: the brightest distant or point light that
// lights diffusely and has shadows switched on. Null means no shadow, and comes at once when
// nothing casts one.
const light_c* scene_c::GetShadowLight() const
{
  if (shadow_casters.empty()) return nullptr;
  for (const light_c* light : frame_lights) {
    const uint flags = light->GetFlags();
    if ((flags & (light_distant | light_point)) != 0 && (flags & light_affect_diffuse) != 0 &&
        (flags & light_produce_shadows) != 0)
      return light;
  }
  return nullptr;
}

void scene_c::Render()
{
  renderer_c* renderer = GetRenderer();
  if (renderer == nullptr) return;
  renderer->SetRelativeViewport(viewport_x, viewport_y, viewport_width, viewport_height, aspect);
  if (background_map != nullptr) renderer->DrawMap(*background_map, 0.0f, false, false);
  // Casters alone are enough to open the 3D part, since a shadow can fall into the view from
  // objects that are not in it.
  if (current_camera != nullptr && (!solid_list.empty() || !translucent_list.empty() || !shadow_casters.empty())) {
    const light_c* shadow_light = GetShadowLight();
    renderer->Begin3D(*this, *current_camera, frame_lights, shadow_light);
    for (null_object_c* object : solid_list) object->Draw(0);
    // Also ends the 3D part begun above, so there is no End3D here.
    DrawShadowsAndTranslucents(shadow_light);
  }
  // The glow comes before the foreground map, which therefore stays out of it.
  if ((GetFlags() & scene_glow) != 0) renderer->Glow(glow_intensity);
  if (foreground_map != nullptr) renderer->DrawMap(*foreground_map, foreground_dissolve, false, false);
}

// Draws this scene in front of another one, with the same picture as drawing the backdrop first
// but less overdraw where possible. Both scenes must have been prepared, as the choice and the
// drawing read the lists of both.
void scene_c::RenderOverBackdrop(scene_c& _backdrop)
{
  renderer_c* renderer = GetRenderer();
  if (renderer == nullptr || !CanDrawBackdropLast(_backdrop)) {
    _backdrop.Render();
    Render();
    return;
  }
  // The solid objects first, so that the backdrop is drawn only where they
  // left the depth clear instead of under all of them; then the backdrop
  // before the shadows, which darken what lies in the stencil whatever it
  // is, and before the translucent objects, which blend over it.
  renderer->SetRelativeViewport(viewport_x, viewport_y, viewport_width, viewport_height, aspect);
  const light_c* shadow_light = GetShadowLight();
  renderer->Begin3D(*this, *current_camera, frame_lights, shadow_light);
  for (null_object_c* object : solid_list) object->Draw(0);
  // The 3D part is closed here because the backdrop's Render opens one of its own.
  renderer->End3D();
  // Backdrop mode must surround just the backdrop's drawing; left on, it would also govern the
  // shadows and translucent objects that follow.
  renderer->SetBackdrop(true);
  _backdrop.Render();
  renderer->SetBackdrop(false);
  // The backdrop's Render has set its own viewport and camera, so this scene's are put back before
  // its remaining objects are drawn.
  renderer->SetRelativeViewport(viewport_x, viewport_y, viewport_width, viewport_height, aspect);
  renderer->Begin3D(*this, *current_camera, frame_lights, shadow_light);
  DrawShadowsAndTranslucents(shadow_light);
  if ((GetFlags() & scene_glow) != 0) renderer->Glow(glow_intensity);
  if (foreground_map != nullptr) renderer->DrawMap(*foreground_map, foreground_dissolve, false, false);
}

bool scene_c::CanDrawBackdropLast(const scene_c& _backdrop) const
{
  renderer_c* renderer = GetRenderer();
  // Both scenes must share one renderer, because the backdrop is held back by the depth this
  // scene's solids have written there.
  if (renderer == nullptr || _backdrop.GetRenderer() != renderer || !renderer->CanDrawBackdrop()) return false;
  // Only what a solid object covers must keep the backdrop out: this scene
  // clears and writes depth, draws nothing before its solids and draws them
  // opaque.
  if ((GetFlags() & scene_depth_test) == 0 || background_map != nullptr || dissolve > 0.0f ||
      current_camera == nullptr || solid_list.empty())
    return false;
  // A single solid that ignores depth, or a sky box, is enough to return to the plain order.
  for (const null_object_c* object : solid_list)
    if ((object->GetFlags() & object_depth_test) == 0 || dynamic_cast<const sky_box_c*>(object) != nullptr)
      return false;
  // The backdrop must be all 3D drawing that neither needs nor leaves a
  // depth of its own and touches nothing outside its own pixels.
  return (_backdrop.GetFlags() & (scene_depth_test | scene_glow)) == 0 && _backdrop.background_map == nullptr &&
         _backdrop.foreground_map == nullptr && _backdrop.GetShadowLight() == nullptr;
}

// Finishes a 3D part the caller has begun: shadows, then translucent objects, then End3D. The
// caller must have checked the renderer and drawn the solids, on which the shadows fall.
void scene_c::DrawShadowsAndTranslucents(const light_c* _shadow_light)
{
  renderer_c* renderer = GetRenderer();
  if (_shadow_light != nullptr) {
    for (null_object_c* caster : shadow_casters) caster->DrawShadowVolume();
    // The volumes only mark the shadowed area; this call darkens it. The strength is what the
    // light adds over the ambient light, scaled by its intensity: luminance 0.9, ambient 0.2 and
    // intensity 0.5 give 0.35.
    renderer->DrawShadow(_shadow_light->GetShadowColor(),
                         (GetLightLuminance(*_shadow_light) - GetLuminance(GetEffectiveAmbientColor())) *
                             _shadow_light->GetShadowIntensity());
  }
  for (null_object_c* object : translucent_list) object->Draw(1);
  renderer->End3D();
}

// --- Queries.

null_object_c* scene_c::FindNearestVisibleObject(intersection_t& _hit, const ray_t& _ray, bool _include_translucent,
                                                 bool _precise, float _max_distance)
{
  // visible_objects was filled by the last CullObjects, so this must run before the list is
  // searched.
  DropLeftVisibleObjects();
  return FindNearestAmong(visible_objects, _hit, _ray, _include_translucent, _precise, _max_distance);
}

null_object_c* scene_c::Pick(intersection_t& _hit, float _x, float _y, bool _include_translucent, bool _precise,
                             float _max_distance)
{
  // Without a camera there is no ray to cast; the hit is reset so that the caller does not read an
  // earlier result.
  if (current_camera == nullptr) {
    _hit = intersection_t();
    return nullptr;
  }
  return FindNearestVisibleObject(_hit, current_camera->GetPickRay(_x, _y), _include_translucent, _precise,
                                  _max_distance);
}

// Finds colliding pairs by sweeping the box endpoints along each axis. Pairs whose boxes overlap
// on all three axes go on to DetectCollision for the exact test. The result is the number of
// entries in the array, which one pair may raise by more than one or not at all.
uint scene_c::CollisionTest(std::vector<collision_c>& _collision_array, uint _collision_mask, bool _all_contacts)
{
  _collision_array.clear();
  std::vector<null_object_c*> colliders;
  for (null_object_c* object : GetObjects()) object->CollectColliders(colliders, _collision_mask);
  if (colliders.size() < 2) return 0;

  struct endpoint_t {
    float coordinate;
    bool is_start;
    uint collider;
  };
  const uint count = static_cast<uint>(colliders.size());
  std::vector<endpoint_t> axes[3];
  for (uint i = 0; i < count; ++i) {
    bounding_box_c box = colliders[i]->GetBoundingBox();
    // Thrown before any pair is tested, so the collision array is still empty when the caller
    // catches it.
    if (!box.IsValid())
      throw std::domain_error("a colliding object of the scene has no valid bounding box");
    box.Transform(colliders[i]->GetWorldTransformation());
    // A placement that is not a number touches nothing, and its endpoints
    // would leave the sort without an order.
    if (!box.IsValid()) continue;
    const float lows[3] = {box.min.x, box.min.y, box.min.z};
    const float highs[3] = {box.max.x, box.max.y, box.max.z};
    for (int axis = 0; axis < 3; ++axis) {
      // Both endpoints go in together on all three axes; the sweep relies on every end having its
      // start.
      axes[axis].push_back({lows[axis], true, i});
      axes[axis].push_back({highs[axis], false, i});
    }
  }
  // Starts before ends at one coordinate, so touching boxes count as
  // overlapping; the collider index settles the rest, so the order of the
  // tests never depends on the sort.
  auto before = [](const endpoint_t& _a, const endpoint_t& _b) {
    if (_a.coordinate != _b.coordinate) return _a.coordinate < _b.coordinate;
    if (_a.is_start != _b.is_start) return _a.is_start;
    return _a.collider < _b.collider;
  };
  // Only pairs that overlap on some axis get a counter.
  std::unordered_map<uint64, uint8> counters;
  std::vector<uint> active;
  for (std::vector<endpoint_t>& endpoints : axes) {
    // Boxes from 0 to 2 and from 2 to 3 sort as start 0, start 2, end 2, end 3, so the second
    // opens while the first is still active and the pair is counted.
    std::sort(endpoints.begin(), endpoints.end(), before);
    active.clear();
    for (const endpoint_t& endpoint : endpoints) {
      if (!endpoint.is_start) {
        // The start sorts before its end, so the collider is in the list here; erasing at the end
        // position would be undefined.
        active.erase(std::find(active.begin(), active.end(), endpoint.collider));
        continue;
      }
      for (uint other : active) {
        const uint low = std::min(endpoint.collider, other);
        const uint high = std::max(endpoint.collider, other);
        // The smaller index fills the upper 32 bits, so colliders 5 and 2 share one counter
        // whichever opens first. A pair meets at most once per axis, so the count reaches 3 during
        // the last axis and the pair is tested once.
        if (++counters[static_cast<uint64>(low) << 32 | high] == 3)
          colliders[low]->DetectCollision(_collision_array, colliders[high], _all_contacts);
      }
      active.push_back(endpoint.collider);
    }
  }
  return static_cast<uint>(_collision_array.size());
}

// --- Inspection passes.

void scene_c::DrawBonesPass()
{
  renderer_c* renderer = GetRenderer();
  if (renderer == nullptr) return;
  renderer->SetRelativeViewport(viewport_x, viewport_y, viewport_width, viewport_height, aspect);
  if (current_camera == nullptr || (solid_list.empty() && translucent_list.empty())) return;
  // No shadow light is passed, as this pass draws no shadow volumes.
  renderer->Begin3D(*this, *current_camera, frame_lights, nullptr);
  for (null_object_c* object : solid_list) object->DrawBones();
  for (null_object_c* object : translucent_list) object->DrawBones();
  renderer->End3D();
}

void scene_c::DrawBoundingBoxesPass()
{
  renderer_c* renderer = GetRenderer();
  if (renderer == nullptr) return;
  renderer->SetRelativeViewport(viewport_x, viewport_y, viewport_width, viewport_height, aspect);
  DropLeftVisibleObjects();
  if (current_camera == nullptr || (solid_list.empty() && translucent_list.empty() && visible_objects.empty()))
    return;
  renderer->Begin3D(*this, *current_camera, frame_lights, nullptr);
  // The sorted lists hold what culling handed over for drawing, and visible_objects holds the
  // scene's objects whose Cull succeeded; an object can be in both.
  for (null_object_c* object : solid_list) object->DrawBoundingBox();
  for (null_object_c* object : translucent_list) object->DrawBoundingBox();
  for (null_object_c* object : visible_objects) object->DrawBoundingBox();
  renderer->End3D();
}

void scene_c::DrawShadowVolumesPass()
{
  renderer_c* renderer = GetRenderer();
  if (renderer == nullptr) return;
  renderer->SetRelativeViewport(viewport_x, viewport_y, viewport_width, viewport_height, aspect);
  const light_c* shadow_light = GetShadowLight();
  if (current_camera == nullptr || shadow_light == nullptr) return;
  // Unlike the other inspection passes this one hands over the shadow light, because the volumes
  // are opened along it.
  renderer->Begin3D(*this, *current_camera, frame_lights, shadow_light);
  for (null_object_c* caster : shadow_casters) caster->DrawShadowVolumeDebug();
  renderer->End3D();
}

void scene_c::DrawLightsPass()
{
  renderer_c* renderer = GetRenderer();
  if (renderer == nullptr) return;
  renderer->SetRelativeViewport(viewport_x, viewport_y, viewport_width, viewport_height, aspect);
  if (current_camera == nullptr || frame_lights.empty()) return;
  renderer->Begin3D(*this, *current_camera, frame_lights, nullptr);
  // Shows just the lights PrepareLights kept, whose view transformations it has worked out; dark
  // or switched-off lights do not appear.
  for (const light_c* light : frame_lights) renderer->DrawLight(*light);
  renderer->End3D();
}
