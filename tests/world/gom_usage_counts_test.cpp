// The usage record counts a game-object class when one of its objects
// enters the world (added to the manager, or spawned by the generated
// group), not when the level's start makes objects for the reserve pool.
#include "world/gom.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/usage_recording.h"
#include "world/object_factory.h"
#include "world_fixtures.h"

namespace {

std::vector<std::string> lifecycle;

basic_game_object_c* CreateProbe(const creation_params_t& _params)
{
  auto* object = new world_test::probe_object_c(&lifecycle);
  object->Init(_params);
  return object;
}

const class_id_t plane_class = MakeClassId("tgup");
const class_id_t cloud_class = MakeClassId("tguc");
const class_id_t type_a = MakeClassId("typa");

class GameObjectUsageCounts : public ::testing::Test {
protected:
  velmora_test::usage_recording_c recording;
  static void SetUpTestSuite()
  {
    object_factory_c& factory = object_factory_c::GetInstance();
    factory.RegisterClass(plane_class, {0, CreateProbe, generation_never});
    factory.RegisterClass(cloud_class, {0, CreateProbe, generation_always});
  }
  void SetUp() override
  {
    gom.CreateOctree({-100.0f, -100.0f, -100.0f}, {100.0f, 100.0f, 100.0f}, 3);
  }
  int Add(class_id_t _class)
  {
    object_desc_t desc;
    desc.class_id = _class;
    desc.param_id = type_a;
    desc.position = vector3_c(1.0f, 2.0f, 3.0f);
    desc.scale = 1.0f;
    return gom.AddGameObject(desc, 0);
  }

  gom_c gom;
};

} // namespace

TEST_F(GameObjectUsageCounts, ClassesCountWhenTheirObjectsEnterTheWorld)
{
  gom.ReserveObjects(plane_class, type_a, 2);
  gom.ReserveObjects(cloud_class, type_a, 1);
  EXPECT_EQ(usage_record_c::Describe(), "");

  // Two from the pool, one made anew.
  for (int i = 0; i < 3; ++i)
    ASSERT_GT(Add(plane_class), 0);
  // A generated class waits as an entry until it is spawned.
  const int entry = Add(cloud_class);
  ASSERT_LT(entry, 0);
  EXPECT_EQ(usage_record_c::Describe(), "class tgup 3\n");
  ASSERT_NE(gom.GetGameObject(entry), nullptr);
  EXPECT_EQ(usage_record_c::Describe(), "class tguc 1\nclass tgup 3\n");
}
