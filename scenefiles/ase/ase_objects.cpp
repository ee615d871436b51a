/*
 * Turns the mesh, camera and light blocks of an ASE text into scene objects. Each object method
 * collects its whole block into local values and builds the object once the block has ended, so
 * missing keywords simply leave defaults. A mesh passes from ReadMesh through a last check of its
 * vertex indices to ComputeNormals and then BuildMesh, which relies on the finished normals.
 * Materials come from the list shared by the reader, so a mesh finds only those read before it.
 * Because points are read with y and z exchanged, the corners of each face are stored in reverse.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/geometry_def.h"
#include "scene/light.h"
#include "scene/mesh.h"
#include "scene/primitive_set.h"
#include "scene/scene.h"
#include "scenefiles/ase/ase_reader.h"
#include "scenefiles/smoothing_groups.h"
#include "scenefiles/lightwave/lws_assembly.h"

namespace {

constexpr float radians_per_degree = 0.017453292519943295f;
// The shortest text a list entry can take ("*MESH_TVERT 0 0 0 0" and the
// like): no count a file states is taken beyond its remaining text over it.
constexpr size_t min_entry_length = 16;

// The sign is tested first, since a cast would turn -1 into a huge size_t.
bool IsIndex(int _value, size_t _count)
{
  return _value >= 0 && size_t(_value) < _count;
}

// Room for a list whose length the file states; a count the file cannot
// hold, or one that is not positive, reserves nothing more than the text allows.
template <typename list_t>
void Reserve(list_t& _list, int _count, size_t _remaining)
{
  if (_count <= 0) return;
  // With 3200 bytes of text left, a stated count of 1000000 reserves 200 entries. This is only
  // room: the list's length still comes from the entries that are read.
  const size_t count = std::min(size_t(_count), _remaining / min_entry_length);
  memory_ceiling_c::AskFor(count, sizeof(typename list_t::value_type));
  _list.reserve(count);
}

bool IsSet(const vector3_c& _normal)
{
  // An all-zero normal counts as not given, and ComputeNormals then works one out.
  return std::fabs(_normal.x) >= FLT_EPSILON || std::fabs(_normal.y) >= FLT_EPSILON ||
         std::fabs(_normal.z) >= FLT_EPSILON;
}

bool IsSmoothed(const material_c& _material)
{
  return (_material.GetFlags() & material_smoothing) != 0;
}

const material_c& MaterialOfFace(const ase_face_t& _face, const ase_material_t& _material)
{
  // An id that fits no sub-material falls back to the parent: with three sub-materials, both -1
  // and 3 do. BuildMesh sorts faces by the same test, and the two must agree, or a face would be
  // smoothed by one material and drawn with another.
  return IsIndex(_face.material_id, _material.sub_materials.size())
             ? _material.sub_materials[size_t(_face.material_id)].material
             : _material.material;
}

uint8 ColorByte(float _value)
{
  // Cuts off instead of rounding: 0.5 gives 127.5 and so 127. The range is settled before the
  // cast, because converting a float outside the range of uint8 is undefined.
  const float scaled = _value * 255.0f;
  if (!(scaled > 0.0f)) return 0;  // NaN too
  return scaled >= 255.0f ? 255 : uint8(scaled);
}

// A node block whose name marks it as the aim of a camera or a light.
bool IsTargetNode(const ase_node_tm_t& _node)
{
  return std::strstr(_node.name.GetData(), ".Target") != nullptr;
}

} // namespace

// Rows 1 and 2 are stored exchanged, and ReadVector exchanges y and z within each row. Both swaps
// together express the same transformation in the scene's axes. An identity shows it: the file's
// row 1, 0 1 0, is read as (0, 0, 1) and lands in rows[2], so the result is an identity again.
void ase_reader_c::ReadNodeTM(ase_node_tm_t& _node)
{
  ReadBlock([&](std::string_view _keyword) {
    if (_keyword == "*NODE_NAME")
      _node.name = ReadQuoted();
    else if (_keyword == "*TM_ROW0")
      _node.rows[0] = ReadVector();
    else if (_keyword == "*TM_ROW1")
      _node.rows[2] = ReadVector();
    else if (_keyword == "*TM_ROW2")
      _node.rows[1] = ReadVector();
    else if (_keyword == "*TM_ROW3")
      _node.translation = ReadVector();
    else if (_keyword == "*TM_POS")
      _node.position = ReadVector();
    else if (_keyword == "*TM_ROTAXIS")
      _node.rotation_axis = ReadVector();
    else if (_keyword == "*TM_ROTANGLE")
      _node.rotation_angle = ReadFloat();
    else if (_keyword == "*TM_SCALE")
      _node.scale = ReadVector();
    else if (_keyword == "*TM_SCALEAXIS")
      _node.scale_axis = ReadVector();
    else if (_keyword == "*TM_SCALEAXISANG")
      _node.scale_axis_angle = ReadFloat();
  });
}

void ase_reader_c::ReadFaceList(ase_mesh_t& _mesh)
{
  // A second list replaces the first; clearing keeps the room reserved by *MESH_NUMFACES.
  _mesh.faces.clear();
  // The face the following smoothing group and material id belong to; none
  // after a dropped face.
  ase_face_t* current = nullptr;
  ReadBlock([&](std::string_view _keyword) {
    if (_keyword == "*MESH_FACE") {
      // Passes over the face's number, and the loop passes over the label before each corner, as
      // in "0: A: 5 B: 6 C: 7". Faces are numbered by their place in the list.
      ReadWord();
      int corners[3];
      for (int& corner : corners) {
        ReadWord();
        corner = ReadInt();
      }
      current = nullptr;
      const size_t count = _mesh.vertices.size();
      // Corners are checked against the vertices read so far, so the vertex list has to come
      // before the faces.
      if (!IsIndex(corners[0], count) || !IsIndex(corners[1], count) || !IsIndex(corners[2], count)) return;
      ase_face_t& face = _mesh.faces.emplace_back();
      // Exchanging y and z mirrors the points, which would turn the face over; storing corners 5 6
      // 7 as 7 6 5 turns it back. Whatever else is kept per corner has to use the same reversed
      // order.
      for (int corner = 0; corner < 3; ++corner) face.vertex[corner] = uint32(corners[2 - corner]);
      current = &face;
    } else if (_keyword == "*MESH_SMOOTHING") {
      // Exporters leave the groups out for faces in none, so the next word
      // may already be the next keyword: that means group 0.
      const std::string_view groups = ReadWord();
      int smoothing = 0;
      // A word has at least one byte, so front() is valid here.
      if (groups.front() == '*' || groups == "{" || groups == "}")
        PutBack();
      else
        smoothing = WordAsInt();
      if (current != nullptr) current->smoothing = smoothing;
    } else if (_keyword == "*MESH_MTLID") {
      const int id = ReadInt();
      if (current != nullptr) current->material_id = id;
    }
  });
}

void ase_reader_c::ReadNormals(ase_mesh_t& _mesh)
{
  // Counts the face normal entries met, used or not. An entry is used only if its stated number
  // equals this count and such a face exists.
  size_t line = 0;
  ase_face_t* face = nullptr;
  int slot = -1;  // the vertex-normal slot the next line fills, from 2 down
  ReadBlock([&](std::string_view _keyword) {
    if (_keyword == "*MESH_FACENORMAL") {
      const int index = ReadInt();
      const vector3_c normal = ReadVector();
      face = nullptr;
      slot = -1;
      if (IsIndex(index, _mesh.faces.size()) && size_t(index) == line) {
        face = &_mesh.faces[line];
        face->face_normal = normal;
        // The file's first corner was stored in slot 2, so its vertex normals arrive for slots 2,
        // 1 and 0.
        slot = 2;
      }
      ++line;
    } else if (_keyword == "*MESH_VERTEXNORMAL") {
      const int vertex = ReadInt();
      const vector3_c normal = ReadVector();
      // Tested after the values are read, so that an unused line is still consumed whole.
      if (face == nullptr || slot < 0) return;
      // A line for another vertex leaves its slot unset but still uses it up, which keeps the
      // following lines in step. ComputeNormals fills a slot left at zero.
      if (vertex >= 0 && uint32(vertex) == face->vertex[slot]) face->vertex_normal[slot] = normal;
      --slot;
    }
  });
}

void ase_reader_c::ReadMesh(ase_mesh_t& _mesh)
{
  ReadBlock([&](std::string_view _keyword) {
    if (_keyword == "*MESH_NUMVERTEX") {
      Reserve(_mesh.vertices, ReadInt(), GetRemaining());
    } else if (_keyword == "*MESH_NUMFACES") {
      Reserve(_mesh.faces, ReadInt(), GetRemaining());
    } else if (_keyword == "*MESH_NUMTVERTEX") {
      Reserve(_mesh.texture_vertices, ReadInt(), GetRemaining());
    } else if (_keyword == "*MESH_NUMCVERTEX") {
      Reserve(_mesh.color_vertices, ReadInt(), GetRemaining());
    } else if (_keyword == "*MESH_VERTEX_LIST") {
      _mesh.vertices.clear();
      ReadBlock([&](std::string_view _entry) {
        // An entry is kept only if its number is the next free place, so a position in the list
        // equals the file's index. Numbers 0, 1, 3, 2 keep 0, 1 and 2 and drop 3.
        if (_entry == "*MESH_VERTEX" && ReadInt() == int(_mesh.vertices.size()))
          _mesh.vertices.push_back(ReadVector());
      });
    } else if (_keyword == "*MESH_FACE_LIST") {
      ReadFaceList(_mesh);
    } else if (_keyword == "*MESH_TVERTLIST") {
      ReadBlock([&](std::string_view _entry) {
        if (_entry == "*MESH_TVERT" && ReadInt() == int(_mesh.texture_vertices.size()))
          _mesh.texture_vertices.push_back(ReadUV());
      });
    } else if (_keyword == "*MESH_CVERTLIST") {
      ReadBlock([&](std::string_view _entry) {
        if (_entry == "*MESH_VERTCOL" && ReadInt() == int(_mesh.color_vertices.size()))
          _mesh.color_vertices.push_back(ReadColor());
      });
    } else if (_keyword == "*MESH_TFACELIST" || _keyword == "*MESH_CFACELIST") {
      // Settled before the nested block is read: the keyword is a view of the current word, which
      // further reading may overwrite.
      const bool texture = _keyword == "*MESH_TFACELIST";
      const char* entry_keyword = texture ? "*MESH_TFACE" : "*MESH_CFACE";
      // Taken once, so the coordinates or colors must come before the faces that use them; with an
      // empty list each entry is refused.
      const size_t corner_count = texture ? _mesh.texture_vertices.size() : _mesh.color_vertices.size();
      int line = 0;
      ReadBlock([&](std::string_view _entry) {
        if (_entry != entry_keyword) return;
        const int index = ReadInt();
        int corners[3];
        for (int& corner : corners) corner = ReadInt();
        // The count stands first in the chain, so it advances for refused entries too and later
        // ones still match their number.
        const bool counts = index == line++ && IsIndex(index, _mesh.faces.size()) &&
                            IsIndex(corners[0], corner_count) && IsIndex(corners[1], corner_count) &&
                            IsIndex(corners[2], corner_count);
        if (!counts) return;
        uint32* target = texture ? _mesh.faces[size_t(index)].texture : _mesh.faces[size_t(index)].color;
        // Reversed like the vertex indices, so that corner 0 means the same point in each array.
        for (int corner = 0; corner < 3; ++corner) target[corner] = uint32(corners[2 - corner]);
      });
    } else if (_keyword == "*MESH_NORMALS") {
      ReadNormals(_mesh);
    }
  });
}

void ase_reader_c::ComputeNormals(const std::vector<vector3_c>& _vertices, std::vector<ase_face_t>& _faces,
                                  const ase_material_t& _material, const matrix33_c& _node)
{
  // File normals follow the node's transformation: they turn with the
  // inverse transpose of its rows.
  matrix33_c normal_turn = _node;
  // This keeps a normal perpendicular under uneven scaling. Stretching x by 2 turns the surface
  // direction (1, -1, 0) into (2, -1, 0); the normal (1, 1, 0) becomes (0.5, 1, 0), and their
  // product is still 0.
  normal_turn.Invert().Transpose();
  for (ase_face_t& face : _faces) {
    const vector3_c& p0 = _vertices[face.vertex[0]];
    // Computed from the points, replacing the face normal the file gave. The loop has to finish
    // before the smoothing sums are built from the faces.
    face.face_normal = (_vertices[face.vertex[1]] - p0).Cross(_vertices[face.vertex[2]] - p0).Normalize();
  }

  const smoothing_sums_c sums(_faces);
  for (ase_face_t& face : _faces) {
    // Group 0 means the face belongs to none and stays flat, whatever its material says.
    const bool smoothed = face.smoothing != 0 && IsSmoothed(MaterialOfFace(face, _material));
    for (int corner = 0; corner < 3; ++corner) {
      vector3_c& normal = face.vertex_normal[corner];
      // A corner takes its normal from the file if one was given, else from the face if it is
      // flat, else from the sum over its smoothing group.
      if (IsSet(normal)) {
        // A node that flattens space (a zero scale) has no inverse: its
        // file normals are kept as they are rather than made infinite.
        const vector3_c turned = normal * normal_turn;
        if (std::isfinite(turned.x) && std::isfinite(turned.y) && std::isfinite(turned.z)) normal = turned;
      } else if (!smoothed) {
        normal = face.face_normal;
      } else {
        normal = sums.GetSum(face.vertex[corner], uint32(face.smoothing));
      }
      // Sums and turned normals are seldom of unit length.
      normal.Normalize();
    }
  }
}

void ase_reader_c::BuildMesh(geom_object_c* _object, const ase_mesh_t& _mesh, const ase_material_t& _material,
                             renderer_c* _renderer)
{
  const bool colors = !_mesh.color_vertices.empty();
  const bool textures = !_mesh.texture_vertices.empty();
  geometry_def_c geometry(_object->name.GetData());
  geometry.format = render_op_t(true, 0, 0, true, colors, textures ? 1 : 0);
  geometry.weld = true;

  // Set 0 takes the faces of no sub-material, set i + 1 those of
  // sub-material i; each keeps the faces in file order.
  const size_t sub_count = _material.sub_materials.size();
  // A counting sort. Counts are stored one place up, so that the running sum turns them into the
  // start of each set, with the total at the end. For two sub-materials and faces of sets 0, 2, 2,
  // 1 the result is {0, 1, 2, 4}: set 2 owns places 2 and 3.
  std::vector<uint32> set_start(sub_count + 2, 0);
  auto set_of = [&](const ase_face_t& _face) {
    return IsIndex(_face.material_id, sub_count) ? size_t(_face.material_id) + 1 : 0;
  };
  for (const ase_face_t& face : _mesh.faces) ++set_start[set_of(face) + 1];
  for (size_t i = 1; i < set_start.size(); ++i) set_start[i] += set_start[i - 1];
  std::vector<uint32> ordered(_mesh.faces.size());
  // The next free place of each set. It is a copy because the starts are needed again below. The
  // faces of the example end up in the order 0, 3, 1, 2.
  std::vector<uint32> fill(set_start.begin(), set_start.end() - 1);
  for (size_t f = 0; f < _mesh.faces.size(); ++f) ordered[fill[set_of(_mesh.faces[f])]++] = uint32(f);

  std::vector<material_c*> set_materials;
  for (size_t set_index = 0; set_index <= sub_count; ++set_index) {
    // An unused set gets neither a primitive set nor a material, so both lists stay parallel. If
    // only sets 0 and 2 have faces, set 2 becomes number 1 when the materials are assigned.
    if (set_start[set_index] == set_start[set_index + 1]) continue;
    auto set = std::make_shared<triangle_set_c>();
    memory_ceiling_c::AskFor(size_t(set_start[set_index + 1] - set_start[set_index]) * 3, sizeof(vertex_t));
    set->vertices.reserve(size_t(set_start[set_index + 1] - set_start[set_index]) * 3);
    for (uint32 i = set_start[set_index]; i < set_start[set_index + 1]; ++i) {
      const ase_face_t& face = _mesh.faces[ordered[i]];
      const uint32 first = uint32(set->vertices.size());
      for (int corner = 0; corner < 3; ++corner) {
        vertex_t vertex;
        vertex.position = _mesh.vertices[face.vertex[corner]];
        vertex.normal = face.vertex_normal[corner];
        if (colors) {
          // An index beyond the list falls back to entry 0, which exists because colors is set
          // only for a list that is not empty.
          const uint32 index = face.color[corner] < _mesh.color_vertices.size() ? face.color[corner] : 0;
          const vector3_c& color = _mesh.color_vertices[index];
          vertex.color = bgra_c(ColorByte(color.x), ColorByte(color.y), ColorByte(color.z), 255);
        }
        if (textures) {
          const uint32 index = face.texture[corner] < _mesh.texture_vertices.size() ? face.texture[corner] : 0;
          vertex.texture_coordinates[0] = _mesh.texture_vertices[index];
        }
        set->vertices.push_back(vertex);
      }
      set->triangles.push_back({first, first + 1, first + 2});
    }
    geometry.primitive_sets.push_back(set);
    const material_c& source = set_index == 0 ? _material.material : _material.sub_materials[set_index - 1].material;
    // Each object gets its own copy, since several may refer to the same entry of the material
    // list.
    set_materials.push_back(_object->AddMaterial(new material_c(source)));
  }
  mesh_c* mesh = _object->AddMesh(new mesh_c(_object->name.GetData(), geometry, _renderer));
  for (size_t l = 0; l < set_materials.size(); ++l) _object->SetMeshMaterial(mesh, uint(l), set_materials[l]);
}

void ase_reader_c::ReadGeomObject(scene_c* _scene, renderer_c* _renderer)
{
  string_c name;
  ase_node_tm_t node;
  ase_mesh_t mesh;
  bool cast_shadows = true;
  vector3_c wireframe_color = ColorFromRgb(0xB2B2B2);
  // Stays -1 without a *MATERIAL_REF, which leads to the fallback material below.
  int material_index = -1;
  ReadBlock([&](std::string_view _keyword) {
    if (_keyword == "*NODE_NAME")
      name = ReadQuoted();
    else if (_keyword == "*NODE_TM")
      ReadNodeTM(node);
    else if (_keyword == "*MESH")
      ReadMesh(mesh);
    else if (_keyword == "*PROP_CASTSHADOW")
      cast_shadows = ReadInt() != 0;
    else if (_keyword == "*PROP_RECVSHADOW")
      ReadInt();
    else if (_keyword == "*WIREFRAME_COLOR")
      wireframe_color = ReadColor();
    else if (_keyword == "*MATERIAL_REF")
      material_index = ReadInt();
  });
  // A vertex list read after the faces may be shorter than they need.
  const size_t vertex_count = mesh.vertices.size();
  // ComputeNormals and BuildMesh use these indices unchecked, so the test must come before both.
  std::erase_if(mesh.faces, [vertex_count](const ase_face_t& _face) {
    return _face.vertex[0] >= vertex_count || _face.vertex[1] >= vertex_count || _face.vertex[2] >= vertex_count;
  });
  if (mesh.vertices.empty() || mesh.faces.empty()) return;

  // Held here until the scene takes it over, so an exception while building frees it.
  auto object = std::make_unique<geom_object_c>(name.GetData(), _renderer);
  // Declared outside the branch because material points into it until BuildMesh has copied what it
  // needs.
  std::unique_ptr<ase_material_t> fallback;
  const ase_material_t* material = nullptr;
  if (IsIndex(material_index, materials.size())) {
    material = &materials[size_t(material_index)];
  } else {
    fallback = std::make_unique<ase_material_t>(_renderer);
    fallback->material.name = "Default";
    fallback->material.color = wireframe_color;
    fallback->material.diffusion = 1.0f;
    fallback->material.SetFlags(material_smoothing);
    material = fallback.get();
  }
  // Needed for the normals alone: positions are used as read, and the translation does not matter
  // to a direction.
  matrix33_c rows;
  for (int row = 0; row < 3; ++row) {
    rows.m[row][0] = node.rows[row].x;
    rows.m[row][1] = node.rows[row].y;
    rows.m[row][2] = node.rows[row].z;
  }
  ComputeNormals(mesh.vertices, mesh.faces, *material, rows);
  BuildMesh(object.get(), mesh, *material, _renderer);
  if (cast_shadows) object->SetFlags(object_shadow_casting);
  _scene->AddObject(object.release());
}

void ase_reader_c::ReadCameraObject(scene_c* _scene)
{
  string_c name;
  ase_node_tm_t camera_node;
  float field_of_view = 0.7854f;
  ReadBlock([&](std::string_view _keyword) {
    if (_keyword == "*NODE_NAME") {
      name = ReadQuoted();
    } else if (_keyword == "*CAMERA_TYPE") {
      ReadWord();
    } else if (_keyword == "*NODE_TM") {
      ase_node_tm_t node;
      ReadNodeTM(node);
      // The block can hold a second node for the aim point. Each is read into a local first, so
      // the aim cannot overwrite the camera's own position, whichever comes first.
      if (!IsTargetNode(node)) camera_node = node;
    } else if (_keyword == "*CAMERA_SETTINGS") {
      ReadBlock([&](std::string_view _setting) {
        if (_setting == "*CAMERA_FOV") field_of_view = ReadFloat();
      });
    }
  });
  auto camera = std::make_unique<camera_c>(name.GetData());
  camera->position = camera_node.position;
  camera->SetFieldOfView(field_of_view * 0.75f);
  _scene->AddCamera(camera.release());
}

void ase_reader_c::ReadLightObject(scene_c* _scene)
{
  string_c name;
  string_c type;
  ase_node_tm_t light_node;
  vector3_c color(1.0f, 1.0f, 1.0f);
  float intensity = 1.0f;
  // Radians, like the values converted below: 43 degrees here and 45 for the falloff.
  float hotspot = 0.7504916f;
  float falloff = 0.7853982f;
  bool shadows = false;
  bool used = true;
  ReadBlock([&](std::string_view _keyword) {
    if (_keyword == "*NODE_NAME") {
      name = ReadQuoted();
    } else if (_keyword == "*LIGHT_TYPE") {
      // Copied, because the word is a view that lasts only until the next read.
      type = string_c(std::string(ReadWord()));
    } else if (_keyword == "*NODE_TM") {
      ase_node_tm_t node;
      ReadNodeTM(node);
      if (!IsTargetNode(node)) light_node = node;
    } else if (_keyword == "*LIGHT_SHADOWS") {
      shadows = string_c(std::string(ReadWord())) != "Off";
    } else if (_keyword == "*LIGHT_USELIGHT") {
      used = ReadInt() != 0;
    } else if (_keyword == "*LIGHT_SETTINGS") {
      ReadBlock([&](std::string_view _setting) {
        if (_setting == "*LIGHT_COLOR")
          color = ReadColor();
        else if (_setting == "*LIGHT_INTENS")
          intensity = ReadFloat();
        else if (_setting == "*LIGHT_HOTSPOT")
          hotspot = ReadFloat() * radians_per_degree;
        else if (_setting == "*LIGHT_FALLOFF")
          falloff = ReadFloat() * radians_per_degree;
      });
    }
  });
  auto light = std::make_unique<light_c>(name.GetData());
  light->position = light_node.position;
  light->SetColor(color);
  // A light switched off in the file stays in the scene with no intensity.
  light->SetIntensity(used ? intensity : 0.0f);
  light->SetConeAngle(falloff);
  // The edge is the band between the two cones: with the defaults, 45 less 43 leaves 2 degrees.
  light->SetConeEdgeAngle(falloff - hotspot);
  if (shadows) light->SetFlags(light_produce_shadows);
  // Another type leaves the one the new light starts with.
  if (type == "Omni")
    light->SetType(light_point);
  else if (type == "Target")
    light->SetType(light_spot);
  else if (type == "Directional")
    light->SetType(light_distant);
  _scene->AddLight(light.release());
}
