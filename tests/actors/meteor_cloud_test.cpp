/*
 * Checks meteors and clouds that live as entries of the level's generated group, and the shape of
 * the demo's cloud model. The fixture registers small stand-alone models and a camera; a test
 * defines a type, spawns one object and then moves the camera, sets clip flags and calls Update
 * with chosen times. Distance to the camera decides collision, fading and removal, so the camera
 * is the main input. The last test uses no level: it loads a puff from the data tree and examines
 * its triangles.
 */
#include <array>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actor_fixtures.h"
#include "actors/cloud.h"
#include "actors/meteor.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/mesh.h"
#include "scene/primitive_set.h"
#include "scenefiles/lightwave_readers.h"
#include "support/memory_access.h"
#include "support/test_data.h"
#include "world/collision_body.h"
#include "world/collision_context.h"

using actors_test::actor_fixture_c;

namespace {

constexpr float tolerance = 1e-4f;
const class_id_t meteor_class = MakeClassId("mete");
const class_id_t cloud_class = MakeClassId("clou");

class generated_fixture_c : public actor_fixture_c {
protected:
  generated_fixture_c()
  {
    level->AddModel("models\\rock.k7s", world_test::CubeObject(2.0f).release());
    level->AddModel("models\\rock_col.k7s", world_test::CubeObject(2.0f).release());
    level->AddModel("fx\\burst.lws", new null_object_c("burst"));
    // The cloud's model is an aggregate with two children, because the fade is checked on each
    // part and not on the whole.
    auto* cloud = new aggregate_c("cloud", nullptr);
    cloud->AddObject(new null_object_c("puff1"));
    cloud->AddObject(new null_object_c("puff2"));
    level->AddModel("models\\cloud.k7s", cloud);
    camera.CalculateWorldTransformation(nullptr);
    level->camera = &camera;
  }

  // Call this before Spawn, which only passes on the type's name. Fading is set between dsst 1000
  // and dsed 3000, so a camera 2000 away is halfway and gives a dissolve of 0.5. Without
  // _with_mass the set has no mass entry at all, which is not the same as a mass of zero.
  void DefineType(const char* _class, const char* _type, const char* _geom, const std::string& _text,
                  bool _with_mass)
  {
    const std::string file = std::string("data\\") + _type + ".txt";
    param_set_c& set = Set(_class, _type);
    set.AddString(param_id_geom, _geom);
    set.AddString(param_id_scr, file.c_str());
    set.AddFloat(param_id_dist, 500.0f);
    set.AddFloat(MakeClassId("dsst"), 1000.0f);
    set.AddFloat(MakeClassId("dsed"), 3000.0f);
    if (_with_mass)
      set.AddFloat(MakeClassId("mass"), 50.0f);
    files->AddFile(file, _text);
  }
  // An entry of the generated group, given its object at once.
  template <typename object_t> object_t* Spawn(class_id_t _class, const char* _type, const vector3_c& _position)
  {
    // A place in the group must be reserved before the object is added. Ids of generated objects
    // are negative, and the expectation below uses this to prove that the object did not become an
    // ordinary one.
    level->objects.ReserveObjects(_class, MakeClassId(_type), 1);
    object_desc_t desc;
    desc.class_id = _class;
    desc.param_id = MakeClassId(_type);
    desc.position = _position;
    const int id = level->objects.AddGameObject(desc, 0);
    EXPECT_LT(id, 0);
    auto* object = dynamic_cast<object_t*>(level->objects.GetGameObject(id));
    EXPECT_NE(object, nullptr);
    return object;
  }
  void MoveCamera(const vector3_c& _position)
  {
    camera.position = _position;
    // Setting the position alone leaves the camera's world transformation as it was, so it is
    // worked out again after each move.
    camera.CalculateWorldTransformation(nullptr);
  }

