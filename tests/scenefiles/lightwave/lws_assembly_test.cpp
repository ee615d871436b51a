/*
 * Checks how the object entries of a LightWave scene text turn into scene objects. The tests put
 * any files a scene refers to into the fixture's memory reader first, then write the scene text
 * with V3 and load it through Load, or through LoadCause when an error is expected. What comes out
 * is judged by class, name and number of objects, or by the cause and path of the error. Colour
 * conversion and the lookup of a class word are also called directly, without a scene.
 */
#include <gtest/gtest.h>

#include <typeindex>
#include <typeinfo>

#include "lws_fixture.h"
#include "scene/aggregate.h"
#include "scene/anim_sprite.h"
#include "scene/emitter.h"
#include "scene/flare.h"
#include "scene/forest.h"
#include "scene/geom_object.h"
#include "scene/sky_box.h"
#include "scene/sprite.h"
#include "scene/terrain.h"
#include "scene/trail.h"
#include "scene/water.h"
#include "scenefiles/lightwave/lws_assembly.h"
#include "scenefiles/lwo_builder.h"

using namespace lwo_bytes;

namespace {

class LwsAssembly : public lws_fixture_c {};

} // namespace

TEST_F(LwsAssembly, BracketedClassWordsMakeObjectsOfThatClass)
{
  struct case_t {
    const char* name;
    std::type_index type;
  };
  const case_t cases[] = {
      {"[sprite]Smoke", typeid(sprite_c)},        {"[Sprite]x", typeid(sprite_c)},
      {"[null_object]n", typeid(null_object_c)},  {"[aggregate]a", typeid(aggregate_c)},
      {"[scene]s", typeid(scene_c)},              {"[GEOM_OBJECT]g", typeid(geom_object_c)},
      {"[anim_sprite]a", typeid(anim_sprite_c)},  {"[flare]f", typeid(flare_c)},
      {"[emitter]e", typeid(emitter_c)},          {"[trail]t", typeid(trail_c)},
      {"[sky_box]s", typeid(sky_box_c)},          {"[terrain]t", typeid(terrain_c)},
      {"[water]w", typeid(water_c)},              {"[forest]f", typeid(forest_c)},
      // Unknown words, nothing after the bracket, no closing bracket: plain
      // null objects.
      {"[spark]x", typeid(null_object_c)},        {"[sprite]", typeid(null_object_c)},
      {"[sprite", typeid(null_object_c)},         {"[]x", typeid(null_object_c)},
  };
  for (const case_t& test : cases) {
    // A fresh scene per case keeps the names apart, so no number is added and the whole text,
    // brackets included, must come back as the name.
    auto scene = Load(V3(std::string("AddNullObject ") + test.name + "\n"));
    ASSERT_EQ(scene->GetObjects().size(), 1u);
    const null_object_c* object = scene->GetObjects()[0];
    // typeid of the dereferenced object gives its exact class; a dynamic_cast would also accept a
    // class derived from the expected one.
    EXPECT_EQ(std::type_index(typeid(*object)), test.type) << test.name;
    EXPECT_EQ(object->name, test.name);
  }
  // A name without a bracketed word gives null rather than a plain object. The unique_ptr frees
  // the object should one be made after all.
  std::unique_ptr<null_object_c> none(CreateNamedObject("Plain", &renderer));
  EXPECT_EQ(none, nullptr);
}

TEST_F(LwsAssembly, AngleBracketsLoadAnObjectFile)
{
  files.AddFile("scenes\\data\\debug\\cube.lwo",
                Form("LWO2", Layer(0, "box") + Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + Faces({{0, 1, 2}})));
  // Both scenes lie in "scenes", so the same relative name leads each of them to the one cube
  // file.
  files.AddFile("scenes\\inner.lws", V3("AddNullObject Pivot\nAddNullObject <data\\debug\\cube.lwo>\n"));
  auto scene = Load(V3("AddNullObject <data\\debug\\cube.lwo>\nAddNullObject <inner.lws>\n"));
  ASSERT_EQ(scene->GetObjects().size(), 2u);
  // The name is the file's, without folder and extension; the layer name "box" plays no part.
  EXPECT_EQ(scene->GetObjects()[0]->name, "cube");
  EXPECT_NE(dynamic_cast<geom_object_c*>(scene->GetObjects()[0]), nullptr);
  // A scene file nested as an object, its own names resolving next to it.
  auto* inner = dynamic_cast<scene_c*>(scene->GetObjects()[1]);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->name, "inner");
  EXPECT_EQ(inner->GetObjects().size(), 2u);

  // A missing file keeps its own cause and is not turned into invalid data.
  EXPECT_EQ(LoadCause(V3("AddNullObject <nothing.lwo>\n")), file_error_c::cause_does_not_exist);
}

