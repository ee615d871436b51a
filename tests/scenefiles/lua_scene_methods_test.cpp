/*
 * Drives the Lua methods of scene objects with short scripts and checks both sides: asserts inside
 * Lua test what a method returns, and the C++ checks that follow test what the object then holds.
 * A test creates its objects, binds them to Lua globals and runs its scripts through Run, which
 * gives back an empty string or the error text. The scripts of a test share one Lua state, so a
 * global set by one is there for the next, and the order of the scripts matters. An object that a
 * script detaches belongs to the state until it is added somewhere again; closing the state
 * destroys what is left.
 */
#include <cfloat>
#include <cmath>

#include "lua_scene_fixture.h"
#include "scene/anim_sprite.h"
#include "scene/bone.h"
#include "scene/camera.h"
#include "scene/emitter.h"
#include "scene/flare.h"
#include "scene/forest.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/map.h"
#include "scene/material.h"
#include "scene/scene.h"
#include "scene/sky_box.h"
#include "scene/terrain.h"
#include "scene/trail.h"
#include "scene/water.h"
#include "foundation/path.h"
#include "image/image.h"
#include "support/file_bytes.h"
#include "support/memory_access.h"
#include "support/recording_renderer.h"

namespace {

// Helpers the scripts use: near(a, b) compares numbers, same(t, {…})
// vectors.
constexpr const char* script_helpers =
    "function near(a, b) return math.abs(a - b) < 1e-5 end "
    "function same(t, u) return near(t[1], u[1]) and near(t[2], u[2]) and near(t[3], u[3]) end";

// Adds the math library, the script helpers, files held in memory and a renderer to the base
// fixture. Its members are destroyed before the base destructor closes the Lua state, so a
// detached object that uses the renderer should be put back, or the state closed, before the test
// ends.
class LuaSceneMethods : public lua_scene_fixture_c {
protected:
  // An implicit destructor would take its exception specification from the members as well. If one
  // of them had a destructor that may throw, the override would be looser than the base's and
  // would not compile.
  ~LuaSceneMethods() noexcept override {}

  void SetUp() override
  {
    // The base fixture registers only the math globals. The helpers call math.abs, so the library
    // table has to be there before any script uses them.
    OpenMathLibrary(state);
    // The helpers become globals of the state, which is how later chunks can call them. The fatal
    // ASSERT keeps the test body from running without them.
    ASSERT_EQ(Run(script_helpers), "");
  }

  // Each script must run without error.
  void ExpectAll(std::initializer_list<const char*> _scripts)
  {
    // Each script is a chunk of its own: its locals end with it, its globals stay. A failure is
    // reported with the script's text and the rest still run, so a later script may fail only
    // because an earlier one did not finish.
    for (const char* script : _scripts) EXPECT_EQ(Run(script), "") << script;
  }

