/*
 * Builds big planes from short parameter texts and checks them as the sum of their parts, which
 * are buildings with their own energy and shield. A plane creates its parts when it is made; each
 * Update then passes its team down, adds up what the parts have left, drops removed ones and moves
 * everything along the path. Changes to a part therefore show on the plane only after the next
 * Update. Parts without an id take the next number from a counter shared by all planes.
 */
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actor_fixtures.h"
#include "actors/big_plane.h"
#include "actors/building.h"
#include "scenefiles/walk_path.h"

using actors_test::actor_fixture_c;

namespace {

const class_id_t big_plane_class = MakeClassId("bigp");

class big_plane_fixture_c : public actor_fixture_c {
protected:
  big_plane_fixture_c()
  {
    // The counter outlives a single test, so it starts afresh here; otherwise ids such as "0001"
    // would depend on the tests run before.
    big_plane_c::ResetPartIds();
    level->AddModel("models\\hull.k7s", world_test::CubeObject(2.0f).release());
    DefinePart("hull", "start_energy 10\nstart_shield 4\n");
    DefinePart("engi", "start_energy 5\n");
  }
  // A part type is a parameter set naming a model and a text file, and both must exist before a
  // plane using the type is made.
  void DefinePart(const char* _type, const std::string& _text)
  {
    const std::string file = std::string("data\\") + _type + ".txt";
    param_set_c& set = Set("buil", _type);
    set.AddString(param_id_geom, "models\\hull.k7s");
    set.AddString(param_id_scr, file.c_str());
    files->AddFile(file, _text);
  }
  void DefinePlane(const char* _type, const std::string& _text)
  {
    const std::string file = std::string("data\\") + _type + ".txt";
    Set("bigp", _type).AddString(param_id_scr, file.c_str());
    files->AddFile(file, _text);
  }
  big_plane_c* Make(const char* _type, const vector3_c& _position)
  {
    return MakeObject<big_plane_c>(big_plane_class, _type, _position);
  }
  // An unknown id makes at() throw, while a part that is not a building gives null.
  building_c* Part(big_plane_c* _plane, const char* _id)
  {
    return dynamic_cast<building_c*>(_plane->GetSubObjects().at(MakeClassId(_id)).object);
  }

