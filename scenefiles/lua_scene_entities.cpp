// Methods of entities, drawables, cameras, lights, bones, materials and
// meshes.

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "scene/bone.h"
#include "scene/camera.h"
#include "scene/entity.h"
#include "scene/light.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/null_object.h"
#include "scenefiles/lua_scene_support.h"

namespace lua_scene {
namespace {

// --- Entity.

entity_c* This(lua_State* _state) { return CheckEntity(_state, 1, kind_entity); }

// Accepts one number or a vector: scale(2) stores (2, 2, 2). The number test comes first because
// Has is also met by a number, which would then be read as a vector.
int Scale(lua_State* _state)
{
  entity_c* entity = This(_state);
  if (lua_type(_state, 2) == LUA_TNUMBER) {
    const float value = ToFloat(_state, 2);
    entity->scale = vector3_c(value, value, value);
  } else if (Has(_state, 2)) {
    entity->scale = ToVector(_state, 2);
  }
  return Push(_state, entity->scale);
}

// Goes through the entity's accessors, unlike position, which entity_methods binds directly to a
// field.
int PivotPosition(lua_State* _state)
{
  entity_c* entity = This(_state);
  if (Has(_state, 2)) entity->SetPivotPosition(ToVector(_state, 2));
  return Push(_state, entity->GetPivotPosition());
}

// The setter takes a vector, so the script's angles are converted on the way in; the getter's
// value is pushed without a conversion.
int PivotRotation(lua_State* _state)
{
  entity_c* entity = This(_state);
  if (Has(_state, 2)) entity->SetPivotRotation(AsVector(ToAngles(_state, 2)));
  return Push(_state, entity->GetPivotRotation());
}

// Read only: these two ignore further arguments. A script changes the links with entity_parent and
// entity_target of the group, which can check that both ends are its children.
int Parent(lua_State* _state) { return PushAnyEntity(_state, This(_state)->parent); }
int Target(lua_State* _state) { return PushAnyEntity(_state, This(_state)->target); }

// Only the strength is returned. A negative one becomes 0, so path_alignment(-0.5) stores 0. The
// two switches in arguments 3 and 4 are applied together or not at all: path_alignment(1, true)
// sets the strength and leaves them alone.
int PathAlignment(lua_State* _state)
{
  entity_c* entity = This(_state);
  if (Has(_state, 2)) {
    entity->path_alignment = std::max(ToFloat(_state, 2), 0.0f);
    if (Has(_state, 4)) entity->SetPathAlignment(ToBool(_state, 3), ToBool(_state, 4));
  }
  return Push(_state, entity->path_alignment);
}

// Reads the state through IsFrozen and takes no new value; Freeze and Unfreeze change it.
int Frozen(lua_State* _state) { return Push(_state, This(_state)->IsFrozen()); }

// Sets the flag whatever its former value, so calling it twice has the same effect as calling it
// once.
int Freeze(lua_State* _state)
{
  This(_state)->SetEntityFlags(entity_frozen, true);
  return 0;
}

// Clears the one flag that Freeze sets; the calls are not counted, so one unfreeze undoes several
// freezes.
int Unfreeze(lua_State* _state)
{
  This(_state)->SetEntityFlags(entity_frozen, false);
  return 0;
}

// --- Null object.

null_object_c* Object(lua_State* _state) { return Check<null_object_c>(_state, 1, kind_null_object); }

// Returns three values in each form: the switch, the start and the end. distance_dissolve(true)
// changes the switch alone; distance_dissolve(true, 10, 50) also sets the distances, which need
// both numbers. The distances cannot be set without giving the switch.
int DistanceDissolve(lua_State* _state)
{
  null_object_c* object = Object(_state);
  if (Has(_state, 2)) {
    object->SetFlag(object_distance_dissolve, ToBool(_state, 2));
    if (Has(_state, 4)) object->SetDistanceDissolve(ToFloat(_state, 3), ToFloat(_state, 4));
  }
  Push(_state, (object->GetFlags() & object_distance_dissolve) != 0);
  Push(_state, object->GetDistanceDissolveStart());
  Push(_state, object->GetDistanceDissolveEnd());
  return 3;
}

// Returns two values, visible and ray testable, both read from the flags after the change.
int Visible(lua_State* _state)
{
  null_object_c* object = Object(_state);
  if (Has(_state, 2)) {
    // SetVisibility takes both states at once, so a call without argument 3 has to pass the
    // present ray state back in. On a ray-testable object, visible(false) hides it and leaves it
    // ray testable; visible(false, false) ends both.
    const bool ray_testable = Has(_state, 3) ? ToBool(_state, 3) : (object->GetFlags() & object_ray_testable) != 0;
    object->SetVisibility(ToBool(_state, 2), ray_testable);
  }
  Push(_state, (object->GetFlags() & object_visible) != 0);
  return 1 + Push(_state, (object->GetFlags() & object_ray_testable) != 0);
}

// --- Camera.

int FieldOfView(lua_State* _state)
{
  camera_c* camera = Check<camera_c>(_state, 1, kind_camera);
  // The result comes from the getter, so after a change it shows the angle the camera reports.
  if (Has(_state, 2)) camera->SetFieldOfView(ToFloat(_state, 2));
  return Push(_state, camera->GetFieldOfView());
}

// --- Light.

light_c* Light(lua_State* _state) { return Check<light_c>(_state, 1, kind_light); }

// The order carries meaning: LightType turns position k into the type value 1 << k, so "distant"
// gives 1, "point" 2 and "spot" 4. A name moved or inserted here changes the type a script gets.
constexpr const char* light_type_names[] = {"distant", "point", "spot"};

// A word that matches none of the names leaves the type as it was; the result then shows the old
// type, which is how a script can notice.
int LightType(lua_State* _state)
{
  light_c* light = Light(_state);
  if (Has(_state, 2)) {
    const string_c word = ToText(_state, 2);
    for (uint k = 0; k < 3; ++k)
      if (word == light_type_names[k]) light->SetType(1u << k);
  }
  // Read back from the light instead of echoing the word. Any type other than spot and point is
  // reported as "distant".
  const uint type = light->GetType();
  return Push(_state, type == light_spot ? "spot" : type == light_point ? "point" : "distant");
}

// Maps three words to the two switches of the falloff: "none" is false, false; "distance" is true,
// false; "distance^2" is true, true. Returns the word and the falloff distance.
int IntensityFalloff(lua_State* _state)
{
  light_c* light = Light(_state);
  if (Has(_state, 2)) {
    const string_c word = ToText(_state, 2);
    if (word == "none")
      light->SetFalloff(false, false);
    else if (word == "distance")
      light->SetFalloff(true, false);
    else if (word == "distance^2")
      light->SetFalloff(true, true);
    // Applied whatever the word was: with an unknown word the falloff kind stays and the distance
    // still changes.
    if (Has(_state, 3)) light->SetFalloffDistance(ToFloat(_state, 3));
  }
  // Squared is asked first, since "distance^2" turns on both switches and must not be reported as
  // "distance".
  Push(_state, light->HasSquaredFalloff() ? "distance^2" : light->HasLinearFalloff() ? "distance" : "none");
  return 1 + Push(_state, light->GetFalloffDistance());
}

// The edge angle is looked at only when a cone angle is given too. cone_angle(30) keeps the
// present edge setting call out of it, cone_angle(30, 5) passes on both, and both angles are
// returned in each case.
int ConeAngle(lua_State* _state)
{
  light_c* light = Light(_state);
  if (Has(_state, 2)) {
    light->SetConeAngle(ToFloat(_state, 2));
    if (Has(_state, 3)) light->SetConeEdgeAngle(ToFloat(_state, 3));
  }
  Push(_state, light->GetConeAngle());
  return 1 + Push(_state, light->GetConeEdgeAngle());
}

// Has a lower limit only: -1 becomes 0, while 1.5 reaches the setter unchanged.
int ShadowIntensity(lua_State* _state)
{
  light_c* light = Light(_state);
  if (Has(_state, 2)) light->SetShadowIntensity(std::max(ToFloat(_state, 2), 0.0f));
  return Push(_state, light->GetShadowIntensity());
}

// --- Material.

int MaterialColorMap(lua_State* _state)
{
  // Argument 2 is the layer and argument 3 the path. Argument 4 decides the form: without it the
  // path is one image, with it the path is a list file for a sequence.
  material_c* material = CheckMaterial(_state, 1);
  const int layer = ToInt(_state, 2);
  // Has to come before the casts to uint, where -1 would turn into 4294967295.
  if (layer < 0) return 0;
  if (Has(_state, 4)) {
    const std::vector<string_c> paths = ReadListFile(ToPath(_state, 3));
    // The same defaults as ToSequenceOptions in the effects, starting at position 5 because the
    // layer moves everything along by one. color_map(0, list, 15) thus gives offset 0, looping and
    // not bidirectional.
    const int offset = Has(_state, 5) ? ToInt(_state, 5) : 0;
    const bool looping = Has(_state, 6) ? ToBool(_state, 6) : true;
    const bool bidirectional = Has(_state, 7) && ToBool(_state, 7);
    material->SetColorSequence(static_cast<uint>(layer), paths, offset, ToFloat(_state, 4), looping, bidirectional);
  } else {
    material->SetColorMap(static_cast<uint>(layer), ToPath(_state, 3));
  }
  return 0;
}

// --- Mesh.

int Elements(lua_State* _state)
{
  // Counts the material entries of the mesh, which are the positions the material method takes: 4
  // elements mean 0 to 3.
  return Push(_state, static_cast<float>(CheckMesh(_state, 1)->GetMaterialCount()));
}

// Takes a position only, no name. A negative one returns nothing, unlike the item methods, where 0
// or below means the first. An entry without a material returns nothing too, as PushMaterial
// pushes nothing for null.
int MeshMaterial(lua_State* _state)
{
  mesh_c* mesh = CheckMesh(_state, 1);
  const int index = ToInt(_state, 2);
  if (index < 0) return 0;
  return PushMaterial(_state, mesh->GetMaterial(static_cast<uint>(index)));
}

} // namespace

// Holds no name method: null objects, cameras, lights and bones each bind entity_c::name in their
// own table with their own class check.
const method_t entity_methods[] = {
    {"position", Protected<FieldProperty<entity_c, kind_entity, &entity_c::position>>},
    {"rotation", Protected<FieldProperty<entity_c, kind_entity, &entity_c::rotation>>},
    {"scale", Protected<Scale>},
    {"pivot_position", Protected<PivotPosition>},
    {"pivot_rotation", Protected<PivotRotation>},
    {"parent", Protected<Parent>},
    {"target", Protected<Target>},
    {"path_alignment", Protected<PathAlignment>},
    {"frozen", Protected<Frozen>},
    {"freeze", Protected<Freeze>},
    {"unfreeze", Protected<Unfreeze>},
    {nullptr, nullptr},
};

// dissolve is a plain field, while distance_dissolve and visible combine a flag with further
// values and so have functions of their own.
const method_t null_object_methods[] = {
    {"name", Protected<FieldProperty<entity_c, kind_null_object, &entity_c::name>>},
    {"dissolve", Protected<FieldProperty<null_object_c, kind_null_object, &null_object_c::dissolve>>},
    {"distance_dissolve", Protected<DistanceDissolve>},
    {"visible", Protected<Visible>},
    {"depth_test", Protected<FlagProperty<null_object_c, kind_null_object, object_depth_test>>},
    {"affected_by_fog", Protected<FlagProperty<null_object_c, kind_null_object, object_affected_by_fog>>},
    {"shadow_casting", Protected<FlagProperty<null_object_c, kind_null_object, object_shadow_casting>>},
    {nullptr, nullptr},
};

// zoom is written straight to its field; fov goes through the camera's accessors.
const method_t camera_methods[] = {
    {"name", Protected<FieldProperty<entity_c, kind_camera, &entity_c::name>>},
    {"zoom", Protected<FieldProperty<camera_c, kind_camera, &camera_c::zoom>>},
    {"fov", Protected<FieldOfView>},
    {nullptr, nullptr},
};

// The flags here use light_c itself as the class, and the numbers and colors go through its
// accessors. Only type, intensity_falloff, cone_angle and shadow_intensity need more than the
// templates do.
const method_t light_methods[] = {
    {"name", Protected<FieldProperty<entity_c, kind_light, &entity_c::name>>},
    {"type", Protected<LightType>},
    {"affect_diffuse", Protected<FlagProperty<light_c, kind_light, light_affect_diffuse>>},
    {"affect_specular", Protected<FlagProperty<light_c, kind_light, light_affect_specular>>},
    {"produce_shadows", Protected<FlagProperty<light_c, kind_light, light_produce_shadows>>},
    {"color", Protected<SetterProperty<light_c, kind_light, &light_c::SetColor, &light_c::GetColor>>},
    {"shadow_color",
     Protected<SetterProperty<light_c, kind_light, &light_c::SetShadowColor, &light_c::GetShadowColor>>},
    {"intensity", Protected<SetterProperty<light_c, kind_light, &light_c::SetIntensity, &light_c::GetIntensity>>},
    {"intensity_falloff", Protected<IntensityFalloff>},
    {"cone_angle", Protected<ConeAngle>},
    {"shadow_intensity", Protected<ShadowIntensity>},
    {nullptr, nullptr},
};

// The rest values are fields, changed in place. rest_length is bound with a lower limit of 0. The
// parent of a bone is set through bone_parent of the geometry object.
const method_t bone_methods[] = {
    {"name", Protected<FieldProperty<entity_c, kind_bone, &entity_c::name>>},
    {"weight_map_name", Protected<FieldProperty<bone_c, kind_bone, &bone_c::weight_map_name>>},
    {"rest_position", Protected<FieldProperty<bone_c, kind_bone, &bone_c::rest_position>>},
    {"rest_rotation", Protected<FieldProperty<bone_c, kind_bone, &bone_c::rest_rotation>>},
    {"rest_length", Protected<AtLeastProperty<bone_c, kind_bone, &bone_c::rest_length, 0>>},
    {nullptr, nullptr},
};

// Most values are plain fields. color_map has its own function since it takes a layer and may load
// a sequence; the reflection and bump maps take just a path.
const method_t material_methods[] = {
    {"name", Protected<FieldProperty<material_c, kind_material, &material_c::name>>},
    {"color", Protected<FieldProperty<material_c, kind_material, &material_c::color>>},
    {"shine_color", Protected<FieldProperty<material_c, kind_material, &material_c::shine_color>>},
    {"luminosity", Protected<FieldProperty<material_c, kind_material, &material_c::luminosity>>},
    {"diffusion", Protected<FieldProperty<material_c, kind_material, &material_c::diffusion>>},
    {"shininess", Protected<FieldProperty<material_c, kind_material, &material_c::shininess>>},
    {"specularity", Protected<FieldProperty<material_c, kind_material, &material_c::specularity>>},
    {"transparency", Protected<FieldProperty<material_c, kind_material, &material_c::transparency>>},
    {"reflectivity", Protected<FieldProperty<material_c, kind_material, &material_c::reflectivity>>},
    {"bumpiness", Protected<FieldProperty<material_c, kind_material, &material_c::bumpiness>>},
    {"point_size", Protected<FieldProperty<material_c, kind_material, &material_c::point_size>>},
    {"alpha_threshold", Protected<FieldProperty<material_c, kind_material, &material_c::alpha_threshold>>},
    {"color_map", Protected<MaterialColorMap>},
    {"reflection_map", Protected<PathAction<material_c, kind_material, &material_c::SetReflectionMap>>},
    {"bump_map", Protected<PathAction<material_c, kind_material, &material_c::SetBumpMap>>},
    {"double_sided", Protected<FlagProperty<material_c, kind_material, material_double_sided>>},
    {"smoothing", Protected<FlagProperty<material_c, kind_material, material_smoothing>>},
    {"additive", Protected<FlagProperty<material_c, kind_material, material_additive>>},
    {"vertex_color", Protected<FlagProperty<material_c, kind_material, material_vertex_color>>},
    {"lighting", Protected<FlagProperty<material_c, kind_material, material_lighting>>},
    {"point_scale", Protected<FlagProperty<material_c, kind_material, material_point_scale>>},
    {"glow", Protected<FlagProperty<material_c, kind_material, material_glow>>},
    {"alpha_blending", Protected<FlagProperty<material_c, kind_material, material_alpha_blending>>},
    {nullptr, nullptr},
};

// material only reads an entry. To change one, a script calls mesh_material on the geometry
// object, which checks that the material is its own.
const method_t mesh_methods[] = {
    {"name", Protected<FieldProperty<mesh_c, kind_mesh, &mesh_c::name>>},
    {"morph_value", Protected<FieldProperty<mesh_c, kind_mesh, &mesh_c::morph_value>>},
    {"lod_distance", Protected<AtLeastProperty<mesh_c, kind_mesh, &mesh_c::lod_distance, 0>>},
    {"elements", Protected<Elements>},
    {"material", Protected<MeshMaterial>},
    {nullptr, nullptr},
};

} // namespace lua_scene
