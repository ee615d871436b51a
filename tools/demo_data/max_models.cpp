#include "tools/demo_data/demo_data.h"
#include "tools/demo_data/lwo_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "scene/geom_object.h"
#include "scene/ray.h"
#include "scene/terrain.h"
#include "scenefiles/chunk_saver.h"
#include "scenefiles/lightwave_readers.h"
#include "scenefiles/object_document.h"
#include "scenefiles/scene_document.h"
#include "scenefiles/vob_object.h"

// The props by the valley's course, each in another of
// the formats the game reads: a hangar in 3D Studio's binary format and a
// lamp whose surface script lights it (both placed by the valley's scene
// document), a pair of watchtowers from an editor object document, and the
// marker beacons over the course's rings in 3ds Max's text export.
namespace demo {

namespace {

// A flat-shaded model of coloured triangles, y up, in metres. Every
// triangle is kept with its normal (the cross product of its edges from the
// first corner) pointing away from the centre of the piece it belongs to,
// so each writer only has to turn the corners into its format's order.
class max_mesh_c {
public:
  struct material_t {
    std::string name;
    std::array<float, 3> color;
  };
  struct triangle_t {
    std::array<int, 3> corners;
    int material;
  };

  int AddMaterial(const std::string& _name, float _r, float _g, float _b)
  {
    materials.push_back({_name, {_r, _g, _b}});
    return static_cast<int>(materials.size()) - 1;
  }

  // A convex polygon, fanned into triangles.
  void AddFace(const std::vector<vec3_t>& _points, const vec3_t& _centre, int _material)
  {
    const int first = static_cast<int>(points.size());
    points.insert(points.end(), _points.begin(), _points.end());
    for (size_t k = 1; k + 1 < _points.size(); ++k) {
      std::array<int, 3> corners{first, first + static_cast<int>(k), first + static_cast<int>(k) + 1};
      const vec3_t& a = points[corners[0]];
      const vec3_t& b = points[corners[1]];
      const vec3_t& c = points[corners[2]];
      const vec3_t u{b.x - a.x, b.y - a.y, b.z - a.z};
      const vec3_t v{c.x - a.x, c.y - a.y, c.z - a.z};
      const vec3_t normal{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
      const vec3_t out{a.x - _centre.x, a.y - _centre.y, a.z - _centre.z};
      if (normal.x * out.x + normal.y * out.y + normal.z * out.z < 0.0f)
        std::swap(corners[1], corners[2]);
      triangles.push_back({corners, _material});
    }
  }

  void AddBox(const vec3_t& _min, const vec3_t& _max, int _material)
  {
    const vec3_t centre{(_min.x + _max.x) * 0.5f, (_min.y + _max.y) * 0.5f, (_min.z + _max.z) * 0.5f};
    const float x[2] = {_min.x, _max.x}, y[2] = {_min.y, _max.y}, z[2] = {_min.z, _max.z};
    for (int side = 0; side < 2; ++side) {
      AddFace({{x[side], y[0], z[0]}, {x[side], y[1], z[0]}, {x[side], y[1], z[1]}, {x[side], y[0], z[1]}}, centre,
              _material);
      AddFace({{x[0], y[side], z[0]}, {x[1], y[side], z[0]}, {x[1], y[side], z[1]}, {x[0], y[side], z[1]}}, centre,
              _material);
      AddFace({{x[0], y[0], z[side]}, {x[1], y[0], z[side]}, {x[1], y[1], z[side]}, {x[0], y[1], z[side]}}, centre,
              _material);
    }
  }

  std::vector<material_t> materials;
  std::vector<vec3_t> points;
  std::vector<triangle_t> triangles;
};

// --- 3ds Max text export ---------------------------------------------------

// Both formats are z up: a point (x, y, z) of the model is written as
// (x, z, y), which also mirrors it, so the corners go in the other order.
std::string AseText(const max_mesh_c& _mesh, const std::string& _name)
{
  std::ostringstream out;
  out << "*3DSMAX_ASCIIEXPORT\t200\n*COMMENT \"Velmora demo data\"\n";
  out << "*MATERIAL_LIST {\n\t*MATERIAL_COUNT 1\n\t*MATERIAL 0 {\n\t\t*MATERIAL_NAME \"" << _name << "\"\n";
  out << "\t\t*MATERIAL_SHADING Constant\n\t\t*MATERIAL_TWOSIDED\n";
  out << "\t\t*NUMSUBMTLS " << _mesh.materials.size() << "\n";
  for (size_t m = 0; m < _mesh.materials.size(); ++m) {
    const auto& material = _mesh.materials[m];
    out << "\t\t*SUBMATERIAL " << m << " {\n\t\t\t*MATERIAL_NAME \"" << material.name << "\"\n";
    out << "\t\t\t*MATERIAL_DIFFUSE " << material.color[0] << ' ' << material.color[1] << ' ' << material.color[2]
        << "\n\t\t\t*MATERIAL_SHADING Constant\n\t\t\t*MATERIAL_TWOSIDED\n\t\t}\n";
  }
  out << "\t}\n}\n";
  out << "*GEOMOBJECT {\n\t*NODE_NAME \"" << _name << "\"\n\t*MESH {\n";
  out << "\t\t*MESH_NUMVERTEX " << _mesh.points.size() << "\n\t\t*MESH_NUMFACES " << _mesh.triangles.size() << "\n";
  out << "\t\t*MESH_VERTEX_LIST {\n";
  for (size_t i = 0; i < _mesh.points.size(); ++i) {
    const vec3_t& p = _mesh.points[i];
    out << "\t\t\t*MESH_VERTEX " << i << ' ' << p.x << ' ' << p.z << ' ' << p.y << "\n";
  }
  out << "\t\t}\n\t\t*MESH_FACE_LIST {\n";
  for (size_t f = 0; f < _mesh.triangles.size(); ++f) {
    const auto& triangle = _mesh.triangles[f];
    out << "\t\t\t*MESH_FACE " << f << ": A: " << triangle.corners[0] << " B: " << triangle.corners[2]
        << " C: " << triangle.corners[1] << " AB: 1 BC: 1 CA: 1 *MESH_SMOOTHING 0 *MESH_MTLID " << triangle.material
        << "\n";
  }
  out << "\t\t}\n\t}\n\t*MATERIAL_REF 0\n}\n";
  return out.str();
}

// --- 3D Studio binary --------------------------------------------------------

// Little-endian values and the six-byte chunk header (id, size with header).
class tds_bytes_c {
public:
  template <typename value_t>
  tds_bytes_c& Put(value_t _value)
  {
    unsigned char raw[sizeof(value_t)];
    std::memcpy(raw, &_value, sizeof(value_t));
    bytes.append(reinterpret_cast<const char*>(raw), sizeof(value_t));
    return *this;
  }
  tds_bytes_c& PutText(const std::string& _text)
  {
    bytes.append(_text.c_str(), _text.size() + 1);
    return *this;
  }
  tds_bytes_c& PutChunk(uint16_t _id, const tds_bytes_c& _body)
  {
    Put(_id).Put(static_cast<uint32_t>(_body.bytes.size() + 6));
    bytes += _body.bytes;
    return *this;
  }

