#include "tools/demo_data/demo_data.h"

#include <memory>

#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "scenefiles/lightwave_readers.h"

// The gun turret of the ground base, assembled from its two models in the
// engine's own format: a base, a gun that turns on it (the gun layer "gun")
// and the muzzle the shots leave from, a point carried by the gun.
namespace demo {

void MakeTurret(const std::string& _data)
{
  RegisterLightWaveReaders();
  const std::string objects = _data + "/objects/";
  aggregate_c turret("turret", nullptr);
  geom_object_c* base = geom_object_c::Load((objects + "turret_base.lwo").c_str(), nullptr, 0);
  base->name = "base";
  turret.AddObject(base);
  geom_object_c* gun = geom_object_c::Load((objects + "turret_gun.lwo").c_str(), nullptr, 0);
  gun->name = "gun";
  gun->position = vector3_c(0.0f, 2.5f, 0.0f);
  turret.AddObject(gun);
  auto* muzzle = new null_object_c("muzzle");
  muzzle->position = vector3_c(0.0f, 0.8f, 5.5f);
  turret.AddObject(muzzle);
  muzzle->parent = gun;
  turret.Save((objects + "turret.k7s").c_str());
}

} // namespace demo
