/*
 * Builds the demo's models from boxes, tubes and columns and writes them as LWO files into the
 * objects folder of the data directory. MakeModels gives each saved file its own lwo_writer_c, so
 * no geometry or surface carries over between models. Surfaces are registered first, because
 * AddSurface returns the index that the shape calls take, and Save comes last. The two planes
 * share one shape and differ in colour, while their shadow caster repeats the main measurements by
 * hand.
 */
#include "tools/demo_data/demo_data.h"
#include "tools/demo_data/lwo_writer.h"

#include <cmath>

// The demo's models, in metres, nose or front along +z, y up. Planes are
// about 12 m long so that the flight model's speeds read naturally.
namespace demo {

namespace {

// Only a luminosity of 1 or more sets the glow: the canopy at 0.3 and the building's windows at
// 0.8 are partly self-lit without it.
surface_t Flat(const std::string& _name, float _r, float _g, float _b, float _luminosity = 0.0f)
{
  surface_t surface;
  surface.name = _name;
  surface.color = {_r, _g, _b};
  surface.luminosity = _luminosity;
  // What lights itself fully (engines, shots, lamps) also glows.
  surface.glow = _luminosity >= 1.0f;
  return surface;
}

// The caller chooses just the hull and wing surfaces; canopy and engine look the same on every
// plane. Indices are valid for the writer that returned them, so all four are registered here.
void Plane(lwo_writer_c& _lwo, const surface_t& _hull, const surface_t& _wing)
{
  const int hull = _lwo.AddSurface(_hull);
  const int wing = _lwo.AddSurface(_wing);
  const int glass = _lwo.AddSurface(Flat("Canopy", 0.2f, 0.4f, 0.6f, 0.3f));
  const int engine = _lwo.AddSurface(Flat("Engine", 1.0f, 0.6f, 0.2f, 1.0f));
  // Fuselage: a tube with a pointed nose and a tapered tail.
  _lwo.AddTube(0, 0, -4.0f, 3.5f, 0.9f, 0.9f, 8, hull);
  // Neighbouring sections share their end position and radius, so the hull has no step: 0.9 at z
  // 3.5 here, and 0.9 again at z -4 where the tail begins.
  _lwo.AddTube(0, 0, 3.5f, 6.5f, 0.9f, 0.0f, 8, hull);
  _lwo.AddTube(0, 0, -6.0f, -4.0f, 0.5f, 0.9f, 8, hull);
  _lwo.AddTube(0, 0, -6.3f, -6.0f, 0.45f, 0.45f, 8, engine);
  // Canopy.
  _lwo.AddBox({-0.5f, 0.6f, 0.5f}, {0.5f, 1.3f, 3.0f}, glass);
  // Wings, tail plane and fin.
  _lwo.AddBox({-6.5f, -0.15f, -1.5f}, {6.5f, 0.15f, 1.5f}, wing);
  _lwo.AddBox({-2.8f, -0.1f, -5.8f}, {2.8f, 0.1f, -4.6f}, wing);
  // The fin's foot at y 0.5 sinks into the hull towards the front, where the tail's radius has
  // grown to about 0.8, so no gap shows.
  _lwo.AddBox({-0.1f, 0.5f, -6.0f}, {0.1f, 2.6f, -4.5f}, wing);
}

// The planes' shadow casters: the outline of Plane in a few closed boxes,
// which is all a stencil shadow needs of it.
void PlaneShadow(lwo_writer_c& _lwo)
{
  const int shadow = _lwo.AddSurface(Flat("Shadow", 0.0f, 0.0f, 0.0f));
  // The box stays a little inside the hull: 0.8 against a radius of 0.9, and it ends at z 5 while
  // the nose tip reaches 6.5.
  _lwo.AddBox({-0.8f, -0.8f, -6.0f}, {0.8f, 0.8f, 5.0f}, shadow);
  // These three boxes have the same corners as the wings, tail plane and fin in Plane; change both
  // places together or the shadow no longer fits.
  _lwo.AddBox({-6.5f, -0.15f, -1.5f}, {6.5f, 0.15f, 1.5f}, shadow);
  _lwo.AddBox({-2.8f, -0.1f, -5.8f}, {2.8f, 0.1f, -4.6f}, shadow);
  _lwo.AddBox({-0.1f, 0.5f, -6.0f}, {0.1f, 2.6f, -4.5f}, shadow);
}

} // namespace

void MakeModels(const std::string& _data)
{
  // The separator is added here, so _data comes without a trailing slash.
  const std::string objects = _data + "/objects/";
  {
    lwo_writer_c lwo;
    Plane(lwo, Flat("Hull", 0.55f, 0.6f, 0.65f), Flat("Wing", 0.35f, 0.45f, 0.6f));
    lwo.Save(objects + "usrplane.lwo");
  }
  {
    lwo_writer_c lwo;
    Plane(lwo, Flat("Hull", 0.6f, 0.25f, 0.2f), Flat("Wing", 0.45f, 0.15f, 0.12f));
    lwo.Save(objects + "aiplane.lwo");
  }
  {
    lwo_writer_c lwo;
    PlaneShadow(lwo);
    lwo.Save(objects + "plane_shadow.lwo");
  }
  {
    lwo_writer_c lwo;
    const int glow = lwo.AddSurface(Flat("Bolt", 0.4f, 1.0f, 0.5f, 1.0f));
    // Centred on the origin and 3 m long; the enemy's bolt has the same box and differs in colour.
    lwo.AddBox({-0.15f, -0.15f, -1.5f}, {0.15f, 0.15f, 1.5f}, glow);
    lwo.Save(objects + "bolt.lwo");
  }
  {
    lwo_writer_c lwo;
    const int glow = lwo.AddSurface(Flat("Bolt", 1.0f, 0.35f, 0.2f, 1.0f));
    lwo.AddBox({-0.15f, -0.15f, -1.5f}, {0.15f, 0.15f, 1.5f}, glow);
    lwo.Save(objects + "enemy_bolt.lwo");
  }
  {
    lwo_writer_c lwo;
    const int body = lwo.AddSurface(Flat("Rocket", 0.85f, 0.85f, 0.8f));
    const int fins = lwo.AddSurface(Flat("Fins", 0.7f, 0.1f, 0.1f));
    const int flame = lwo.AddSurface(Flat("Flame", 1.0f, 0.7f, 0.2f, 1.0f));
    lwo.AddTube(0, 0, -1.2f, 1.0f, 0.18f, 0.18f, 6, body);
    lwo.AddTube(0, 0, 1.0f, 1.6f, 0.18f, 0.0f, 6, body);
    // Two thin crossed plates, each passing through the body, give four fins.
    lwo.AddBox({-0.5f, -0.03f, -1.2f}, {0.5f, 0.03f, -0.7f}, fins);
    lwo.AddBox({-0.03f, -0.5f, -1.2f}, {0.03f, 0.5f, -0.7f}, fins);
    // The flame widens from a point at z -1.6 to 0.15 at the rocket's tail, staying within the
    // body's radius of 0.18.
    lwo.AddTube(0, 0, -1.6f, -1.2f, 0.0f, 0.15f, 6, flame);
    lwo.Save(objects + "rocket.lwo");
  }
  {
    lwo_writer_c lwo;
    const int walls = lwo.AddSurface(Flat("Walls", 0.65f, 0.6f, 0.5f));
    const int roof = lwo.AddSurface(Flat("Roof", 0.35f, 0.3f, 0.3f));
    const int windows = lwo.AddSurface(Flat("Windows", 0.9f, 0.85f, 0.4f, 0.8f));
    lwo.AddBox({-12, 0, -10}, {12, 16, 10}, walls);
    // The roof rests on the walls' top at y 16 and overhangs them by 1 m on every side.
    lwo.AddBox({-13, 16, -11}, {13, 17.5f, 11}, roof);
    for (int i = -2; i <= 2; ++i) {
      // Gives window centres at -9, -4.5, 0, 4.5 and 9; the outermost windows reach 10, inside the
      // wall's 12.
      const float x = static_cast<float>(i) * 4.5f;
      // The panes stand 0.3 m out from the wall, so their visible faces do not coincide with it
      // and flicker.
      lwo.AddBox({x - 1, 6, -10.3f}, {x + 1, 10, -10.0f}, windows);
      lwo.AddBox({x - 1, 6, 10.0f}, {x + 1, 10, 10.3f}, windows);
    }
    lwo.Save(objects + "building.lwo");
  }
  {
    lwo_writer_c lwo;
    const int rubble = lwo.AddSurface(Flat("Rubble", 0.25f, 0.22f, 0.2f));
    // The three heaps keep to the intact building's ground area, 24 by 20 m, and reach 5.5 m at
    // most where the walls stood 16 m high.
    lwo.AddBox({-12, 0, -10}, {-2, 4, 10}, rubble);
    lwo.AddBox({-1, 0, -8}, {9, 2.5f, 2}, rubble);
    lwo.AddBox({3, 0, 4}, {12, 5.5f, 10}, rubble);
    lwo.Save(objects + "building_destroyed.lwo");
  }
  {
    // The whole turret in one piece (its collision model), and its two
    // moving parts: the base and the gun, whose origin is its pivot.
    const surface_t base_surface = Flat("TurretBase", 0.4f, 0.42f, 0.38f);
    const surface_t gun_surface = Flat("TurretGun", 0.25f, 0.27f, 0.25f);
    lwo_writer_c whole;
    const int whole_base = whole.AddSurface(base_surface);
    const int whole_gun = whole.AddSurface(gun_surface);
    whole.AddColumn(0, 0, 0, 2.5f, 2.5f, 2.0f, 8, whole_base);
    // The gun's housing starts at y 2.5, exactly the top of the base column.
    whole.AddBox({-1.2f, 2.5f, -1.2f}, {1.2f, 4.0f, 1.2f}, whole_gun);
    whole.AddTube(0, 3.3f, 1.2f, 5.5f, 0.25f, 0.2f, 6, whole_gun);
    whole.Save(objects + "turret.lwo");
    lwo_writer_c base;
    base.AddColumn(0, 0, 0, 2.5f, 2.5f, 2.0f, 8, base.AddSurface(base_surface));
    base.Save(objects + "turret_base.lwo");
    lwo_writer_c gun;
    const int gun_index = gun.AddSurface(gun_surface);
    // The same gun lowered by 2.5 m, which puts its pivot at the origin: the housing's 2.5 to 4.0
    // becomes 0 to 1.5, and the barrel's height 3.3 becomes 0.8. Placed 2.5 m above the base's
    // origin, it matches the whole turret, so a change to either needs the other.
    gun.AddBox({-1.2f, 0.0f, -1.2f}, {1.2f, 1.5f, 1.2f}, gun_index);
    gun.AddTube(0, 0.8f, 1.2f, 5.5f, 0.25f, 0.2f, 6, gun_index);
    gun.Save(objects + "turret_gun.lwo");
  }
  {
    lwo_writer_c lwo;
    const int body = lwo.AddSurface(Flat("RobotBody", 0.5f, 0.5f, 0.2f));
    const int legs = lwo.AddSurface(Flat("RobotLegs", 0.3f, 0.3f, 0.3f));
    const int eye = lwo.AddSurface(Flat("RobotEye", 1.0f, 0.1f, 0.1f, 1.0f));
    lwo.AddBox({-2, 3, -2.5f}, {2, 6, 2.5f}, body);
    lwo.AddBox({-1.8f, 0, -0.6f}, {-1.0f, 3, 0.6f}, legs);
    lwo.AddBox({1.0f, 0, -0.6f}, {1.8f, 3, 0.6f}, legs);
    lwo.AddBox({-0.8f, 4.8f, 2.5f}, {0.8f, 5.6f, 2.8f}, eye);
    // The robot's gun sits off centre at x 1.2, clear of the eye, which ends at 0.8.
    lwo.AddTube(1.2f, 5.0f, 2.5f, 5.0f, 0.2f, 0.2f, 6, legs);
    lwo.Save(objects + "robot.lwo");
  }
  {
    lwo_writer_c lwo;
    surface_t ring_surface = Flat("Waypoint", 0.3f, 0.9f, 1.0f, 1.0f);
    ring_surface.double_sided = true;
    const int ring = lwo.AddSurface(ring_surface);
    // A ring of 16 short boxes standing in the x-y plane, 30 m across.
    for (int i = 0; i < 16; ++i) {
      // Steps of 22.5 degrees: box 0 is at (15, 0) and box 4 at (0, 15).
      const float angle = 6.2831853f * static_cast<float>(i) / 16.0f;
      const float x = 15.0f * std::cos(angle), y = 15.0f * std::sin(angle);
      // The boxes are not turned along the ring. Their centres lie about 5.9 m apart and each is
      // 2.4 m wide, so gaps remain between them.
      lwo.AddBox({x - 1.2f, y - 1.2f, -0.6f}, {x + 1.2f, y + 1.2f, 0.6f}, ring);
    }
    lwo.Save(objects + "waypoint.lwo");
  }
  {
    lwo_writer_c lwo;
    const int base = lwo.AddSurface(Flat("CannonBase", 0.35f, 0.4f, 0.35f));
    const int barrel = lwo.AddSurface(Flat("CannonBarrel", 0.2f, 0.2f, 0.22f));
    lwo.AddColumn(0, 0, 0, 2.0f, 3.0f, 2.5f, 8, base);
    lwo.AddBox({-1.5f, 2.0f, -1.5f}, {1.5f, 3.5f, 1.5f}, base);
    // The barrel starts at z 1.5, the front face of the housing.
    lwo.AddTube(0, 2.8f, 1.5f, 7.0f, 0.3f, 0.25f, 8, barrel);
    lwo.Save(objects + "cannon.lwo");
  }
  {
    lwo_writer_c lwo;
    const int trunk = lwo.AddSurface(Flat("Trunk", 0.35f, 0.25f, 0.15f));
    const int leaves = lwo.AddSurface(Flat("Leaves", 0.15f, 0.4f, 0.12f));
    lwo.AddColumn(0, 0, 0, 3.0f, 0.4f, 0.3f, 5, trunk);
    // The cone of leaves begins at y 2 while the trunk goes up to 3, so the trunk's top is hidden
    // inside it.
    lwo.AddColumn(0, 0, 2.0f, 11.0f, 3.2f, 0.0f, 6, leaves);
    lwo.Save(objects + "tree.lwo");
  }
}

} // namespace demo
