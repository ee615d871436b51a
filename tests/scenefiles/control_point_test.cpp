/*
 * Checks how control points and model-placing objects behave when probed, saved, loaded, cloned
 * and given a visual. Activation is asked of a bare point with two positions, so those tests need
 * no scene. The storage tests fill one object, turn it into bytes with SaveObject and read them
 * into a fresh one, so a value that survives must have gone through the bytes. The visual test
 * uses a parameter sheet in two steps: fill it from the object, then apply the edited sheet back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "chunk_records.h"
#include "document_fixtures.h"
#include "foundation/file_error.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scenefiles/control_point_object.h"
#include "scenefiles/sprite_object.h"
#include "scenefiles/vob_object.h"
#include "support/memory_access.h"

using velmora_test::LoadObject;
using velmora_test::SaveObject;

namespace {

TEST(ControlPointTest, ActivationFollowsTheShape)
{
  struct case_t {
    const char* what;
    int type;
    float size;
    vector3_c from;
    vector3_c to;
    bool activated;
  };
  // Each row gives type, size and the two ends of a move. Types 0 and 1 test the starting position
  // with a strict comparison: distance 1 at size 1 fails even though the move ends at the centre.
  // The cylinder ignores height, so (1, 500, 1) counts as about 1.41 from the axis, below 2. The
  // ring needs a crossing from +z to -z within its radius. An unknown type yields false whatever
  // the size.
  const case_t cases[] = {
      {"inside the sphere", 0, 1.0f, {0.5f, 0.0f, 0.0f}, {9.0f, 9.0f, 9.0f}, true},
      {"on the sphere", 0, 1.0f, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, false},
      {"high in the cylinder", 1, 2.0f, {1.0f, 500.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, true},
      {"beside the cylinder", 1, 2.0f, {2.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, false},
      {"through the ring forwards", 2, 1.0f, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -1.0f}, true},
      {"through the ring backwards", 2, 1.0f, {0.0f, 0.0f, -1.0f}, {0.0f, 0.0f, 1.0f}, false},
      {"beside the ring", 2, 1.0f, {3.0f, 0.0f, 1.0f}, {3.0f, 0.0f, -1.0f}, false},
      {"unknown type", 5, 100.0f, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, false},
  };
  for (const case_t& c : cases) {
    control_point_object_c point;
    point.type = c.type;
    point.size = c.size;
    // The row's text is streamed into the failure message, since the loop carries on and one line
    // number serves all rows.
    EXPECT_EQ(point.TestActivation(c.from, c.to), c.activated) << c.what;
  }
}

TEST(ControlPointTest, TurnedRingIsCrossedAlongItsOwnAxis)
{
  control_point_object_c point;
  point.type = control_point_object_c::activation_ring;
  point.position = vector3_c(10.0f, 0.0f, 0.0f);
  // A quarter turn of heading swings the ring's own z axis onto world x. Moving from x 11 to x 9
  // past the centre at 10 then goes from +1 to -1 along that axis, which is a forward crossing.
  point.rotation = euler_c(1.5707964f, 0.0f, 0.0f);  // facing +x
  EXPECT_TRUE(point.TestActivation(vector3_c(11.0f, 0.0f, 0.0f), vector3_c(9.0f, 0.0f, 0.0f)));
  // This move runs within the turned ring's plane. It would cross an unturned ring forwards, so it
  // catches a test that ignores the rotation.
  EXPECT_FALSE(point.TestActivation(vector3_c(10.0f, 0.0f, 1.0f), vector3_c(10.0f, 0.0f, -1.0f)));
}

TEST(ControlPointTest, SavedPointKeepsSettingsAndUserParameters)
{
  control_point_object_c saved;
  saved.name = "gate";
  saved.position = vector3_c(1.0f, 2.0f, 3.0f);
  saved.order = 4;
  saved.type = control_point_object_c::activation_cylinder;
  saved.size = 12.0f;
  saved.counter = 3;
  saved.speed = 50.0f;
  saved.angle_tolerance = 0.5f;
  saved.identifier = 77;
  saved.script = "scripts\\gate.lua";
  std::unique_ptr<parameter_c> note = CreateParameter(parameter_type_string);
  note->name = "note";
  saved.parameters.push_back(std::move(note));
  const std::string bytes = SaveObject(saved);
  // The tag of an envelope list must not occur in the bytes of a control point.
  EXPECT_EQ(bytes.find("Envs"), std::string::npos);

  control_point_object_c loaded;
  LoadObject(loaded, bytes);
  EXPECT_EQ(loaded.name, "gate");
  EXPECT_EQ(loaded.position, vector3_c(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(loaded.order, 4);
  // The raw number pins the stored value of activation_cylinder, so reordering the enumerators
  // would show up here.
  EXPECT_EQ(loaded.type, 1);
  EXPECT_EQ(loaded.size, 12.0f);
  EXPECT_EQ(loaded.counter, 3);
  EXPECT_EQ(loaded.speed, 50.0f);
  EXPECT_EQ(loaded.angle_tolerance, 0.5f);
  EXPECT_EQ(loaded.identifier, 77);
  EXPECT_EQ(loaded.script, "scripts\\gate.lua");
  // Fatal on purpose: the next line indexes the list.
  ASSERT_EQ(loaded.parameters.size(), 1u);
  EXPECT_EQ(loaded.parameters[0]->name, "note");

  // Other kinds do not store their user parameters.
  sprite_object_c sprite;
  // The sprite carries one user parameter into the save, and the loaded copy must come back with
  // none.
  sprite.CreateEnvelopes();
  sprite.parameters.push_back(CreateParameter(parameter_type_int));
  sprite_object_c sprite_loaded;
  LoadObject(sprite_loaded, SaveObject(sprite));
  EXPECT_TRUE(sprite_loaded.parameters.empty());
}

TEST(ControlPointTest, VisualIsALineGeometryNamedAfterThePoint)
{
  // Declared before the point, so it is destroyed after it.
  aggregate_c world("world", nullptr);
  control_point_object_c point;
  point.name = "gate";
  point.type = control_point_object_c::activation_ring;
  point.BuildVisual(&world, nullptr);
  geom_object_c* shape = dynamic_cast<geom_object_c*>(point.visual);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->name, "gate");
  ASSERT_EQ(shape->GetMeshCount(), 1);
  EXPECT_EQ(shape->GetMesh(0)->name, "gate_msh");
  ASSERT_EQ(shape->GetMaterialCount(), 1);
  EXPECT_EQ(shape->GetMaterial(0)->name, "gate_mat");
  EXPECT_EQ(shape->GetMaterial(0)->luminosity, 1.0f);
  // Comparing the whole list shows that the visual was added to the world once and that nothing
  // else was added.
  EXPECT_EQ(world.GetObjects(), std::vector<null_object_c*>{shape});

  // Changing the sheet rebuilds the same visual, which stays in the world.
  parameter_list_t sheet;
  // With false the sheet is filled from the object; with true, below, the edited values are
  // written back.
  point.ExchangeParameters(sheet, false);
  ASSERT_EQ(sheet[0]->name, "Type");
  static_cast<parameter_enum_c&>(*sheet[0]).value = control_point_object_c::activation_sphere;
  point.ExchangeParameters(sheet, true);
  EXPECT_EQ(point.type, 0);
  // The same address means the geometry was rebuilt in place. Pointers held elsewhere, such as the
  // world's list, stay valid, and the counts below show that the old mesh was replaced and not
  // joined by a second one.
  EXPECT_EQ(point.visual, shape);
  EXPECT_EQ(shape->GetMeshCount(), 1);
  EXPECT_EQ(world.GetObjects().size(), 1u);
}

TEST(VobObjectTest, LoadsItsModelPlacedLikeTheObject)
{
  velmora_test::memory_reader_c reader;
  // The reader is not handed to LoadObject, so it has to stay in scope while the objects below
  // load the model by its path.
  reader.AddFile("models\\lamp.k7s", velmora_test::NodeFile("lamp"));
  vob_object_c saved;
  saved.name = "street lamp";
  saved.position = vector3_c(5.0f, 0.0f, 1.0f);
  saved.scale = vector3_c(2.0f, 2.0f, 2.0f);
  saved.file = "models\\lamp.k7s";
  // No visual is given to the saved object. The one found after loading therefore comes from the
  // model path.
  saved.CreateEnvelopes();
  vob_object_c loaded;
  LoadObject(loaded, SaveObject(saved));
  EXPECT_EQ(loaded.file, "models\\lamp.k7s");
  ASSERT_NE(loaded.visual, nullptr);
  // The visual keeps the node name from the model file, not the object's "street lamp", while its
  // position and scale come from the object.
  EXPECT_EQ(loaded.visual->name, "lamp");
  EXPECT_EQ(loaded.visual->position, vector3_c(5.0f, 0.0f, 1.0f));
  EXPECT_EQ(loaded.visual->scale, vector3_c(2.0f, 2.0f, 2.0f));

  std::unique_ptr<parameter_object_c> copy = loaded.Clone();
  ASSERT_NE(copy->visual, nullptr);
  // The clone must have a visual of its own instead of sharing the pointer.
  EXPECT_NE(copy->visual, loaded.visual);
  EXPECT_EQ(static_cast<vob_object_c&>(*copy).file, "models\\lamp.k7s");
  EXPECT_EQ(copy->position, vector3_c(5.0f, 0.0f, 1.0f));

  // Saving records just the path, so the file's absence surfaces on loading, as an exception and
  // not as an object without a visual.
  saved.file = "models\\gone.k7s";
  vob_object_c missing;
  EXPECT_THROW(LoadObject(missing, SaveObject(saved)), file_error_c);
}

} // namespace
