// Methods of terrain patches, water and forests.

#include <algorithm>

#include "foundation/path.h"
#include "image/image.h"
#include "scene/forest.h"
#include "scene/mesh.h"
#include "scene/terrain.h"
#include "scene/water.h"
#include "scenefiles/content_path.h"
#include "scenefiles/lua_scene_support.h"

namespace lua_scene {
namespace {

// An image a scene's script names, found as the scene's own file names are:
// the script runs in the scene's folder.
image_c LoadNamedImage(const char* _name)
{
  // A relative name is joined to the current folder before the image is opened. A missing argument
  // arrives here as "", since ToPath never gives null.
  const path_c path = ResolveContentPath(string_c(_name), GetCurrentPath());
  // The path is whole: the image takes it as it stands.
  directory_cache_c as_named;
  return image_c(path.GetData());
}

// --- Terrain. A patch owns its mesh and its child patches; what a script
// detaches passes to the Lua state, what it attaches comes from there.

terrain_c* Terrain(lua_State* _state) { return Check<terrain_c>(_state, 1, kind_terrain); }

// Everything that can refuse the call runs before the patch is changed, so a script error leaves
// the old mesh in place and the new one with its present owner.
int AttachMesh(lua_State* _state)
{
  terrain_c* terrain = Terrain(_state);
  mesh_c* mesh = CheckMesh(_state, 2);
  // Attaching the mesh the patch already holds does nothing. Without this test Claim would refuse
  // it, because it has an owner: this patch.
  if (mesh == terrain->GetMesh()) return 0;
  // The cast to const void* gives the address of the whole object, so the same object compares
  // equal whatever base class the pointer had.
  if (terrain->GetMesh() != nullptr) CheckDetachable(_state, dynamic_cast<const void*>(terrain->GetMesh()));
  // Claim comes after the check of the old mesh: had it come first, a refusal there would leave
  // the new mesh claimed from the Lua state but owned by nobody.
  Claim(_state, dynamic_cast<const void*>(mesh), "the mesh");
  // A patch has no materials of its own to name.
  for (uint set = 0; set < mesh->GetMaterialCount(); ++set) mesh->SetMaterial(set, nullptr);
  // The old mesh is released before the new one goes in and passes to the Lua state, which keeps
  // it alive for scripts that still refer to it.
  if (mesh_c* previous = terrain->ReleaseMesh()) Detach(_state, previous);
  terrain->AttachMesh(mesh);
  return 0;
}

int DetachMesh(lua_State* _state)
{
  terrain_c* terrain = Terrain(_state);
  if (terrain->GetMesh() == nullptr) return 0;
  // The check must precede ReleaseMesh: a throw after the release would leave the mesh without an
  // owner.
  CheckDetachable(_state, dynamic_cast<const void*>(terrain->GetMesh()));
  Detach(_state, terrain->ReleaseMesh());
  return 0;
}

int TerrainMesh(lua_State* _state) { return PushMesh(_state, Terrain(_state)->GetMesh()); }

int TerrainColorMap(lua_State* _state)
{
  terrain_c* terrain = Terrain(_state);
  const int layer = ToInt(_state, 2);
  // A negative layer is ignored without reading the path. ToInt truncates toward zero, so -0.5
  // still means layer 0, as does a missing argument, while -1 does nothing.
  if (layer >= 0) terrain->SetColorMap(static_cast<uint32>(layer), ToPath(_state, 3));
  return 0;
}

// The slot of argument 2, or -1 outside 0 to 3.
int QuadIndex(lua_State* _state)
{
  // Truncation comes before the range test: 3.9 gives slot 3, 4 gives -1, and a missing argument
  // gives slot 0.
  const int index = ToInt(_state, 2);
  return index >= 0 && index < terrain_c::child_count ? index : -1;
}

// Works like AttachMesh, with one more refusal for cycles: all checks first, then the swap of the
// previous child for the new one.
int AttachQuad(lua_State* _state)
{
  terrain_c* terrain = Terrain(_state);
  const int index = QuadIndex(_state);
  // The child is checked before the slot is judged, so a wrong third argument is a script error
  // even when the slot is out of range.
  terrain_c* child = Check<terrain_c>(_state, 3, kind_terrain);
  // The index is tested first, so -1 is never cast to an unsigned slot. A child already in this
  // slot is left alone, as Claim would refuse it.
  if (index < 0 || child == terrain->GetQuad(static_cast<uint32>(index))) return 0;
  // A patch owns its children, so putting one into itself or its own subtree would make a ring of
  // owners cut off from the scene.
  CheckNotInside(terrain, child);
  if (terrain_c* previous = terrain->GetQuad(static_cast<uint32>(index)))
    CheckDetachable(_state, dynamic_cast<const void*>(previous));
  // The last step that can refuse. From here on the patch must take the child, since the Lua state
  // no longer owns it.
  Claim(_state, dynamic_cast<const void*>(child), "the patch");
  if (terrain_c* previous = terrain->ReleaseQuad(static_cast<uint32>(index))) Detach(_state, previous);
  terrain->AttachQuad(static_cast<uint32>(index), child);
  return 0;
}

int DetachQuad(lua_State* _state)
{
  terrain_c* terrain = Terrain(_state);
  const int index = QuadIndex(_state);
  // An index outside the slots and an empty slot both end quietly, so a script may detach twice
  // without an error.
  if (index < 0 || terrain->GetQuad(static_cast<uint32>(index)) == nullptr) return 0;
  CheckDetachable(_state, dynamic_cast<const void*>(terrain->GetQuad(static_cast<uint32>(index))));
  Detach(_state, terrain->ReleaseQuad(static_cast<uint32>(index)));
  return 0;
}

// An index out of range returns no value at all, which a script reads as nil.
int Quad(lua_State* _state)
{
  terrain_c* terrain = Terrain(_state);
  const int index = QuadIndex(_state);
  return index < 0 ? 0 : PushSceneObject(_state, terrain->GetQuad(static_cast<uint32>(index)));
}

// --- Water.

water_c* Water(lua_State* _state) { return Check<water_c>(_state, 1, kind_water); }

int WaterFixed(lua_State* _state) { return Push(_state, Water(_state)->IsFixed()); }

int Fix(lua_State* _state)
{
  Water(_state)->Fix();
  return 0;
}

int Unfix(lua_State* _state)
{
  Water(_state)->Unfix();
  return 0;
}

int GeographyMap(lua_State* _state)
{
  water_c* water = Water(_state);
  // The setter takes a loaded image, not a path, so the name is resolved and the image read here,
  // unlike reflection_map, which passes its path on.
  water->SetGeographyMap(LoadNamedImage(ToPath(_state, 2)));
  return 0;
}

// The wave of argument 2; waves beyond 2 are ignored by the setters and
// read as 0.
uint32 WaveIndex(lua_State* _state)
{
  // Negative waves are folded into wave_count, so the setters and getters have one kind of
  // out-of-range index to handle. A missing argument means wave 0.
  const int wave = ToInt(_state, 2);
  return wave >= 0 ? static_cast<uint32>(wave) : water_c::wave_count;
}

// One body for wave_amplitude and wave_length, told apart by the member pointers. The result is
// read back from the water after any write, so a write to wave 5 stores nothing and returns 0.
template <void (water_c::*setter)(uint32, float), float (water_c::*getter)(uint32) const>
int WaveNumber(lua_State* _state)
{
  water_c* water = Water(_state);
  const uint32 wave = WaveIndex(_state);
  if (Has(_state, 3)) (water->*setter)(wave, ToFloat(_state, 3));
  return Push(_state, (water->*getter)(wave));
}

int WaveVelocity(lua_State* _state)
{
  water_c* water = Water(_state);
  const uint32 wave = WaveIndex(_state);
  // A third argument that is not a table reads as the zero vector, so passing nil here sets the
  // velocity to zero.
  if (Has(_state, 3)) water->SetWaveVelocity(wave, ToVector(_state, 3));
  return Push(_state, water->GetWaveVelocity(wave));
}

int CausticMap(lua_State* _state)
{
  water_c* water = Water(_state);
  const std::vector<string_c> paths = ReadListFile(ToPath(_state, 2));
  std::vector<const char*> texts;
  // The pointers refer to the strings in paths, which must stay alive and unchanged until
  // SetCausticMap returns.
  for (const string_c& path : paths) texts.push_back(path.GetData());
  water->SetCausticMap(texts, ToFloat(_state, 3));
  return 0;
}

int CausticScale(lua_State* _state)
{
  water_c* water = Water(_state);
  // A negative scale is raised to zero: -2 is stored as 0, and the script gets back what the water
  // holds.
  if (Has(_state, 2)) water->SetCausticScale(std::max(ToFloat(_state, 2), 0.0f));
  return Push(_state, water->GetCausticScale());
}

int CausticIntensity(lua_State* _state)
{
  water_c* water = Water(_state);
  // Held between 0 and 1, so 1.5 is passed on as 1.
  if (Has(_state, 2)) water->SetCausticIntensity(std::clamp(ToFloat(_state, 2), 0.0f, 1.0f));
  return Push(_state, water->GetCausticIntensity());
}

// --- Forest.

forest_c* Forest(lua_State* _state) { return Check<forest_c>(_state, 1, kind_forest); }

int ForestFixed(lua_State* _state) { return Push(_state, Forest(_state)->IsFixed()); }

int ForestFix(lua_State* _state)
{
  Forest(_state)->SetFlag(forest_fixed, true);
  return 0;
}

int ForestUnfix(lua_State* _state)
{
  Forest(_state)->SetFlag(forest_fixed, false);
  return 0;
}

int TreeDensityMap(lua_State* _state)
{
  forest_c* forest = Forest(_state);
  forest->SetTreeDensityMap(LoadNamedImage(ToPath(_state, 2)));
  return 0;
}

// Both ends of the range are needed to set it: with only one number given, nothing changes and the
// call just reads.
template <void (forest_c::*setter)(float, float), float (forest_c::*minimum)() const,
          float (forest_c::*maximum)() const>
int TreeRange(lua_State* _state)
{
  forest_c* forest = Forest(_state);
  if (Has(_state, 3)) (forest->*setter)(ToFloat(_state, 2), ToFloat(_state, 3));
  Push(_state, (forest->*minimum)());
  // Pushes the maximum above the minimum and returns 2, the count of both results, so a script
  // receives the minimum first.
  return 1 + Push(_state, (forest->*maximum)());
}

int TreeColor(lua_State* _state)
{
  forest_c* forest = Forest(_state);
  // As in TreeRange, a single colour is not enough to change anything.
  if (Has(_state, 3)) forest->SetTreeColor(ToVector(_state, 2), ToVector(_state, 3));
  Push(_state, forest->GetTreeColorMin());
  return 1 + Push(_state, forest->GetTreeColorMax());
}

int ApplyTerrain(lua_State* _state)
{
  forest_c* forest = Forest(_state);
  // The patch is only lent: without a Claim its owner stays the same. Nil is refused, because
  // Check demands a recorded terrain object.
  forest->ApplyTerrain(Check<terrain_c>(_state, 2, kind_terrain));
  return 0;
}

} // namespace

// New rows go before the null row, which marks the end. The extent is written straight into the
// field, while accuracy passes through its setter.
const method_t terrain_methods[] = {
    {"extent", Protected<FieldProperty<terrain_c, kind_terrain, &terrain_c::extent>>},
    {"attach_mesh", Protected<AttachMesh>},
    {"detach_mesh", Protected<DetachMesh>},
    {"mesh", Protected<TerrainMesh>},
    {"color_map", Protected<TerrainColorMap>},
    {"attach_quad", Protected<AttachQuad>},
    {"detach_quad", Protected<DetachQuad>},
    {"quad", Protected<Quad>},
    {"accuracy", Protected<SetterProperty<terrain_c, kind_terrain, &terrain_c::SetAccuracy, &terrain_c::GetAccuracy>>},
    {nullptr, nullptr},
};

// The grid goes through CountProperty, so 8.7 is applied as 8. The other plain properties keep
// their fractions.
const method_t water_methods[] = {
    {"fixed", Protected<WaterFixed>},
    {"fix", Protected<Fix>},
    {"unfix", Protected<Unfix>},
    {"extent", Protected<SetterProperty<water_c, kind_water, &water_c::SetExtent, &water_c::GetExtent>>},
    {"visibility_range",
     Protected<SetterProperty<water_c, kind_water, &water_c::SetVisibilityRange, &water_c::GetVisibilityRange>>},
    {"border", Protected<SetterProperty<water_c, kind_water, &water_c::SetBorder, &water_c::GetBorder>>},
    {"grid", Protected<CountProperty<water_c, kind_water, &water_c::SetGrid, &water_c::GetGrid>>},
    {"geography_map", Protected<GeographyMap>},
    {"wave_amplitude", Protected<WaveNumber<&water_c::SetWaveAmplitude, &water_c::GetWaveAmplitude>>},
    {"wave_length", Protected<WaveNumber<&water_c::SetWaveLength, &water_c::GetWaveLength>>},
    {"wave_velocity", Protected<WaveVelocity>},
    {"reflection_map", Protected<PathAction<water_c, kind_water, &water_c::SetReflectionMap>>},
    {"caustic_map", Protected<CausticMap>},
    {"caustic_scale", Protected<CausticScale>},
    {"caustic_intensity", Protected<CausticIntensity>},
    {nullptr, nullptr},
};

// Width and height share TreeRange and return two values each, while the properties built from
// SetterProperty and CountProperty return one.
const method_t forest_methods[] = {
    {"fixed", Protected<ForestFixed>},
    {"fix", Protected<ForestFix>},
    {"unfix", Protected<ForestUnfix>},
    {"extent", Protected<SetterProperty<forest_c, kind_forest, &forest_c::SetExtent, &forest_c::GetExtent>>},
    {"visibility_range",
     Protected<SetterProperty<forest_c, kind_forest, &forest_c::SetVisibilityRange, &forest_c::GetVisibilityRange>>},
    {"tree_density",
     Protected<SetterProperty<forest_c, kind_forest, &forest_c::SetTreeDensity, &forest_c::GetTreeDensity>>},
    {"tree_species_count", Protected<CountProperty<forest_c, kind_forest, &forest_c::SetTreeSpeciesCount,
                                                   &forest_c::GetTreeSpeciesCount>>},
    {"tree_density_map", Protected<TreeDensityMap>},
    {"tree_width", Protected<TreeRange<&forest_c::SetTreeWidth, &forest_c::GetTreeWidthMin,
                                       &forest_c::GetTreeWidthMax>>},
    {"tree_height", Protected<TreeRange<&forest_c::SetTreeHeight, &forest_c::GetTreeHeightMin,
                                        &forest_c::GetTreeHeightMax>>},
    {"tree_color", Protected<TreeColor>},
    {"color_map", Protected<PathAction<forest_c, kind_forest, &forest_c::SetColorMap>>},
    {"apply_terrain", Protected<ApplyTerrain>},
    {nullptr, nullptr},
};

} // namespace lua_scene
