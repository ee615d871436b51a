#include "tools/demo_data/demo_data.h"
#include "tools/demo_data/lwo_writer.h"
#include "tools/demo_data/mission_maps.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "scene/scene.h"
#include "scenefiles/chunk_saver.h"
#include "scenefiles/lightwave_readers.h"
#include "scenefiles/parameter.h"
#include "scenefiles/scene_document.h"
#include "scenefiles/walk_path.h"

// The actors of the later missions: the bomber and its parts, the torpedo
// battery on the lake shore and its torpedo, clouds, meteors and the
// player's shore cannon; and the routes the bomber and the patrolling
// robots follow, with the scene that puts them on those routes.
namespace demo {

namespace {

constexpr float pi = std::numbers::pi_v<float>;

surface_t Flat(const std::string& _name, float _r, float _g, float _b, float _luminosity = 0.0f)
{
  surface_t surface;
  surface.name = _name;
  surface.color = {_r, _g, _b};
  surface.luminosity = _luminosity;
  return surface;
}

const surface_t bomber_hull = Flat("BomberHull", 0.42f, 0.45f, 0.36f);
const surface_t bomber_wing = Flat("BomberWing", 0.33f, 0.36f, 0.28f);
const surface_t bomber_glass = Flat("BomberGlass", 0.2f, 0.35f, 0.55f, 0.3f);
const surface_t bomber_metal = Flat("BomberMetal", 0.22f, 0.22f, 0.24f);
const surface_t exhaust = Flat("Exhaust", 1.0f, 0.55f, 0.2f, 1.0f);

// One node of a model put together from parts: a geometry file, or a bare
// null when the file is empty; its parent is an earlier node (-1: none).
struct part_node_t {
  const char* name;
  std::string file;
  vector3_c position;
  euler_c rotation;
  int parent = -1;
};

void SaveAssembly(const std::string& _path, const char* _name, const std::vector<part_node_t>& _nodes)
{
  aggregate_c model(_name, nullptr);
  std::vector<null_object_c*> made;
  for (const part_node_t& node : _nodes) {
    null_object_c* object = node.file.empty() ? new null_object_c(node.name)
                                              : geom_object_c::Load(node.file.c_str(), nullptr, 0);
    object->name = node.name;
    object->position = node.position;
    object->rotation = node.rotation;
    model.AddObject(object);
    if (node.parent >= 0)
      object->parent = made[size_t(node.parent)];
    made.push_back(object);
  }
  model.Save(_path.c_str());
}

// The bomber is 44 m long with a 56 m wing; every part is drawn where it
// sits on the bomber, so that all parts stand at the bomber's origin.
void BomberHull(lwo_writer_c& _lwo)
{
  const int hull = _lwo.AddSurface(bomber_hull);
  const int wing = _lwo.AddSurface(bomber_wing);
  const int glass = _lwo.AddSurface(bomber_glass);
  _lwo.AddTube(0, 0, -16.0f, 12.0f, 3.0f, 3.0f, 10, hull);
  _lwo.AddTube(0, 0, 12.0f, 20.0f, 3.0f, 0.6f, 10, hull);
  _lwo.AddTube(0, 0, -24.0f, -16.0f, 1.2f, 3.0f, 10, hull);
  _lwo.AddBox({-1.6f, 2.0f, 11.0f}, {1.6f, 3.4f, 16.0f}, glass);
  _lwo.AddBox({-28.0f, -0.5f, -4.0f}, {28.0f, 0.5f, 5.0f}, wing);
  _lwo.AddBox({-10.0f, -0.3f, -23.0f}, {10.0f, 0.3f, -19.0f}, wing);
  _lwo.AddBox({-0.3f, 1.0f, -24.0f}, {0.3f, 9.0f, -18.0f}, wing);
}

void BomberEngines(lwo_writer_c& _lwo)
{
  const int metal = _lwo.AddSurface(bomber_metal);
  const int flame = _lwo.AddSurface(exhaust);
  for (const float x : {-18.0f, -9.0f, 9.0f, 18.0f}) {
    _lwo.AddTube(x, -1.2f, -5.0f, 6.0f, 1.4f, 1.2f, 8, metal);
    _lwo.AddTube(x, -1.2f, 6.0f, 7.5f, 1.2f, 0.4f, 8, metal);
    _lwo.AddTube(x, -1.2f, -5.6f, -5.0f, 1.0f, 1.0f, 8, flame);
  }
}

// A turret of the bomber at _at, its gun resting along _heading; the whole
// in one piece (its collision model) and as a model with the gun layer
// "gun" and the muzzle the shots leave from.
void BomberTurret(const std::string& _objects, const std::string& _name, const vec3_t& _at, float _heading)
{
  const surface_t mount = Flat("TurretMount", 0.3f, 0.32f, 0.28f);
  const surface_t gun_surface = Flat("TurretGun", 0.18f, 0.18f, 0.2f);
  lwo_writer_c whole;
  whole.AddColumn(_at.x, _at.z, _at.y - 0.6f, _at.y + 1.0f, 1.8f, 1.4f, 8, whole.AddSurface(mount));
  whole.AddBox({_at.x - 1.0f, _at.y + 1.0f, _at.z - 1.0f}, {_at.x + 1.0f, _at.y + 2.2f, _at.z + 1.0f},
               whole.AddSurface(gun_surface));
  whole.Save(_objects + _name + ".lwo");

  lwo_writer_c base;
  base.AddColumn(_at.x, _at.z, _at.y - 0.6f, _at.y + 1.0f, 1.8f, 1.4f, 8, base.AddSurface(mount));
  base.Save(_objects + _name + "_base.lwo");
  lwo_writer_c gun;
  const int gun_index = gun.AddSurface(gun_surface);
  gun.AddBox({-1.0f, 0.0f, -1.0f}, {1.0f, 1.2f, 1.0f}, gun_index);
  gun.AddTube(-0.4f, 0.6f, 1.0f, 4.5f, 0.18f, 0.15f, 6, gun_index);
  gun.AddTube(0.4f, 0.6f, 1.0f, 4.5f, 0.18f, 0.15f, 6, gun_index);
  gun.Save(_objects + _name + "_gun.lwo");

  SaveAssembly(_objects + _name + ".k7s", _name.c_str(),
               {{"base", _objects + _name + "_base.lwo", vector3_c(), euler_c()},
                {"gun", _objects + _name + "_gun.lwo", vector3_c(_at.x, _at.y + 1.0f, _at.z), euler_c(_heading, 0.0f, 0.0f)},
                {"muzzle", "", vector3_c(0.0f, 0.6f, 4.8f), euler_c(), 1}});
}

// The torpedo battery on the lake shore: a concrete block with a launching
// ramp (the gun layer "ramp") that turns over the water, the muzzle at its
// end; and the whole in one piece for collisions.
void TorpedoBattery(const std::string& _objects)
{
  const surface_t block = Flat("BatteryBlock", 0.55f, 0.53f, 0.48f);
  const surface_t ramp = Flat("BatteryRamp", 0.3f, 0.33f, 0.38f);
  const surface_t torpedo = Flat("BatteryTorpedo", 0.25f, 0.3f, 0.25f);
  lwo_writer_c whole;
  whole.AddBox({-4.0f, 0.0f, -4.0f}, {4.0f, 3.0f, 4.0f}, whole.AddSurface(block));
  whole.AddBox({-1.5f, 3.0f, -3.0f}, {1.5f, 4.5f, 6.0f}, whole.AddSurface(ramp));
  whole.Save(_objects + "torpedo_battery.lwo");
  lwo_writer_c base;
  base.AddBox({-4.0f, 0.0f, -4.0f}, {4.0f, 3.0f, 4.0f}, base.AddSurface(block));
  base.Save(_objects + "torpedo_battery_base.lwo");
  lwo_writer_c rails;
  const int ramp_index = rails.AddSurface(ramp);
  const int torpedo_index = rails.AddSurface(torpedo);
  rails.AddBox({-1.5f, 0.0f, -3.0f}, {1.5f, 0.6f, 6.0f}, ramp_index);
  rails.AddTube(0.0f, 1.0f, -2.5f, 4.0f, 0.4f, 0.4f, 8, torpedo_index);
  rails.Save(_objects + "torpedo_battery_ramp.lwo");

  SaveAssembly(_objects + "torpedo_battery.k7s", "torpedo_battery",
               {{"base", _objects + "torpedo_battery_base.lwo", vector3_c(), euler_c()},
                {"ramp", _objects + "torpedo_battery_ramp.lwo", vector3_c(0.0f, 3.0f, 0.0f), euler_c()},
                {"muzzle", "", vector3_c(0.0f, 1.0f, 6.5f), euler_c(), 1}});
}

// The shore cannon the player mans: a base, the gun layer "gun" with its
// muzzle and, behind and above the breech, the camera null "camera".
void Cannon(const std::string& _objects)
{
  const surface_t base_surface = Flat("CannonBase", 0.35f, 0.4f, 0.35f);
  const surface_t barrel_surface = Flat("CannonBarrel", 0.2f, 0.2f, 0.22f);
  lwo_writer_c base;
  base.AddColumn(0, 0, 0, 2.0f, 3.0f, 2.5f, 8, base.AddSurface(base_surface));
  base.Save(_objects + "cannon_base.lwo");
  lwo_writer_c gun;
  const int shield = gun.AddSurface(base_surface);
  const int barrel = gun.AddSurface(barrel_surface);
  gun.AddBox({-1.5f, 0.0f, -1.5f}, {1.5f, 1.5f, 1.5f}, shield);
  gun.AddTube(-0.5f, 0.8f, 1.5f, 7.0f, 0.3f, 0.25f, 8, barrel);
  gun.AddTube(0.5f, 0.8f, 1.5f, 7.0f, 0.3f, 0.25f, 8, barrel);
  gun.Save(_objects + "cannon_gun.lwo");

  SaveAssembly(_objects + "cannon.k7s", "cannon",
               {{"base", _objects + "cannon_base.lwo", vector3_c(), euler_c()},
                {"gun", _objects + "cannon_gun.lwo", vector3_c(0.0f, 2.0f, 0.0f), euler_c()},
                {"muzzle", "", vector3_c(0.0f, 0.8f, 7.5f), euler_c(), 1},
                {"camera", "", vector3_c(0.0f, 4.5f, -12.0f), euler_c(), 1}});
}

void Torpedo(const std::string& _objects)
{
  lwo_writer_c lwo;
  const int body = lwo.AddSurface(Flat("Torpedo", 0.25f, 0.3f, 0.25f));
  const int screw = lwo.AddSurface(Flat("Screw", 0.7f, 0.6f, 0.3f));
  lwo.AddTube(0, 0, -2.2f, 1.8f, 0.4f, 0.4f, 8, body);
  lwo.AddTube(0, 0, 1.8f, 2.6f, 0.4f, 0.0f, 8, body);
  lwo.AddBox({-0.7f, -0.04f, -2.2f}, {0.7f, 0.04f, -1.6f}, screw);
  lwo.AddBox({-0.04f, -0.7f, -2.2f}, {0.04f, 0.7f, -1.6f}, screw);
  lwo.Save(_objects + "torpedo.lwo");
}

// A rock some 30 m across, of a few crossing lumps.
void Meteor(const std::string& _objects)
{
  lwo_writer_c lwo;
  const int rock = lwo.AddSurface(Flat("Rock", 0.38f, 0.32f, 0.28f));
  const int crust = lwo.AddSurface(Flat("Crust", 0.55f, 0.3f, 0.15f, 0.25f));
  lwo.AddColumn(0, 0, -11.0f, 11.0f, 13.0f, 9.0f, 7, rock);
  lwo.AddTube(2.0f, -1.0f, -14.0f, 12.0f, 8.0f, 10.0f, 6, rock);
  lwo.AddBox({-9.0f, -6.0f, -8.0f}, {10.0f, 8.0f, 9.0f}, crust);
  lwo.Save(_objects + "meteor.lwo");
}

// A cloud of five white puffs, each its own node so that the cloud fades
// them together.
//
// A fading cloud is drawn blended, without writing depth, so every face
// that faces the eye shows. Each puff is therefore one convex piece, a
// round heap whose radius shrinks ever faster towards its top: two pieces
// stacked would leave their touching caps inside the puff, and those would
// show through it.
void Cloud(const std::string& _objects)
{
  surface_t puff_surface = Flat("Cloud", 0.95f, 0.95f, 0.97f, 0.55f);
  puff_surface.specular = 0.0f;
  lwo_writer_c puff;
  const int white = puff.AddSurface(puff_surface);
  struct ring_t {
    float y, radius;
  };
  const ring_t rings[] = {{-20.0f, 34.0f}, {-8.0f, 40.0f}, {12.0f, 36.0f}, {24.0f, 26.0f}, {32.0f, 12.0f}};
  constexpr int sides = 10;
  const auto at = [](const ring_t& _ring, int _side) {
    const float angle = 2.0f * std::numbers::pi_v<float> * float(_side) / float(sides);
    return vec3_t{_ring.radius * std::cos(angle), _ring.y, _ring.radius * std::sin(angle)};
  };
  std::vector<std::vector<vec3_t>> faces;
  std::vector<vec3_t> bottom, top;
  for (int side = 0; side < sides; ++side) {
    for (size_t ring = 0; ring + 1 < std::size(rings); ++ring)
      faces.push_back({at(rings[ring], side), at(rings[ring], side + 1), at(rings[ring + 1], side + 1),
                       at(rings[ring + 1], side)});
    bottom.push_back(at(rings[0], side));
    top.push_back(at(rings[std::size(rings) - 1], side));
  }
  faces.push_back(bottom);
  faces.push_back(top);
  puff.AddConvex(faces, {0.0f, 4.0f, 0.0f}, white);
  puff.Save(_objects + "cloud_puff.lwo");

  aggregate_c cloud("cloud", nullptr);
  const float puffs[5][4] = {{0, 0, 0, 1.6f},     {-70, -8, 10, 1.2f}, {65, -5, -15, 1.3f},
                             {20, 10, 40, 1.0f},  {-25, 6, -45, 1.1f}};
  for (int i = 0; i < 5; ++i) {
    geom_object_c* node = geom_object_c::Load((_objects + "cloud_puff.lwo").c_str(), nullptr, 0);
    node->name = ("puff" + std::to_string(i)).c_str();
    node->position = vector3_c(puffs[i][0], puffs[i][1], puffs[i][2]);
    node->scale = vector3_c(puffs[i][3], puffs[i][3] * 0.6f, puffs[i][3]);
    cloud.AddObject(node);
  }
  cloud.Save((_objects + "cloud.k7s").c_str());
}

struct route_t {
  const char* name;
  std::vector<vector3_c> keys;
};

// The bomber's route: its course over the valley (which its mission's map
// shows) at these heights, slowly coming down towards the water and
// climbing away.
std::vector<vector3_c> BomberRoute()
{
  const float heights[] = {260.0f, 220.0f, 160.0f, 220.0f, 280.0f};
  if (bomber_course.size() != std::size(heights))
    throw std::logic_error("the bomber's course and its heights differ in length");
  std::vector<vector3_c> keys;
  for (size_t i = 0; i < bomber_course.size(); ++i)
    keys.emplace_back(bomber_course[i].x, heights[i], bomber_course[i].z);
  return keys;
}

// The bomber crosses the valley from west to east over the lake; the robots
// walk rounds on the valley floor north and south-west of the lake.
const route_t routes[] = {
    {"bomber route", BomberRoute()},
    {"north patrol",
     {vector3_c(300.0f, 0.0f, 300.0f), vector3_c(600.0f, 0.0f, 330.0f), vector3_c(850.0f, 0.0f, 250.0f),
      vector3_c(600.0f, 0.0f, 220.0f), vector3_c(300.0f, 0.0f, 300.0f)}},
    {"west patrol",
     {vector3_c(150.0f, 0.0f, -450.0f), vector3_c(100.0f, 0.0f, -150.0f), vector3_c(150.0f, 0.0f, 150.0f),
      vector3_c(220.0f, 0.0f, -150.0f), vector3_c(150.0f, 0.0f, -450.0f)}},
};

std::unique_ptr<walk_path_c> MakeRoute(const route_t& _route)
{
  auto path = std::make_unique<walk_path_c>();
  path->name = _route.name;
  path->interpolation = envelope_shape_linear;
  for (size_t i = 0; i < _route.keys.size(); ++i) {
    const float values[3] = {_route.keys[i].x, _route.keys[i].y, _route.keys[i].z};
    for (int axis = 0; axis < 3; ++axis) {
      envelope_key_t key;
      key.time = static_cast<float>(i);
      key.value = values[axis];
      key.shape = envelope_shape_linear;
      path->path[axis]->keys.push_back(key);
    }
  }
  return path;
}

void SaveDocument(scene_document_c& _document, const std::string& _path)
{
  CChunkSaver saver;
  if (!saver.Open(CChunkSaver::mode_save, _path.c_str()))
    throw std::runtime_error("cannot write " + _path);
  _document.Serialize(saver, nullptr);
  saver.Close();
}

struct unit_t {
  int template_index;
  const char* name;
  vector3_c position;
  euler_c rotation;
  const char* path;
};

void Routes(const std::string& _world)
{
  scene_document_c paths;
  paths.name = "routes";
  for (const route_t& route : routes)
    paths.parameter_objects.push_back(MakeRoute(route));
  SaveDocument(paths, _world + "routes.sce");

  // The units are read by their template's name: the class id, then the
  // parameter set's.
  scene_document_c units;
  units.name = "lake units";
  for (const char* name : {"data\\objects\\bigpbomb.op", "data\\objects\\robowalk.op"}) {
    units.templates.push_back(std::make_unique<object_document_c>());
    units.templates.back()->path = name;
  }
  const unit_t placed[] = {
      {0, "bomber", BomberRoute().front(), euler_c(pi * 0.5f, 0.0f, 0.0f), "bomber route"},
      {1, "north robot 1", vector3_c(300.0f, 0.0f, 300.0f), euler_c(), "north patrol"},
      {1, "north robot 2", vector3_c(850.0f, 0.0f, 250.0f), euler_c(), "north patrol"},
      {1, "west robot", vector3_c(150.0f, 0.0f, -450.0f), euler_c(), "west patrol"},
  };
  for (const unit_t& unit : placed) {
    auto instance = std::make_unique<scene_instance_t>();
    instance->template_index = unit.template_index;
    instance->visual = new null_object_c(unit.name);
    instance->owns_visual = true;
    instance->visual->position = unit.position;
    instance->visual->rotation = unit.rotation;
    auto path = std::make_unique<parameter_string_c>();
    path->name = "path";
    path->value = unit.path;
    instance->parameters.push_back(std::move(path));
    units.instances.push_back(std::move(instance));
  }
  SaveDocument(units, _world + "lake_units.sce");
}

} // namespace

void MakeActors(const std::string& _data)
{
  RegisterLightWaveReaders();
  const std::string objects = _data + "/objects/";
  {
    lwo_writer_c lwo;
    BomberHull(lwo);
    lwo.Save(objects + "bomber_hull.lwo");
  }
  {
    lwo_writer_c lwo;
    BomberEngines(lwo);
    lwo.Save(objects + "bomber_engines.lwo");
  }
  BomberTurret(objects, "bomber_top_turret", {0.0f, 3.0f, 2.0f}, 0.0f);
  BomberTurret(objects, "bomber_tail_turret", {0.0f, 1.6f, -22.0f}, pi);
  TorpedoBattery(objects);
  Torpedo(objects);
  Meteor(objects);
  Cloud(objects);
  Cannon(objects);
  Routes(_data + "/world/");
}

} // namespace demo
