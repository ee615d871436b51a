/*
 * Tracks where a game object was and is, and tests the path between for contacts. A model comes
 * from SetModel or BuildModel, and its radius sizes the box that ResetTransformation and
 * SetTransformation compute. TestCollision filters pairs, lets Collide step both bodies along
 * their paths and files a hit in the context. Models may be shared between bodies, so each test
 * places them first.
 */
#include "world/collision_body.h"

#include <algorithm>
#include <cmath>

#include "scene/geom_object.h"
#include "scene/mesh.h"
#include "scene/null_object.h"
#include "scene/primitive_set.h"
#include "world/collision_context.h"
#include "world/game_object.h"
#include "world/level_services.h"

namespace {

constexpr class_id_t user_plane_class = MakeClassId("usrp");
constexpr const char* debug_cube_file = "data\\debug\\cube.lwo";
constexpr int max_sweep_steps = 16;

// Works for motion in any direction, as the corners are sorted per axis: from x = 10 to x = 0 with
// radius 2 the box spans -2 to 12.
bounding_box_c SphereBox(const vector3_c& _a, const vector3_c& _b, float _radius)
{
  const vector3_c low(std::min(_a.x, _b.x), std::min(_a.y, _b.y), std::min(_a.z, _b.z));
  const vector3_c high(std::max(_a.x, _b.x), std::max(_a.y, _b.y), std::max(_a.z, _b.z));
  const vector3_c reach(_radius, _radius, _radius);
  return bounding_box_c(low - reach, high + reach);
}

// Sub-steps of a sweep of this length for a sphere of this radius: one per
// eighth of the radius travelled. Nothing to divide by without a radius.
float SweepSteps(float _distance, float _radius)
{
  // Written as a negation so that a NaN radius is caught too. The 0 returned becomes one step in
  // GetSweepSteps.
  if (!(_radius > 0.0f) || !std::isfinite(_distance))
    return 0.0f;
  return _distance / (_radius * 0.125f);
}

// Boxes that merely touch count as overlapping.
bool Overlap(const bounding_box_c& _a, const bounding_box_c& _b)
{
  return _a.min.x <= _b.max.x && _b.min.x <= _a.max.x && _a.min.y <= _b.max.y && _b.min.y <= _a.max.y &&
         _a.min.z <= _b.max.z && _b.min.z <= _a.max.z;
}

} // namespace

collision_body_c::collision_body_c(game_object_c* _owner) : owner(_owner)
{
  previous.SetIdentity();
  current.SetIdentity();
}

collision_body_c::~collision_body_c()
{
  // The context must not keep a pointer to a deleted body.
  if (context != nullptr)
    context->ForgetBody(this);
  if (debug_cube != nullptr) {
    if (level_services_c* services = GetLevelServices()) {
      services->RemoveObject(debug_cube);
      services->ReleaseObject(debug_cube);
    }
  }
}

void collision_body_c::Unregister()
{
  if (context != nullptr)
    context->RemoveBody(this);
}

int collision_body_c::GetUid() const
{
  return owner != nullptr ? owner->GetTargetNumber() : -1;
}

void collision_body_c::SetModel(collision_model_c* _model)
{
  if (_model == nullptr)
    return;
  model = _model;
  if (!model->IsBuilt())
    model->Finalize();
  // The box keeps its old size until the next ResetTransformation or SetTransformation.
  radius = model->GetRadius();
}

void collision_body_c::BuildModel(const void* _key, geom_object_c* _geometry, collision_context_c* _context,
                                  const vector3_c& _offset)
{
  if (_context == nullptr)
    return;
  // The first body to fill a key decides the vertices for all later ones: their geometry and
  // offset are ignored, so bodies may share a key only if both agree.
  model = _context->GetModel(_key);
  if (!model->IsBuilt()) {
    model->Prepare(0, 0);
    int base = 0;
    const int mesh_count = _geometry != nullptr ? _geometry->GetMeshCount() : 0;
    for (int m = 0; m < mesh_count; ++m) {
      const mesh_c* mesh = _geometry->GetMesh(m);
      for (const primitive_set_ptr_c& set : mesh->GetGeometry().primitive_sets) {
        const auto* triangles = dynamic_cast<const triangle_set_c*>(set.get());
        if (triangles == nullptr)
          continue;
        for (const vertex_t& vertex : triangles->vertices)
          model->AddVertex(vertex.position + _offset);
        for (const triangle_t& t : triangles->triangles) {
          // Indexes past a set's own vertices would name another set's.
          const auto count = triangles->vertices.size();
          if (t.a < count && t.b < count && t.c < count)
            model->AddTriangle(base + static_cast<int>(t.a), base + static_cast<int>(t.b),
                               base + static_cast<int>(t.c));
        }
        // Triangle indexes count from their own set, the model's from its first vertex: after a
        // set of 4 vertices, triangle 0, 1, 2 of the next becomes 4, 5, 6. Skipped triangles do
        // not matter here, as their vertices were added all the same.
        base += static_cast<int>(triangles->vertices.size());
      }
    }
    model->Finalize();
  }
  radius = model->GetRadius();
}