  // The starting energy of 1 is low enough for a single hit of 2 to destroy the rock.
  static constexpr const char* rock_text = "collision_model models\\rock_col.k7s\n"
                                           "explosion_anim fx\\burst.lws\n"
                                           "start_energy 1\n";
  camera_c camera{"game_camera"};
};

TEST_F(generated_fixture_c, AMeteorKeepsItsMassWithoutAMassParameter)
{
  // The two types differ only in the mass entry, so the default can be told from a value that was
  // read. They share one text and thus one collision file.
  DefineType("mete", "rock", "models\\rock.k7s", rock_text, false);
  DefineType("mete", "pebl", "models\\rock.k7s", rock_text, true);
  meteor_c* rock = Spawn<meteor_c>(meteor_class, "rock", vector3_c(0.0f, 0.0f, 100.0f));
  meteor_c* pebble = Spawn<meteor_c>(meteor_class, "pebl", vector3_c(0.0f, 0.0f, 100.0f));
  EXPECT_FLOAT_EQ(rock->GetMass(), meteor_c::default_mass);
  EXPECT_FLOAT_EQ(pebble->GetMass(), 50.0f);
  // The reported near distance is 100 more than the 500 set by DefineType.
  EXPECT_FLOAT_EQ(rock->GetNearDistance(), 600.0f);
  ASSERT_NE(rock->GetCollisionBody(), nullptr);
  EXPECT_TRUE(rock->GetCollisionBody()->is_static);
  // Rocks of one collision file share its model.
  EXPECT_EQ(rock->GetCollisionBody()->GetModel(), pebble->GetCollisionBody()->GetModel());
  EXPECT_NE(rock->GetOctreeNode(), nullptr);
  EXPECT_EQ(rock->GetModel()->position, vector3_c(0.0f, 0.0f, 100.0f));
}

TEST_F(generated_fixture_c, AMeteorCollidesOnlyNearTheCamera)
{
  DefineType("mete", "rock", "models\\rock.k7s", rock_text, false);
  meteor_c* rock = Spawn<meteor_c>(meteor_class, "rock", vector3_c(0.0f, 0.0f, 350.0f));
  collision_context_c* context = level->collisions->GetContext();
  struct step_t {
    float camera_z;
    bool registered;
  };
  // Between 300 and 400 the meteor keeps what it did.
  const step_t steps[] = {{0.0f, false}, {100.0f, true}, {0.0f, true}, {-100.0f, false}, {0.0f, false}};
  float time = 0.0f;
  for (const step_t& step : steps) {
    MoveCamera(vector3_c(0.0f, 0.0f, step.camera_z));
    // Marks the model as in view for the coming Update. Without it the rock would count as unseen,
    // and unseen time leads to removal.
    rock->GetModel()->SetClipFlags(1);
    rock->Update(time += 0.1f);
    // The distance of 350 occurs three times with different answers: off at first, on after 250,
    // off again after 450. A single threshold could not pass this.
    EXPECT_EQ(context->HasBody(rock->GetCollisionBody()), step.registered) << step.camera_z;
  }
}

TEST_F(generated_fixture_c, AMeteorDissolvesWithTheDistance)
{
  DefineType("mete", "rock", "models\\rock.k7s", rock_text, false);
  meteor_c* rock = Spawn<meteor_c>(meteor_class, "rock", vector3_c());
  struct case_t {
    float distance;
    float dissolve;
  };
  // The near distance is 600; staying within it keeps the meteor.
  const case_t cases[] = {{1100.0f, 0.0f}, {2000.0f, 0.5f}, {3500.0f, 1.0f}};
  for (const case_t& c : cases) {
    // Initializing again gives each case a fresh meteor, so the same Update time can be reused and
    // nothing carries over from the previous distance.
    rock->Initialize(MakeCreationParams(object_desc_t{meteor_class, MakeClassId("rock"), {}, {}, 1.0f}));
    MoveCamera(vector3_c(0.0f, 0.0f, c.distance));
    rock->GetModel()->SetClipFlags(1);
    rock->Update(0.1f);
    EXPECT_NEAR(rock->GetModel()->dissolve, c.dissolve, tolerance) << c.distance;
  }
}

TEST_F(generated_fixture_c, AMeteorTumblesThenDriftsToRest)
{
  DefineType("mete", "rock", "models\\rock.k7s", rock_text, false);
  meteor_c* rock = Spawn<meteor_c>(meteor_class, "rock", vector3_c());
  rock->GetModel()->SetClipFlags(1);
  // Ten units a second for the half second between the updates at 0 and 0.5 gives the x of 5
  // below.
  rock->SetVelocity(vector3_c(10.0f, 0.0f, 0.0f));
  rock->SetCollisionSpin(1.0f, 0.5f);
  rock->LoseControl(1.0f);
  EXPECT_FALSE(rock->GetCollisionBody()->is_static);
  rock->Update(0.0f); // the loss starts now
  rock->Update(0.5f);
  EXPECT_NEAR(rock->GetPosition().x, 5.0f, tolerance);
  // Half the loss has run: the spin counts half.
  EXPECT_NEAR(rock->GetOrientation().heading, 0.25f, tolerance);
  EXPECT_NEAR(rock->GetOrientation().pitch, 0.125f, tolerance);
  EXPECT_NEAR(rock->GetOrientation().bank, -0.25f, tolerance);
  rock->Update(1.5f); // regains control and drifts for the second since
  EXPECT_FALSE(rock->IsOutOfControl());
  // Drifting keeps 1 - 0.5 * seconds of the speed: one second leaves half, 5. The next half second
  // leaves three quarters of that, 3.75.
  EXPECT_NEAR(rock->GetVelocity().x, 10.0f * 0.5f, tolerance);
  rock->Update(2.0f);
  EXPECT_NEAR(rock->GetVelocity().x, 5.0f * 0.75f, tolerance);
  float time = 2.0f;
  // Steps of 0.5 s scale the speed by 0.75, which would not reach zero within 100 steps. The exact
  // zero expected below therefore needs slow drift to be cut to rest, and the limit ends the loop
  // if that does not happen.
  for (int i = 0; i < 100 && rock->GetSpeed() > 0.0f; ++i) {
    rock->GetModel()->SetClipFlags(1);
    rock->Update(time += 0.5f);
  }
  EXPECT_EQ(rock->GetVelocity(), vector3_c());
  // Losing control made the body movable; coming to rest has to make it static again.
  EXPECT_TRUE(rock->GetCollisionBody()->is_static);
}

TEST_F(generated_fixture_c, RestoringAMeteorPutsItBackWhereItWasBeforeItsLastMove)
{
  DefineType("mete", "rock", "models\\rock.k7s", rock_text, false);
  meteor_c* rock = Spawn<meteor_c>(meteor_class, "rock", vector3_c(0.0f, 0.0f, 100.0f));
  // One move is enough to record the earlier place. Restoring must bring back both the object's
  // position and that of its model.
  rock->SetPosition(vector3_c(5.0f, 0.0f, 100.0f));
  rock->RestorePosition();
  EXPECT_EQ(rock->GetPosition(), vector3_c(0.0f, 0.0f, 100.0f));
  EXPECT_EQ(rock->GetModel()->position, vector3_c(0.0f, 0.0f, 100.0f));
}

TEST_F(generated_fixture_c, ADestroyedMeteorDisablesItsEntry)
{
  DefineType("mete", "rock", "models\\rock.k7s", rock_text, false);
  meteor_c* rock = Spawn<meteor_c>(meteor_class, "rock", vector3_c(0.0f, 0.0f, 100.0f));
  // The index has to be read now, because destruction resets it to zero and the entry could not be
  // found afterwards.
  const int entry = rock->GetGeneratedIndex();
  ASSERT_NE(entry, 0);
  rock->Hit(vector3_c(), 2.0f, nullptr);
  EXPECT_TRUE(rock->IsRemoved());
  EXPECT_EQ(level->effect_positions, std::vector<vector3_c>{vector3_c(0.0f, 0.0f, 100.0f)});
  // A negative scale marks the entry as disabled. The meteor object itself can still be queried
  // here, being flagged as removed and taken out of the octree.
  EXPECT_LT(level->objects.GetGeneratedGroup().GetEntry(entry).scale, 0.0f);
  EXPECT_EQ(rock->GetGeneratedIndex(), 0);
  EXPECT_EQ(rock->GetOctreeNode(), nullptr);
}

TEST_F(generated_fixture_c, OutOfViewOrFarForThreeSecondsTheyGo)
{
  DefineType("mete", "rock", "models\\rock.k7s", rock_text, false);
  DefineType("clou", "puff", "models\\cloud.k7s", "", false);
  meteor_c* rock = Spawn<meteor_c>(meteor_class, "rock", vector3_c(0.0f, 0.0f, 100.0f));
  cloud_c* cloud = Spawn<cloud_c>(cloud_class, "puff", vector3_c(0.0f, 0.0f, 100.0f));
  // Never culled in, but near: kept for 3 s.
  rock->Update(3.0f);
  cloud->Update(3.0f);
  EXPECT_FALSE(rock->IsRemoved());
  EXPECT_FALSE(cloud->IsRemoved());
  rock->Update(3.1f);
  cloud->Update(3.1f);
  EXPECT_TRUE(rock->IsRemoved());
  EXPECT_TRUE(cloud->IsRemoved());
  // Removal also has to hide the model.
  EXPECT_FALSE((cloud->GetModel()->GetFlags() & object_visible) != 0);
}

TEST_F(generated_fixture_c, ACloudFadesItsPartsAndNeverCollides)
{
  DefineType("clou", "puff", "models\\cloud.k7s", "", false);
  cloud_c* cloud = Spawn<cloud_c>(cloud_class, "puff", vector3_c());
  // The cloud is drawn but takes no part in ray tests, the octree or collisions, so all of these
  // are checked right after creation.
  EXPECT_TRUE((cloud->GetModel()->GetFlags() & object_visible) != 0);
  EXPECT_FALSE((cloud->GetModel()->GetFlags() & object_ray_testable) != 0);
  EXPECT_EQ(cloud->GetOctreeNode(), nullptr);
  EXPECT_EQ(cloud->GetCollisionBody(), nullptr);
  struct case_t {
    float distance;
    float dissolve;
  };
  // Even at a distance of 10 a cloud keeps min_dissolve, so its near limit is not zero as it is
  // for a meteor.
  const case_t cases[] = {{10.0f, cloud_c::min_dissolve}, {2000.0f, 0.5f}, {5000.0f, 1.0f}};
  for (const case_t& c : cases) {
    MoveCamera(vector3_c(0.0f, 0.0f, c.distance));
    cloud->GetModel()->SetClipFlags(1);
    // The time stays at 0.5 for all three cases, so no time far away builds up and the cloud is
    // still there at the end.
    cloud->Update(0.5f);
    // The fade must reach every child, since the parts carry the dissolve that is tested.
    for (null_object_c* child : dynamic_cast<aggregate_c*>(cloud->GetModel())->GetObjects())
      EXPECT_NEAR(child->dissolve, c.dissolve, tolerance) << c.distance;
  }
  // Beyond the end of the fade it stays until it has been far for 3 s.
  EXPECT_FALSE(cloud->IsRemoved());
}

// A fading cloud is drawn blended, without writing depth, so every face of
// a puff that faces the eye shows: the demo's puff must be one convex piece
// with no face inside it. A face lies inside when points of the puff stand
// on both sides of its plane.
TEST(DemoCloud, PuffHasNoInnerFaces)
{
  std::ifstream file(velmora_test::CheckoutFolder() / "data" / "objects" / "cloud_puff.lwo", std::ios::binary);
  // The data tree is optional for a test run, so its absence skips the test instead of failing it.
  if (!file) GTEST_SKIP() << "no generated data tree beside the tests";
  // The readers must be registered before Load can make sense of the file format. The bytes are
  // stored under the very path that Load is given.
  RegisterLightWaveReaders();
  velmora_test::memory_reader_c reader;
  reader.AddFile("data\\objects\\cloud_puff.lwo",
                 std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
  std::unique_ptr<geom_object_c> puff(geom_object_c::Load("data\\objects\\cloud_puff.lwo", nullptr, 0));
  ASSERT_NE(puff, nullptr);
  std::vector<vector3_c> points;
  std::vector<std::array<vector3_c, 3>> triangles;
  for (int m = 0; m < puff->GetMeshCount(); ++m)
    for (const auto& set : puff->GetMesh(m)->GetGeometry().primitive_sets) {
      // Only triangles form faces here; sets with another number of indices per primitive add
      // neither points nor faces.
      if (set->GetIndicesPerPrimitive() != 3) continue;
      // Points of all meshes are gathered before any face is judged, since a face may lie inside
      // the puff because of a different mesh.
      for (const vertex_t& vertex : set->vertices) points.push_back(vertex.position);
      const uint32* indices = set->GetIndices();
      for (int t = 0; t < set->GetPrimitiveCount(3); ++t)
        triangles.push_back({set->vertices[indices[3 * t]].position, set->vertices[indices[3 * t + 1]].position,
                             set->vertices[indices[3 * t + 2]].position});
    }
  // Without this an empty model would pass, as it has no inner faces to count.
  ASSERT_FALSE(triangles.empty());
  int inner = 0;
  for (const auto& triangle : triangles) {
    vector3_c normal = (triangle[1] - triangle[0]).Cross(triangle[2] - triangle[0]);
    // With a unit normal, the dot product below is a distance from the plane in model units.
    normal.Normalize();
    bool before = false, behind = false;
    for (const vector3_c& point : points) {
      const float d = normal.Dot(point - triangle[0]);
      // The margin of 0.01 keeps points in the plane, such as the triangle's own corners at
      // distance 0, from counting for either side because of rounding.
      before = before || d > 0.01f;
      behind = behind || d < -0.01f;
    }
    // On a convex piece all points lie on one side of an outer face or in its plane, so just one
    // flag is set. Both set means that the plane cuts through the puff.
    if (before && behind) ++inner;
  }
  EXPECT_EQ(inner, 0) << "of " << triangles.size() << " faces";
}

} // namespace
