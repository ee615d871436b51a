/*
 * Walks the chunks of an LWOB form and builds one mesh with its materials from them, or pours the
 * surface chunks into a single material of the caller. Read first collects surfaces, points and
 * polygons in the reader's members, and only after the last chunk computes normals and appends
 * geometry surface by surface. SRFS has to come first: polygons name surfaces by their position in
 * it, and SURF bodies find theirs by name. ReadSurface serves both routes and reports trouble as
 * text, which its callers turn into a refusal.
 */
#include "scenefiles/lwob_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "foundation/file_error.h"
#include "scene/geom_object.h"
#include "scene/geometry_def.h"
#include "scene/mesh.h"
#include "scenefiles/lwo_geometry.h"

namespace {

constexpr uint32 form_tag = IffTag("FORM");
constexpr uint32 lwob_tag = IffTag("LWOB");

// One texture of an LWOB surface (colour or bump).
struct lwob_texture_t {
  path_c image;
  uv_projection_t projection;
  bool filtering = false;
};

} // namespace

lwob_reader_c::lwob_reader_c(const ifs_file_c& _file) : directory(FolderOf(_file))
{
  // The form begins where the file currently stands, so it need not be at the start of the file.
  chunk.Open(_file.GetPath(), _file.GetCurrent(), _file.GetRemaining(), nullptr, 4);
}

bool lwob_reader_c::CanRead()
{
  // Both this test and the reading functions rewind first, so they can be called in any order and
  // more than once.
  chunk.Rewind();
  // The size is tested before ReadID4, so a form too short for its type gives false instead of a
  // read error.
  return chunk.tag == form_tag && chunk.remaining >= 4 && chunk.ReadID4() == lwob_tag;
}

void lwob_reader_c::Refuse() const
{
  throw file_error_c(chunk.path, file_error_c::cause_invalid_data);
}

void lwob_reader_c::Read(geom_object_c* _object, renderer_c* _renderer)
{
  renderer = _renderer;
  // Numbered and surface_names point into surfaces, so the three are emptied together; nothing of
  // an earlier Read survives.
  surfaces.clear();
  numbered.clear();
  surface_names.Clear();
  points.clear();
  polygons.clear();
  chunk.Rewind();
  if (chunk.remaining < 4) Refuse();
  // Steps over the form type without comparing it; telling formats apart is left to CanRead.
  chunk.ReadID4();

  // The walk stops at the first subchunk that has no data.
  for (iff_chunk_c sub = chunk.OpenSubChunk(4); sub.remaining > 0; sub = chunk.OpenSubChunk(4)) {
    switch (sub.tag) {
    case IffTag("SRFS"):
      while (sub.remaining > 0) {
        memory_ceiling_c::CheckBuilding();
        // A list keeps its elements in place while it grows, which the pointers stored in numbered
        // and surface_names depend on.
        lwo2_surface_t& surface = surfaces.emplace_back(sub.ReadString(), _renderer);
        // These values stay in force for a surface that has no SURF chunk.
        surface.material.color = vector3_c(0.78431f, 0.78431f, 0.78431f);
        surface.material.diffusion = 1.0f;
        surface.smoothing_cosine = std::cos(default_smoothing_angle);
        numbered.push_back(&surface);
        surface_names.Add(surface.name.GetData(), &surface);
      }
      break;
    case IffTag("PNTS"):
      points.clear();
      // A point takes 12 bytes. A chunk of 30 bytes gives two points, and its last 6 bytes are
      // ignored.
      points.reserve(sub.remaining / 12);
      while (sub.remaining >= 12) points.push_back(sub.ReadVec12());
      break;
    case IffTag("POLS"):
      ReadPolygons(sub);
      break;
    case IffTag("SURF"): {
      lwo2_surface_t* const* named = surface_names.Find(sub.ReadString());
      if (named == nullptr) Refuse();
      lwo2_surface_t& found = **named;
      // The body of a surface not in use is left unparsed, so errors in it do not refuse the file.
      if (!found.IsUsed()) break;
      // ReadSurface writes the angle only when the body sets one, so it must hold the default
      // beforehand.
      float angle = default_smoothing_angle;
      if (!ReadSurface(sub, &found.material, found.projections, found.coordinate_set_count, angle).empty())
        Refuse();
      found.smoothing_cosine = std::cos(angle);
      break;
    }
    default:
      break;
    }
  }

  // Tested after the whole walk, so points and polygons may come in either order.
  if (points.empty() || polygons.empty()) Refuse();
  lwo_corner_normals_c normals(chunk.path);
  if (!normals.Compute(points, polygons)) Refuse();
  std::vector<uint32> faces;
  std::vector<uint32> begin;
  GroupFacesBySurface(surfaces, polygons, faces, begin);

  const char* name = _object->name.GetData();
  geometry_def_c geometry(name);
  geometry.format = render_op_t(true, 0, 0, true, false, 0);
  geometry.weld = true;
  std::vector<material_c*> materials;
  size_t number = 0;
  for (const lwo2_surface_t& surface : surfaces) {
    // Unused surfaces take a number too, because the grouped faces are looked up by position in
    // surfaces. If the first of two is unused, the second still has number 1.
    const size_t this_number = number++;
    if (!surface.IsUsed()) continue;
    AppendSurfaceSets(geometry, surface, FacesOfSurface(faces, begin, this_number, polygons, points, normals), nullptr,
                      _object, &materials);
  }
  mesh_c* mesh = _object->AddMesh(new mesh_c(name, geometry, _renderer));
  // Materials are gathered while the geometry grows, but can be set only now that the mesh exists.
  // Their position in the vector is the index they are set under.
  for (size_t j = 0; j < materials.size(); ++j) _object->SetMeshMaterial(mesh, uint(j), materials[j]);
}

