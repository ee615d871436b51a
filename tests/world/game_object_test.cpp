/*
 * Checks a single game object on its own: starting state, repeated Init, motion and orientation
 * maths, loss of control, boxes taken from scene nodes, named points, attached effects, collision
 * body ownership and event delivery. The tests drive a probe object that writes its lifecycle
 * calls into a log, so the order of calls can be compared as text. Calls that leave the object
 * land in a fake set of level services that records them. That fake is declared before the object,
 * often with the object in an inner scope, so that what the destructor does can still be read
 * afterwards.
 */
#include "world/game_object.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "app/scheduler.h"
#include "collision_fixtures.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "scene/null_object.h"
#include "world/effect.h"
#include "world_fixtures.h"

using world_test::fake_level_services_c;
using world_test::probe_object_c;

namespace {

// Absolute bound for single-precision results: the cosine of a float quarter turn comes out near
// -4e-8 rather than 0, so an exact comparison would fail.
constexpr float tolerance = 1e-5f;

// Compares axis by axis, so a failure names the component. The checks are non-fatal and the test
// runs on after one.
void ExpectNear(const vector3_c& _actual, const vector3_c& _expected)
{
  EXPECT_NEAR(_actual.x, _expected.x, tolerance);
  EXPECT_NEAR(_actual.y, _expected.y, tolerance);
  EXPECT_NEAR(_actual.z, _expected.z, tolerance);
}

// Fills in just the two ids; the other fields keep the defaults of creation_params_t.
creation_params_t MakeParams(const char* _class, const char* _type)
{
  creation_params_t params;
  params.class_id = MakeClassId(_class);
  params.param_id = MakeClassId(_type);
  return params;
}

TEST(GameObject, NewObjectIsIntactStillAndLooksAlongZ)
{
  probe_object_c object(nullptr);
  EXPECT_FALSE(object.IsDestroyed());
  EXPECT_EQ(object.GetSpeed(), 0.0f);
  ExpectNear(object.GetDirection(), {0.0f, 0.0f, 1.0f});
  EXPECT_EQ(object.GetClassId(), 0u);
  EXPECT_FALSE(object.IsRemoved());
  EXPECT_EQ(object.GetGeneratedIndex(), 0);
  EXPECT_EQ(object.GetTargetNumber(), -1);
  EXPECT_EQ(object.GetTargetKind(), 1);
  // No box has been set yet. The model tests below use the same validity check to tell an emptied
  // box from a set one.
  EXPECT_FALSE(object.GetBoundingBox().IsValid());
  EXPECT_EQ(object.start_energy, 1.0f);
  EXPECT_EQ(object.shield_loss, 1.0f);
}

TEST(GameObject, InitSetsIdsClearsRemovedAndKeepsNameAndLuaState)
{
  std::vector<std::string> log;
  probe_object_c object(&log);
  object.SetName("Tower");
  // The pointer closes the state on every way out of the test; the object just has to hand back
  // the same pointer after two Inits.
  const std::unique_ptr<lua_State, void (*)(lua_State*)> owned_state(luaL_newstate(), lua_close);
  lua_State* state = owned_state.get();
  object.SetLuaState(state);

  object.Init(MakeParams("buil", "tw01"));
  object.Remove();
  EXPECT_TRUE(object.IsRemoved());
  object.PreloadResources(4);
  // A second Init with another parameter id is what an object goes through when it is reused. It
  // must clear the removed flag and replace the id, while the name and the Lua state stay.
  object.Init(MakeParams("buil", "tw02"));

  EXPECT_FALSE(object.IsRemoved());
  EXPECT_EQ(object.GetClassId(), MakeClassId("buil"));
  EXPECT_EQ(object.GetParamId(), MakeClassId("tw02"));
  // Names are stored in lower case, so "Tower" reads back as "tower".
  EXPECT_EQ(object.GetName(), "tower");
  EXPECT_EQ(object.GetLuaState(), state);
  // Ids are set before Initialize runs, the removed flag after Deactivate.
  EXPECT_EQ(log, (std::vector<std::string>{"object init", "object deactivate", "object preload 4", "object init"}));
}

TEST(GameObject, InitializeRestoresDurabilityAndControl)
{
  // With a start shield of 5 the loss begins at 0; with no shield at all it begins at 1, as if the
  // shield were already gone.
  struct case_t {
    float start_shield;
    float expected_shield_loss;
  };
  for (const case_t& c : {case_t{0.0f, 1.0f}, case_t{5.0f, 0.0f}}) {
    probe_object_c object(nullptr);
    object.start_shield = c.start_shield;
    object.start_energy = 3.0f;
    // Damage and loss of control come before Init, so the checks below show values being restored
    // and not values that were never touched.
    object.Damage(100.0f);
    object.LoseControl(2.0f);
    object.Init(MakeParams("test", "t1"));
    EXPECT_EQ(object.shield, c.start_shield);
    EXPECT_EQ(object.energy, 3.0f);
    EXPECT_EQ(object.destruction, 0.0f);
    EXPECT_EQ(object.shield_loss, c.expected_shield_loss);
    EXPECT_FALSE(object.IsOutOfControl());
  }
}

TEST(GameObject, MotionSettersAndPrediction)
{
  probe_object_c object(nullptr);
  object.SetPosition({1.0f, 2.0f, 3.0f});
  object.SetVelocity({3.0f, 4.0f, 0.0f});
  EXPECT_FLOAT_EQ(object.GetSpeed(), 5.0f);
  ExpectNear(object.GetPredictedPosition(0.0f), {1.0f, 2.0f, 3.0f});
  // Position plus velocity times time: 1 + 3 * 0.5 = 2.5 and 2 + 4 * 0.5 = 4, while z has no
  // velocity and stays 3.
  ExpectNear(object.GetPredictedPosition(0.5f), {2.5f, 4.0f, 3.0f});
}

TEST(GameObject, DirectionAndTransformationFollowTheOrientation)
{
  const float quarter = static_cast<float>(M_PI / 2);
  struct case_t {
    euler_c orientation;
    vector3_c direction;
  };
  const case_t cases[] = {
      {euler_c(quarter, 0.0f, 0.0f), {1.0f, 0.0f, 0.0f}},  // heading turns towards +x
      {euler_c(0.0f, quarter, 0.0f), {0.0f, -1.0f, 0.0f}}, // positive pitch points down
      {euler_c(0.0f, 0.0f, quarter), {0.0f, 0.0f, 1.0f}},  // bank keeps the direction
  };
  for (const case_t& c : cases) {
    probe_object_c object(nullptr);
    object.SetOrientation(c.orientation);
    object.SetPosition({5.0f, 6.0f, 7.0f});
    ExpectNear(object.GetDirection(), c.direction);
    matrix34_c transformation;
    object.GetTransformation(transformation);
    vector3_c forward;
    // Sends the local point one unit ahead through the matrix. The result must be position plus
    // direction, for the heading case (5 + 1, 6, 7), which ties GetTransformation to GetDirection
    // and catches a transposed or mirrored rotation.
    forward.SetProduct(vector3_c(0.0f, 0.0f, 1.0f), transformation);
    ExpectNear(forward, c.direction + vector3_c(5.0f, 6.0f, 7.0f));
  }
}

TEST(GameObject, ControlLossLastsItsDurationFromTheFirstUpdate)
{
  probe_object_c object(nullptr);
  // LoseControl is given a duration but no time, so the clock can start no earlier than the first
  // update.
  object.LoseControl(2.0f);
  EXPECT_TRUE(object.IsOutOfControl());
  object.UpdateControlLoss(10.1f); // records the start
  EXPECT_EQ(object.GetControlLossProgress(10.1f), 0.0f);
  object.UpdateControlLoss(12.1f); // not later than 10.1 + 2
  EXPECT_TRUE(object.IsOutOfControl());
  EXPECT_EQ(object.regain_count, 0);
  // The end moment itself still counts as out of control; 12.2 is the first time given here that
  // lies past 10.1 + 2, and it fires the regain hook once.
  object.UpdateControlLoss(12.2f);
  EXPECT_FALSE(object.IsOutOfControl());
  EXPECT_EQ(object.regain_count, 1);
  // Progress can still be asked for after control is back: (11.1 - 10.1) / 2 = 0.5. At 13.0 the
  // quotient would be 1.45 and is held at 1.
  EXPECT_NEAR(object.GetControlLossProgress(11.1f), 0.5f, tolerance);
  EXPECT_EQ(object.GetControlLossProgress(13.0f), 1.0f);
  object.UpdateControlLoss(20.0f); // in control: nothing
  EXPECT_EQ(object.regain_count, 1);
}

TEST(GameObject, ControlLossWithoutDurationIsOverAtOnce)
{
  probe_object_c object(nullptr);
  for (float duration : {0.0f, -1.0f}) {
    object.LoseControl(duration);
    // Start and current time are both 3 here, so a plain division would give 0 / 0 for the zero
    // duration, hence the check for NaN. A duration that is zero or negative must read as
    // finished.
    object.UpdateControlLoss(3.0f);
    const float progress = object.GetControlLossProgress(3.0f);
    EXPECT_FALSE(std::isnan(progress));
    EXPECT_EQ(progress, 1.0f);
  }
}

TEST(GameObject, WorldBoxAndRadiusTurnWithTheObject)
{
  probe_object_c object(nullptr);
  object.SetLocalBox({-1.0f, -2.0f, -3.0f}, {1.0f, 2.0f, 3.0f});
  object.SetPosition({10.0f, 0.0f, 0.0f});
  object.SetOrientation(euler_c(static_cast<float>(M_PI / 2), 0.0f, 0.0f));
  const bounding_box_c world = object.GetWorldBoundingBox();
  // A quarter turn of heading swaps the x and z extents: the local z range of -3 to 3 becomes 10 -
  // 3 = 7 to 10 + 3 = 13 along world x, and the local x range ends up along z. The radius does not
  // change with the turn, sqrt(1 + 4 + 9).
  ExpectNear(world.min, {7.0f, -2.0f, -1.0f});
  ExpectNear(world.max, {13.0f, 2.0f, 1.0f});
  EXPECT_NEAR(object.GetBoundingRadius(), std::sqrt(14.0f), tolerance);

  probe_object_c empty(nullptr);
  // Without a box the radius is 0 and not something worked out from invalid corners.
  EXPECT_EQ(empty.GetBoundingRadius(), 0.0f);
}

// A node with a box of its own that is no geometry object.
class boxed_node_c : public null_object_c {
public:
  boxed_node_c(const char* _name, const vector3_c& _min, const vector3_c& _max) : null_object_c(_name), box(_min, _max)
  {
  }
  const bounding_box_c& GetBoundingBox() const override { return box; }
  // Held as a member because GetBoundingBox returns a reference, which has to stay valid after the
  // call.
  bounding_box_c box;
};

// A geometry object of one triangle spanning the box.
geom_object_c* Triangle(const vector3_c& _min, const vector3_c& _max, const vector3_c& _position)
{
  auto* geometry = new geom_object_c("geometry", nullptr);
  // Both corners are vertices and the third vertex lies within them, so the bounds of the mesh are
  // exactly the box asked for.
  geometry->CreateMesh("m", world_test::Geometry({world_test::TriangleSet(
                                {_min, _max, vector3_c(_min.x, _max.y, _max.z)}, {{0, 1, 2}})}));
  // The offset goes on the node and not into the vertices, so a caller can tell the mesh's own box
  // from its placed one.
  geometry->position = _position;
  return geometry;
}

TEST(GameObject, BoundingBoxFromModelTakesTheNodeOrTheAggregatesGeometry)
{
  null_object_c plain("plain");
  probe_object_c object(nullptr);
  object.SetLocalBox({-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f});

  // A null model leaves the box as it was.
  object.SetBoundingBoxFromModel(nullptr);
  EXPECT_TRUE(object.GetBoundingBox().IsValid());
  // A plain null object reports the empty box.
  object.SetBoundingBoxFromModel(&plain);
  EXPECT_FALSE(object.GetBoundingBox().IsValid());

  aggregate_c aggregate("aggregate", nullptr);
  aggregate.AddObject(new boxed_node_c("light pivot", {-100.0f, -100.0f, -100.0f}, {100.0f, 100.0f, 100.0f}));
  // Sets a valid box again, so that the invalid one found below must come from the call and not
  // from the step before.
  object.SetLocalBox({-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f});
  object.SetBoundingBoxFromModel(&aggregate);
  EXPECT_FALSE(object.GetBoundingBox().IsValid()); // no geometry: empty

  // A geometry child placed at (100, 0, 0) counts with its own box, not
  // where the aggregate puts it.
  aggregate.AddObject(Triangle({-1.0f, -1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {100.0f, 0.0f, 0.0f}));
  object.SetBoundingBoxFromModel(&aggregate);
  ExpectNear(object.GetBoundingBox().min, {-1.0f, -1.0f, 0.0f});
  ExpectNear(object.GetBoundingBox().max, {1.0f, 1.0f, 0.0f});

  aggregate.AddObject(Triangle({2.0f, -3.0f, 0.0f}, {3.0f, 0.0f, 5.0f}, {0.0f, 0.0f, 0.0f}));
  object.SetBoundingBoxFromModel(&aggregate);
  // The union of both triangles, axis by axis: the least y is -3 from the second, the least x is
  // -1 from the first, and the greatest z is 5 from the second.
  ExpectNear(object.GetBoundingBox().min, {-1.0f, -3.0f, 0.0f});
  ExpectNear(object.GetBoundingBox().max, {3.0f, 1.0f, 5.0f});

  // Outside an aggregate the node's own box counts, whatever it is.
  boxed_node_c not_geometry("camera pivot", {-100.0f, -100.0f, -100.0f}, {100.0f, 100.0f, 100.0f});
  object.SetBoundingBoxFromModel(&not_geometry);
  ExpectNear(object.GetBoundingBox().max, {100.0f, 100.0f, 100.0f});
}

TEST(GameObject, FindNullIgnoresCaseAndTakesTheFirst)
{
  probe_object_c object(nullptr);
  EXPECT_EQ(object.FindNull("gun"), nullptr);
  object.AddAttachmentPoint("Gun", {1.0f, 0.0f, 0.0f});
  // Differs from the first name in case alone, so a lookup of "gun" matches both and has to return
  // the one added earlier, at x = 1.
  object.AddAttachmentPoint("GUN", {2.0f, 0.0f, 0.0f});
  object.AddAttachmentPoint("exhaust", {3.0f, 0.0f, 0.0f});
  ASSERT_NE(object.FindNull("gun"), nullptr);
  EXPECT_EQ(object.FindNull("gun")->position.x, 1.0f);
  EXPECT_EQ(object.FindNull("EXHAUST")->position.x, 3.0f);
  // The whole name must match; a prefix finds nothing.
  EXPECT_EQ(object.FindNull("gu"), nullptr);
}

TEST(GameObject, CollisionBlocksGoToTheEffectsManagerOnlyWithAFile)
{
  fake_level_services_c services;
  probe_object_c object(nullptr);
  const vector3_c here(1.0f, 2.0f, 3.0f);
  object.PlayCollisionSound(here, here);
  object.PlayCollisionAnim(here, here);
  object.PlayTerrainCollisionSound(here, here);
  object.PlayTerrainCollisionAnim(here, here);
  // Four requests are made and two are recorded, the sound before the effect, so the other two
  // must end inside the object.
  EXPECT_EQ(services.calls, (std::vector<std::string>{"sound ", "effect "}));
}

TEST(GameObject, DetachEffectsTellsEachEffectAndEmptiesTheList)
{
  fake_level_services_c services;
  // The effects live in a local array, so the object may detach them but must not delete them.
  effect_c markers[3];
  effect_c* a = &markers[0];
  effect_c* b = &markers[1];
  effect_c* c = &markers[2];
  {
    probe_object_c object(nullptr);
    object.AttachEffect(a);
    object.AttachEffect(b);
    object.AttachEffect(c);
    // Taking out one effect just shortens the list: b is missing from the services' record below,
    // which holds a and c from DetachEffects.
    object.DetachEffect(b);
    EXPECT_EQ(object.GetAttachedEffects(), (std::vector<effect_c*>{a, c}));
    object.DetachEffects();
    EXPECT_TRUE(object.GetAttachedEffects().empty());
    EXPECT_EQ(services.detached, (std::vector<effect_c*>{a, c}));
    object.AttachEffect(b);
  }
  // The destructor detaches what is still attached.
  EXPECT_EQ(services.detached, (std::vector<effect_c*>{a, c, b}));
}

TEST(GameObject, CollisionBodyIsOwnedAndReplaced)
{
  fake_level_services_c services;
  collision_body_c* first = nullptr;
  collision_body_c* second = nullptr;
  {
    probe_object_c object(nullptr);
    object.CreateCollisionBody(nullptr, nullptr);
    first = object.GetCollisionBody();
    ASSERT_NE(first, nullptr);
    // Creating a second body deletes the first. The test keeps the old address for comparison and
    // does not read through it.
    object.CreateCollisionBody(nullptr, nullptr);
    second = object.GetCollisionBody();
    EXPECT_EQ(services.deleted_bodies, (std::vector<collision_body_c*>{first}));
    // Setting the body already held must not delete it, or the object would be left with a
    // dangling pointer.
    object.SetCollisionBody(second); // the same body stays
    EXPECT_EQ(services.deleted_bodies.size(), 1u);
  }
  EXPECT_EQ(services.deleted_bodies, (std::vector<collision_body_c*>{first, second}));
}

TEST(GameObject, SchedulerFormOfOnEventReachesTheVirtualOne)
{
  struct listener_c : probe_object_c {
    listener_c() : probe_object_c(nullptr) {}
    void OnEvent(const game_event_t* _event) override { codes.push_back(_event->code); }
    std::vector<int> codes;
  } listener;
  // The override in listener_c hides the other OnEvent overload of its bases, so the form that
  // takes the event by value has to be called through the base type.
  game_object_c& object = listener;
  object.OnEvent(game_event_t{TIME, 2.0f, nullptr});
  object.OnEvent(game_event_t{POL1_TURN_OFF, 0.0f, nullptr});
  // Comparing with plain 4 and 7 pins the numeric values of the event codes, so renumbering them
  // fails here.
  EXPECT_EQ(listener.codes, (std::vector<int>{4, 7}));

  // The level's scheduler delivers its time events through it.
  basic_scheduler_c<game_object_c, game_event_t> scheduler;
  scheduler.ScheduleEvent(&listener, 1.0f, 3);
  scheduler.Tick(0.5f);
  // The two ticks lie on either side of the event's time 1.0, and together they must deliver it
  // exactly once.
  scheduler.Tick(1.5f);
  EXPECT_EQ(listener.codes, (std::vector<int>{4, 7, TIME}));
}

} // namespace
