/*
 * Plays effects and sounds through effects_manager_c against a fake level and a fake sound system,
 * and checks where they appear, when they end and what is released. PlayEffect puts an object in
 * the world scene; Tick takes the current time, not a step, and the first tick an effect sees
 * starts its clock. Attaching moves the object from the world scene into the parent's aggregate,
 * and the parent keeps a record of the effect. The fixture sets the engine services globally, so
 * the manager must go before they are cleared.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "scene/aggregate.h"
#include "scene/camera.h"
#include "scene/node_bytes.h"
#include "scene/null_object.h"
#include "scene/scene.h"
#include "support/memory_access.h"
#include "world/effect.h"
#include "world/effects_manager.h"
#include "world/engine_services.h"
#include "world/footprint.h"
#include "world/game_camera.h"
#include "world/game_object.h"
#include "world_sound_fixtures.h"
#include "world_fixtures.h"

using velmora_test::memory_reader_c;
using world_test::fake_level_services_c;
using world_test::fake_sound_system_c;
using world_test::fake_source_c;
using world_test::NodeFileBytes;

namespace {

constexpr float tolerance = 1e-4f;

// Detaches effects as the level does: the effect attaches to nothing.
class detaching_level_c : public fake_level_services_c {
public:
  // The base call comes first and records the effect in the list the tests read; attaching to
  // nothing then clears the effect's link to its parent.
  void DetachEffect(effect_c* _effect) override
  {
    fake_level_services_c::DetachEffect(_effect);
    _effect->AttachTo(nullptr, nullptr);
  }
};

// A running level: services with a camera at the origin, engine services
// with a sound device, and the effect
// file "fx\\spark.k7s" (a plain node).
class EffectsTest : public testing::Test {
protected:
  EffectsTest() : engine(nullptr, &sound)
  {
    reader->AddFile("fx\\spark.k7s", NodeFileBytes("spark"));
    camera.CalculateWorldTransformation(nullptr);
    level.camera = &camera;
    SetEngineServices(&engine);
  }
  ~EffectsTest() override
  {
    // The manager releases its sounds and scene objects as it goes, which needs the services and
    // the level still in place. Clearing the global pointer afterwards keeps a later test from
    // finding an engine that no longer exists.
    manager.reset();
    SetEngineServices(nullptr);
  }

  void PlaceCamera(const vector3_c& _position)
  {
    camera.position = _position;
    // Writing the position leaves the world transformation as it was, so it is worked out again
    // here.
    camera.CalculateWorldTransformation(nullptr);
  }

  static sound_params_with_file_c Sound(const char* _file)
  {
    sound_params_with_file_c params;
    params.file = _file;
    return params;
  }
  static anim_params_c Anim(const char* _file, float _time = 2.0f, bool _high_priority = false)
  {
    anim_params_c params;
    params.file = _file;
    params.time = _time;
    params.high_priority = _high_priority;
    return params;
  }

  // Held by pointer: a reader's destructor may throw, a fixture's may not.
  std::unique_ptr<memory_reader_c> reader = std::make_unique<memory_reader_c>();
  // Members are destroyed in reverse order, so the engine goes before the sound system it points
  // to.
  fake_sound_system_c sound;
  engine_services_c engine;
  detaching_level_c level;
  camera_c camera{"game_camera"};
  std::unique_ptr<effects_manager_c> manager = std::make_unique<effects_manager_c>();
};

TEST_F(EffectsTest, UpToOneSoundMoreThanTheLimitPlays)
{
  // A sound is refused when more than the limit are already playing. With 15, the sixteenth call
  // finds 15 and starts, and the seventeenth finds 16 and does not.
  manager->SetMaxSounds(15);
  for (int index = 0; index < 16; ++index)
    EXPECT_NE(manager->PlaySound(Sound("hit.wav"), vector3_c(), vector3_c()), nullptr) << index;
  EXPECT_EQ(manager->PlaySound(Sound("hit.wav"), vector3_c(), vector3_c()), nullptr);
  EXPECT_EQ(manager->GetSounds().size(), 16u);
  EXPECT_EQ(sound.created.size(), 1u) << "one master for every use of the file";

  manager->SetMaxSounds(0);
  EXPECT_EQ(manager->PlaySound(Sound("hit.wav"), vector3_c(), vector3_c()), nullptr);
}

struct distance_case_t {
  float distance;
  bool plays;
};

// EffectsTest is already a testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class SoundDistance : public EffectsTest, public testing::WithParamInterface<distance_case_t> {};

TEST_P(SoundDistance, OnlySoundsStrictlyWithinTheCutDistanceStart)
{
  PlaceCamera(vector3_c(10.0f, 0.0f, 0.0f));
  sound_params_with_file_c params = Sound("hit.wav");
  params.cut_dist = 50.0f;
  // The place shares the camera's x and y, so the distance is the size of z: -50 counts as 50 and
  // is refused like it.
  const vector3_c place(10.0f, 0.0f, GetParam().distance);
  EXPECT_EQ(manager->PlaySound(params, place, vector3_c()) != nullptr, GetParam().plays);
}

INSTANTIATE_TEST_SUITE_P(Table, SoundDistance,
                         testing::Values(distance_case_t{0.0f, true}, distance_case_t{49.99f, true},
                                         distance_case_t{50.0f, false}, distance_case_t{-50.0f, false},
                                         distance_case_t{120.0f, false}));

TEST_F(EffectsTest, ASoundIsSetUpInOrderAndPlayed)
{
  sound_params_with_file_c params = Sound("hit.wav");
  params.priority = 0.75f;
  params.nominal_dist = 30.0f;
  params.pitch = 1.25f;
  params.volume = -6.0f;
  params.doppler_coef = 0.5f;
  auto* source = static_cast<fake_source_c*>(
      manager->PlaySound(params, vector3_c(1.0f, 2.0f, 3.0f), vector3_c(8.0f, 0.0f, 0.0f)));
  ASSERT_NE(source, nullptr);
  // The source gets 4 where the caller gave a velocity of 8, since it is scaled by doppler_coef: 8
  // * 0.5. Play comes last so that the sound starts with its settings in place.
  EXPECT_EQ(source->log, (std::vector<std::string>{"priority 0.750000", "distance 30.000000", "pitch 1.250000",
                                                   "volume -6.000000", "position 1.000000", "velocity 4.000000",
                                                   "play"}));
  EXPECT_EQ(source->position, vector3_c(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(sound.created, (std::vector<std::string>{"hit.wav 11"}));
}

TEST_F(EffectsTest, NoSoundWithoutAFileOrASoundSystem)
{
  EXPECT_EQ(manager->PlaySound(Sound(""), vector3_c(), vector3_c()), nullptr);
  engine.SetSoundSystem(nullptr);
  EXPECT_EQ(manager->PlaySound(Sound("hit.wav"), vector3_c(), vector3_c()), nullptr);
  // Effects still play.
  EXPECT_NE(manager->PlayEffect(Anim("fx\\spark.k7s"), vector3_c(), vector3_c()), nullptr);
  engine.SetSoundSystem(&sound);
}

TEST_F(EffectsTest, SoundsThatStoppedAreReleasedInTheTick)
{
  auto* first = static_cast<fake_source_c*>(manager->PlaySound(Sound("a.wav"), vector3_c(), vector3_c()));
  auto* second = static_cast<fake_source_c*>(manager->PlaySound(Sound("b.wav"), vector3_c(), vector3_c()));
  auto* third = static_cast<fake_source_c*>(manager->PlaySound(Sound("c.wav"), vector3_c(), vector3_c()));
  // Two neighbours stop at once, so removing the first while walking the list must not make the
  // tick pass over the second.
  first->playing = false;
  second->playing = false;

  manager->Tick(1.0f);

  EXPECT_EQ(manager->GetSounds(), (std::vector<sound_source_c*>{third}));
  EXPECT_EQ(third->updates, 1);
  EXPECT_EQ(sound.deleted, (std::vector<std::string>{"a.wav+", "b.wav+"}));
}

TEST_F(EffectsTest, EffectsFartherThan400UnitsNeedHighPriority)
{
  PlaceCamera(vector3_c(0.0f, 100.0f, 0.0f));
  // The camera and the effects are all at y = 100, which makes z the distance. Exactly 400 is
  // still allowed, unlike the cut distance of a sound; 400.5 needs high priority.
  EXPECT_NE(manager->PlayEffect(Anim("fx\\spark.k7s"), vector3_c(0.0f, 100.0f, 400.0f), vector3_c()), nullptr);
  EXPECT_EQ(manager->PlayEffect(Anim("fx\\spark.k7s"), vector3_c(0.0f, 100.0f, 400.5f), vector3_c()), nullptr);
  EXPECT_NE(manager->PlayEffect(Anim("fx\\spark.k7s", 2.0f, true), vector3_c(0.0f, 100.0f, 4000.0f), vector3_c()),
            nullptr);
  EXPECT_EQ(manager->PlayEffect(Anim(""), vector3_c(), vector3_c()), nullptr);
  EXPECT_EQ(manager->GetEffects().size(), 2u);
}

TEST_F(EffectsTest, AnEffectShowsItsOwnCopyInTheWorldScene)
{
  effect_c* effect = manager->PlayEffect(Anim("fx\\spark.k7s"), vector3_c(1.0f, 2.0f, 3.0f), vector3_c());
  ASSERT_NE(effect, nullptr);
  null_object_c* object = effect->GetObject();
  // The cached resource stays apart, so placing or ending one effect does not disturb others that
  // use the same file.
  EXPECT_NE(object, engine.GetResourceCache().FindResource("fx\\spark.k7s"));
  EXPECT_EQ(level.scene_objects, (std::vector<null_object_c*>{object}));
  EXPECT_EQ(object->position, vector3_c(1.0f, 2.0f, 3.0f));
  // Compares both bits at once: visible must be set and ray testable clear.
  EXPECT_EQ(object->GetFlags() & (object_visible | object_ray_testable), uint(object_visible));
}

TEST_F(EffectsTest, AnEffectEndsWhenItsLifetimeHasPassedSinceItsFirstStep)
{
  effect_c* effect = manager->PlayEffect(Anim("fx\\spark.k7s", 2.0f), vector3_c(), vector3_c());
  // The clock starts at this tick, so the end is 10 + 2 = 12. The effect is over once the time
  // reaches its end: 11.99 keeps it and 12 removes it, after which the pointer must not be used.
  manager->Tick(10.0f);
  EXPECT_FLOAT_EQ(effect->GetEndTime(), 12.0f);
  manager->Tick(11.99f);
  EXPECT_EQ(manager->GetEffects().size(), 1u);
  manager->Tick(12.0f);
  EXPECT_TRUE(manager->GetEffects().empty());
  EXPECT_TRUE(level.scene_objects.empty()) << "the object leaves the scene";

  manager->PlayEffect(Anim("fx\\spark.k7s", 0.0f), vector3_c(), vector3_c());
  // The first tick sets the end to 20 + 0 and finds it already reached.
  manager->Tick(20.0f);
  EXPECT_TRUE(manager->GetEffects().empty()) << "a lifetime of 0 ends in the first tick";
}

TEST_F(EffectsTest, AnAnimatedSceneLastsItsAnimationWhateverItsTime)
{
  // Scene files load through the scene library's node loader; here the
  // scene is put into the cache ahead, as objects do.
  auto* scene = new scene_c("boom", nullptr);
  scene->SetTimeRange(0.0f, 0.5f, 2.0f, false);
  engine.GetResourceCache().AddResource("fx\\boom.lws", scene);
  effect_c* effect = manager->PlayEffect(Anim("fx\\boom.lws", 9.0f), vector3_c(), vector3_c());
  ASSERT_NE(effect, nullptr);
  // This is 2.0 - 0.5 from the time range set above; the 9 seconds asked for are ignored. Started
  // at 3, the effect therefore ends at 4.5.
  EXPECT_FLOAT_EQ(effect->GetLifetime(), 1.5f);
  manager->Tick(3.0f);
  manager->Tick(4.49f);
  EXPECT_EQ(manager->GetEffects().size(), 1u);
  manager->Tick(4.5f);
  EXPECT_TRUE(manager->GetEffects().empty());
}

TEST_F(EffectsTest, AStepMovesByAtMostAFifthOfASecondOfVelocity)
{
  effect_c* effect =
      manager->PlayEffect(Anim("fx\\spark.k7s", 10.0f), vector3_c(0.0f, 0.0f, 0.0f), vector3_c(10.0f, 0.0f, 0.0f));
  manager->Tick(1.0f);
  EXPECT_EQ(effect->GetPosition(), vector3_c()) << "the first step only starts the clock";
  manager->Tick(1.1f);
  EXPECT_NEAR(effect->GetPosition().x, 1.0f, tolerance);
  // 4.9 seconds have passed, but the step counts 0.2 at most: 10 * 0.2 adds 2 to the 1 reached
  // before. The end is an absolute time, so the shortened step does not delay it.
  manager->Tick(6.0f);  // a pause of several seconds
  EXPECT_NEAR(effect->GetPosition().x, 3.0f, tolerance);
  EXPECT_NEAR(effect->GetObject()->position.x, 3.0f, tolerance);
  EXPECT_FLOAT_EQ(effect->GetEndTime(), 11.0f) << "the end does not move";
}

TEST_F(EffectsTest, ACameraShockShakesTheGameCamera)
{
  game_camera_c rig;
  level.game_camera = &rig;
  level.level_time = 5.0f;
  anim_params_c params = Anim("fx\\spark.k7s");
  manager->PlayEffect(params, vector3_c(), vector3_c());
  EXPECT_FALSE(rig.IsShaking(5.0f));
  // The shock runs from level time 5 for 0.5, so 5.5 still shakes and 5.6 does not. With the
  // default duration the first effect shook nothing.
  params.camera_shock_duration = 0.5f;
  manager->PlayEffect(params, vector3_c(), vector3_c());
  EXPECT_TRUE(rig.IsShaking(5.5f));
  EXPECT_FALSE(rig.IsShaking(5.6f));
  // The rig is a local and dies before the fixture's level, which must not be left pointing at it.
  level.game_camera = nullptr;
}

TEST_F(EffectsTest, DestroyingTheManagerReleasesEverything)
{
  manager->PlaySound(Sound("a.wav"), vector3_c(), vector3_c());
  manager->PlayEffect(Anim("fx\\spark.k7s"), vector3_c(), vector3_c());
  manager.reset();
  EXPECT_EQ(sound.deleted, (std::vector<std::string>{"a.wav+"}));
  EXPECT_TRUE(level.scene_objects.empty());
}

// An effect made for a mission is charged to its footprint, weighed by its
// model, until the effect ends or the manager goes; one past the bound is
// not started and leaves nothing behind.
TEST_F(EffectsTest, AChargedEffectKeepsItsModelsWeightUntilItEnds)
{
  // Matches the node in the effect file, so its estimate is the charge expected for each effect
  // played from that file with a footprint.
  const null_object_c spark("spark");
  const size_t weight = EstimateNodeBytes(&spark);
  // Room for exactly three effects. Two are charged and one is not, which makes 2 weights; the
  // next fills the bound and the one after it throws. Four effects and four scene objects remain,
  // so the refused one left no trace.
  auto footprint = std::make_shared<footprint_c>(3 * weight);
  effect_c* first = manager->PlayEffect(Anim("fx\\spark.k7s", 1.0f), vector3_c(), vector3_c(), footprint);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetChargedBytes(), weight);
  manager->PlayEffect(Anim("fx\\spark.k7s", 5.0f), vector3_c(), vector3_c(), footprint);
  // Not charged: the level's own.
  manager->PlayEffect(Anim("fx\\spark.k7s", 5.0f), vector3_c(), vector3_c());
  EXPECT_EQ(footprint->GetTotal(), 2 * weight);
  manager->PlayEffect(Anim("fx\\spark.k7s", 5.0f), vector3_c(), vector3_c(), footprint);
  EXPECT_THROW(manager->PlayEffect(Anim("fx\\spark.k7s", 5.0f), vector3_c(), vector3_c(), footprint),
               footprint_error_c);
  EXPECT_EQ(manager->GetEffects().size(), 4u);
  EXPECT_EQ(level.scene_objects.size(), 4u);

  manager->Tick(0.0f);
  // The first effect, with a lifetime of 1 counted from tick 0, ends and gives its weight back: 3
  // weights fall to 2. The rest is released with the manager.
  manager->Tick(1.0f);
  EXPECT_EQ(footprint->GetTotal(), 2 * weight);
  manager.reset();
  EXPECT_EQ(footprint->GetTotal(), 0u);
}

// Effects whose lifetime is set without end (the level's dust with the
// time a mission gives it) do not pile up for ever.
TEST_F(EffectsTest, LiveEffectsAreBounded)
{
  for (size_t k = 0; k < effects_manager_c::most_effects; ++k)
    ASSERT_NE(manager->PlayEffect(Anim("fx\\spark.k7s", 1e30f), vector3_c(), vector3_c()), nullptr) << k;
  // High priority lifts the distance limit but not this bound.
  EXPECT_EQ(manager->PlayEffect(Anim("fx\\spark.k7s", 1e30f, true), vector3_c(), vector3_c()), nullptr);
  manager->Tick(1.0f);
  EXPECT_EQ(manager->GetEffects().size(), effects_manager_c::most_effects);
}

// A game object whose model is an aggregate with one node "muzzle". Like
// every object, it detaches its effects before its model goes.
class carrier_c : public game_object_c {
public:
  // Has to be done in this destructor: the model is a member and is destroyed after the body, and
  // in a base class destructor GetModel would no longer reach this override.
  ~carrier_c() override { DetachEffects(); }
  null_object_c* GetModel() override { return current_model; }

  aggregate_c model{"carrier", nullptr};
  null_object_c* muzzle = model.AddObject(new null_object_c("muzzle"));
  // What GetModel shows; tests point it elsewhere to swap the model without touching the
  // aggregate.
  null_object_c* current_model = &model;
};

class EffectAttachment : public EffectsTest {
protected:
  effect_c* Play()
  {
    return manager->PlayEffect(Anim("fx\\spark.k7s", 5.0f), vector3_c(7.0f, 0.0f, 0.0f), vector3_c(1.0f, 0.0f, 0.0f));
  }
  // Destroyed before the EffectsTest destructor runs, so effects still attached are detached while
  // the level exists.
  carrier_c carrier;
};

TEST_F(EffectAttachment, AnAttachedEffectSitsAtItsNodeAndTheParentRecordsIt)
{
  effect_c* effect = Play();
  effect->SetOrientation(euler_c(1.0f, 0.0f, 0.0f));
  // Moves the object out of the world scene and under the muzzle. Position, velocity and
  // orientation go to zero, so that it sits exactly at the node.
  effect->AttachTo(&carrier, carrier.muzzle);

  null_object_c* object = effect->GetObject();
  EXPECT_TRUE(level.scene_objects.empty());
  EXPECT_EQ(carrier.model.GetObjects(), (std::vector<null_object_c*>{carrier.muzzle, object}));
  EXPECT_EQ(object->parent, carrier.muzzle);
  EXPECT_EQ(carrier.GetAttachedEffects(), (std::vector<effect_c*>{effect}));
  EXPECT_EQ(object->position, vector3_c());
  EXPECT_EQ(effect->GetVelocity(), vector3_c());
  EXPECT_EQ(effect->GetOrientation().heading, 0.0f);

  manager->Tick(1.0f);
  // The lifetime of 5 began at tick 1, so the effect ends at 6 and leaves both the parent's record
  // and the aggregate, where only the muzzle stays.
  manager->Tick(6.0f);
  EXPECT_TRUE(manager->GetEffects().empty());
  EXPECT_TRUE(carrier.GetAttachedEffects().empty()) << "the parent forgets an ended effect";
  EXPECT_EQ(carrier.model.GetObjects().size(), 1u);
}

TEST_F(EffectAttachment, ANodeOutsideTheModelIsRefusedAndTheEffectStaysInTheScene)
{
  effect_c* effect = Play();
  null_object_c stranger("stranger");
  try {
    // The refusal must not leave half a move behind: the object stays in the world scene and the
    // parent records nothing.
    effect->AttachTo(&carrier, &stranger);
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Parent not found in aggregate!");
  }
  EXPECT_EQ(level.scene_objects, (std::vector<null_object_c*>{effect->GetObject()}));
  EXPECT_EQ(effect->GetParent(), nullptr);
  EXPECT_TRUE(carrier.GetAttachedEffects().empty());

  effect->AttachTo(&carrier, carrier.muzzle);
  // The effect's own object is now in the aggregate, so being found there is not enough; it must
  // be refused all the same, or the object would become its own parent.
  EXPECT_THROW(effect->AttachTo(&carrier, effect->GetObject()), std::runtime_error) << "not under itself";
  EXPECT_EQ(effect->GetObject()->parent, carrier.muzzle);
}

TEST_F(EffectAttachment, AModelThatIsNoAggregateOnlyClearsTheLinks)
{
  null_object_c plain("plain");
  carrier.current_model = &plain;
  effect_c* effect = Play();
  // With a model that is no aggregate nothing is thrown, even though the muzzle is not in it, and
  // the effect stays free in the world scene.
  effect->AttachTo(&carrier, carrier.muzzle);
  EXPECT_EQ(effect->GetParent(), nullptr);
  EXPECT_EQ(level.scene_objects.size(), 1u);
}

TEST_F(EffectAttachment, DetachingLeavesTheAggregateAndTheParentForgets)
{
  effect_c* effect = Play();
  effect->AttachTo(&carrier, carrier.muzzle);
  // Attaching to nothing is how an effect is detached; the manager still holds it afterwards.
  effect->AttachTo(nullptr, nullptr);
  EXPECT_EQ(carrier.model.GetObjects().size(), 1u);
  EXPECT_TRUE(carrier.GetAttachedEffects().empty());
  EXPECT_EQ(effect->GetParent(), nullptr);
  manager.reset();  // removal finds the effect in no aggregate
  EXPECT_EQ(carrier.model.GetObjects().size(), 1u);
}

TEST_F(EffectAttachment, AnEffectOfARemovedParentStandsStillWhileTheModelShowsIt)
{
  effect_c* effect = Play();
  effect->AttachTo(&carrier, carrier.muzzle);
  // The removed parent's model still shows the effect, so the ticks leave its object alone and the
  // new heading of 0.5 does not reach it.
  carrier.Remove();
  effect->SetOrientation(euler_c(0.5f, 0.0f, 0.0f));
  manager->Tick(1.0f);
  manager->Tick(2.0f);
  EXPECT_EQ(effect->GetObject()->rotation.heading, 0.0f) << "no step places the object";

  // Once the parent shows another model, the effect moves on its own.
  null_object_c other("other");
  carrier.current_model = &other;
  manager->Tick(2.1f);
  EXPECT_NEAR(effect->GetObject()->rotation.heading, 0.5f, tolerance);
  // The other model is destroyed at the end of the test, before the carrier, which must not be
  // left pointing at it.
  carrier.current_model = &carrier.model;
}

TEST_F(EffectAttachment, AttachingElsewhereLeavesThePreviousParent)
{
  carrier_c second;
  effect_c* effect = Play();
  effect->AttachTo(&carrier, carrier.muzzle);
  // No detaching is needed in between: attaching again takes the object out of the first model and
  // the effect out of the first parent's record.
  effect->AttachTo(&second, second.muzzle);
  EXPECT_EQ(carrier.model.GetObjects().size(), 1u);
  EXPECT_TRUE(carrier.GetAttachedEffects().empty());
  EXPECT_EQ(second.model.GetObjects().size(), 2u);
  EXPECT_EQ(second.GetAttachedEffects(), (std::vector<effect_c*>{effect}));
  manager.reset();
  EXPECT_EQ(second.model.GetObjects().size(), 1u);
}

TEST_F(EffectAttachment, ADestroyedParentDetachesItsEffectsThroughTheLevel)
{
  auto doomed = std::make_unique<carrier_c>();
  effect_c* effect = Play();
  effect->AttachTo(doomed.get(), doomed->muzzle);
  // Called directly, as the destructor would, so that the model can still be looked at afterwards.
  // The destructor's own call then finds nothing attached.
  doomed->DetachEffects();
  EXPECT_EQ(level.detached, (std::vector<effect_c*>{effect}));
  EXPECT_EQ(effect->GetParent(), nullptr);
  EXPECT_EQ(doomed->model.GetObjects().size(), 1u);
}

// The model is about to go and has no node to take the effect over: the
// effect plays out in the world scene where the model held it, standing
// still, turned as its node was.
TEST_F(EffectAttachment, LeavingInPlaceKeepsTheWorldPlaceOfTheNode)
{
  carrier.model.SetParent(carrier.model.AddObject(new null_object_c("barrel")), carrier.muzzle);
  null_object_c* barrel = carrier.model.GetObjects().back();
  barrel->position = vector3_c(0.0f, 0.0f, 2.0f);
  carrier.muzzle->position = vector3_c(0.0f, 1.0f, 0.0f);
  carrier.model.position = vector3_c(10.0f, 0.0f, 0.0f);
  // The barrel is at (0, 1, 0) + (0, 0, 2) in the model. The quarter turn carries z = 2 over to x
  // = 2, and the model's place adds 10, giving (12, 1, 0) in the world.
  carrier.model.rotation = euler_c(1.5707964f, 0.0f, 0.0f);
  effect_c* effect = Play();
  effect->AttachTo(&carrier, barrel);

  effect->LeaveParentInPlace();
  null_object_c* object = effect->GetObject();
  EXPECT_EQ(effect->GetParent(), nullptr);
  EXPECT_TRUE(carrier.GetAttachedEffects().empty());
  EXPECT_EQ(carrier.model.GetObjects().size(), 2u);
  EXPECT_EQ(level.scene_objects, (std::vector<null_object_c*>{object}));
  EXPECT_EQ(object->parent, nullptr);
  EXPECT_EQ(effect->GetVelocity(), vector3_c());
  EXPECT_NEAR(effect->GetOrientation().heading, 1.5707964f, tolerance);
  // Two ticks with time between them show that the object stays put once the effect places it on
  // its own.
  manager->Tick(1.0f);
  manager->Tick(1.5f);
  EXPECT_NEAR((object->position - vector3_c(12.0f, 1.0f, 0.0f)).Length(), 0.0f, tolerance);
  EXPECT_NEAR(object->rotation.heading, 1.5707964f, tolerance);
  manager.reset();
  EXPECT_TRUE(level.scene_objects.empty());
}

} // namespace