  velmora_test::memory_reader_c files;
  velmora_test::recording_renderer_c renderer;
};

TEST_F(LuaSceneMethods, EntityProperties)
{
  null_object_c object("thing");
  Bind("this", &object);
  // A call with an argument sets the value and returns what was stored; a call without one only
  // reads. A single number given to scale fills all three axes, and a negative path alignment
  // becomes 0. With no parent or target the methods return no value at all rather than nil, which
  // is why select('#') is used to count the results.
  ExpectAll({
      "assert(same(this:position({1, 2, 3}), {1, 2, 3}) and same(this:position(), {1, 2, 3}))",
      "assert(same(this:rotation({0.5, 0.25, 0}), {0.5, 0.25, 0}))",
      "assert(same(this:scale(2), {2, 2, 2}))",
      "assert(same(this:scale({1, 2, 3}), {1, 2, 3}))",
      "assert(same(this:pivot_position(), {0, 0, 0}))",
      "assert(same(this:pivot_position({0, 1, 0}), {0, 1, 0}))",
      "assert(same(this:pivot_rotation({0.1, 0, 0}), {0.1, 0, 0}))",
      "assert(this:path_alignment(-2) == 0 and this:path_alignment(1.5, true, false) == 1.5)",
      "assert(this:frozen() == false) this:freeze() assert(this:frozen()) this:unfreeze() assert(not this:frozen())",
      "assert(select('#', this:parent()) == 0 and select('#', this:target()) == 0)",
  });
  EXPECT_EQ(object.position, vector3_c(1.0f, 2.0f, 3.0f));
  // The second component of a Lua rotation is the pitch: the script passed {0.5, 0.25, 0}.
  EXPECT_FLOAT_EQ(object.rotation.pitch, 0.25f);
  EXPECT_EQ(object.scale, vector3_c(1.0f, 2.0f, 3.0f));
  EXPECT_TRUE((object.GetEntityFlags() & entity_pivot_position) != 0);
  // From path_alignment(1.5, true, false): the first boolean switches heading, the second pitch,
  // so of the two flags only heading may be set.
  EXPECT_EQ(object.GetEntityFlags() & (entity_heading_along_path | entity_pitch_along_path),
            entity_heading_along_path);
}

TEST_F(LuaSceneMethods, NullObjectProperties)
{
  null_object_c object("thing");
  // Both flags start on so that visible(false) can show that a missing second argument leaves ray
  // testing alone: it returns false, true.
  object.SetFlags(object_visible | object_ray_testable);
  Bind("this", &object);
  // The scripts build on one another. After visible(true, false), visible(nil) returns false,
  // false: nil counts as false for visibility, and ray testing keeps its earlier value. A lone
  // distance does not bring the far one down, which stays above 1e30; both must be given, as in
  // 10, 20. depth_test(1) gives true because any number is true in Lua.
  ExpectAll({
      "assert(this:name('Other') == 'Other')",
      "assert(this:dissolve(0.25) == 0.25)",
      "local on, near_, far_ = this:distance_dissolve(true) assert(on and far_ > 1e30)",
      "local on, a, b = this:distance_dissolve(false, 10) assert(not on and b > 1e30)",
      "local on, a, b = this:distance_dissolve(true, 10, 20) assert(on and a == 10 and b == 20)",
      "local v, r = this:visible(false) assert(v == false and r == true)",
      "local v, r = this:visible(true, false) assert(v == true and r == false)",
      "local v, r = this:visible(nil) assert(v == false and r == false)",
      "assert(this:depth_test(1) == true and this:affected_by_fog(true) and this:shadow_casting(false) == false)",
  });
  EXPECT_EQ(object.name, "Other");
  EXPECT_EQ(object.GetFlags() & (object_depth_test | object_affected_by_fog | object_distance_dissolve),
            object_depth_test | object_affected_by_fog | object_distance_dissolve);
}

TEST_F(LuaSceneMethods, SceneProperties)
{
  scene_c scene("scene", nullptr);
  scene.AddCamera(new camera_c("one"));
  scene.AddCamera(new camera_c("two"));
  Bind("this", &scene);
  // An aspect of 0 is raised to FLT_EPSILON, the long constant in the script. clip_planes(2) still
  // reports 1 for the near plane, since the pair is only taken whole, as in (2, 500). Turning glow
  // off keeps its intensity of 0.75. The camera added first is the current one until another is
  // chosen; passing nil clears it, so the process and render calls after it run with no current
  // camera.
  ExpectAll({
      "assert(same(this:ambient_color({0.1, 0.2, 0.3}), {0.1, 0.2, 0.3}) and this:ambient_intensity(2) == 2)",
      "assert(same(this:background_color({1, 0, 0}), {1, 0, 0}) and near(this:foreground_dissolve(0.5), 0.5))",
      "local on, i = this:glow(true, 0.75) assert(on and i == 0.75)",
      "local on, i = this:glow(false) assert(not on and i == 0.75)",
      "this:viewport(0.5, 0.5, 0.25) this:viewport(0.5, 0.25, 0.5, 0.5)",
      "assert(this:aspect(0) == 1.1920928955078125e-7 and this:aspect(1.5) == 1.5)",
      "local n, f = this:clip_planes(2) assert(n == 1) n, f = this:clip_planes(2, 500) assert(n == 2 and f == 500)",
      "local n, f = this:depth_weights(0.25, 0.75) assert(n == 0.25 and f == 0.75)",
      "local s, e = this:time_range(1, 9) assert(s == 1 and e == 9)",
      "assert(this:wireframe(true) and this:looping(false) == false)",
      "assert(this:current_camera():name() == 'one' and this:current_camera(this:camera(1)):name() == 'two')",
      "assert(select('#', this:current_camera(nil)) == 0)",
      "this:clear_background() this:process(2) this:process() this:render()",
  });
  // The second viewport call replaced the first: of 0.5, 0.25, 0.5, 0.5 the second number is y and
  // the fourth the height.
  EXPECT_FLOAT_EQ(scene.GetViewportY(), 0.25f);
  EXPECT_FLOAT_EQ(scene.GetViewportHeight(), 0.5f);
  EXPECT_TRUE((scene.GetFlags() & scene_wireframe) != 0);
  EXPECT_FALSE((scene.GetFlags() & scene_looping) != 0);
}

// A geometry object with meshes "hull" (two sets) and "fin", materials
// "paint" and "glass" and bones "root" and "arm".
class LuaSceneGeometry : public LuaSceneMethods {
protected:
  void SetUp() override
  {
    // This override hides the base SetUp, so it has to be called here, or the scripts would have
    // neither near nor same.
    LuaSceneMethods::SetUp();
    hull = object.AddMesh(MakeMesh("hull", 2));
    object.AddMesh(MakeMesh("fin"));
    paint = object.AddMaterial(new material_c("paint", nullptr));
    object.AddMaterial(new material_c("glass", nullptr));
    // Both sets of the hull share one material, so taking that material out has two entries to
    // clear.
    hull->SetMaterial(0, paint);
    hull->SetMaterial(1, paint);
    object.AddBone(new bone_c("root"));
    object.AddBone(new bone_c("arm"));
    Bind("this", &object);
  }

