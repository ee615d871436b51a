/*
 * Implements a scene point that tests movement against a sphere, cylinder or ring and draws that
 * shape as lines. The activation test works on the object's own fields, while the drawing is a
 * separate geometry object rebuilt from those fields whenever parameters are applied. BuildVisual
 * has to run once before ApplyParameters does anything, since it stores the aggregate and renderer
 * that later rebuilds and clones use. The line builder at the top collects vertices and index
 * pairs into one shared line set, which becomes the mesh.
 */
#include "scenefiles/control_point_object.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <vector>

#include "foundation/matrix.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "scene/geometry_def.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/primitive_set.h"
#include "scenefiles/chunk_saver.h"

namespace {

constexpr float pi = 3.14159265358979f;

// Lines in the point's local space, as the line set of one geometry.
class line_builder_c {
public:
  void Line(const vector3_c& _a, const vector3_c& _b)
  {
    // Each line gets two vertices of its own, so the indices follow from the count before adding:
    // the third line uses 4 and 5.
    const uint32 first = static_cast<uint32>(set->vertices.size());
    vertex_t vertex;
    vertex.position = _a;
    set->vertices.push_back(vertex);
    vertex.position = _b;
    set->vertices.push_back(vertex);
    set->lines.push_back({first, first + 1});
  }
  // A circle about the axis (0 x, 1 y, 2 z) at the height along it.
  void Circle(int _axis, float _radius, float _height, int _segments)
  {
    // The last segment ends at a full turn, which closes the circle without an index back to the
    // first vertex.
    for (int i = 0; i < _segments; ++i)
      Line(Point(_axis, _radius, _height, 2.0f * pi * i / _segments),
           Point(_axis, _radius, _height, 2.0f * pi * (i + 1) / _segments));
  }
  // The height goes into the coordinate of the axis and the circle into the other two: axis 1,
  // radius 2, height 5 and angle 0 give (2, 5, 0).
  static vector3_c Point(int _axis, float _radius, float _height, float _angle)
  {
    const float a = _radius * std::cos(_angle);
    const float b = _radius * std::sin(_angle);
    if (_axis == 0)
      return vector3_c(_height, a, b);
    if (_axis == 1)
      return vector3_c(a, _height, b);
    return vector3_c(a, b, _height);
  }

  std::shared_ptr<line_set_c> set = std::make_shared<line_set_c>();
};

} // namespace

std::unique_ptr<parameter_object_c> control_point_object_c::Clone()
{
  auto copy = std::make_unique<control_point_object_c>();
  copy->name = name;
  // A visual may have been moved since it was built, so its placement is preferred to the stored
  // fields.
  const entity_c* placed = visual;
  copy->position = placed != nullptr ? placed->position : position;
  copy->rotation = placed != nullptr ? placed->rotation : rotation;
  copy->scale = placed != nullptr ? placed->scale : scale;
  CopyParametersTo(*copy);
  // The copy builds its own geometry object in the same aggregate instead of sharing this one's
  // pointer.
  if (visual != nullptr)
    copy->BuildVisual(aggregate, renderer);
  return copy;
}

// Loading makes no visual here, unlike the emitter and the flare; one appears when BuildVisual is
// called.
void control_point_object_c::Serialize(CChunkSaver& _saver, renderer_c*)
{
  ExchangeNameAndPlacement(_saver);
  _saver.ExchangeData("acOr", &order, 4);
  _saver.ExchangeData("acTy", &type, 4);
  _saver.ExchangeData("acSz", &size, 4);
  _saver.ExchangeData("acCo", &counter, 4);
  _saver.ExchangeData("acSp", &speed, 4);
  _saver.ExchangeData("acAT", &angle_tolerance, 4);
  _saver.ExchangeData("iden", &identifier, 4);
  _saver.ExchangeFileName("scrp", script);
  _saver.BeginChunk("prms");
  SerializeParameterList(parameters, _saver);
  _saver.EndChunk();
}

void control_point_object_c::ExchangeParameters(parameter_list_t& _list, bool _apply)
{
  if (!_apply)
    ClearParameterList(_list);
  ExchangeEnumParameter(_list, "Type", type, _apply, type_names);
  ExchangeFloatParameter(_list, "Size", size, _apply, -FLT_MAX, FLT_MAX);
  ExchangeFloatParameter(_list, "Activation speed", speed, _apply, -FLT_MAX, FLT_MAX);
  ExchangeIntParameter(_list, "Activation order", order, _apply, INT_MIN, INT_MAX);
  ExchangeIntParameter(_list, "Activation counter", counter, _apply, INT_MIN, INT_MAX);
  ExchangeFloatParameter(_list, "Activation angle tolerance", angle_tolerance, _apply, -FLT_MAX, FLT_MAX);
  ExchangeIntParameter(_list, "ID", identifier, _apply, INT_MIN, INT_MAX);
  ExchangeFileParameter(_list, "Script", script, _apply);
  if (_apply)
    ApplyParameters();
}

