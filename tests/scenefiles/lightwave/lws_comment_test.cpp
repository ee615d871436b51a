/*
 * Checks that comment lines in a scene text run as script calls on the item they follow. The tests
 * read the effect from the visibility flag and the ambient intensity, and failures from the log
 * that the fixture's renderer keeps.
 */
#include <gtest/gtest.h>

#include "lws_fixture.h"

namespace {

class LwsComments : public lws_fixture_c {};

} // namespace

TEST_F(LwsComments, CommentsRunOnTheObjectOrThroughTheCameraOnTheScene)
{
  auto scene = Load(V3("// ambient_intensity(0.1)\n"
                       "AddNullObject [geom_object]Hidden\n// visible(false)\n"
                       "AddNullObject [geom_object]Shown\n// this:visible(true)\n"
                       "AddLight\nLightName Lamp\n// this:visible(false)\n"
                       "AddCamera\nCameraName Eye\n// ambient_intensity(0.25)\n"
                       "AddNullObject [geom_object]Again\nAddBone\nBoneName B\n// visible(false)\n"));
  const auto& objects = scene->GetObjects();
  ASSERT_EQ(objects.size(), 3u);
  // The call works bare, as here, and with "this:" in front, as on the second object.
  EXPECT_EQ(objects[0]->GetFlags() & object_visible, 0u);
  EXPECT_NE(objects[1]->GetFlags() & object_visible, 0u);
  // Comments of bones, lights and before any item are read and not run.
  EXPECT_NE(objects[2]->GetFlags() & object_visible, 0u);
  // 0.25 is the camera's value; the 0.1 given before any item had no effect.
  EXPECT_FLOAT_EQ(scene->ambient_intensity, 0.25f);
  EXPECT_EQ(LogText(), "");
}

TEST_F(LwsComments, AFailingCommentIsLoggedAndReadingGoesOn)
{
  auto scene = Load(V3("AddNullObject Broken\n// visible(\n"
                       "AddNullObject Failing\n// no_such_method(1)\n"
                       "AddNullObject After\n"));
  EXPECT_EQ(scene->GetObjects().size(), 3u);
  const std::string log = LogText();
  // A log entry names the scene, the object and the script text in brackets. The message after
  // them is left open, so its wording may change.
  EXPECT_NE(log.find("[test] [Broken] [visible(] "), std::string::npos) << log;
  EXPECT_NE(log.find("[test] [Failing] [no_such_method(1)] "), std::string::npos) << log;
}

TEST_F(LwsComments, EachCommentRunsInAStateOfItsOwn)
{
  // Were the state shared, "remembered" would still be 5 for B, the comparison would give false
  // and B would be hidden.
  auto scene = Load(V3("AddNullObject [geom_object]A\n// this:visible(true) remembered = 5\n"
                       "AddNullObject [geom_object]B\n// this:visible(remembered == nil)\n"));
  EXPECT_NE(scene->GetObjects().at(1)->GetFlags() & object_visible, 0u);
  EXPECT_EQ(LogText(), "");
}