  // The object owns what SetUp adds, and hull and paint only point into it. They let a test check
  // an item after a script has renamed it or moved it.
  geom_object_c object{"ship", nullptr};
  mesh_c* hull = nullptr;
  material_c* paint = nullptr;
};

TEST_F(LuaSceneGeometry, ListsItemsAndLinks)
{
  // A list method gives the count without an argument and looks up an item by index or by name,
  // ignoring case: 'FIN' finds "fin". An element index past the end, such as 7 on a mesh of two
  // sets, returns nothing instead of raising an error. Passing nil to bone_parent cuts the link,
  // whereas leaving the argument out would only read it. The last script renames the hull to 'h',
  // so no script after it can find it as 'hull'.
  ExpectAll({
      "assert(this:meshes() == 2 and this:materials() == 2 and this:bones() == 2)",
      "assert(this:mesh('FIN'):name() == 'fin' and this:material(1):name() == 'glass' and this:bone(9) == nil)",
      "assert(this:current_mesh():name() == 'hull' and this:current_mesh(this:mesh(1)):name() == 'fin')",
      "assert(this:mesh_material(this:mesh(0), 1):name() == 'paint')",
      "assert(this:mesh_material(this:mesh(0), 1, this:material('glass')):name() == 'glass')",
      "assert(select('#', this:mesh_material(this:mesh(0), 7)) == 0)",
      "assert(this:bone_parent(this:bone(1), this:bone(0)):name() == 'root')",
      "assert(this:bone(1):parent().class == 'bone' and this:bone(1):parent():name() == 'root')",
      "assert(select('#', this:bone_parent(this:bone(1), nil)) == 0)",
      "assert(this:shadow_depth(-4) == 0 and this:shadow_depth(12) == 12)",
      "local m = this:mesh(0) assert(m:elements() == 2 and m:material(0):name() == 'paint')",
      "local m = this:mesh(0) assert(m:morph_value(0.5) == 0.5 and m:lod_distance(-1) == 0 and m:name('h') == 'h')",
  });
  EXPECT_EQ(object.GetCurrentMesh()->name, "fin");
  // Element 1 was switched to glass by the three-argument mesh_material call; element 0 still has
  // paint, which the refusals below rely on.
  EXPECT_EQ(hull->GetMaterial(1)->name, "glass");

  geom_object_c other("other", nullptr);
  material_c* foreign = other.AddMaterial(new material_c("foreign", nullptr));
  Bind("other", &other);
  const std::pair<const char*, const char*> refused[] = {
      {"this:mesh_material(this:mesh(0), 0, other:material(0))", "not a material of the object"},
      {"other:mesh_material(this:mesh(0), 0, other:material(0))", "not a mesh of the object"},
      {"this:bone_parent(this:bone(0), other)", "bone object expected"},
      {"this:add_material(other:material(0))", "already belongs to the scene"},
  };
  // A link may only join members of the same object, and an item that has an owner cannot be added
  // to a second one. The two checks after the loop show that a refused call changed neither
  // object.
  for (const auto& [script, message] : refused) EXPECT_FAILS_WITH(script, message);
  EXPECT_EQ(hull->GetMaterial(0), paint);
  EXPECT_EQ(other.GetMaterial(0), foreign);
}

TEST_F(LuaSceneGeometry, RemovedMembersLeaveNoEntriesAndStayUsableUntilTheEnd)
{
  geom_object_c other("other", nullptr);
  Bind("other", &other);
  // Removing paint clears it from the hull's entries, yet the Lua global still works because the
  // state now holds the material. It is then added again and linked to element 0, so that the
  // later move of the hull has an entry to clear. Removing the arm likewise cuts its link to the
  // root. Glass is taken out last and put nowhere, which leaves it to the state.
  ExpectAll({
      "paint = this:material('paint') this:remove_material(paint)",
      "assert(this:materials() == 1 and select('#', this:mesh(0):material(0)) == 0 and paint:name() == 'paint')",
      "this:add_material(paint) this:mesh_material(this:mesh(0), 0, paint)",
      "fin = this:mesh('fin') this:remove_mesh(fin) other:add_mesh(fin)",
      "hull = this:mesh('hull') this:remove_mesh(hull) other:add_mesh(hull)",
      "arm = this:bone('arm') this:bone_parent(arm, this:bone(0)) this:remove_bone(arm)",
      "assert(select('#', arm:parent()) == 0 and this:bones() == 1)",
      "other:add_bone(arm)",
      "this:remove_material(this:material('glass'))",
  });
  EXPECT_EQ(object.GetMeshCount(), 0);
  // Fatal, because the next line reads mesh 1. The fin was added first and the hull second, so
  // index 1 is the hull.
  ASSERT_EQ(other.GetMeshCount(), 2);
  // The hull moved away from its materials: its entries are cleared.
  EXPECT_EQ(other.GetMesh(1)->GetMaterial(0), nullptr);
  EXPECT_EQ(other.GetBoneCount(), 1);
  // Closing here rather than in the destructor lets the object be checked after the state has
  // destroyed its leftovers. Close sets the state to null, so the fixture's own call later does
  // nothing.
  Close();  // destroys "glass"
  EXPECT_EQ(object.GetMaterialCount(), 1);
}

TEST_F(LuaSceneMethods, CameraLightAndBoneProperties)
{
  camera_c camera("eye");
  light_c light("lamp");
  bone_c bone("arm");
  // These types need their own push function, since the short form of Bind takes only a
  // null_object_c.
  Bind("camera", &camera, PushCamera);
  Bind("light", &light, PushLight);
  Bind("bone", &bone, PushBone);
  // Words are matched without regard to case and come back in lower case; an unknown one, like
  // 'sideways' or 'bogus', changes nothing and returns the present setting. Zoom and field of view
  // are tied together: a fov of pi/2 brings the zoom of 2 back to about 1. A lone cone angle
  // leaves the second one at 0.1. That value is compared with near because 0.1 has no exact binary
  // form, while 0.5 and 0.25 do.
  ExpectAll({
      "assert(camera:name('Eye') == 'Eye' and camera:zoom(2) == 2)",
      "assert(near(camera:fov(math.pi / 2), math.pi / 2) and near(camera:zoom(), 1))",
      "assert(light:name() == 'lamp' and light:type() == 'distant' and light:type('SPOT') == 'spot')",
      "assert(light:type('sideways') == 'spot' and light:type('Point') == 'point')",
      "assert(light:affect_diffuse(false) == false and light:produce_shadows(true) and light:affect_specular())",
      "assert(same(light:color({1, 0.5, 0}), {1, 0.5, 0}) and same(light:shadow_color({0.2, 0, 0}), {0.2, 0, 0}))",
      "assert(light:intensity(3) == 3 and light:shadow_intensity(-1) == 0)",
      "local w, r = light:intensity_falloff('DISTANCE^2', 50) assert(w == 'distance^2' and r == 50)",
      "local w, r = light:intensity_falloff('bogus') assert(w == 'distance^2' and r == 50)",
      "local w = light:intensity_falloff('none') assert(w == 'none')",
      "local a, e = light:cone_angle(0.5, 0.1) assert(a == 0.5 and near(e, 0.1))",
      "local a, e = light:cone_angle(0.25) assert(a == 0.25 and near(e, 0.1))",
      "assert(bone:name() == 'arm' and bone:weight_map_name('skin') == 'skin' and bone:rest_length(-2) == 0)",
      "assert(same(bone:rest_position({1, 0, 0}), {1, 0, 0}) and same(bone:rest_rotation({0, 1, 0}), {0, 1, 0}))",
  });
  EXPECT_EQ(light.GetType(), light_point);
  EXPECT_EQ(bone.weight_map_name, "skin");
  EXPECT_FLOAT_EQ(bone.rest_rotation.pitch, 1.0f);
}

TEST_F(LuaSceneMethods, MaterialValuesFlagsAndMaps)
{
  material_c material("paint", &renderer);
  Bind("this", &material, PushMaterial);
  // The list is untidy on purpose of the check: spaces and tabs around names, blank lines, both
  // kinds of line ending and none after the last name. Three frames must come out of it.
  files.AddFile("frames.txt", "  a.png\t\n\n\tb.png  \r\nc.png");
  ExpectAll({
      "assert(this:name() == 'paint' and same(this:color({1, 0, 0}), {1, 0, 0}))",
      "assert(same(this:shine_color({0, 1, 0}), {0, 1, 0}))",
      "for _, n in ipairs({'luminosity', 'diffusion', 'shininess', 'specularity', 'transparency', "
      "'reflectivity', 'bumpiness', 'point_size', 'alpha_threshold'}) do assert(this[n](this, 0.5) == 0.5) end",
      "for _, n in ipairs({'double_sided', 'smoothing', 'additive', 'vertex_color', 'point_scale', 'glow', "
      "'alpha_blending'}) do assert(this[n](this, true) == true) end assert(this:lighting(false) == false)",
      "this:color_map(0, 'stone.png') this:color_map(1, 'frames.txt', 12, 2, false, true)",
      "this:reflection_map('sky.png') this:bump_map('bumps.png')",
  });
  // Seven bits are set, as many as the flags the loop turns on; lighting was turned off.
  EXPECT_EQ(material.GetFlags(), 0xEFu);
  ASSERT_NE(material.GetColorMap(0), nullptr);
  // A list file makes a sequence, so the map behind the general pointer must be a sequent_map_c.
  // The cast gives null if the .txt name was treated as a single image.
  auto* sequence = dynamic_cast<sequent_map_c*>(material.GetColorMap(1));
  ASSERT_NE(sequence, nullptr);
  EXPECT_EQ(sequence->GetFrameCount(), 3);
  EXPECT_EQ(sequence->first_frame, 2);
  EXPECT_NE(material.GetReflectionMap(), nullptr);
  EXPECT_NE(material.GetBumpMap(), nullptr);
}

TEST_F(LuaSceneMethods, SpritesAndFlares)
{
  sprite_c sprite("sprite", &renderer);
  anim_sprite_c animated("animated", &renderer);
  flare_c flare("flare", &renderer);
  aggregate_c group("group", nullptr);
  flare_c* secondary = static_cast<flare_c*>(group.AddObject(new flare_c("Ring", &renderer)));
  files.AddFile("smoke.txt", "smoke1.png\nsmoke2.png\n");
  Bind("sprite", &sprite);
  Bind("animated", &animated);
  Bind("flare", &flare);
  Bind("group", &group);
  // Thresholds are held within 0 and 1, so 2 becomes 1 and -1 becomes 0. The ring has to leave the
  // group before the flare will accept it. At the end it goes back to the group, so it is not left
  // to the state, and the checks below can still use it.
  ExpectAll({
      "assert(sprite:face_camera(false) == false and sprite:additive(true) and sprite:alpha_blending(true))",
      "assert(sprite:alpha_threshold(2) == 1 and sprite:alpha_threshold(-1) == 0)",
      "sprite:color_map('puff.png')",
      "assert(animated:filtering(false) == false) animated:color_map('smoke.txt', 15)",
      "assert(flare:intensity(0.5) == 0.5 and flare:offset(0.25) == 0.25)",
      "assert(flare:nominal_distance(0) == 1.1920928955078125e-7 and flare:distortion_factor(2) == 2)",
      "assert(flare:glow_behind_objects(true) and flare:fade_in_fog(true) and flare:fade_off_screen(true))",
      "assert(flare:fade_with_distance(true) and flare:fade_behind_objects(false) == false)",
      "flare:color_map('flare.png')",
      "ring = group:object('ring') group:remove_object(ring) flare:add_secondary(ring)",
      "assert(flare:secondaries() == 1 and flare:secondary('RING'):name() == 'Ring' and flare:secondary(4) == nil)",
      "flare:remove_secondary(ring) assert(flare:secondaries() == 0) group:add_object(ring)",
  });
  EXPECT_NE(sprite.GetColorMap(), nullptr);
  ASSERT_NE(animated.GetSequenceMap(), nullptr);
  EXPECT_EQ(animated.GetSequenceMap()->GetFrameCount(), 2);
  EXPECT_FLOAT_EQ(animated.frame_rate, 15.0f);
  EXPECT_NE(flare.GetFlareMap(), nullptr);
  EXPECT_EQ(sprite.GetColorMap() != nullptr, true);
  EXPECT_TRUE((flare.GetFlags() & object_depth_test) != 0);
  ASSERT_EQ(group.GetObjects().size(), 1u);
  // The same pointer as at the start: moving an object between owners through Lua does not copy
  // it.
  EXPECT_EQ(group.GetObjects()[0], secondary);
  EXPECT_FAILS_WITH("flare:add_secondary(group:object(0))", "already belongs");
  EXPECT_FAILS_WITH("flare:add_secondary(flare)", "cannot be put into itself");
}

TEST_F(LuaSceneMethods, EmittersAndTrails)
{
  emitter_c emitter("sparks", &renderer);
  trail_c trail("smoke", &renderer);
  files.AddFile("sparks.txt", "s1.png\ns2.png\ns3.png\n");
  Bind("emitter", &emitter);
  Bind("trail", &trail);
  // Counts drop their fraction and stop at 0: 12.9 gives 12 and -3 gives 0. Ranges are taken only
  // as a pair, so particle_size(2) leaves 1, 1 and velocity(4) leaves 0, 0, while velocity(4, 8)
  // sets both.
  ExpectAll({
      "assert(emitter:particle_count(12.9) == 12 and emitter:particle_count(-3) == 0)",
      "assert(emitter:mode('EXPLOSION') == 'explosion' and emitter:mode('nonsense') == 'explosion')",
      "assert(emitter:type('circle') == 'circle' and emitter:coordinate_system('Local') == 'local')",
      "local a, b = emitter:particle_size(2) assert(a == 1 and b == 1)",
      "local a, b = emitter:particle_size(2, 3) assert(a == 2 and b == 3)",
      "assert(emitter:emission_radius(-1) == 0 and near(emitter:eruption_frequency(10), 10))",
      "assert(emitter:additive(true) and emitter:face_camera(false) == false and emitter:self_target(true))",
      "assert(same(emitter:particle_rotation({0.5, 0, 0}), {0.5, 0, 0}))",
      "local a, b = emitter:particle_color({1, 0, 0}, {0, 0, 1}) assert(same(a, {1, 0, 0}) and same(b, {0, 0, 1}))",
      "local a, b = emitter:velocity(4) assert(a == 0 and b == 0)",
      "local a, b = emitter:velocity(4, 8) assert(a == 4 and b == 8)",
      "local a, b = emitter:angle(0.1, 0.2) assert(near(a, 0.1) and near(b, 0.2))",
      "local a, b = emitter:lifetime(1, 2) assert(a == 1 and b == 2)",
      "local a, b = emitter:spin({0, 0, 1}, {0, 0, 2}) assert(same(a, {0, 0, 1}) and same(b, {0, 0, 2}))",
      "assert(same(emitter:gravity({0, -9.8, 0}), {0, -9.8, 0}))",
      "emitter:color_map('spark.png')",
      "assert(trail:segment_count(4.9) == 4 and trail:segment_size(-1) == 0 and trail:lifetime(2) == 2)",
      "assert(trail:measurement(0.5) == 0.5 and trail:additive(true))",
      "trail:color_map('trail.png')",
  });
  EXPECT_EQ(emitter.GetCoordinateSystem(), std::string("local"));
  EXPECT_TRUE(emitter.GetColorMap() != nullptr);
  EXPECT_EQ(emitter.GetColorMap()->GetFrameCount(), 1);
  // The same method takes a single image or a list: 'spark.png' gave one frame, and the three
  // names in this file replace it with three.
  EXPECT_EQ(Run("emitter:color_map('sparks.txt', 10, 1)"), "");
  EXPECT_EQ(emitter.GetColorMap()->GetFrameCount(), 3);
  EXPECT_NE(trail.GetColorMap(), nullptr);
}

TEST_F(LuaSceneMethods, SkyBoxFacesByName)
{
  sky_box_c sky("sky", &renderer);
  Bind("this", &sky);
  // Face names ignore case, and an unknown one is passed over without an error. Only 'LEFT' (face
  // 1) and 'back' (face 5) get a map, hence the count of two.
  ExpectAll({"this:color_map('LEFT', 'left.png') this:color_map('sideways', 'x.png') this:color_map('back', 'b.png')"});
  EXPECT_NE(sky.GetColorMap(1), nullptr);
  EXPECT_NE(sky.GetColorMap(5), nullptr);
  EXPECT_EQ(sky.GetFaceCount(), 2u);
}

TEST_F(LuaSceneMethods, TerrainPatchesAndMeshesMoveThroughTheState)
{
  terrain_c terrain("land", &renderer);
  mesh_c* patch_mesh = MakeMesh("patch");
  terrain.AttachMesh(patch_mesh);
  terrain.AttachQuad(2, new terrain_c("south", &renderer));
  Bind("this", &terrain);
  // A slot that is empty (0) and one that does not exist (7) both return nothing. The detached
  // mesh stays usable through the global m, and the quad goes from slot 2 to slot 0 by way of q;
  // both are attached again before the test ends.
  ExpectAll({
      "assert(same(this:extent({100, 10, 100}), {100, 10, 100}) and this:accuracy(5) == 1)",
      "assert(this:mesh():name() == 'patch' and this:quad(2):name() == 'south')",
      "assert(select('#', this:quad(7)) == 0 and select('#', this:quad(0)) == 0)",
      "m = this:mesh() this:detach_mesh() assert(select('#', this:mesh()) == 0 and m:name() == 'patch')",
      "this:attach_mesh(m) assert(this:mesh():name() == 'patch')",
      "q = this:quad(2) this:detach_quad(2) this:attach_quad(0, q) assert(this:quad(0):name() == 'south')",
      "this:color_map(0, 'grass.png') this:color_map(5, 'none.png')",
  });
  EXPECT_EQ(terrain.GetMesh(), patch_mesh);
  EXPECT_EQ(terrain.GetQuad(2), nullptr);
  ASSERT_NE(terrain.GetQuad(0), nullptr);
  EXPECT_NE(terrain.GetColorMap(0), nullptr);
  // The third case would close a loop: quad 0 hangs below the terrain, so the terrain cannot be
  // put below it. Attaching anything that still has an owner is refused too, even when that owner
  // is the same terrain.
  const std::pair<const char*, const char*> refused[] = {
      {"this:attach_quad(1, this:quad(0))", "already belongs"},
      {"this:attach_quad(1, this)", "cannot be put into itself"},
      {"this:quad(0):attach_quad(1, this)", "cannot be put into itself"},
      {"this:attach_mesh(this:quad(0))", "mesh object expected"},
  };
  for (const auto& [script, message] : refused) EXPECT_FAILS_WITH(script, message);
}

TEST_F(LuaSceneMethods, WaterAndForest)
{
  water_c water("sea", &renderer);
  forest_c forest("woods", &renderer);
  terrain_c ground("ground", &renderer);
  files.AddFile("caustics.txt", "c1.png\nc2.png\n");
  Bind("water", &water);
  Bind("forest", &forest);
  Bind("ground", &ground);
  // The first argument of the wave methods is an index. One out of range, 5 or -1, reads as 0 and
  // ignores the value given, while wave_amplitude(1, 2) stores 2. Values are held to their limits:
  // border(1) gives 0.5, caustic_intensity(3) gives 1 and a negative extent gives 0. The grid and
  // the species count drop their fraction, 16.8 to 16 and 3.5 to 3.
  ExpectAll({
      "assert(water:fixed() == false) water:fix() assert(water:fixed()) water:unfix() assert(not water:fixed())",
      "assert(water:extent(-5) == 0 and water:visibility_range(300) == 300 and water:border(1) == 0.5)",
      "assert(water:grid(16.8) == 16)",
      "assert(water:wave_amplitude(5) == 0 and water:wave_amplitude(5, 3) == 0 and water:wave_amplitude(1, 2) == 2)",
      "assert(water:wave_length(-1, 4) == 0 and water:wave_length(2, 4) == 4)",
      "assert(same(water:wave_velocity(0, {1, 0, 1}), {1, 0, 1}) and same(water:wave_velocity(3), {0, 0, 0}))",
      "water:reflection_map('sky.png') water:caustic_map('caustics.txt', 20)",
      "assert(water:caustic_scale(-1) == 0 and water:caustic_intensity(3) == 1)",
      "assert(forest:fixed() == false) forest:fix() assert(forest:fixed()) forest:unfix()",
      "assert(forest:extent(64) == 64 and forest:visibility_range(50) == 50 and forest:tree_density(0.5) == 0.5)",
      "assert(forest:tree_species_count(3.5) == 3)",
      "local a, b = forest:tree_width(1, 2) assert(a == 1 and b == 2)",
      "local a, b = forest:tree_height(5) assert(a == 1 and b == 1)",
      "local a, b = forest:tree_color({0, 0.5, 0}, {0, 1, 0}) assert(same(a, {0, 0.5, 0}) and same(b, {0, 1, 0}))",
      "forest:color_map('tree.png') forest:apply_terrain(ground)",
  });
  EXPECT_FLOAT_EQ(water.GetWaveAmplitude(1), 2.0f);
  ASSERT_NE(water.GetCausticMap(), nullptr);
  EXPECT_EQ(water.GetCausticMap()->GetFrameCount(), 2);
  EXPECT_NE(forest.GetColorMap(), nullptr);
  EXPECT_FAILS_WITH("forest:apply_terrain(water)", "terrain object expected, got water");
  // A geography map that cannot be found is a Lua error that names the file, unlike the color maps
  // above, whose images were never added.
  EXPECT_FAILS_WITH("water:geography_map('missing.png')", "missing.png");
}

// The maps a scene's script names are found as the scene's own file names
// are: from the content folder when the name begins with a folder of the
// scene's path, else next to the scene.
TEST_F(LuaSceneMethods, MapImagesAreFoundAsTheScenesFilesAre)
{
  struct case_t {
    const char* scene_folder;  // where the scene is read
    const char* name;          // what its script names
    const char* stored_at;     // where the image is
  };
  // In the second case the name begins with "data", a folder of the scene's path, so it is read
  // from the content folder. In the fourth, "maps" is not in levels\bay, so the image is looked
  // for in levels\bay\maps.
  const case_t cases[] = {
      {"levels\\bay\\", "levels\\bay\\coast.bmp", "levels\\bay\\coast.bmp"},
      {"data\\world\\", "data\\maps\\coast.bmp", "data\\maps\\coast.bmp"},
      {"levels\\bay\\", "coast.bmp", "levels\\bay\\coast.bmp"},
      {"levels\\bay\\", "maps\\coast.bmp", "levels\\bay\\maps\\coast.bmp"},
      {"", "maps\\coast.bmp", "maps\\coast.bmp"},
  };
  // The side of 8 is what the checks at the end of the loop look for, as the water's grid and the
  // forest's cells per side both come from the image.
  image_c map(8, 8, format_e::grayscale);
  ofs_file_c bmp;
  map.Save(bmp, image_c::type_e::bmp);
  for (const case_t& c : cases) {
    SCOPED_TRACE(std::string(c.scene_folder) + " names " + c.name);
    // Only the image of the present case may exist. If the first case's file were kept, the third
    // would find it at the same place even if its own had not been stored.
    files.files.clear();
    files.AddFile(c.stored_at, velmora_test::Bytes(bmp));
    water_c water("lake", &renderer);
    forest_c forest("woods", &renderer);
    Bind("water", &water);
    Bind("forest", &forest);
    const std::string name = std::string(c.name);
    std::string quoted;
    // The name goes into a quoted Lua string, where a backslash starts an escape, so each one is
    // doubled.
    for (char letter : name) quoted += letter == '\\' ? std::string("\\\\") : std::string(1, letter);
    {
      // Stands in for the load of a scene: names are resolved against this path while it lives, so
      // the script has to run inside the block. An empty folder gives an empty path.
      directory_cache_c scene(*c.scene_folder != '\0' ? (std::string(c.scene_folder) + "scene.lws").c_str() : "");
      EXPECT_EQ(Run("water:geography_map('" + quoted + "') forest:tree_density_map('" + quoted + "')"), "");
    }
    EXPECT_EQ(water.GetGrid(), 8);
    EXPECT_EQ(forest.GetCellsPerSide(), 8);
  }
}

// A Lua string may hold a NUL byte, where a C string ends: every method
// that takes a file name refuses such a name as an invalid one, whole,
// before the object is touched, though the part before the NUL names a file
// that is there.
TEST_F(LuaSceneMethods, EveryFileNameHoldingANulIsRefused)
{
  scene_c scene("scene", nullptr);
  material_c material("paint", &renderer);
  sprite_c sprite("sprite", &renderer);
  anim_sprite_c animated("animated", &renderer);
  flare_c flare("flare", &renderer);
  emitter_c emitter("sparks", &renderer);
  trail_c trail("smoke", &renderer);
  sky_box_c sky("sky", &renderer);
  terrain_c terrain("land", &renderer);
  water_c water("sea", &renderer);
  forest_c forest("woods", &renderer);
  Bind("scene", &scene);
  Bind("material", &material, PushMaterial);
  Bind("sprite", &sprite);
  Bind("animated", &animated);
  Bind("flare", &flare);
  Bind("emitter", &emitter);
  Bind("trail", &trail);
  Bind("sky", &sky);
  Bind("terrain", &terrain);
  Bind("water", &water);
  Bind("forest", &forest);
  image_c map(8, 8, format_e::grayscale);
  ofs_file_c bmp;
  map.Save(bmp, image_c::type_e::bmp);
  // The part before the NUL names a file that exists, so a method that cut the name short there
  // would succeed and the test would notice.
  files.AddFile("maps\\a.bmp", velmora_test::Bytes(bmp));
  // Methods that take either one image or a list are called both ways, with and without the
  // numbers that follow the name.
  const char* const calls[] = {
      "scene:global_illumination_map(%s)", "scene:global_reflection_map(%s)", "scene:background_map(%s)",
      "scene:foreground_map(%s)",          "material:color_map(0, %s)",        "material:color_map(1, %s, 12)",
      "material:reflection_map(%s)",       "material:bump_map(%s)",            "sprite:color_map(%s)",
      "animated:color_map(%s, 15)",        "flare:color_map(%s)",              "emitter:color_map(%s)",
      "emitter:color_map(%s, 10, 1)",      "trail:color_map(%s)",              "sky:color_map('left', %s)",
      "terrain:color_map(0, %s)",          "water:reflection_map(%s)",         "water:caustic_map(%s, 20)",
      "water:geography_map(%s)",           "forest:color_map(%s)",             "forest:tree_density_map(%s)",
  };
  for (const char* call : calls) {
    const std::string pattern = call;
    const size_t at = pattern.find("%s");
    // Replaces the two characters of %s with a quoted name. The \0 reaches Lua as an escape and
    // becomes the NUL byte there; the dot after it ends the digits of the escape.
    const std::string script = pattern.substr(0, at) + "'maps/a.bmp\\0.x'" + pattern.substr(at + 2);
    // The message must hold the whole name, with the slash turned into a backslash and the NUL
    // written out as \x00, followed by the .x that a C string would lose.
    EXPECT_FAILS_WITH(script, "Invalid path, file path: \"maps\\a.bmp\\x00.x\"");
  }
  // The sky box counts its faces, so a count of 0 shows that the refused call did not add one.
  EXPECT_EQ(sky.GetFaceCount(), 0u);
}

} // namespace