TEST_F(LwsAssembly, ScenesThatNameThemselvesFailInsteadOfRecursing)
{
  // Itself.
  EXPECT_EQ(LoadCause(V3("AddNullObject A\nAddNullObject <test.lws>\n")), file_error_c::cause_invalid_data);
  EXPECT_EQ(error_path, path);

  // A circle of two, the second of the older version.
  files.AddFile("scenes\\b.lws", V1("AddNullObject B\n"));
  // b.lws holds just a null object and loads; it is the second line, where a.lws names itself,
  // that must fail. The error then carries the path of a.lws and not that of the outer scene.
  files.AddFile("scenes\\a.lws", V3("AddNullObject <b.lws>\nAddNullObject <a.lws>\n"));
  EXPECT_EQ(LoadCause(V3("AddNullObject <a.lws>\n")), file_error_c::cause_invalid_data);
  EXPECT_EQ(error_path, "scenes\\a.lws");

  // A chain deeper than the readers allow, each file naming a new one.
  for (int k = 0; k < 40; ++k)
    files.AddFile("scenes\\deep" + std::to_string(k) + ".lws",
                  V3("AddNullObject <deep" + std::to_string(k + 1) + ".lws>\n"));
  // deep39 names deep40, which was never added. Without a depth limit the chain would end in
  // cause_does_not_exist, so invalid data shows that the limit was met first.
  EXPECT_EQ(LoadCause(V3("AddNullObject <deep0.lws>\n")), file_error_c::cause_invalid_data);

  // Nothing is left marked: the same files load again.
  files.AddFile("scenes\\leaf.lws", V3("AddNullObject Leaf\n"));
  // Naming one file twice side by side is no circle: a file counts as being read only until its
  // own load ends.
  auto scene = Load(V3("AddNullObject <leaf.lws>\nAddNullObject <leaf.lws>\n"));
  EXPECT_EQ(scene->GetObjects().size(), 2u);
}

TEST_F(LwsAssembly, ColoursFromRgbDivideEachByteBy255)
{
  EXPECT_EQ(ColorFromRgb(0xFF0000), vector3_c(1, 0, 0));
  // Red is the highest byte: 0x4F is 79, 0x14 is 20 and 0x0A is 10.
  const vector3_c ring = ColorFromRgb(0x4F140A);
  EXPECT_FLOAT_EQ(ring.x, 79.0f / 255.0f);
  EXPECT_FLOAT_EQ(ring.y, 20.0f / 255.0f);
  EXPECT_FLOAT_EQ(ring.z, 10.0f / 255.0f);
}

TEST_F(LwsAssembly, NameRulesRenumberNamesMadeEqualBySuffixes)
{
  // "A (2)" meets the "A (2)" the first step makes; both are numbered again.
  auto scene = Load(V3("AddNullObject A\nAddNullObject a\nAddNullObject A (2)\nAddNullObject B\n"));
  // Names are compared without regard to case but keep their spelling. "A" and "a" first become "A
  // (1)" and "a (2)"; the latter now equals the third object's "A (2)", so these two get " (1)"
  // and " (2)" on top. "B" is alone and stays as it is.
  const auto& objects = scene->GetObjects();
  ASSERT_EQ(objects.size(), 4u);
  EXPECT_EQ(objects[0]->name, "A (1)");
  EXPECT_EQ(objects[1]->name, "a (2) (1)");
  EXPECT_EQ(objects[2]->name, "A (2) (2)");
  EXPECT_EQ(objects[3]->name, "B");
}