void collision_body_c::ResetTransformation(const matrix34_c& _m)
{
  // Time 0 makes the next SetTransformation start afresh, so a jump to a new place is not swept.
  previous_time = 0.0f;
  current_time = 0.0f;
  previous = _m;
  current = _m;
  box = SphereBox(_m.GetTranslation(), _m.GetTranslation(), radius);
}

void collision_body_c::SetTransformation(const matrix34_c& _m, float _time)
{
  // After a reset, place A at time 1 becomes both previous and current. Place B at time 2 then
  // moves A to previous, and the box covers the way from A to B.
  if (previous_time == 0.0f || previous_time == _time) {
    previous = _m;
    previous_time = _time;
  } else {
    previous = current;
    previous_time = current_time;
  }
  current = _m;
  current_time = _time;
  box = SphereBox(previous.GetTranslation(), current.GetTranslation(), radius);
  UpdateDebugCube();
}

int collision_body_c::GetSweepSteps(float _distance_this, float _radius_this, float _distance_other,
                                    float _radius_other)
{
  // The more demanding body decides: distance 5 at radius 8 wants 5 steps, distance 3 at radius 2
  // wants 12, so both take 12. Fractions are dropped.
  const float wanted = std::max(SweepSteps(_distance_this, _radius_this), SweepSteps(_distance_other, _radius_other));
  // Compared as a float first: a huge quotient is no int.
  return wanted >= static_cast<float>(max_sweep_steps) ? max_sweep_steps : std::max(1, static_cast<int>(wanted));
}

bool collision_body_c::Collide(collision_body_c* _other, collision_hit_t& _out)
{
  if (_other == nullptr || model == nullptr || _other->model == nullptr)
    return false;
  // Spares pairs whose swept boxes are apart the costly sub-steps.
  if (!Overlap(box, _other->box))
    return false;
  const vector3_c step_this = current.GetTranslation() - previous.GetTranslation();
  const vector3_c step_other = _other->current.GetTranslation() - _other->previous.GetTranslation();
  const int steps = GetSweepSteps(step_this.Length(), radius, step_other.Length(), _other->radius);

  // Only the translation is stepped; the current rotation holds for the whole sweep.
  matrix34_c place_this = current;
  matrix34_c place_other = _other->current;
  const vector3_c increment_this = step_this / static_cast<float>(steps);
  const vector3_c increment_other = step_other / static_cast<float>(steps);
  vector3_c at_this = previous.GetTranslation();
  vector3_c at_other = _other->previous.GetTranslation();
  for (int k = 0; k < steps; ++k) {
    // Moved before testing: the previous place itself is not tested, while the last sub-step tests
    // the current one.
    at_this += increment_this;
    at_other += increment_other;
    place_this.SetTranslationPart(at_this);
    place_other.SetTranslationPart(at_other);
    model->UpdateTransformation(place_this);
    _other->model->UpdateTransformation(place_other);
    if (model->CollidePlaced(place_this, _other->model, place_other, _out)) {
      // The time at which the sub-step begins, on this body's clock: from 1 to 2 in 4 steps, a hit
      // at k = 2 gives 1.5.
      _out.time = previous_time + (current_time - previous_time) / static_cast<float>(steps) * static_cast<float>(k);
      return true;
    }
  }
  return false;
}

bool collision_body_c::TestCollision(collision_body_c* _other)
{
  if (_other == nullptr || context == nullptr || owner == nullptr || _other->owner == nullptr)
    return false;
  // Both lookups come before the sweep, so a barred pair or one already in contact costs no
  // geometry test.
  if (context->GetPairMask(owner->GetClassId(), _other->owner->GetClassId()) == 0 ||
      context->HasContact(GetUid(), _other->GetUid()))
    return false;
  collision_hit_t hit;
  if (!Collide(_other, hit))
    return false;
  hit.body = this;
  hit.other = _other;
  context->AddContact(hit, GetUid(), _other->GetUid());
  return true;
}

bool collision_body_c::RayCollision(const collision_ray_t& _ray, collision_hit_t& _out)
{
  if (_ray.mode == collision_ray_t::mode_off || model == nullptr)
    return false;
  // Another body sharing the model, or a sweep, may have left it placed elsewhere.
  model->UpdateTransformation(current);
  if (!model->RayCollision(_ray, _out))
    return false;
  _out.body = this;
  _out.other = nullptr;
  _out.time = current_time;
  return true;
}

void collision_body_c::UpdateDebugCube()
{
  if (owner != nullptr && owner->GetClassId() == user_plane_class)
    return;
  level_services_c* services = GetLevelServices();
  if (services == nullptr)
    return;
  const bool shown = services->IsDebugCubesVisible();
  // Loaded when first shown, then kept and merely hidden when the display is switched off. A
  // failed load is tried again at the next update.
  if (shown && debug_cube == nullptr) {
    debug_cube = services->LoadObject(debug_cube_file);
    if (debug_cube != nullptr)
      services->AddObject(debug_cube);
  }
  if (debug_cube == nullptr)
    return;
  // Shown only, never hit by the rays of weapons.
  debug_cube->SetVisibility(shown, false);
  if (shown && box.IsValid()) {
    debug_cube->position = box.GetCentre();
    // Half the box's size, so a cube reaching one unit each way from its centre would fill the
    // box.
    debug_cube->scale = (box.max - box.min) * 0.5f;
  }
}