void control_point_object_c::ApplyParameters()
{
  if (visual != nullptr && aggregate != nullptr && renderer != nullptr)
    BuildVisual(aggregate, renderer);
}

// The sphere and the cylinder look only at _from; _to matters to the ring alone, which needs a
// movement and not a place.
bool control_point_object_c::TestActivation(const vector3_c& _from, const vector3_c& _to) const
{
  switch (type) {
  case activation_sphere:
    return (_from - position).Length() < size;
  case activation_cylinder: {
    vector3_c offset = _from - position;
    // Dropping the vertical part leaves the distance from the axis, so height never matters.
    offset.y = 0.0f;
    return offset.Length() < size;
  }
  case activation_ring: {
    // The inverse of the point's placement takes both ends into its local space, where the ring
    // lies in the plane z = 0 around the origin.
    matrix34_c local;
    local.SetRotation(rotation);
    local.SetTranslationPart(position);
    local.Invert();
    const vector3_c from = _from * local;
    const vector3_c to = _to * local;
    if (!(from.z > 0.0f && to.z < 0.0f))
      return false;
    // The divisor is above zero because the ends lie strictly on opposite sides. From (0, 0, 3) to
    // (4, 0, -1) the fraction is 3/4 and the crossing is (3, 0, 0), which activates a ring whose
    // size is above 3.
    const vector3_c crossing = from + (to - from) * (from.z / (from.z - to.z));
    return crossing.Length() < size;
  }
  default:
    return false;
  }
}

void control_point_object_c::BuildVisual(aggregate_c* _aggregate, renderer_c* _renderer)
{
  // Kept for ApplyParameters and Clone, which rebuild with the same pair.
  aggregate = _aggregate;
  renderer = _renderer;
  line_builder_c lines;
  const vector3_c centre(0.0f, 0.0f, 0.0f);
  switch (type) {
  case activation_sphere:
    lines.Line(centre, vector3_c(size, 0.0f, 0.0f));
    for (int axis = 0; axis < 3; ++axis)
      lines.Circle(axis, size, 0.0f, 16);
    break;
  case activation_cylinder:
    // The two heights bound the drawing only; the activation test has no such limits.
    lines.Circle(1, size, 1000.0f, 10);
    lines.Circle(1, size, -100.0f, 10);
    // Every second of the ten circle points gets an upright, so there are five, 72 degrees apart.
    for (int i = 0; i < 10; i += 2) {
      const float angle = 2.0f * pi * i / 10;
      lines.Line(line_builder_c::Point(1, size, 1000.0f, angle), line_builder_c::Point(1, size, -100.0f, angle));
    }
    break;
  case activation_ring:
    lines.Circle(2, size, 0.0f, 20);
    lines.Circle(2, size * 0.5f, 0.0f, 20);
    // Each line joins opposite points of the ring, which gives two crossing diagonals.
    for (float angle : {pi / 4.0f, -pi / 4.0f})
      lines.Line(line_builder_c::Point(2, size, 0.0f, angle), line_builder_c::Point(2, size, 0.0f, angle + pi));
    lines.Line(centre, vector3_c(size, 0.0f, 0.0f));
    // This spoke points to +z, the side from which a crossing has to start.
    lines.Line(centre, vector3_c(0.0f, 0.0f, size));
    break;
  default:
    break;
  }

  geometry_def_c geometry((name + "_geom").GetData());
  geometry.format.has_position = true;
  geometry.primitive_sets.push_back(lines.set);

  // A geometry object from an earlier build is reused; any other visual, or none, is replaced by a
  // new one.
  geom_object_c* shape = dynamic_cast<geom_object_c*>(visual);
  if (shape == nullptr) {
    shape = new geom_object_c(name.GetData(), _renderer);
    SetOwnedVisual(shape);
  }
  // A reused shape is emptied first, or the old lines would stay beside the new ones.
  while (shape->GetMeshCount() > 0)
    shape->DeleteMesh(shape->GetMesh(shape->GetMeshCount() - 1));
  while (shape->GetMaterialCount() > 0)
    shape->DeleteMaterial(shape->GetMaterial(shape->GetMaterialCount() - 1));
  mesh_c* mesh = shape->CreateMesh((name + "_msh").GetData(), geometry);
  material_c* material = shape->AddMaterial(new material_c((name + "_mat").GetData(), _renderer));
  material->color = vector3_c(1.0f, 1.0f, 1.0f);
  material->luminosity = 1.0f;
  material->diffusion = 1.0f;
  shape->SetMeshMaterial(mesh, 0, material);
  shape->position = position;
  shape->rotation = rotation;
  shape->scale = scale;
  // Handing the shape to the aggregate ends this object's ownership. The cleared flag also keeps a
  // rebuild from adding the same shape again; without an aggregate the object goes on owning it.
  if (_aggregate != nullptr && owns_visual) {
    _aggregate->AddObject(shape);
    owns_visual = false;
  }
}
