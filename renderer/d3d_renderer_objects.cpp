/*
 * Draws scene objects through Direct3D's fixed-function pipeline. DrawGeomObject loads matrices,
 * streams and vertex format once for the object, then hands the material sets that belong to the
 * pass to DrawMeshPart, which sets states and texture stages, draws the part and may draw it again
 * into the glow buffer. Materials take one of two setup paths, depending on whether an
 * illumination map is in force. Both build the texture stages with a running index that moves on
 * only when a stage was really set, so the chain has no gaps, and then disable the stage after the
 * last.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/usage_record.h"
#include "renderer/d3d_geometry.h"
#include "renderer/d3d_renderer.h"
#include "renderer/d3d_texture.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/map.h"
#include "scene/material.h"
#include "scene/mesh.h"

namespace {

using stage_op_t = d3d_setup_c::stage_op_t;
using op_e = gfx_texture_op_e;

// Bone matrices a draw feeds besides the object's own.
constexpr uint max_bone_matrices = 18;

// The members are the operation and its arguments 0, 1 and 2. Argument 0 counts only for
// three-argument operations such as multiply_add, which yields argument 0 plus argument 1 times
// argument 2; here it is filler.
stage_op_t Select(uint _argument) { return {op_e::select_arg1, gfx_ta_current, _argument, gfx_ta_current}; }
stage_op_t Op(op_e _op, uint _a1, uint _a2) { return {_op, gfx_ta_current, _a1, _a2}; }

const d3d_texture_c* TextureOf(const map_c* _map, float _frame)
{
  // The cast relies on map textures being d3d_texture_c objects.
  return _map ? static_cast<const d3d_texture_c*>(_map->GetTexture(_frame)) : nullptr;
}

// Camera-space directions to sphere-map coordinates: u = x / 2 + 1/2,
// v = -y / 2 + 1/2.
matrix34_c SphereTransform()
{
  // Row 3 holds the translation, as vectors multiply from the left. A direction with x = 1 gives u
  // = 1, and one with y = 1 gives v = 0.
  matrix34_c sphere;
  sphere.m[0][0] = 0.5f;
  sphere.m[1][1] = -0.5f;
  sphere.m[3][0] = 0.5f;
  sphere.m[3][1] = 0.5f;
  return sphere;
}

matrix34_c RotationOf(const matrix33_c& _rotation)
{
  matrix34_c result;
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      result.m[row][column] = _rotation.m[row][column];
  return result;
}

// The inverse of a light's camera-space rotation (its transpose, the axes
// being orthonormal), then the sphere transform.
matrix34_c LightMapTransform(const light_c& _light)
{
  const matrix34_c& view = _light.GetViewTransformation();
  matrix34_c inverse;
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      inverse.m[row][column] = view.m[column][row];
  // The left factor acts first: a direction is turned into the light's axes and only then mapped
  // to texture coordinates. The light's position is left out, as directions have none.
  return inverse * SphereTransform();
}

// One channel is enough: (0, 0.2, 0) passes a limit of 0.1.
bool AnyAtLeast(const vector3_c& _color, float _limit) { return _color.x >= _limit || _color.y >= _limit || _color.z >= _limit; }

} // namespace

void d3d_renderer_c::DrawGeomObject(const geom_object_c& _object, float _local_time, int _pass)
{
  const mesh_c* mesh = _object.GetCurrentMesh();
  if (device_lost || !in_3d || !mesh)
    return;
  auto* geometry = static_cast<const d3d_geometry_c*>(mesh->GetGeometryHandle());
  if (!geometry)
    return;
  bool translucent_pass = _pass != 0;
  float dissolve = _object.GetTotalDissolve();
  // A dissolving object needs blending even where its materials are opaque, so it is left whole to
  // the translucent pass.
  if (!translucent_pass && dissolve > 0.0f)
    return;

  uint bones = 0;
  if (_object.GetBoneCount() > 0 && mesh->GetWeightMapCount() > 0) {
    // Slot 0 stands for the object's own matrix and bones count from 1, so four weight maps need
    // five slots. If the matrices cannot be had, bones stays 0 and the mesh is drawn rigid.
    std::vector<const matrix34_c*> palette(mesh->GetWeightMapCount() + 1, nullptr);
    if (_object.GetViewSkinMatrices(palette.data(), uint(palette.size()))) {
      // With 25 weight maps only matrices 1 to 18 are loaded.
      bones = std::min<uint>(mesh->GetWeightMapCount(), max_bone_matrices);
      for (uint i = 1; i <= bones; ++i)
        if (palette[i])
          SetWorldMatrix(i, *palette[i]);
    }
  }
  const mesh_c* target = _object.GetMorphTarget();
  auto* target_geometry = target ? static_cast<const d3d_geometry_c*>(target->GetGeometryHandle()) : nullptr;
  // A morph target without geometry counts as none, so the streams, the vertex format and the
  // tween factor below agree.
  if (!target_geometry)
    target = nullptr;

  // This takes vertices straight to camera space, the space the light transforms are in as well.
  SetWorldMatrix(0, _object.GetViewTransformation());
  // Scaling, bone blending and tweening can all change the length of a normal, which would falsify
  // the lighting.
  SetNormalizeNormals(!_object.IsUnitScale() || bones > 0 || target);
  SetClipping(_object.GetClipFlags() != 0);
  SetStencilOff();
  SetStreams(geometry, target_geometry);
  render_op_t second;
  // Tweening needs only positions and normals from the target; texture coordinates and colours
  // come from the first stream.
  if (target)
    second = render_op_t(target_geometry->definition.format.has_position, 0, 0, target_geometry->definition.format.has_normal, false, 0);
  SetVertexFormat(0, geometry->definition.format, second, bones > 0, bones);
  d3d_setup_c::SetPixelShader(0);
  if (target)
    SetTweenFactor(target->morph_value);

  for (uint set = 0; set < mesh->GetMaterialCount(); ++set) {
    const material_c* material = mesh->GetMaterial(set);
    if (!material)
      continue;
    // Without dissolve, opaque sets go in pass 0 and the rest in the translucent pass. With
    // dissolve, pass 0 has already returned and every set is drawn here, so no set is drawn in
    // both.
    bool chosen = translucent_pass ? (dissolve > 0.0f || !material->IsOpaque()) : material->IsOpaque();
    if (chosen)
      DrawMeshPart(_object, *mesh, set, *material, _local_time);
  }
}

void d3d_renderer_c::DrawMeshPart(const geom_object_c& _object, const mesh_c& _mesh, uint _set, const material_c& _material, float _frame)
{
  auto* geometry = static_cast<const d3d_geometry_c*>(_mesh.GetGeometryHandle());
  if (illumination_map)
    SetupIlluminatedMaterial(_object, _material, _frame);
  else
    SetupMaterial(_object, _material, _frame);
  // Clear can leave the glow buffer as target 0, so the frame is chosen again for each part.
  SetTarget(0, true, true, true, true, nullptr);
  ResetTargets(1);
  if (geometry->Draw(_set, 0, -1))
    usage_record_c::Count("draw", "geom object");
  if (glow && glow_buffer && (_material.GetFlags() & material_glow)) {
    // The same part again into the glow buffer: no second object drawn.
    SetTarget(0, true, true, true, true, glow_buffer);
    geometry->Draw(_set, 0, -1);
    // Later drawing expects the frame as target 0.
    SetTarget(0, true, true, true, true, nullptr);
  }
}

void d3d_renderer_c::SetupMaterial(const geom_object_c& _object, const material_c& _material, float _frame)
{
  uint flags = _material.GetFlags();
  bool lighting = flags & material_lighting;
  bool additive = flags & material_additive;
  bool test = depth_test && (_object.GetFlags() & object_depth_test);
  const d3d_fog_t* object_fog = fog_on && (_object.GetFlags() & object_affected_by_fog) ? &fog : nullptr;
  // Lighting or vertex colours give the vertices a colour worth multiplying into the texture;
  // without either the texture stands alone.
  bool lit = lighting || (flags & material_vertex_color);
  bool gouraud = lit && (flags & material_smoothing);
  bool specular = lighting && _material.specularity > 0.0f;

  const map_c* layer0 = _material.GetColorMap(0);
  const map_c* reflection = nullptr;
  // The material's own reflection map wins over the renderer's common one.
  if (_material.reflectivity > 0.0f)
    reflection = _material.GetReflectionMap() ? _material.GetReflectionMap() : reflection_map;
  const map_c* bump = _material.bumpiness != 0.0f ? _material.GetBumpMap() : nullptr;
  bool specular_maps = specular && gouraud;
  // Bumps act through a reflection or specular map if one is wanted, and through the diffuse light
  // maps otherwise. The choice is made before the limits below: a reflectivity of 0.05 with a map
  // rules diffuse maps out here, though the reflection itself is dropped later.
  bool diffuse_maps = bump && !reflection && !specular_maps;

  float dissolve = _object.GetTotalDissolve();
  // Transparency 0.2 at full scene opacity and half dissolved gives 0.8 * 1 * 0.5 = 0.4.
  float opacity = (1.0f - _material.transparency) * scene_opacity * (1.0f - dissolve);
  bool translucent = opacity < 1.0f || (flags & material_alpha_blending);
  bool blend = translucent || additive;

  vector3_c emissive(_material.luminosity * opacity, _material.luminosity * opacity, _material.luminosity * opacity);
  vector3_c diffuse(_material.diffusion * opacity, _material.diffusion * opacity, _material.diffusion * opacity);
  // Highlights and reflections are scaled by the dissolve but not by the material's transparency.
  vector3_c specular_color = _material.shine_color * (_material.specularity * (1.0f - dissolve));
  float reflection_amount = (1.0f - dissolve) * _material.reflectivity;
  // The material's colour counts only where no texture covers it or where the first layer is of
  // the modulating kind; other textures replace it.
  if (!layer0 || layer0->blending == 1) {
    emissive = vector3_c(emissive.x * _material.color.x, emissive.y * _material.color.y, emissive.z * _material.color.z);
    diffuse = vector3_c(diffuse.x * _material.color.x, diffuse.y * _material.color.y, diffuse.z * _material.color.z);
  }
  float power = specular_maps ? 2.0f : _material.shininess;

  bool multiply_add = GetCaps().texture_op_caps & GfxTextureOpCap(op_e::multiply_add);
  bool bump_env = GetCaps().texture_op_caps & GfxTextureOpCap(op_e::bump_env_map);
  if (diffuse_lights.empty())
    diffuse_maps = false;
  // The highlight stage adds map times colour and so needs multiply_add. Shininess must be above
  // zero because its logarithm later picks the map. A highlight with every channel below 0.1 is
  // not worth a stage.
  if (specular_lights.empty() || !multiply_add || !(_material.shininess > 0.0f) || !AnyAtLeast(specular_color, 0.1f))
    specular_maps = false;
  if (!multiply_add || reflection_amount < 0.1f)
    reflection = nullptr;
  // A bump stage only shifts the coordinates of the stage after it, so without a reflection or
  // light map to follow it has nothing to act on. The absolute value lets negative bumpiness
  // through.
  if ((!diffuse_maps && !specular_maps && !reflection) || !bump_env || std::fabs(_material.bumpiness) < 0.1f)
    bump = nullptr;
  // The light maps now supply the diffuse shading, so the diffuse colour moves into the emissive
  // one, which reaches the vertices unshaded. Left in place it would be lit a second time by the
  // vertex lighting.
  if (diffuse_maps) {
    emissive = emissive + diffuse;
    diffuse = vector3_c();
  }
  // Without point scale the size is a fraction of the viewport height: 0.01 at 600 rows gives 6
  // pixels. With it, the factor follows the field of view, 0.5 at 90 degrees, since a wider view
  // makes points smaller.
  float size = _material.point_size * ((flags & material_point_scale) && current_camera
                                           ? 0.5f / std::tan(current_camera->GetFieldOfView() * 0.5f)
                                           : float(viewport_height));

  SetCullMode((flags & material_double_sided) ? gfx_cull_e::none : gfx_cull_e::ccw);
  // Blended parts test depth but do not write it, so they do not hide what is drawn behind them
  // later. Equal depth passes, which lets the same surface be drawn twice.
  SetDepth(test, !blend, gfx_cmp_e::less_equal);
  SetAlphaTest(_material.alpha_threshold > 0.0f, _material.alpha_threshold);
  // Translucent alone blends src_alpha with inv_src_alpha, additive alone adds one to one, and
  // both together add the source scaled by its alpha.
  SetBlending(blend, translucent ? gfx_blend_e::src_alpha : gfx_blend_e::one, additive ? gfx_blend_e::one : gfx_blend_e::inv_src_alpha);
  SetGouraud(gouraud);
  // Where specular maps draw the highlight, the vertex highlight must not be added on top.
  SetSpecular(specular && !specular_maps);
  SetFog(object_fog, additive);
  SetPointSprite(layer0 != nullptr);
  SetPointSize(size, (flags & material_point_scale) != 0);
  SetColorVertex((flags & material_vertex_color) != 0);
  SetLighting(lighting);
  if (lighting)
    SetMaterial(emissive, diffuse, specular_color, power, opacity);
  SetupMaterialStages(_material, _frame, lit, reflection, bump, reflection_amount, diffuse_maps, specular_maps);
}

bool d3d_renderer_c::SetMapStage(uint _stage, const map_c& _map, float _frame, const stage_op_t& _color, const stage_op_t& _alpha)
{
  const d3d_texture_c* texture = TextureOf(&_map, _frame);
  // On false the stage is untouched, so the caller keeps its index and the next layer takes the
  // place.
  if (!texture)
    return false;
  SetStage(_stage, _color, _alpha, texture, int(_map.GetTextureSet()), _map.GetTransformation(), 0.0f);
  SetSampler(_stage, texture->level_count > 1, _map.filtering, _map.wrap, 0);
  return true;
}

void d3d_renderer_c::SetupMaterialStages(const material_c& _material, float _frame, bool _lit, const map_c* _reflection,
                                         const map_c* _bump, float _reflection_amount, bool _diffuse_maps, bool _specular_maps)
{
  // The smaller limit rules: eight stages with four simultaneous textures leave four.
  uint limit = std::min(GetStageCount(), GetCaps().max_simultaneous_textures);
  uint stage = 0;
  const map_c* layer0 = _material.GetColorMap(0);
  const map_c* layer1 = layer0 ? _material.GetColorMap(1) : nullptr;
  bool ended = false;
  if (layer0 && stage < limit) {
    // At stage 0 the current colour is the vertex's diffuse colour, so a lit texture is multiplied
    // by the lighting.
    stage_op_t op = _lit ? Op(op_e::modulate, gfx_ta_texture, gfx_ta_current) : Select(gfx_ta_texture);
    if (SetMapStage(stage, *layer0, _frame, op, op))
      ++stage;
  }
  if (layer1 && stage < limit) {
    op_e op;
    switch (layer1->blending) {
    case 1: op = op_e::modulate; break;
    case 2: op = op_e::modulate2x; break;
    case 3: op = op_e::add; break;
    case 4: op = op_e::blend_texture_alpha; break;
    // An unknown blending value ends the whole chain, so bump, reflection and light maps are left
    // out too. A known one whose texture is missing only skips its own layer.
    default: ended = true; op = op_e::disable; break;
    }
    if (!ended && SetMapStage(stage, *layer1, _frame, Op(op, gfx_ta_texture, gfx_ta_current), Op(op, gfx_ta_texture, gfx_ta_current)))
      ++stage;
  }
  // After a bump stage only one stage reads the perturbed coordinates.
  bool bumped = false;
  if (!ended && _bump && stage < limit) {
    const d3d_texture_c* texture = TextureOf(_bump, _frame);
    if (texture) {
      // Colour and alpha pass through unchanged; the texture only offsets the coordinates of the
      // very next stage, so the stage that uses them must follow directly.
      SetStage(stage, {op_e::bump_env_map, gfx_ta_current, gfx_ta_texture, gfx_ta_current}, Select(gfx_ta_current), texture,
               int(_bump->GetTextureSet()), _bump->GetTransformation(), _material.bumpiness);
      SetSampler(stage, texture->level_count > 1, _bump->filtering, _bump->wrap, 0);
      ++stage;
      bumped = true;
    }
  }
  bool one_left = true;
  if (!ended && _reflection && stage < limit) {
    const d3d_texture_c* texture = TextureOf(_reflection, _frame);
    if (texture) {
      bool cube = texture->cube_texture != nullptr;
      // A cube map is fixed in the world, so camera-space normals are turned by the camera's
      // rotation. A sphere map goes with the view and needs only scaling and shifting.
      matrix34_c transform = cube && current_camera ? RotationOf(current_camera->GetWorldRotation()) : SphereTransform();
      // Below 1 the amount goes in as the texture factor: current 0.2, texture 0.5 and amount 0.3
      // give 0.2 + 0.5 * 0.3 = 0.35. From 1 upwards the texture is added whole.
      stage_op_t color = _reflection_amount < 1.0f ? stage_op_t{op_e::multiply_add, gfx_ta_current, gfx_ta_texture, gfx_ta_tfactor}
                                                   : Op(op_e::add, gfx_ta_texture, gfx_ta_current);
      if (_reflection_amount < 1.0f)
        SetTextureFactor(vector3_c(_reflection_amount, _reflection_amount, _reflection_amount), _reflection_amount);
      SetStage(stage, color, Select(gfx_ta_current), texture, int(gfx_tci_camera_space_normal | stage), &transform, 0.0f);
      SetSampler(stage, texture->level_count > 1, _reflection->filtering, _reflection->wrap, 0);
      ++stage;
      // After a bump this stage has used up the shifted coordinates, so the light maps below get
      // none; without a bump they may go on up to the limit.
      one_left = !bumped;
    }
  }
  if (!ended && _lit && _diffuse_maps && diffuse_map)
    for (const light_c* light : diffuse_lights) {
      if (stage >= limit || !one_left)
        break;
      // Each light needs its own transform, as the same map is looked up by the normal as seen
      // from that light.
      matrix34_c transform = LightMapTransform(*light);
      SetStage(stage, Op(op_e::modulate, gfx_ta_texture, gfx_ta_current), Select(gfx_ta_current), diffuse_map,
               int(gfx_tci_camera_space_normal | stage), &transform, 0.0f);
      SetSampler(stage, diffuse_map->level_count > 1, true, false, 0);
      ++stage;
      one_left = !bumped;
    }
  if (!ended && _lit && _specular_maps) {
    // The maps go by powers of two: shininess 32 gives 5 - 2 = 3, shininess 2 gives -1 and is
    // raised to 0, and 4096 gives 10 and is cut to 9.
    int index = std::clamp(int(std::floor(std::log2(_material.shininess))) - 2, 0, 9);
    const d3d_texture_c* map = specular_maps[index];
    for (const light_c* light : specular_lights) {
      if (!map || stage >= limit || !one_left)
        break;
      matrix34_c transform = LightMapTransform(*light);
      // The map is scaled by the specular colour and added to what is there. It is looked up by
      // the reflection vector, as a highlight moves with the eye.
      SetStage(stage, {op_e::multiply_add, gfx_ta_current, gfx_ta_texture, gfx_ta_specular}, Select(gfx_ta_current), map,
               int(gfx_tci_camera_space_reflection_vector | stage), &transform, 0.0f);
      SetSampler(stage, map->level_count > 1, true, false, 0);
      ++stage;
      one_left = !bumped;
    }
  }
  // Direct3D stops at the first disabled stage, so settings left further on by an earlier material
  // have no effect.
  DisableStage(stage);
}

void d3d_renderer_c::SetupIlluminatedMaterial(const geom_object_c& _object, const material_c& _material, float _frame)
{
  uint flags = _material.GetFlags();
  bool additive = flags & material_additive;
  bool vertex_color = flags & material_vertex_color;
  bool lit = (flags & material_lighting) || vertex_color;
  bool test = depth_test && (_object.GetFlags() & object_depth_test);
  const d3d_fog_t* object_fog = fog_on && (_object.GetFlags() & object_affected_by_fog) ? &fog : nullptr;
  float opacity = (1.0f - _material.transparency) * (1.0f - _object.GetTotalDissolve());
  bool translucent = opacity < 1.0f || (flags & material_alpha_blending);
  bool blend = translucent || additive;
  const map_c* layer0 = _material.GetColorMap(0);
  vector3_c diffuse(_material.diffusion * opacity, _material.diffusion * opacity, _material.diffusion * opacity);
  // As in SetupMaterial, the colour tints only an untextured surface or a modulating first layer.
  if (!layer0 || layer0->blending == 1)
    diffuse = vector3_c(diffuse.x * _material.color.x, diffuse.y * _material.color.y, diffuse.z * _material.color.z);
  float size = _material.point_size * ((flags & material_point_scale) && current_camera
                                           ? 0.5f / std::tan(current_camera->GetFieldOfView() * 0.5f)
                                           : float(viewport_height));

  SetCullMode((flags & material_double_sided) ? gfx_cull_e::none : gfx_cull_e::ccw);
  SetDepth(test, !blend, gfx_cmp_e::less);
  SetAlphaTest(_material.alpha_threshold > 0.0f, _material.alpha_threshold);
  SetBlending(blend, translucent ? gfx_blend_e::src_alpha : gfx_blend_e::one, additive ? gfx_blend_e::one : gfx_blend_e::inv_src_alpha);
  // With vertex lighting off, only vertex colours can vary across a face.
  SetGouraud(vertex_color);
  SetSpecular(false);
  SetFog(object_fog, additive);
  SetPointSprite(layer0 != nullptr);
  SetPointSize(size, (flags & material_point_scale) != 0);
  SetColorVertex(vertex_color);
  // The illumination cube map takes the place of vertex lighting, so no material is set; the
  // diffuse colour and opacity travel in the texture factor instead.
  SetLighting(false);
  SetupIlluminatedMaterialStages(_material, _frame, lit, diffuse, opacity);
}

void d3d_renderer_c::SetupIlluminatedMaterialStages(const material_c& _material, float _frame, bool _lit, const vector3_c& _diffuse,
                                                    float _opacity)
{
  uint limit = std::min(GetStageCount(), GetCaps().max_simultaneous_textures);
  uint stage = 0;
  if (_lit && illumination_cube_map && illumination_cube_map->GetBaseTexture() && stage < limit) {
    // The cube map is looked up by world direction, so camera-space normals are turned back by the
    // camera's rotation.
    matrix34_c transform = current_camera ? RotationOf(current_camera->GetWorldRotation()) : matrix34_c();
    SetTextureFactor(_diffuse, _opacity);
    // Both colour and alpha are texture times factor, so this stage carries the material's opacity
    // as well as its tint.
    stage_op_t op = Op(op_e::modulate, gfx_ta_texture, gfx_ta_tfactor);
    SetStage(stage, op, op, illumination_cube_map, int(gfx_tci_camera_space_normal | stage), &transform, 0.0f);
    SetSampler(stage, illumination_cube_map->level_count > 1, true, false, 0);
    ++stage;
  }
  const map_c* layer0 = _material.GetColorMap(0);
  const map_c* layer1 = layer0 ? _material.GetColorMap(1) : nullptr;
  if (layer0 && stage < limit) {
    stage_op_t op = _lit ? Op(op_e::modulate, gfx_ta_texture, gfx_ta_current) : Select(gfx_ta_texture);
    if (SetMapStage(stage, *layer0, _frame, op, op))
      ++stage;
  }
  // The range test also guards the table below, where blending 3 reads ops[2], an add. Other
  // values skip the layer.
  if (layer1 && stage < limit && layer1->blending >= 1 && layer1->blending <= 4) {
    static const op_e ops[] = {op_e::modulate, op_e::modulate2x, op_e::add, op_e::blend_texture_alpha};
    stage_op_t op = Op(ops[layer1->blending - 1], gfx_ta_texture, gfx_ta_current);
    if (SetMapStage(stage, *layer1, _frame, op, op))
      ++stage;
  }
  DisableStage(stage);
}