// Each record holds a point count, that many point indexes and a signed surface number, all of two
// bytes: a triangle takes 2 + 3 * 2 + 2 = 10 bytes.
void lwob_reader_c::ReadPolygons(iff_chunk_c& _chunk)
{
  std::vector<lwo2_polygon_t> faces;
  while (_chunk.remaining > 0) {
    memory_ceiling_c::CheckBuilding();
    const uint count = _chunk.ReadU2();
    // Nothing is split into triangles here: a face of four points refuses the file.
    if (count < 1 || count > 3) Refuse();
    lwo2_polygon_t face;
    face.count = static_cast<int>(count);
    for (uint i = 0; i < count; ++i) face.vertices[i] = _chunk.ReadU2();
    const int number = _chunk.ReadI2();
    // Numbers start at 1. With two surfaces, 1 and 2 select entries 0 and 1, while 0, negative
    // numbers and 3 refuse the file.
    if (number <= 0 || size_t(number) > numbered.size()) Refuse();
    face.surface = numbered[size_t(number) - 1];
    faces.push_back(face);
  }
  // The faces are replaced, and so are the counts of the faces they held:
  // only their surfaces have counts.
  for (const lwo2_polygon_t& face : polygons)
    face.surface->point_count = face.surface->line_count = face.surface->triangle_count = 0;
  for (const lwo2_polygon_t& face : faces) {
    if (face.count == 1) ++face.surface->point_count;
    else if (face.count == 2) ++face.surface->line_count;
    else ++face.surface->triangle_count;
  }
  polygons = std::move(faces);
}

