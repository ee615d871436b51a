/*
 * Turns a shot into a torpedo in the world. Shoot builds a description from the current muzzle,
 * has the object manager create the torpedo and hands it the carrier, direction and expiry time
 * through Launch. The shoot effect that comes back is tied to the muzzle node so that it moves
 * with the carrier.
 */
#include "actors/weapons/torpedo_launcher.h"

#include "actors/weapons/torpedo.h"
#include "scene/null_object.h"
#include "world/effect.h"
#include "world/gom.h"
#include "world/level_services.h"

namespace {

const class_id_t torpedo_class = MakeClassId("trpd");
// A torpedo's life from its shot.
constexpr float torpedo_lifetime = 50.0f;

} // namespace

bool torpedo_launcher_c::Shoot(float _time)
{
  level_services_c* services = GetLevelServices();
  gom_c* gom = services != nullptr ? services->GetGameObjectManager() : nullptr;
  // Only an installed launcher has a muzzle.
  if (HasAmmo() && !slots.empty() && GetCurrentSlot().node != nullptr && gom != nullptr) {
    null_object_c* node = GetCurrentSlot().node;
    // The third row of the muzzle's world rotation is its forward axis. It gives both the created
    // object's orientation and the launch direction, so the two agree.
    const float* forward_row = node->GetWorldRotation().m[2];
    const vector3_c forward(forward_row[0], forward_row[1], forward_row[2]);
    object_desc_t desc;
    desc.class_id = torpedo_class;
    desc.param_id = NextType(charging_stages.front());
    desc.position = node->GetWorldTransformation().GetTranslation();
    desc.orientation = euler_c(forward);
    desc.scale = 1.0f;
    if (auto* torpedo = dynamic_cast<torpedo_c*>(gom->GetGameObject(gom->AddGameObject(desc, 0)))) {
      torpedo_launch_t launch;
      launch.shooter = carrier;
      launch.expiry_time = _time + torpedo_lifetime;
      launch.direction = forward;
      if (effect_c* effect = torpedo->Launch(launch)) {
        effect->SetOrientation(desc.orientation);
        effect->AttachTo(carrier, node);
      }
      // A torpedo that refused its launch (no carrier) would wait in the
      // world for ever.
      if (!torpedo->IsActive())
        torpedo->Remove();
    }
    // The slot and the ammunition advance even when no torpedo came out of the creation above.
    NextSlot();
    SpendShot();
  }
  StartReload(_time);
  return true;
}

void torpedo_launcher_c::OnCharging(float _time, bool)
{
  UpdateChargeLevel(_time);
}