  // The two hulls have no id and get numbers; the engine is named "engi", and the plane needs it
  // to fly.
  static constexpr const char* bomber_text = "add_subobject buil_ding hull\n"
                                             "add_subobject buil_ding engi engi\n"
                                             "add_subobject buil_ding hull\n"
                                             "speed 50\n";
};

TEST_F(big_plane_fixture_c, PartIdsSkipEveryNine)
{
  std::vector<std::string> ids;
  // Nineteen draws cover both jumps: from 0008 to 0010 and from 0018 to 0020.
  for (int i = 0; i < 19; ++i)
    ids.push_back(big_plane_c::TakeNextPartId().GetStdString());
  EXPECT_EQ(ids[0], "0001");
  EXPECT_EQ(ids[7], "0008");
  EXPECT_EQ(ids[8], "0010");
  EXPECT_EQ(ids[16], "0018");
  EXPECT_EQ(ids[17], "0020");
  for (const std::string& id : ids)
    EXPECT_EQ(id.find('9'), std::string::npos) << id;
}

TEST_F(big_plane_fixture_c, BuildsItsPartsAndSumsTheirDurability)
{
  DefinePlane("bomb", bomber_text);
  big_plane_c* plane = Make("bomb", vector3_c(10.0f, 200.0f, 0.0f));
  ASSERT_NE(plane, nullptr);
  const big_plane_c::parts_t& parts = plane->GetSubObjects();
  ASSERT_EQ(parts.size(), 3u);
  std::vector<std::string> texts;
  for (const auto& [id, part] : parts)
    texts.push_back(part.id_text.GetStdString());
  // The list is not in the order of creation: the engine was second. Having its own id, it used up
  // no number, so the second hull is 0002.
  EXPECT_EQ(texts, (std::vector<std::string>{"0001", "0002", "engi"}));
  // Energy is 10 + 5 + 10. Only the hulls have a shield, 4 each.
  EXPECT_FLOAT_EQ(plane->start_energy, 25.0f);
  EXPECT_FLOAT_EQ(plane->start_shield, 8.0f);
  EXPECT_FLOAT_EQ(plane->shield_loss, 0.0f);
  // The first part stands for the whole plane.
  EXPECT_TRUE(Part(plane, "0001")->IsOwnerTarget());
  EXPECT_EQ(Part(plane, "0001")->GetOwner(), plane);
  EXPECT_FALSE(Part(plane, "engi")->IsOwnerTarget());
  EXPECT_EQ(Part(plane, "engi")->GetOwner(), plane);
  // Each part's box is centred on the part: the parts stand at the plane.
  EXPECT_EQ(Part(plane, "engi")->GetPosition(), vector3_c(10.0f, 200.0f, 0.0f));

  plane->SetTeam(-2);
  plane->Update(0.1f);
  EXPECT_EQ(Part(plane, "0002")->GetTeam(), -2);
  Part(plane, "0002")->Hit(vector3_c(), 7.0f, nullptr);
  plane->Update(0.2f);
  // 4 off the part's shield, 3 off its energy.
  EXPECT_FLOAT_EQ(plane->energy, 22.0f);
  // 3 of 25 energy are lost, a destruction of 0.12, and 4 of 8 shield, a loss of one half.
  EXPECT_NEAR(plane->destruction, 1.0f - 22.0f / 25.0f, 1e-6f);
  EXPECT_NEAR(plane->shield_loss, 0.5f, 1e-6f);
}

TEST_F(big_plane_fixture_c, APartIdTwiceFails)
{
  // The two parts differ in type, but the shared id alone is enough to refuse the plane.
  ExpectCreationErrors("bigp",
                       {{"add_subobject buil_ding hull engi\nadd_subobject buil_ding engi engi\n",
                         "Subobj ID: engi not unique!"}},
                       [this](const char* _type, const std::string& _text) { DefinePlane(_type, _text); });
}

TEST_F(big_plane_fixture_c, FliesAlongItsPathUntilItsEngineIsDestroyed)
{
  DefinePlane("bomb", bomber_text);
  big_plane_c* plane = Make("bomb", vector3_c(0.0f, 100.0f, 0.0f));
  walk_path_c path;
  path.position = vector3_c(0.0f, 100.0f, 0.0f);
  for (int axis = 0; axis < 3; ++axis) {
    for (int i = 0; i < 2; ++i) {
      envelope_key_t key;
      // Key times run from 0 to 1 over the whole path, not in seconds: 1000 long at a speed of 50
      // takes 20 s.
      key.time = static_cast<float>(i);
      key.value = axis == 0 ? 1000.0f * static_cast<float>(i) : 0.0f;
      key.shape = envelope_shape_linear;
      path.path[axis]->keys.push_back(key);
    }
  }
  path.path_length = 1000.0f;

  // Without a path it stays where it was made.
  float time = 0.0f;
  plane->Update(time);
  for (int i = 0; i < 10; ++i)
    plane->Update(time += 0.2f);
  EXPECT_EQ(plane->GetPosition(), vector3_c(0.0f, 100.0f, 0.0f));

  plane->SetPath(&path);
  // These 50 updates add 10 s. The 2 s flown without a path count too, which gives 12 s and 600.
  for (int i = 0; i < 50; ++i)
    plane->Update(time += 0.2f);
  // 12 s along the path at 50 per second (the first update counts none).
  EXPECT_NEAR(plane->GetPosition().x, 600.0f, 0.5f);
  EXPECT_NEAR(plane->GetPosition().y, 100.0f, 1e-3f);
  EXPECT_NEAR(Part(plane, "engi")->GetPosition().x, 600.0f, 0.5f);
  for (int i = 0; i < 100; ++i)
    plane->Update(time += 0.2f);
  EXPECT_NEAR(plane->GetPosition().x, 1000.0f, 1e-3f); // 20 s: the end, where it stays

  DefinePlane("bom2", bomber_text);
  big_plane_c* other = Make("bom2", vector3_c(0.0f, 100.0f, 0.0f));
  other->SetPath(&path);
  // The first update only starts the plane's clock; the second moves it.
  other->Update(time);
  other->Update(time += 0.2f);
  const float x = other->GetPosition().x;
  EXPECT_GT(x, 0.0f);
  // The engine has 5 energy and no shield, so this hit destroys it.
  Part(other, "engi")->Hit(vector3_c(), 5.0f, nullptr);
  other->Update(time += 0.2f);
  EXPECT_FLOAT_EQ(other->GetPosition().x, x);
  // Its other parts fight on (ids carry on from the first plane's).
  EXPECT_FALSE(Part(other, "0003")->IsDestroyed());
}

TEST_F(big_plane_fixture_c, RemovedPartsAreForgottenAndAllGoneIsDestroyed)
{
  DefinePlane("bomb", bomber_text);
  big_plane_c* plane = Make("bomb", vector3_c());
  plane->Update(0.0f);
  // Remove leaves the plane's list alone, so looping over it is possible; the entries go in the
  // next Update.
  for (const auto& [id, part] : plane->GetSubObjects())
    part.object->Remove();
  plane->Update(0.1f);
  EXPECT_TRUE(plane->GetSubObjects().empty());
  // With no parts left the remaining energy is 0 of 25, so the destruction is 1.
  EXPECT_FLOAT_EQ(plane->destruction, 1.0f);
  EXPECT_TRUE(plane->IsDestroyed());
}

} // namespace