// Textures and the reflection image are gathered in locals and installed after the loop, since the
// numbering of the coordinate sets depends on which images turn up. When a failure text is
// returned, the material is already partly changed but _coordinate_set_count is not.
std::string lwob_reader_c::ReadSurface(iff_chunk_c& _chunk, material_c* _material, uv_projection_t _projections[3],
                                       int& _coordinate_set_count, float& _smoothing_angle)
{
  material_c& material = *_material;
  ResetSurfaceMaterial(material);
  // Mode 3 lets a reflection image take effect even when no RFLT gives a mode.
  int reflection_mode = 3;
  path_c reflection_image;
  bool color_highlights = false;
  lwob_texture_t color_texture;
  lwob_texture_t bump_texture;
  // The texture that the following T... subchunks describe. While it is null their values are read
  // and dropped.
  lwob_texture_t* current = nullptr;

  for (iff_chunk_c sub = _chunk.OpenSubChunk(2); sub.remaining > 0; sub = _chunk.OpenSubChunk(2)) {
    switch (sub.tag) {
    case IffTag("COLR"): {
      // Four bytes are taken but only three used; 255 becomes 1.0 and 51 becomes 0.2.
      const uint8* rgb = sub.Take(4);
      material.color = vector3_c(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f);
      break;
    }
    case IffTag("FLAG"): {
      const uint flags = sub.ReadU2();
      if (flags & 0x1) material.luminosity = 1.0f;
      if (flags & 0x4) {
        material.SetFlags(material_smoothing);
        // SMAN writes the same angle, so whichever of FLAG and SMAN comes later decides.
        _smoothing_angle = 1.56207f;
      }
      // Only noted here, because COLR may still follow and change the colour to be copied.
      if (flags & 0x8) color_highlights = true;
      if (flags & 0x100) material.SetFlags(material_double_sided);
      if (flags & 0x200) material.SetFlags(material_additive);
      break;
    }
    case IffTag("LUMI"): material.luminosity = sub.ReadFixed8(); break;
    case IffTag("DIFF"): material.diffusion = sub.ReadFixed8(); break;
    case IffTag("SPEC"): material.specularity = sub.ReadFixed8(); break;
    case IffTag("REFL"): material.reflectivity = sub.ReadFixed8(); break;
    case IffTag("TRAN"): material.transparency = sub.ReadFixed8(); break;
    // The V... subchunks write the same fields as their counterparts above, so the later one in
    // the file wins.
    case IffTag("VLUM"): material.luminosity = sub.ReadF4(); break;
    case IffTag("VDIF"): material.diffusion = sub.ReadF4(); break;
    case IffTag("VSPC"): material.specularity = sub.ReadF4(); break;
    case IffTag("VRFL"): material.reflectivity = sub.ReadF4(); break;
    case IffTag("VTRN"): material.transparency = sub.ReadF4(); break;
    case IffTag("GLOS"): material.shininess = sub.ReadI2(); break;
    case IffTag("SMAN"): _smoothing_angle = sub.ReadF4(); break;
    case IffTag("RFLT"): reflection_mode = sub.ReadU2(); break;
    case IffTag("RIMG"): {
      sub.CheckWholeFileName();
      path_c name = sub.ReadFileNameV1();
      if (!(name == "(none)")) reflection_image = name;
      break;
    }
    case IffTag("CTEX"):
    case IffTag("BTEX"): {
      // A second CTEX or BTEX continues the same texture, so earlier settings stay until they are
      // overwritten.
      current = sub.tag == IffTag("CTEX") ? &color_texture : &bump_texture;
      const char* type = sub.ReadString();
      if (std::strcmp(type, "Planar Image Map") == 0) current->projection.mode = uv_projection_planar;
      else if (std::strcmp(type, "Cylindrical Image Map") == 0) current->projection.mode = uv_projection_cylindrical;
      else if (std::strcmp(type, "Spherical Image Map") == 0) current->projection.mode = uv_projection_spherical;
      else if (std::strcmp(type, "Cubic Image Map") == 0) current->projection.mode = uv_projection_cubic;
      else return "Unsupported map type!";
      break;
    }
    case IffTag("DTEX"):
    case IffTag("LTEX"):
    case IffTag("RTEX"):
    case IffTag("STEX"):
    case IffTag("TTEX"):
      // These textures are not carried into the material; clearing current keeps their settings
      // from landing in the colour or bump texture.
      current = nullptr;
      break;
    case IffTag("TIMG"): {
      sub.CheckWholeFileName();
      path_c name = sub.ReadFileNameV1();
      if (current != nullptr && !(name == "(none)")) current->image = name;
      break;
    }
    case IffTag("TFLG"): {
      const uint flags = sub.ReadU2();
      if (current == nullptr) break;
      // The lowest set bit wins, so 0x3 gives axis 0.
      if (flags & 0x1) current->projection.axis = 0;
      else if (flags & 0x2) current->projection.axis = 1;
      else if (flags & 0x4) current->projection.axis = 2;
      else return "Invalid axis!";
      if (flags & 0x20) current->filtering = true;
      break;
    }
    case IffTag("TSIZ"): {
      const vector3_c size = sub.ReadVec12();
      if (current != nullptr) current->projection.size = size;
      break;
    }
    case IffTag("TCTR"): {
      const vector3_c centre = sub.ReadVec12();
      if (current != nullptr) current->projection.center = centre;
      break;
    }
    case IffTag("TFP0"): {
      const float repeat = sub.ReadF4();
      if (current != nullptr) current->projection.wrap_width = repeat;
      break;
    }
    case IffTag("TFP1"): {
      const float repeat = sub.ReadF4();
      if (current != nullptr) current->projection.wrap_height = repeat;
      break;
    }
    case IffTag("TAMP"): {
      const float amplitude = sub.ReadF4();
      // The amplitude goes straight into the material, whether or not the bump texture gets an
      // image.
      if (current == &bump_texture) material.bumpiness = amplitude;
      break;
    }
    default:
      break;
    }
  }

  if (color_highlights) material.shine_color = material.color;
  // Sets are numbered in order of use: with both images colour has set 0 and bump set 1; with a
  // bump image alone, bump has set 0 and the count is 1.
  int sets = 0;
  if (color_texture.image.GetLength() != 0) {
    material.SetColorMap(0, LastPathComponent(color_texture.image.GetData()));
    if (map_c* map = material.GetColorMap(0)) {
      map->SetTextureSet(0);
      map->filtering = color_texture.filtering;
    }
    _projections[0] = color_texture.projection;
    sets = 1;
  }
  if (reflection_image.GetLength() != 0 && (reflection_mode == 2 || reflection_mode == 3))
    material.SetReflectionMap(reflection_image.GetData());
  if (bump_texture.image.GetLength() != 0) {
    material.SetBumpMap(bump_texture.image.GetData());
    if (map_c* map = material.GetBumpMap()) {
      map->SetTextureSet(uint(sets));
      map->filtering = bump_texture.filtering;
    }
    _projections[sets] = bump_texture.projection;
    ++sets;
  }
  _coordinate_set_count = sets;
  return {};
}

// ReadSurface writes the angle only for a surface that sets one, so the caller must give
// _smoothing_angle a start value. Without any SURF chunk all the outputs stay as they were.
void lwob_reader_c::ReadSurfaces(material_c* _material, uv_projection_t _projections[3], int& _coordinate_set_count,
                                 float& _smoothing_angle)
{
  chunk.Rewind();
  if (chunk.remaining < 4) Refuse();
  chunk.ReadID4();
  for (iff_chunk_c sub = chunk.OpenSubChunk(4); sub.remaining > 0; sub = chunk.OpenSubChunk(4)) {
    if (sub.tag != IffTag("SURF")) continue;
    // The name has to be taken first, since ReadSurface expects to stand at the first subchunk
    // after it.
    _material->name = sub.ReadString();
    if (!ReadSurface(sub, _material, _projections, _coordinate_set_count, _smoothing_angle).empty()) Refuse();
  }
}