  std::string bytes;
};

std::string TdsBytes(const max_mesh_c& _mesh, const std::string& _name)
{
  tds_bytes_c editor;
  editor.PutChunk(0x3D3E, tds_bytes_c().Put<uint32_t>(3));
  for (const auto& material : _mesh.materials) {
    tds_bytes_c color;
    for (float component : material.color)
      color.Put(static_cast<uint8_t>(std::lround(component * 255.0f)));
    tds_bytes_c block;
    block.PutChunk(0xA000, tds_bytes_c().PutText(material.name));
    block.PutChunk(0xA020, tds_bytes_c().PutChunk(0x0011, color));
    block.PutChunk(0xA081, tds_bytes_c());
    editor.PutChunk(0xAFFF, block);
  }
  tds_bytes_c points;
  points.Put(static_cast<uint16_t>(_mesh.points.size()));
  for (const vec3_t& p : _mesh.points)
    points.Put(p.x).Put(p.z).Put(p.y);
  // The reader keeps the corners as (c, b, a): reversed once for that and
  // once for the mirroring, the model's order stands as it is.
  tds_bytes_c faces;
  faces.Put(static_cast<uint16_t>(_mesh.triangles.size()));
  for (const auto& triangle : _mesh.triangles)
    faces.Put(static_cast<uint16_t>(triangle.corners[0]))
        .Put(static_cast<uint16_t>(triangle.corners[1]))
        .Put(static_cast<uint16_t>(triangle.corners[2]))
        .Put<uint16_t>(0);
  for (size_t m = 0; m < _mesh.materials.size(); ++m) {
    tds_bytes_c group;
    std::vector<uint16_t> members;
    for (size_t f = 0; f < _mesh.triangles.size(); ++f)
      if (_mesh.triangles[f].material == static_cast<int>(m))
        members.push_back(static_cast<uint16_t>(f));
    group.PutText(_mesh.materials[m].name).Put(static_cast<uint16_t>(members.size()));
    for (uint16_t member : members)
      group.Put(member);
    faces.PutChunk(0x4130, group);
  }
  tds_bytes_c mesh;
  mesh.PutChunk(0x4110, points).PutChunk(0x4120, faces);
  editor.PutChunk(0x4000, tds_bytes_c().PutText(_name).PutChunk(0x4100, mesh));
  tds_bytes_c main;
  main.PutChunk(0x0002, tds_bytes_c().Put<uint32_t>(3)).PutChunk(0x3D3D, editor);
  return tds_bytes_c().PutChunk(0x4D4D, main).bytes;
}

void SaveBytes(const std::string& _path, const std::string& _bytes)
{
  std::ofstream file(_path, std::ios::binary);
  file.write(_bytes.data(), static_cast<std::streamsize>(_bytes.size()));
  if (!file)
    throw std::runtime_error("cannot write " + _path);
}

// --- the models -------------------------------------------------------------

// A hangar 30 m wide and 24 m deep under a gabled roof, its door to −z
// (towards the course's start).
max_mesh_c Hangar()
{
  max_mesh_c mesh;
  const int walls = mesh.AddMaterial("Hangar walls", 0.62f, 0.64f, 0.6f);
  const int roof = mesh.AddMaterial("Hangar roof", 0.55f, 0.2f, 0.16f);
  const int door = mesh.AddMaterial("Hangar door", 0.2f, 0.22f, 0.25f);
  mesh.AddBox({-15, 0, -12}, {15, 9, 12}, walls);
  const vec3_t centre{0, 11, 0};
  mesh.AddFace({{-16, 9, -13}, {16, 9, -13}, {16, 15, 0}, {-16, 15, 0}}, centre, roof);
  mesh.AddFace({{-16, 9, 13}, {16, 9, 13}, {16, 15, 0}, {-16, 15, 0}}, centre, roof);
  mesh.AddFace({{-15, 9, -12}, {-15, 9, 12}, {-15, 14.5f, 0}}, centre, walls);
  mesh.AddFace({{15, 9, -12}, {15, 9, 12}, {15, 14.5f, 0}}, centre, walls);
  mesh.AddBox({-10, 0, -12.3f}, {10, 7.5f, -12.0f}, door);
  return mesh;
}

// An orange and white diamond 8 m tall on its point, hung over a ring.
max_mesh_c Beacon()
{
  max_mesh_c mesh;
  const int orange = mesh.AddMaterial("Beacon orange", 1.0f, 0.45f, 0.05f);
  const int white = mesh.AddMaterial("Beacon white", 0.95f, 0.95f, 0.9f);
  const vec3_t top{0, 4, 0}, bottom{0, -4, 0};
  const vec3_t ring[4] = {{3, 0, 0}, {0, 0, 3}, {-3, 0, 0}, {0, 0, -3}};
  for (int k = 0; k < 4; ++k) {
    const vec3_t& a = ring[k];
    const vec3_t& b = ring[(k + 1) % 4];
    mesh.AddFace({a, b, top}, {0, 0, 0}, k % 2 == 0 ? orange : white);
    mesh.AddFace({a, b, bottom}, {0, 0, 0}, k % 2 == 0 ? white : orange);
  }
  return mesh;
}

surface_t Surface(const std::string& _name, float _r, float _g, float _b, const std::string& _comment = "")
{
  surface_t surface;
  surface.name = _name;
  surface.color = {_r, _g, _b};
  surface.comment = _comment;
  return surface;
}

// A lamp on a 10 m pole. The lamp's surface is stored dark: its script
// lights it when the model loads.
void Lamp(const std::string& _path)
{
  lwo_writer_c lwo;
  const int pole_surface = lwo.AddSurface(Surface("Pole", 0.3f, 0.3f, 0.32f));
  const int lamp_surface =
      lwo.AddSurface(Surface("Lamp", 0.25f, 0.25f, 0.25f, "luminosity(1) this:color({1, 0.8, 0.3})"));
  lwo.AddColumn(0, 0, 0, 10, 0.3f, 0.2f, 6, pole_surface);
  lwo.AddBox({-1.2f, 10, -1.2f}, {1.2f, 12, 1.2f}, lamp_surface);
  lwo.Save(_path);
}

// A watchtower: four legs, a cabin and its roof, 20 m tall.
void WatchtowerParts(const std::string& _path)
{
  lwo_writer_c lwo;
  const int timber = lwo.AddSurface(Surface("Timber", 0.45f, 0.33f, 0.2f));
  const int cover = lwo.AddSurface(Surface("Tower roof", 0.25f, 0.3f, 0.22f));
  for (const float x : {-2.5f, 2.5f})
    for (const float z : {-2.5f, 2.5f})
      lwo.AddBox({x - 0.3f, 0, z - 0.3f}, {x + 0.3f, 15, z + 0.3f}, timber);
  lwo.AddBox({-3.5f, 15, -3.5f}, {3.5f, 18.5f, 3.5f}, timber);
  lwo.AddColumn(0, 0, 18.5f, 21.5f, 5.0f, 0.0f, 4, cover);
  lwo.Save(_path);
}

// The watchtower as the editor keeps it: one group holding the model's
// geometry, marked as the game object.
void Watchtower(const std::string& _objects)
{
  const std::string parts = _objects + "watchtower.lwo";
  WatchtowerParts(parts);
  RegisterLightWaveReaders();
  object_document_c document;
  auto layer = std::make_unique<object_layer_c>();
  layer->name = "tower";
  layer->file = "data\\objects\\watchtower.lwo";
  layer->layer_name = "tower";
  layer->lod_distance = 4000.0f;
  auto group = std::make_unique<object_group_c>();
  group->name = "tower";
  group->game_object = true;
  group->geometry.reset(geom_object_c::Load(parts.c_str(), nullptr, 0));
  group->layers.push_back(layer.get());
  auto model = std::make_unique<object_model_t>();
  model->name = "tower";
  model->groups.push_back(group.get());
  document.layers.push_back(std::move(layer));
  document.groups.push_back(std::move(group));
  document.models.push_back(std::move(model));
  CChunkSaver saver;
  const std::string path = _objects + "watchtower.op";
  if (!saver.Open(CChunkSaver::mode_save, path.c_str()))
    throw std::runtime_error("cannot write " + path);
  document.Read(saver, nullptr);
  saver.Close();
}

// On the flat valley floor either side of the course (x = 0), short of the
// base and west of the lake, in view from the course. Each stands on the
// lowest ground under its footprint (radius), so that no corner floats.
struct placement_t {
  float x, z, heading, radius;
};
constexpr placement_t hangar_place{-200.0f, -50.0f, 0.0f, 19.0f};
constexpr placement_t lamp_place{-178.0f, -70.0f, 0.0f, 1.0f};
constexpr placement_t tower_places[] = {{150.0f, -120.0f, 0.6f, 4.0f}, {190.0f, 50.0f, -0.3f, 4.0f}};

vector3_c OnGround(const placement_t& _place, terrain_c& _ground)
{
  float lowest = 1.0e9f;
  const float offsets[5][2] = {{0, 0}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
  for (const auto& offset : offsets) {
    const float x = _place.x + offset[0] * _place.radius;
    const float z = _place.z + offset[1] * _place.radius;
    const ray_t ray{vector3_c(x, 2000.0f, z), vector3_c(0.0f, -1.0f, 0.0f)};
    intersection_t hit;
    const float height = _ground.FindNearestIntersection(hit, ray, false, true, 4000.0f) ? 2000.0f - hit.distance
                                                                                         : DemoGroundHeight(x, z);
    lowest = std::min(lowest, height);
  }
  return vector3_c(_place.x, lowest, _place.z);
}

std::unique_ptr<parameter_object_c> Vob(const char* _name, const char* _file, const placement_t& _place,
                                        terrain_c& _ground)
{
  auto vob = std::make_unique<vob_object_c>();
  vob->name = _name;
  vob->file = _file;
  vob->position = OnGround(_place, _ground);
  vob->rotation = euler_c(_place.heading, 0.0f, 0.0f);
  return vob;
}

} // namespace

void MakeMaxModels(const std::string& _data)
{
  const std::string objects = _data + "/objects/";
  SaveBytes(objects + "hangar.3ds", TdsBytes(Hangar(), "hangar"));
  SaveBytes(objects + "beacon.ase", AseText(Beacon(), "beacon"));
  Lamp(objects + "lamp.lwo");
  Watchtower(objects);
}

void AddValleyProps(scene_document_c& _document, terrain_c& _ground)
{
  // The towers: instances of the editor's object document, each with its
  // own copy of the document's model.
  auto tower = std::make_unique<object_document_c>();
  tower->path = "data\\objects\\watchtower.op";
  _document.templates.push_back(std::move(tower));
  for (size_t k = 0; k < std::size(tower_places); ++k) {
    auto instance = std::make_unique<scene_instance_t>();
    instance->template_index = static_cast<int>(_document.templates.size()) - 1;
    instance->visual = new null_object_c(("watchtower " + std::to_string(k + 1)).c_str());
    instance->owns_visual = true;
    instance->visual->position = OnGround(tower_places[k], _ground);
    instance->visual->rotation = euler_c(tower_places[k].heading, 0.0f, 0.0f);
    _document.instances.push_back(std::move(instance));
  }
  _document.parameter_objects.push_back(Vob("hangar", "data\\objects\\hangar.3ds", hangar_place, _ground));
  _document.parameter_objects.push_back(Vob("lamp", "data\\objects\\lamp.lwo", lamp_place, _ground));
}

} // namespace demo
