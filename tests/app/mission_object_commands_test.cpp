// The commands that act on existing objects, AI planes, the camera and
// effects, and the flow commands that reach the level, each run through a
// mission script on the level state.

#include "mission_fixture.h"

#include "actors/big_plane.h"
#include "actors/plane_ai.h"
#include "actors/robot.h"
#include "actors/weapons/weapon.h"
#include "app/player.h"
#include "app/state_game.h"
#include "foundation/file_error.h"
#include "foundation/memory_ceiling.h"
#include "foundation/ofs_file.h"
#include "scene/aggregate.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/scene.h"
#include "support/file_bytes.h"
#include "support/ogg_builder.h"
#include "support/usage_recording.h"
#include "audio/sound_source.h"
#include "world/effect.h"
#include "world/effects_manager.h"
#include "world/footprint.h"
#include "world/game_camera.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <list>
#include <thread>

namespace {

using velmora_test::event_recording_object_c;
using velmora_test::mission_fixture;

constexpr float half_pi = 1.5707964f;

// Three recording objects a, b and c, and a model object m at (0, 0, 100).
constexpr const char* objects_script = "a = CreateObject('evnt', 'a', {1, 2, 3}, {0, 0, 0})\n"
                                       "b = CreateObject('evnt', 'a', {0, 0, 0}, {0, 0, 0})\n"
                                       "c = CreateObject('evnt', 'a', {0, 0, 0}, {0, 0, 0})\n"
                                       "m = CreateObject('mdlo', 'a', {0, 0, 100}, {90, 0, 0})\n";

class mission_object_commands_test : public mission_fixture {
protected:
  void SetUp() override
  {
    mission_fixture::SetUp();
    // The AI plane under a class of the tests' own: the level fixture may
    // have given "aipl" to its plain objects.
    object_factory_c& factory = object_factory_c::GetInstance();
    if (factory.FindClass(MakeClassId("aitp")) == nullptr)
      factory.RegisterClass(MakeClassId("aitp"), {0, CreateGameObject<game_object_plane_ai2_c>, generation_never});
  }

  event_recording_object_c& Recorder(const char* _global)
  {
    return *static_cast<event_recording_object_c*>(Object(_global));
  }

  // An AI plane type "wing" with two laser guns "lone" and "chrg", given to
  // the level through a type-definition file.
  void WriteAiPlaneTypes()
  {
    aggregate_c model("plane", nullptr);
    model.AddObject(new geom_object_c("body", nullptr));
    model.AddObject(new null_object_c("gun"));
    ofs_file_c file;
    model.Write(file);
    WriteFile("data/plane.k7s", velmora_test::Bytes(file));
    WriteFile("data/bolt.k7s", velmora_test::Bytes([] {
                ofs_file_c bolt;
                null_object_c("bolt").Write(bolt);
                return bolt;
              }()));
    WriteFile("data/wing.txt", "weapon_slot 0 gun\nadd_weapon lsrg lone\nadd_weapon lsrg chrg\n");
    WriteFile("data/laser.txt", "charging_stage 0.1 lbul\nrange 600\n");
    WriteFile("data/charged.txt", "charging_stage 0.1 lbul\ncharging_stage 0.5 lbul\nrange 600\n");
    WriteFile("data/lbul.txt", "");
    WriteFile("data/types.txt", "type aitp\nparam wing\ngeom data\\plane.k7s\nscr data\\wing.txt\nfloat mass 10\n"
                                "type lsrg\nparam lone\nscr data\\laser.txt\nparam chrg\nscr data\\charged.txt\n"
                                "type bullet\nparam lbul\ngeom data\\bolt.k7s\nscr data\\lbul.txt\n"
                                "vector scal <1 1 1>\nfloat spee 250\nfloat life 5\nfloat powr 1\n");
  }

