/*
 * Checks how scene objects look and behave when scripts reach them through Lua tables. The first
 * tests push objects straight onto the Lua stack and inspect the resulting table: its class name,
 * its native methods and the object pointer it carries. The later ones bind an aggregate to a
 * global and run script text against it, then compare the C++ side with what the script did. The
 * native stack is shared within a test, so loops that push tables clear it before the next round.
 * Object positions in the scripts follow the order in which the fixture adds its children.
 */
#include <functional>

#include "lua_scene_fixture.h"
#include "scene/aggregate.h"
#include "scene/anim_sprite.h"
#include "scene/bone.h"
#include "scene/camera.h"
#include "scene/emitter.h"
#include "scene/flare.h"
#include "scene/forest.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/material.h"
#include "scene/scene.h"
#include "scene/sky_box.h"
#include "scene/terrain.h"
#include "scene/trail.h"
#include "scene/water.h"
#include "scenefiles/lua_scene_support.h"

namespace {

using LuaScene = lua_scene_fixture_c;

// The native function of a field of the table on top of the stack.
lua_CFunction MethodOf(lua_State* _state, const char* _name)
{
  // The field is pushed and popped again, so the table is back on top and calls can follow one
  // another. lua_tocfunction gives null for nil as well as for values that are not native
  // functions, so an absent method reads as null.
  lua_getfield(_state, -1, _name);
  const lua_CFunction function = lua_tocfunction(_state, -1);
  lua_pop(_state, 1);
  return function;
}

lua_CFunction GroupMethod(const lua_scene::method_t* _group, const char* _name)
{
  // A group is an array closed by an entry whose name is null; a group without that entry would be
  // read past its end.
  for (; _group->name != nullptr; ++_group)
    if (std::string(_group->name) == _name) return _group->function;
  return nullptr;
}

TEST_F(LuaScene, EachClassGetsItsNameAndTheMethodsOfItsGroups)
{
  struct case_t {
    // A factory rather than an object, so that one object exists at a time and the loop owns it.
    std::function<null_object_c*()> make;
    const char* class_name;
    const char* has;
    // Usually a method of a neighbouring class: flare has "secondaries" and lacks "filtering",
    // while anim_sprite has them the other way round. A table filled with too many groups is
    // caught by this.
    const char* lacks;
  };
  const case_t cases[] = {
      {[] { return new null_object_c("n"); }, "null_object", "dissolve", "objects"},
      {[] { return new aggregate_c("a", nullptr); }, "aggregate", "add_object", "ambient_color"},
      {[] { return new scene_c("s", nullptr); }, "scene", "add_object", "meshes"},
      {[] { return new geom_object_c("g", nullptr); }, "geom_object", "meshes", "face_camera"},
      {[] { return new sprite_c("p", nullptr); }, "sprite", "face_camera", "filtering"},
      {[] { return new anim_sprite_c("p", nullptr); }, "anim_sprite", "filtering", "secondaries"},
      {[] { return new flare_c("f", nullptr); }, "flare", "secondaries", "filtering"},
      {[] { return new emitter_c("e", nullptr); }, "emitter", "particle_size", "face_camera_x"},
      {[] { return new trail_c("t", nullptr); }, "trail", "segment_count", "particle_size"},
      {[] { return new sky_box_c("k", nullptr); }, "sky_box", "color_map", "extent"},
      {[] { return new terrain_c("r", nullptr); }, "terrain", "attach_quad", "grid"},
      {[] { return new water_c("w", nullptr); }, "water", "wave_velocity", "attach_quad"},
      {[] { return new forest_c("o", nullptr); }, "forest", "tree_color", "wave_velocity"},
  };
  for (const case_t& test : cases) {
    SCOPED_TRACE(test.class_name);
    std::unique_ptr<null_object_c> object(test.make());
    ASSERT_EQ(PushSceneObject(state, object.get()), 1);
    lua_getfield(state, -1, "class");
    EXPECT_STREQ(lua_tostring(state, -1), test.class_name);
    lua_pop(state, 1);
    // Casting to void* with dynamic_cast yields the start of the complete object. The table must
    // hold that address, whichever base class pointer the object was pushed through.
    EXPECT_EQ(GetThis(state, -1), dynamic_cast<void*>(object.get()));
    for (const char* common : {"position", "freeze", "name", "visible"}) EXPECT_NE(MethodOf(state, common), nullptr);
    EXPECT_NE(MethodOf(state, test.has), nullptr);
    EXPECT_EQ(MethodOf(state, test.lacks), nullptr);
    // Drops the table while its object still exists; the unique_ptr destroys the object only at
    // the end of this round.
    lua_settop(state, 0);
  }
}

TEST_F(LuaScene, LaterGroupsReplaceMethodsOfTheSameName)
{
  anim_sprite_c animated("a", nullptr);
  flare_c flare("f", nullptr);
  sprite_c sprite("s", nullptr);
  // The three tables pile up on the stack, which does no harm because MethodOf looks only at the
  // topmost one.
  PushSceneObject(state, &animated);
  EXPECT_EQ(MethodOf(state, "color_map"), GroupMethod(lua_scene::anim_sprite_methods, "color_map"));
  PushSceneObject(state, &flare);
  EXPECT_EQ(MethodOf(state, "color_map"), GroupMethod(lua_scene::flare_methods, "color_map"));
  PushSceneObject(state, &sprite);
  EXPECT_EQ(MethodOf(state, "color_map"), GroupMethod(lua_scene::sprite_methods, "color_map"));
  // Without this difference the comparisons for flare and sprite could pass even if no method had
  // been replaced.
  EXPECT_NE(GroupMethod(lua_scene::sprite_methods, "color_map"), GroupMethod(lua_scene::flare_methods, "color_map"));
}

TEST_F(LuaScene, PushEntityDispatchesByClass)
{
  camera_c camera("c");
  light_c light("l");
  bone_c bone("b");
  entity_c plain("e");
  // A bone and a plain entity have no table of their own here, so they are expected to push
  // nothing, just like a null pointer.
  const std::pair<entity_c*, const char*> cases[] = {
      {&camera, "camera"}, {&light, "light"}, {&bone, nullptr}, {&plain, nullptr}, {nullptr, nullptr}};
  for (const auto& [entity, class_name] : cases) {
    // The result is the number of values pushed, as a native Lua function would return it.
    const int pushed = PushEntity(state, entity);
    ASSERT_EQ(pushed, class_name != nullptr ? 1 : 0);
    if (pushed == 0) continue;
    lua_getfield(state, -1, "class");
    EXPECT_STREQ(lua_tostring(state, -1), class_name);
    lua_settop(state, 0);
  }
  // The stack is empty by now, so index 1 refers to no value, and GetThis must answer null for it.
  EXPECT_EQ(GetThis(state, 1), nullptr);
}

// Items of a group: cameras "Front" and "back", objects "Alpha", "beta", "Gamma".
class LuaSceneItems : public LuaScene {
protected:
  void SetUp() override
  {
    // The order of adding sets the positions used by the scripts: camera 0 is "Front" and 1 is
    // "back"; objects 0, 1 and 2 are "Alpha", "beta" and "Gamma".
    group.AddCamera(new camera_c("Front"));
    group.AddCamera(new camera_c("back"));
    for (const char* name : {"Alpha", "beta", "Gamma"}) group.AddObject(new null_object_c(name));
    Bind("this", &group);
  }
  aggregate_c group{"group", nullptr};
};

TEST_F(LuaSceneItems, ItemsByPositionOrNameAndCounts)
{
  EXPECT_RUNS("assert(this:objects() == 3 and this:cameras() == 2 and this:lights() == 0)");
  struct case_t {
    const char* call;
    const char* name;  // null: nothing returned
  };
  // Numbers are cut to whole positions, so 2.7 finds object 2, "Gamma". Negative numbers and a
  // missing argument give the first object, but a position past the end gives nothing. Names match
  // in any case of letters.
  const case_t cases[] = {
      {"this:object(0)", "Alpha"},   {"this:object(-3)", "Alpha"},  {"this:object(1)", "beta"},
      {"this:object(2.7)", "Gamma"}, {"this:object(3)", nullptr},   {"this:object('BETA')", "beta"},
      {"this:object('gamma')", "Gamma"}, {"this:object('delta')", nullptr}, {"this:camera(5)", nullptr},
      {"this:camera('BACK')", "back"}, {"this:light(0)", nullptr},   {"this:object()", "Alpha"},
  };
  for (const case_t& test : cases) {
    SCOPED_TRACE(test.call);
    // select('#', ...) counts returned values, which tells a call that returns nothing from one
    // that returns nil.
    if (test.name == nullptr)
      EXPECT_RUNS(std::string("assert(select('#', ") + test.call + ") == 0)");
    else
      EXPECT_RUNS(std::string("assert(") + test.call + ":name() == '" + test.name + "')");
  }
}

TEST_F(LuaSceneItems, TablesOfOneObjectShareItsThis)
{
  // Two lookups of one object build two tables, so comparing the tables says they differ. Scripts
  // have to compare the "this" fields to learn whether both mean the same object.
  EXPECT_RUNS("local a, b = this:object(1), this:object('beta') assert(a ~= b and a.this == b.this)");
  EXPECT_RUNS("assert(this:object(0).class == 'null_object' and this.class == 'aggregate')");
}

TEST_F(LuaSceneItems, MethodsRefuseObjectsOfAnotherClassOrNone)
{
  // Becomes object 3, after the three from SetUp, and supplies a mesh and a material for the calls
  // below.
  auto* geometry = new geom_object_c("geometry", nullptr);
  geometry->AddMesh(MakeMesh("mesh"));
  geometry->AddMaterial(new material_c("paint", nullptr));
  group.AddObject(geometry);
  // Most scripts call with a dot and pass the receiver by hand, which allows a wrong one. The
  // receiver counts as argument 1, so the mesh given to add_object is reported as argument 2.
  const std::pair<const char*, const char*> cases[] = {
      {"this.add_object(this, this:object(3):mesh(0))", "argument 2: null_object object expected, got mesh"},
      {"this.dissolve(this:object(3):material(0), 1)", "argument 1: null_object object expected, got material"},
      {"this:object(3).meshes(this)", "geom_object object expected, got aggregate"},
      {"this.add_camera(this, this:object(0))", "camera object expected"},
      {"this.position({}, {1, 2, 3})", "not an object of this script"},
      {"this.position(5)", "argument 1: entity object expected"},
      {"this.position({this = 1})", "not an object of this script"},
      {"this:object(3):material(0).luminosity(this, 1)", "material object expected, got aggregate"},
  };
  for (const auto& [script, message] : cases) EXPECT_FAILS_WITH(script, message);
  // The error names where the script called the method.
  EXPECT_FAILS_WITH("\nthis:object(3).meshes(this)", "\"test\"]:2: argument 1");
  EXPECT_EQ(geometry->dissolve, 0.0f);
}

TEST_F(LuaSceneItems, AddingAnObjectThatHasAnOwnerIsRefused)
{
  aggregate_c other("other", nullptr);
  Bind("other", &other);
  // An object has one owner at a time; it must be removed from its group before another can take
  // it. Adding it again to the same group is refused as well.
  EXPECT_FAILS_WITH("other:add_object(this:object(0))", "already belongs to the scene");
  EXPECT_FAILS_WITH("this:add_object(this:object(0))", "already belongs to the scene");
  EXPECT_FAILS_WITH("this:add_object(this)", "cannot be put into itself");
  // A refused call leaves both groups as they were.
  EXPECT_EQ(other.GetObjects().size(), 0u);
  EXPECT_EQ(group.GetObjects().size(), 3u);
}

TEST_F(LuaSceneItems, RemovedObjectsMoveOrAreDestroyedWithTheState)
{
  aggregate_c other("other", nullptr);
  Bind("other", &other);
  // Moved: removed from one group, added to another.
  EXPECT_RUNS("local a = this:object('Alpha') this:remove_object(a) assert(this:objects() == 2) other:add_object(a)");
  // "Alpha" has left a group of three, and the same object now belongs to the other group.
  ASSERT_EQ(other.GetObjects().size(), 1u);
  EXPECT_EQ(other.GetObjects()[0]->name, "Alpha");
  // Removed and kept by the script: still usable until the state closes.
  EXPECT_RUNS("removed = this:object('beta') this:remove_object(removed) removed:dissolve(0.5)");
  // "removed" is a global, not a local, so it outlives the script that set it and this second
  // script can still read the 0.5.
  EXPECT_RUNS("assert(removed:dissolve() == 0.5)");
  // Removing what the group does not hold changes nothing.
  EXPECT_RUNS("this:remove_object(other:object(0)) assert(other:objects() == 1)");
  EXPECT_RUNS("this:remove_camera(this:camera(1)) assert(this:cameras() == 1)");
  // Of three objects "Alpha" has moved and "beta" was removed, which leaves "Gamma".
  EXPECT_EQ(group.GetObjects().size(), 1u);
  Close();  // destroys "beta" and the camera (the leak check would see them otherwise)
}

TEST_F(LuaSceneItems, LinksJoinChildrenOfTheGroupOnly)
{
  aggregate_c other("other", nullptr);
  other.AddObject(new null_object_c("stranger"));
  Bind("other", &other);
  // With two arguments entity_parent sets the link and returns the new parent; with one it only
  // reads it. An explicit nil clears the link, and then nothing is returned.
  EXPECT_RUNS("local p = this:entity_parent(this:object(1), this:object(0)) assert(p:name() == 'Alpha')");
  EXPECT_EQ(group.GetObjects()[1]->parent, group.GetObjects()[0]);
  EXPECT_RUNS("assert(this:entity_parent(this:object(1)):name() == 'Alpha')");
  EXPECT_RUNS("assert(select('#', this:entity_parent(this:object(1), nil)) == 0)");
  EXPECT_FAILS_WITH("this:entity_parent(this:object(1), other:object(0))", "not a child of the group");
  EXPECT_FAILS_WITH("this:entity_target(other:object(0), this:object(0))", "not a child of the group");
  // The two flags after the target choose heading and pitch separately. With false and true only
  // pitch follows the target.
  EXPECT_RUNS("assert(this:entity_target(this:object(2), this:camera(0), false, true):name() == 'Front')");
  const entity_c& aimed = *group.GetObjects()[2];
  EXPECT_EQ(aimed.target, group.GetCameras()[0]);
  // Masking with both flags also proves that the heading flag is off, not just that the pitch flag
  // is on.
  EXPECT_EQ(aimed.GetEntityFlags() & (entity_heading_at_target | entity_pitch_at_target), entity_pitch_at_target);
  // Removing the target clears the link to it.
  EXPECT_RUNS("this:remove_camera(this:camera(0)) assert(select('#', this:object(2):target()) == 0)");
}

} // namespace