  game_object_plane_ai2_c& Plane(const char* _global)
  {
    auto* plane = dynamic_cast<game_object_plane_ai2_c*>(Object(_global));
    EXPECT_NE(plane, nullptr) << _global;
    return *plane;
  }
};

// --- Objects.

TEST_F(mission_object_commands_test, ObjectCommandsActOnEachLiveIdAndSkipTheRest)
{
  Start(std::string(objects_script) + "SetIFF({a, b, 999}, 3)\nSetIFF(c, -3)\n"
                                      "pa = GetPosition(a)\npn = GetPosition(999)\n"
                                      "x, y, z = pa[1], pa[2], pa[3]\nnx = pn[1] + pn[2] + pn[3]\n"
                                      "RemoveObject({b, 999})\nRemoveObject(999)\n");
  EXPECT_EQ(Recorder("a").GetTeam(), 3);
  EXPECT_EQ(Object("b"), nullptr);
  EXPECT_EQ(Recorder("c").GetTeam(), -3);
  EXPECT_EQ(Number("x"), 1);
  EXPECT_EQ(Number("y"), 2);
  EXPECT_EQ(Number("z"), 3);
  EXPECT_EQ(Number("nx"), 0);
}

TEST_F(mission_object_commands_test, RemovedObjectsAreSweptIntoThePool)
{
  Start(objects_script);
  game_object_c* a = Object("a");
  RunNow("RemoveObject({a, c})\n");
  EXPECT_TRUE(a->IsRemoved());
  // They stay, removed, until the manager's next update.
  EXPECT_EQ(Object("a"), a);
  EXPECT_EQ(level->GetGameObjectManager()->GetPool().GetCount(MakeClassId("evnt")), 0);
  Frame(0.1f);
  EXPECT_EQ(Object("a"), nullptr);
  EXPECT_EQ(level->GetGameObjectManager()->GetPool().GetCount(MakeClassId("evnt")), 2);
}

TEST_F(mission_object_commands_test, SendEventAndTurnOffDeliverTheirEvents)
{
  struct case_t {
    const char* call;
    int code;
    float value;
    const char* sender;
  };
  const case_t cases[] = {
      {"SendEvent(a, 4)", 4, 0.0f, nullptr},
      {"SendEvent(a, 4, 2.5)", 4, 2.5f, nullptr},
      {"SendEvent(a, 4, 2.5, b)", 4, 2.5f, "b"},
      {"SendEvent(a, 1, 1, 999)", 1, 1.0f, nullptr},
      {"TurnOff(a)", 7, 0.0f, nullptr},
  };
  Start(objects_script);
  for (const case_t& entry : cases) {
    Recorder("a").events.clear();
    RunNow(entry.call);
    ASSERT_EQ(Recorder("a").events.size(), 1u) << entry.call;
    const game_event_t& event = Recorder("a").events[0];
    EXPECT_EQ(event.code, entry.code) << entry.call;
    EXPECT_FLOAT_EQ(event.value, entry.value) << entry.call;
    EXPECT_EQ(event.sender, entry.sender != nullptr ? Object(entry.sender) : nullptr) << entry.call;
  }
  // A table of ids gets one event each; TurnOff takes no table.
  Recorder("a").events.clear();
  RunNow("SendEvent({a, b, c}, 6, 1)\nTurnOff({a})\n");
  for (const char* name : {"a", "b", "c"}) {
    ASSERT_EQ(Recorder(name).events.size(), 1u) << name;
    EXPECT_EQ(Recorder(name).events.back().code, 6) << name;
  }
}

TEST_F(mission_object_commands_test, ResetAnimRestartsTheModelsAnimationAtTheLevelTime)
{
  Start(std::string(objects_script) + "Wait(0.5)\nResetAnim({m, a})\n");
  auto& model_object = static_cast<velmora_test::model_object_c&>(*Object("m"));
  EXPECT_FLOAT_EQ(model_object.model->time_offset, 0.0f);
  RunUntil(0.5f);
  EXPECT_FLOAT_EQ(model_object.model->time_offset, 0.5f);
}

// --- Robots and big planes.

TEST_F(mission_object_commands_test, SetObjectOnTrackGivesRobotsTheirSpeed)
{
  WriteActorTypes();
  Start(std::string(objects_script) + "RegisterTypes('data\\\\actors.txt')\n"
                                      "r = CreateObject('robo', 'mech', {0, 0, 0}, {0, 0, 0})\n"
                                      "s = CreateObject('robo', 'mech', {100, 0, 0}, {0, 0, 0})\n");
  auto* r = dynamic_cast<robot_c*>(Object("r"));
  auto* s = dynamic_cast<robot_c*>(Object("s"));
  ASSERT_NE(r, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_FLOAT_EQ(r->GetTrackSpeed(), 0.0f);

  // Other objects and ids that name nothing are passed over.
  RunNow("SetObjectOnTrack({r, a, 999}, 12.5)\nSetObjectOnTrack(s, 3)\n");
  EXPECT_FLOAT_EQ(r->GetTrackSpeed(), 12.5f);
  EXPECT_FLOAT_EQ(s->GetTrackSpeed(), 3.0f);
  EXPECT_EQ(Recorder("a").GetPosition(), vector3_c(1.0f, 2.0f, 3.0f));

  // The running level moves the robot on its track; 0 stops it.
  const vector3_c start = r->GetPosition();
  RunUntil(1.0f);
  EXPECT_GT((r->GetPosition() - start).Length(), 1.0f);
  RunNow("SetObjectOnTrack(r, 0)\n");
  EXPECT_FLOAT_EQ(r->GetTrackSpeed(), 0.0f);
  const vector3_c stopped = r->GetPosition();
  RunUntil(2.0f);
  EXPECT_EQ(r->GetPosition(), stopped);
}

TEST_F(mission_object_commands_test, GetSubObjectsNamesTheBigPlanesParts)
{
  WriteActorTypes();
  Start(std::string(objects_script) + "RegisterTypes('data\\\\actors.txt')\n"
                                      "p = CreateObject('bigp', 'bomb', {0, 200, 0}, {0, 0, 0})\n"
                                      "parts = GetSubObjects(p)\nplain = GetSubObjects(a)\nnone = GetSubObjects(999)\n"
                                      "count = 0\nfor name, id in pairs(parts) do count = count + 1 end\n"
                                      "engine = parts.engi\n");
  auto* plane = dynamic_cast<big_plane_c*>(Object("p"));
  ASSERT_NE(plane, nullptr);
  const big_plane_c::parts_t& parts = plane->GetSubObjects();
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(Number("count"), 2);
  EXPECT_EQ(Object("engine"), parts.at(MakeClassId("engi")).object);
  for (const auto& [part_id, part] : parts) {
    lua_getfield(Lua(), LUA_GLOBALSINDEX, "parts");
    lua_getfield(Lua(), -1, part.id_text.GetData());
    EXPECT_EQ(lua_tonumber(Lua(), -1), part.object_id) << part.id_text;
    lua_pop(Lua(), 2);
  }
  // Nothing is returned for any other object.
  EXPECT_TRUE(IsNil("plain"));
  EXPECT_TRUE(IsNil("none"));
  RunNow("n = select('#', GetSubObjects(a))\n");
  EXPECT_EQ(Number("n"), 0);
}

// --- Planes.

TEST_F(mission_object_commands_test, WeaponCommandsSwitchThePlanesWeapons)
{
  WriteAiPlaneTypes();
  Start("RegisterTypes('data\\\\types.txt')\np = CreateObject('aitp', 'wing', {0, 500, 0}, {0, 0, 0})\n"
        "a = CreateObject('evnt', 'a', {0, 0, 0}, {0, 0, 0})\n");
  game_object_plane_ai2_c& plane = Plane("p");
  ASSERT_EQ(plane.GetWeapons().size(), 2u);
  weapon_c* lone = plane.GetWeapons()[0];
  weapon_c* charged = plane.GetWeapons()[1];

  RunNow("EnableWeapon({p, a}, 'lsrg', 'chrg', 0)\nEnableWeapon(p, 'lsrg', 'none', 0)\n");
  EXPECT_TRUE(lone->IsEnabled());
  EXPECT_FALSE(charged->IsEnabled());
  // Only an enabled weapon becomes the secondary.
  weapon_c* secondary = plane.GetSecondaryWeapon();
  RunNow("SetSecondaryWeapon(p, 'lsrg', 'chrg')\n");
  EXPECT_EQ(plane.GetSecondaryWeapon(), secondary);
  RunNow("EnableAllWeapons({p, a}, 1)\nSetSecondaryWeapon(p, 'lsrg', 'chrg')\n");
  EXPECT_TRUE(lone->IsEnabled());
  EXPECT_EQ(plane.GetSecondaryWeapon(), charged);
  RunNow("EnableAllWeapons(p, 0)\n");
  EXPECT_FALSE(lone->IsEnabled());
  EXPECT_FALSE(charged->IsEnabled());

  RunNow("DisableSteering(1)\n");
  EXPECT_EQ(level->GetSteeringDisabled(), 1);
  RunNow("DisableSteering(0)\n");
  EXPECT_EQ(level->GetSteeringDisabled(), 0);
}

TEST_F(mission_object_commands_test, AiPlanesTakeTheirOrders)
{
  WriteAiPlaneTypes();
  Start("RegisterTypes('data\\\\types.txt')\np = CreateObject('aitp', 'wing', {0, 500, 0}, {0, 0, 0})\n"
        "q = CreateObject('aitp', 'wing', {100, 500, 0}, {0, 0, 0})\n"
        "a = CreateObject('evnt', 'a', {300, 200, 100}, {0, 0, 0})\n");
  RunNow("PatrolArea({p, q, a}, a, 250)\n");
  EXPECT_EQ(Plane("p").GetPatrolPoint(), vector3_c(300.0f, 200.0f, 100.0f));
  EXPECT_FLOAT_EQ(Plane("q").GetPatrolRadius(), 250.0f);
  // The centre is taken once: moving it later changes nothing.
  Object("a")->SetPosition(vector3_c(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(Plane("p").GetPatrolPoint(), vector3_c(300.0f, 200.0f, 100.0f));
  RunNow("PatrolArea(p, 999, 10)\n");
  EXPECT_FLOAT_EQ(Plane("p").GetPatrolRadius(), 250.0f);

  RunNow("GuardObject(q, a, 80)\nGuardObject(q, 999, 10)\n");
  EXPECT_EQ(Plane("q").GetGuardedObject(), Object("a"));
  EXPECT_FLOAT_EQ(Plane("q").GetGuardDistance(), 80.0f);
  RunNow("AttackTarget(p, 999)\nAttackTarget({p, a}, q)\n");
}

// A mission that sends its planes at the same targets again and again keeps
// one chase per target on each plane.
TEST_F(mission_object_commands_test, RepeatedAttackOrdersDoNotPileUp)
{
  WriteAiPlaneTypes();
  Start("RegisterTypes('data\\\\types.txt')\np = CreateObject('aitp', 'wing', {0, 500, 0}, {0, 0, 0})\n"
        "q = CreateObject('aitp', 'wing', {100, 500, 0}, {0, 0, 0})\n"
        "a = CreateObject('evnt', 'a', {300, 200, 100}, {0, 0, 0})\n");
  RunNow("PatrolArea(p, a, 250)\nfor i = 1, 1000 do AttackTarget(p, q) AttackTarget(p, a) end\n");
  const std::list<navigator_order_t>& orders = Plane("p").GetNavigator()->GetOrders();
  ASSERT_EQ(orders.size(), 3u);
  EXPECT_EQ(orders.front().kind, PATROL);
  EXPECT_EQ(orders.back().target, Object("a"));
  EXPECT_EQ(std::next(orders.begin())->target, Object("q"));
}

// Objects removed by the script wait for the next frame's sweep to reach
// the pool: a script that removes and creates objects in one run makes new
// ones, and takes the removed ones again from the next frame on.
TEST_F(mission_object_commands_test, RemovedObjectsAreTakenAgainFromTheNextFrame)
{
  const char* loop = "for i = 1, 100 do RemoveObject(CreateObject('evnt', 'a', {0, 0, 0}, {0, 0, 0})) end\n"
                     "for i = 1, 100 do RemoveObject({CreateObject('evnt', 'a', {0, 0, 0}, {0, 0, 0})}) end\n"
                     "last = CreateObject('evnt', 'a', {1, 2, 3}, {0, 0, 0})\n";
  Start("");
  RunNow(loop);
  gom_c& objects = *level->GetGameObjectManager();
  const class_id_t evnt = MakeClassId("evnt");
  EXPECT_EQ(objects.GetLiveCount(), 201);
  EXPECT_EQ(objects.GetPool().GetCount(evnt), 0);
  Frame(0.1f);
  EXPECT_EQ(objects.GetLiveCount(), 1);
  EXPECT_EQ(objects.GetPool().GetCount(evnt), 200);
  const size_t kept = Mission().GetFootprint().GetTotal();

  // The next run takes them all again and makes none.
  RunNow(loop);
  EXPECT_EQ(objects.GetPool().GetCount(evnt), 0);
  EXPECT_EQ(objects.GetLiveCount(), 202);
  // Only the new "last" was made: the 201 before weigh the same each.
  EXPECT_EQ(Mission().GetFootprint().GetTotal(), kept + kept / 201);
  ASSERT_NE(Object("last"), nullptr);
  EXPECT_EQ(Object("last")->GetPosition(), vector3_c(1.0f, 2.0f, 3.0f));
  EXPECT_FALSE(Object("last")->IsRemoved());
}

// A destruction hook runs while the object's hit is still on the stack
// (a collision response, a shot): when it removes the object and creates
// one of the same kind, it gets a new one, and the one being hit stays as
// it was until the manager's next update pools it.
TEST_F(mission_object_commands_test, AHookThatRemovesAndCreatesLeavesTheHitObjectAlone)
{
  Start("o = CreateObject('evnt', 'a', {1, 2, 3}, {0, 0, 0})\n"
        "function OnDestroyedTarget() RemoveObject(o) o = CreateObject('evnt', 'a', {9, 9, 9}, {0, 0, 0}) end\n");
  game_object_c* hit = Object("o");
  ASSERT_NE(hit, nullptr);
  const int hit_id = int(Number("o"));
  hit->SetName("Target");
  hit->SetLuaState(Lua());
  hit->Damage(1e9f);
  EXPECT_TRUE(hit->IsRemoved());
  EXPECT_EQ(hit->GetPosition(), vector3_c(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(level->GetGameObjectManager()->GetGameObject(hit_id), hit);
  ASSERT_NE(Object("o"), nullptr);
  EXPECT_NE(Object("o"), hit);
  EXPECT_EQ(Object("o")->GetPosition(), vector3_c(9.0f, 9.0f, 9.0f));
  Frame(0.1f);
  EXPECT_EQ(level->GetGameObjectManager()->GetGameObject(hit_id), nullptr);
  EXPECT_EQ(level->GetGameObjectManager()->GetPool().GetCount(MakeClassId("evnt")), 1);
}

// The same hook in a loop makes a new object each time: the mission's
// footprint, not the pool, ends it, with the command's error.
TEST_F(mission_object_commands_test, AHookThatRemovesAndCreatesInALoopEndsAtTheFootprintBound)
{
  struct bound_t {
    size_t saved = mission_c::GetFootprintBound();
    bound_t() { mission_c::SetFootprintBound(size_t(4) << 20); }
    ~bound_t() { mission_c::SetFootprintBound(saved); }
  } bound;
  Start("o = CreateObject('evnt', 'a', {1, 2, 3}, {0, 0, 0})\n"
        "function OnDestroyedTarget()\n"
        "  while true do RemoveObject(o) o = CreateObject('evnt', 'a', {9, 9, 9}, {0, 0, 0}) end\n"
        "end\n");
  game_object_c* hit = Object("o");
  ASSERT_NE(hit, nullptr);
  hit->SetName("Target");
  hit->SetLuaState(Lua());
  std::string error;
  try {
    hit->Damage(1e9f);
  } catch (const std::exception& _error) {
    error = _error.what();
  }
  EXPECT_NE(error.find("CreateObject: the mission keeps too much"), std::string::npos) << error;
  EXPECT_EQ(hit->GetPosition(), vector3_c(1.0f, 2.0f, 3.0f));
  EXPECT_LE(Mission().GetFootprint().GetTotal(), Mission().GetFootprint().GetBound());
}

// --- The camera.

TEST_F(mission_object_commands_test, CameraCommandsSteerTheGameCamera)
{
  Start(std::string(objects_script) + "CameraTarget(a)\nCameraTarget(999)\n"
                                      "CameraRotate({0, 0, 0}, {90, 0, 0}, 0)\nCameraMove({0, 0, 0}, {1, 2, 3}, 0)\n");
  game_camera_c& camera = *level->GetGameCamera();
  EXPECT_EQ(level->GetCameraTarget(), Object("a"));
  EXPECT_FLOAT_EQ(camera.rotation.heading, half_pi);
  EXPECT_EQ(camera.offset, vector3_c(1.0f, 2.0f, 3.0f));

  RunNow("CameraRotate({0, 0, 0}, {0, 90, 0}, 10)\nCameraMove({0, 0, 0}, {5, 5, 5}, 10)\n");
  Frame(0.1f);
  RunNow("CameraReset({0, 1, -10})\n");
  EXPECT_TRUE(camera.snap);
  EXPECT_FLOAT_EQ(camera.rotation.heading, 0.0f);
  EXPECT_FLOAT_EQ(camera.rotation.pitch, 0.0f);
  EXPECT_EQ(camera.offset, vector3_c(0.0f, 1.0f, -10.0f));
  // The moves stopped: the next frames leave the reset values.
  Frame(0.2f);
  EXPECT_FLOAT_EQ(camera.rotation.pitch, 0.0f);
  EXPECT_EQ(camera.offset, vector3_c(0.0f, 1.0f, -10.0f));
  // The level's rig follows its target: the scene camera stands at the
  // offset behind the target, not inside it.
  EXPECT_EQ(camera.mode, game_camera_c::mode_follow);
  const vector3_c behind = camera.GetCamera()->position - Object("a")->GetPosition();
  EXPECT_NEAR(behind.x, 0.0f, 1e-4f);
  EXPECT_NEAR(behind.y, 1.0f, 1e-4f);
  EXPECT_NEAR(behind.z, -10.0f, 1e-4f);

  RunNow("FreeCam(1, 3, 4, 5)\n");
  EXPECT_TRUE(level->IsFreeCamOn());
  RunNow("FreeCam(0, 3, 4, 5)\n");
  EXPECT_FALSE(level->IsFreeCamOn());
}

// --- Effects and sounds.

TEST_F(mission_object_commands_test, PlayFxStartsTheEffectAtThePointOrTheModelsOrigin)
{
  scene_c("boom", nullptr).Save("data\\boom.k7s");
  Start(std::string(objects_script) + "PlayFX(m, 'MUZZLE', 'data\\\\boom.k7s', 3)\n"
                                      "PlayFX(m, 'nowhere', 'data\\\\boom.k7s', 3)\n"
                                      "PlayFX(a, 'muzzle', 'data\\\\boom.k7s', 3)\n"
                                      "PlayFX(999, 'muzzle', 'data\\\\boom.k7s', 3)\n");
  const std::vector<effect_c*>& effects = level->GetEffectsManager()->GetEffects();
  // The object without a model plays nothing.
  ASSERT_EQ(effects.size(), 2u);
  // The model stands at (0, 0, 100) turned a quarter to the right: the
  // point 5 ahead lies at (5, 0, 100), turned by the point's pitch as well.
  EXPECT_NEAR(effects[0]->GetPosition().x, 5.0f, 1e-4f);
  EXPECT_NEAR(effects[0]->GetPosition().z, 100.0f, 1e-4f);
  EXPECT_NEAR(effects[0]->GetOrientation().heading, half_pi, 1e-4f);
  EXPECT_NEAR(effects[0]->GetOrientation().pitch, 1.0f, 1e-4f);
  EXPECT_EQ(effects[1]->GetPosition(), vector3_c(0.0f, 0.0f, 100.0f));
  EXPECT_NEAR(effects[1]->GetOrientation().heading, half_pi, 1e-4f);
  EXPECT_NEAR(effects[1]->GetOrientation().pitch, 0.0f, 1e-4f);
}

// --- The flow commands that reach the level.

TEST_F(mission_object_commands_test, TalkShowsTheHeadAboveZeroOnly)
{
  backends.create_sound_system = [](window_t, const settings_c&) -> sound_system_c* { return nullptr; };
  scene_c("head", nullptr).Save("data\\hud\\head.k7s");
  WriteHudFile("data/hud/heads.txt", "add_talking_head data\\hud\\head.k7s 0 0 0.5 0.5\n"
                                     "add_talking_head data\\hud\\head.k7s 0 0 0.5 0.5\n"
                                     "add_talking_head data\\hud\\head.k7s 0 0 0.5 0.5\n");
  Start("HUD('data\\\\hud\\\\heads.txt')\n"
        "Talk(0, 'data\\\\talk.ogg', 2)\nhead0 = 1\nWait(0.1)\nTalk(3, 'data\\\\talk.ogg', 2)\nWaitTalk(0.2)\ndone = 1\n");
  EXPECT_EQ(level->GetHud()->GetCurrentTalkingHead(), -1);
  RunUntil(0.1f);
  EXPECT_EQ(level->GetHud()->GetCurrentTalkingHead(), 2);
  // Without sound there is no talk playing: the talk wait is its delay.
  RunUntil(0.25f);
  EXPECT_TRUE(IsNil("done"));
  RunUntil(0.4f);
  EXPECT_EQ(Number("done"), 1);
}

TEST_F(mission_object_commands_test, MessageShowsItsTextOnTheHud)
{
  Start("Message('Hello', {0.2, 0.3}, {255, 255, 255}, 4)\nMessage(12, {0, 0}, {0, 0, 0}, 1)\n");
  const std::vector<std::string> messages = Messages();
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[messages.size() - 2], "Hello");
  EXPECT_EQ(messages.back(), "12");
}

// A message the script places far below the display reaches the renderer
// at the end of the int range: it is not drawn, and does not wrap onto the
// display; the message beside it is drawn as ever.
TEST_F(mission_object_commands_test, AMessageFarOffTheDisplayIsNotDrawn)
{
  Start("Message('Near', {0.2, 0.3}, {255, 255, 255}, 4)\nMessage('Far', {0.2, 1e10}, {255, 255, 255}, 4)\n");
  // Past the messages' fade-in.
  RunUntil(0.5f);
  ASSERT_EQ(CountMessages("Far"), 1);
  const velmora_test::usage_recording_c usage;
  Frame(0.6f);
  EXPECT_EQ(velmora_test::UsageCount("draw", "text"), 1);
}

TEST_F(mission_object_commands_test, FadeScreenRestartsTheFadeAtTheApplicationTime)
{
  Start("Wait(0.3)\nFadeScreen()\n");
  scene_c& fade = *level->GetFadeScene();
  EXPECT_FLOAT_EQ(fade.time_offset, 10000000.0f);
  RunUntil(0.3f);
  EXPECT_FLOAT_EQ(fade.time_offset, 0.3f);
  EXPECT_FLOAT_EQ(fade.GetTimeRangeEnd(), 100.0f);
}

TEST_F(mission_object_commands_test, ExitToMenuCompletesTheMissionOnlyWithZero)
{
  struct case_t {
    const char* script;
    int progress;
  };
  const case_t cases[] = {
      {"Wait(0.1)\nExitToMenu()\nafter = 1\n", 4},
      {"Wait(0.1)\nExitToMenu(0)\nafter = 1\n", 4},
      {"Wait(0.1)\nExitToMenu(1)\nafter = 1\n", 3},
  };
  for (const case_t& entry : cases) {
    Start(entry.script);
    application->GetProgress().progress = 3;
    application->GetProgress().mission = 3;
    Frame(0.1f);
    // The script goes on until its next wait; the level is left at the
    // start of the next frame.
    EXPECT_EQ(Number("after"), 1) << entry.script;
    EXPECT_EQ(application->GetProgress().progress, entry.progress) << entry.script;
    EXPECT_EQ(application->GetCurrentState(), level.get());
    Frame(0.2f);
    EXPECT_EQ(application->GetCurrentState()->GetName(), MakeClassId("menu")) << entry.script;
  }
}

TEST_F(mission_object_commands_test, AchivedDistanceLooksForStandingRobotsNearTheCamera)
{
  WriteActorTypes();
  Start("RegisterTypes('data\\\\actors.txt')\nr = CreateObject('robo', 'mech', {0, 0, 50}, {0, 0, 0})\n");
  camera_c* camera = level->GetCameraObject();
  ASSERT_NE(camera, nullptr);
  camera->position = vector3_c(0.0f, 0.0f, 0.0f);
  RunNow("near = AchivedDistance(60)\nfar = AchivedDistance(50)\nnone = AchivedDistance(-1)\n"
      "all = AchivedAll(1)\nWaitTarget(1)\nWaitAllTargets(1)\nWaitAnyTarget(1)\nany = AchivedAny(1)\n");
  lua_getfield(Lua(), LUA_GLOBALSINDEX, "near");
  EXPECT_TRUE(lua_isboolean(Lua(), -1) && lua_toboolean(Lua(), -1));
  lua_pop(Lua(), 1);
  lua_getfield(Lua(), LUA_GLOBALSINDEX, "far");
  EXPECT_TRUE(lua_isboolean(Lua(), -1) && !lua_toboolean(Lua(), -1));
  lua_pop(Lua(), 1);
  EXPECT_TRUE(IsNil("all"));
  EXPECT_TRUE(IsNil("any"));
  // A destroyed robot does not count.
  Object("r")->destruction = 1.0f;
  RunNow("near = AchivedDistance(60)\n");
  lua_getfield(Lua(), LUA_GLOBALSINDEX, "near");
  EXPECT_FALSE(lua_toboolean(Lua(), -1));
  lua_pop(Lua(), 1);
}

} // namespace

namespace {

using velmora_test::mission_fixture;

// The commands that play sound, on the level's real sound system.
class mission_sound_commands_test : public mission_fixture {
protected:
  void WriteOgg(const std::string& _path, int _frames)
  {
    const std::vector<uint8> bytes = velmora_test::MakeOggVorbis(1, 22050, _frames);
    WriteFile(_path, std::string(bytes.begin(), bytes.end()));
  }

  // A mono 16-bit wave file of silence.
  void WriteWave(const std::string& _path, uint32 _frames)
  {
    std::string bytes;
    const auto put32 = [&bytes](uint32 _value) {
      for (int k = 0; k < 4; ++k)
        bytes.push_back(char((_value >> (8 * k)) & 0xFF));
    };
    const auto put16 = [&bytes](uint32 _value) {
      bytes.push_back(char(_value & 0xFF));
      bytes.push_back(char((_value >> 8) & 0xFF));
    };
    bytes += "RIFF";
    put32(36 + _frames * 2);
    bytes += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(1);
    put32(22050);
    put32(44100);
    put16(2);
    put16(16);
    bytes += "data";
    put32(_frames * 2);
    bytes.append(_frames * 2, '\0');
    WriteFile(_path, bytes);
  }
};

TEST_F(mission_sound_commands_test, MusicReplacesTheApplicationsMusic)
{
  WriteOgg("data/music.ogg", 22050);
  Start("Music('data\\\\music.ogg', 0, -5)\n");
  if (level->GetOwner()->GetSoundSystem() == nullptr)
    GTEST_SKIP() << "no sound device";
  ASSERT_NE(application->GetMusic(), nullptr);
  EXPECT_TRUE(application->GetMusic()->IsPlaying());
  RunNow("Music('', 0, 0)\n");
  EXPECT_EQ(application->GetMusic(), nullptr);
}

// A music or talk file whose few dozen bytes of codebooks declare hundreds
// of MiB for libvorbis (past a game's ceiling lowered to a little above
// what the level holds), or whose setup header is damaged, ends the
// mission with its own file's error, not the ceiling's.
TEST_F(mission_sound_commands_test, MusicAndTalkOfAHostileFileEndWithTheFilesError)
{
  const std::vector<uint8> wide = velmora_test::MakeOggVorbisWith(
      velmora_test::MakeVorbisSetup(std::vector<velmora_test::vorbis_book_t>(8, {127, 65536, 1})));
  const std::vector<uint8> damaged = velmora_test::MakeOggVorbisWith(velmora_test::MakeVorbisSetup({{1, 2, 0, 7}}));
  WriteFile("data/wide.ogg", std::string(wide.begin(), wide.end()));
  WriteFile("data/damaged.ogg", std::string(damaged.begin(), damaged.end()));
  ASSERT_EQ(StartError(""), "");
  if (level->GetOwner()->GetSoundSystem() == nullptr)
    GTEST_SKIP() << "no sound device";
  const memory_ceiling_c::limits_t saved = memory_ceiling_c::GetGameLimits();
  memory_ceiling_c::SetGameLimits({memory_ceiling_c::GetHeld() + (size_t(64) << 20), 0});
  for (const char* command : {"Music('data\\\\%s.ogg', 0, 0)", "Talk(1, 'data\\\\%s.ogg', 1)"}) {
    for (const char* name : {"wide", "damaged"}) {
      char script[64];
      std::snprintf(script, sizeof(script), command, name);
      SCOPED_TRACE(script);
      try {
        Start(script);
        ADD_FAILURE() << "played";
      } catch (const file_error_c& error) {
        EXPECT_EQ(std::string(error.path.GetData()), std::string("data\\") + name + ".ogg");
        EXPECT_EQ(error.GetCause(), file_error_c::cause_invalid_data);
        EXPECT_NE(std::string(error.what()).find(std::string(command).substr(0, std::strcspn(command, "(")) + ": "),
                  std::string::npos)
            << error.what();
      } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
      }
    }
  }
  memory_ceiling_c::SetGameLimits(saved);
}

// Music and talk of a chained file of 2,500 one-second links play in a
// mission, under a ceiling of 512 MiB above what the level holds: libvorbis
// keeps a few dozen KiB for each link, and makes a decoder for one link at
// a time.
TEST_F(mission_sound_commands_test, MusicAndTalkOfALongChainedFilePlay)
{
  const std::vector<uint8> chained = velmora_test::MakeChainedOgg(velmora_test::MakeOggVorbis(2, 44100, 44100), 2500);
  WriteFile("data/chained.ogg", std::string(chained.begin(), chained.end()));
  ASSERT_EQ(StartError(""), "");
  if (level->GetOwner()->GetSoundSystem() == nullptr)
    GTEST_SKIP() << "no sound device";
  const memory_ceiling_c::limits_t saved = memory_ceiling_c::GetGameLimits();
  memory_ceiling_c::SetGameLimits({memory_ceiling_c::GetHeld() + (size_t(512) << 20), 0});
  EXPECT_EQ(StartError("Music('data\\\\chained.ogg', 0, 0)\nTalk(0, 'data\\\\chained.ogg', 1)\n"), "");
  memory_ceiling_c::SetGameLimits(saved);
  for (sound_source_c* sound : {application->GetMusic(), level->GetTalkSound()}) {
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(sound->IsPlaying());
    EXPECT_NEAR(sound->GetDuration(), 2500.0f, 0.5f);
  }
}

TEST_F(mission_sound_commands_test, Play3DSoundPlaysOnceAtTheObject)
{
  WriteWave("data/beep.wav", 2205);
  Start("a = CreateObject('evnt', 'a', {1, 2, 3}, {0, 0, 0})\n");
  if (level->GetOwner()->GetSoundSystem() == nullptr)
    GTEST_SKIP() << "no sound device";
  RunNow("Play3DSound(a, 'data\\\\beep.wav', 100, 5000, -3)\nPlay3DSound(999, 'data\\\\beep.wav', 100, 5000, -3)\n");
  ASSERT_EQ(level->GetEffectsManager()->GetSounds().size(), 1u);
  // Beyond its cut distance from the camera a sound is refused.
  Object("a")->SetPosition(vector3_c(0.0f, 0.0f, 10000.0f));
  RunNow("Play3DSound(a, 'data\\\\beep.wav', 100, 5000, -3)\n");
  EXPECT_EQ(level->GetEffectsManager()->GetSounds().size(), 1u);
}

TEST_F(mission_sound_commands_test, WaitTalkResumesTheDelayAfterTheTalkEnds)
{
  WriteOgg("data/talk.ogg", 2205);
  scene_c("head", nullptr).Save("data\\hud\\head.k7s");
  WriteHudFile("data/hud/heads.txt", "add_talking_head data\\hud\\head.k7s 0 0 0.5 0.5\n");
  mission_c& mission = Start("HUD('data\\\\hud\\\\heads.txt')\nWait(0.1)\nTalk(1, 'data\\\\talk.ogg', 1)\nWaitTalk(3)\n"
                             "done = 1\n");
  if (level->GetOwner()->GetSoundSystem() == nullptr)
    GTEST_SKIP() << "no sound device";
  Frame(0.1f);
  ASSERT_NE(level->GetTalkSound(), nullptr);
  EXPECT_EQ(level->GetHud()->GetCurrentTalkingHead(), 0);
  EXPECT_TRUE(mission.IsWaitingForTalk());
  // The stream plays in real time: a tenth of a second.
  float t = 0.1f;
  for (int frame = 0; frame < 500 && level->GetTalkSound() != nullptr; ++frame) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    t += 0.01f;
    Frame(t);
  }
  ASSERT_EQ(level->GetTalkSound(), nullptr);
  // The frame that dropped the talk ends the talk wait in the next frame.
  EXPECT_TRUE(mission.IsWaitingForTalk());
  Frame(t + 0.01f);
  EXPECT_FALSE(mission.IsWaitingForTalk());
  EXPECT_NEAR(mission.GetWakeTime(), t + 3.01f, 1e-4f);
  EXPECT_TRUE(IsNil("done"));
}

} // namespace
