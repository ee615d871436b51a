// The HUD's frame: gauges, sight, weapons, messages, console, talking heads
// and target markers, and what it draws.
#include "hud_fixture.h"
#include "support/disk_tree.h"

#include "scene/map.h"
#include "scene/texture_def.h"
#include "scenefiles/lightwave_readers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using velmora_test::hud_fixture;
using velmora_test::hud_target_c;

class hud_test : public hud_fixture {
protected:
  static bool IsVisible(const null_object_c* _object) { return (_object->GetFlags() & object_visible) != 0; }

  // The objects of the pool that are shown now.
  int CountShown(int _slot) const
  {
    int shown = 0;
    for (const null_object_c* instance : hud->GetPools()[size_t(_slot)])
      shown += IsVisible(instance) ? 1 : 0;
    return shown;
  }

  // Targets that the HUD marks; the world camera at the origin looks along
  // z.
  hud_target_c* AddTarget(const vector3_c& _position, int _kind)
  {
    targets.push_back(std::make_unique<hud_target_c>(_position, _kind));
    return targets.back().get();
  }
  std::vector<game_object_c*> Targets() const
  {
    std::vector<game_object_c*> list;
    for (const auto& target : targets)
      list.push_back(target.get());
    return list;
  }
  // The markers of a frame at the time.
  void ShowMarkers(float _time)
  {
    level.level_time = _time;
    world->Advance(_time, true);
    world->Prepare();
    hud->BeginFrame();
    hud->ShowTargetMarkers(Targets(), _time);
  }

  // The sounds the level was asked to play.
  std::vector<std::string> Sounds() const
  {
    std::vector<std::string> sounds;
    for (const std::string& call : level.calls)
      if (call.rfind("sound ", 0) == 0)
        sounds.push_back(call);
    return sounds;
  }

  std::vector<std::unique_ptr<hud_target_c>> targets;
};

TEST_F(hud_test, GaugesStandAtTheFractionOfTheirValue)
{
  hud_c& hud = LoadHud(FullFile("add_anim_hud_layer altitude hud\\gauge.k7s\n"
                                "add_altitude_anim_layer altitude 1 4\n"));
  null_object_c* energy = hud.FindLayer("energy_gauge");
  null_object_c* altitude = hud.FindLayer("altitude");
  hud.SetEnergy(0.25f);
  // A full gauge stands at the start, an empty one at the end: energy 0.25
  // on {0, 2} shows time 1.5 whatever the level time.
  for (const float time : {3.0f, 7.5f}) {
    hud.Tick(time);
    EXPECT_FLOAT_EQ(time - energy->time_offset, 1.5f) << time;
  }
  struct case_t {
    float height;
    float shown_time;
  };
  for (const case_t& test : {case_t{2000.0f, 1.0f}, case_t{-10.0f, 4.0f}, case_t{750.0f, 2.5f}}) {
    hud.SetPlaneVectors(vector3_c(0.0f, test.height, 0.0f), euler_c());
    hud.Tick(10.0f);
    EXPECT_NEAR(10.0f - altitude->time_offset, test.shown_time, 1e-4f) << test.height;
  }
}

TEST_F(hud_test, CompassTurnsWithThePlane)
{
  hud_c& hud = LoadHud(FullFile("add_anim_hud_layer compass hud\\gauge.k7s\n"
                                "add_compass_anim_layer compass\n"));
  hud.SetPlaneVectors(vector3_c(), euler_c(0.5f, 0.25f, -0.125f));
  hud.Tick(1.0f);
  const null_object_c* compass = hud.FindLayer("compass");
  EXPECT_FLOAT_EQ(compass->rotation.heading, -0.5f);
  EXPECT_FLOAT_EQ(compass->rotation.pitch, 0.0f);
  EXPECT_FLOAT_EQ(compass->GetPivotRotation().pitch, 0.25f);
  EXPECT_FLOAT_EQ(compass->GetPivotRotation().bank, -0.125f);
}

TEST_F(hud_test, OnlyTheChosenSightShowsAndFollowsTheInput)
{
  hud_c& hud = LoadHud(FullFile());
  EXPECT_EQ(hud.GetCurrentSight(), 0);
  EXPECT_TRUE(IsVisible(hud.GetSlots()[0]));
  EXPECT_FALSE(IsVisible(hud.GetSlots()[1]));
  // Every other slot layer is hidden with it.
  EXPECT_FALSE(IsVisible(hud.GetSlots()[32]));

  hud.SetSightLayer(1);
  EXPECT_FALSE(IsVisible(hud.GetSlots()[0]));
  EXPECT_TRUE(IsVisible(hud.GetSlots()[1]));
  level.actions = {{"up", 0.5f}, {"left", -1.0f}};
  hud.Tick(1.0f);
  EXPECT_EQ(hud.GetSlots()[1]->position, vector3_c(-12.0f, -4.5f, 30.0f));
  hud.SetCentreSight(true);
  hud.Tick(1.1f);
  EXPECT_EQ(hud.GetSlots()[1]->position, vector3_c(0.0f, 0.0f, 30.0f));
  level.in_game_menu = true;
  hud.Tick(1.2f);
  EXPECT_FALSE(IsVisible(hud.GetSlots()[1]));

  hud.SetSightLayer(65);
  EXPECT_EQ(hud.GetCurrentSight(), -1);
  EXPECT_FALSE(IsVisible(hud.GetSlots()[0]));
  EXPECT_FALSE(IsVisible(hud.GetSlots()[1]));
}

TEST_F(hud_test, ChargingShowsTheWeaponAndPlaysEachStageOnce)
{
  hud_c& hud = LoadHud(FullFile("add_anim_hud_layer ammo hud\\gauge.k7s\n"
                                "add_ammo_anim_layer ammo 0 10\n"
                                "add_weapon_sound 1 0.5 2 sounds\\charge.wav\n"));
  const std::vector<null_object_c*>& weapons = hud.GetWeaponLayers();
  null_object_c* charge_b = hud.FindLayer("charge_b");
  hud.UpdateChargingLayers(2.0f, 0.75f, 0.25f, 1);
  EXPECT_FALSE(IsVisible(weapons[0]));
  EXPECT_TRUE(IsVisible(weapons[1]));
  EXPECT_TRUE(IsVisible(charge_b));
  EXPECT_FLOAT_EQ(2.0f - charge_b->time_offset, 0.25f);
  EXPECT_FLOAT_EQ(2.0f - hud.FindLayer("ammo")->time_offset, 2.5f);
  EXPECT_TRUE(Sounds().empty());

  // Reaching a threshold plays its sound once.
  hud.UpdateChargingLayers(2.1f, 0.75f, 0.5f, 1);
  hud.UpdateChargingLayers(2.2f, 0.75f, 0.6f, 1);
  hud.UpdateChargingLayers(2.3f, 0.75f, 1.0f, 1);
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"sound sounds\\charge.wav", "sound sounds\\charge.wav"}));
  EXPECT_EQ(hud.GetWeaponSounds()[1].stage, 1);
  // Stored without a sound.
  hud.SetWeaponStateLayer(1, 0.0f);
  EXPECT_EQ(hud.GetWeaponSounds()[1].stage, -1);

  // Indexes beyond the weapon layers change nothing.
  hud.UpdateChargingLayers(3.0f, 0.0f, 1.0f, 2);
  hud.UpdateChargingLayers(3.0f, 0.0f, 1.0f, -1);
  EXPECT_TRUE(IsVisible(weapons[1]));

  hud.ResetChargingLayers(4.0f);
  EXPECT_FALSE(IsVisible(weapons[0]));
  EXPECT_FALSE(IsVisible(weapons[1]));
  EXPECT_FALSE(IsVisible(charge_b));
  EXPECT_FLOAT_EQ(4.0f - charge_b->time_offset, 0.0f);
}

TEST_F(hud_test, MessagesFadeAndExpire)
{
  hud_c& hud = MakeHud();
  level.level_time = 10.0f;
  hud.ShowMessage("Hello", vector2_c(-1.0f, 0.5f), vector3_c(1.0f, 1.0f, 1.0f), 1.0f);
  ASSERT_EQ(hud.GetMessages().size(), 1u);
  const hud_message_t& message = hud.GetMessages().front();
  EXPECT_FLOAT_EQ(message.start_time, 10.0f);
  struct case_t {
    float time;
    float dissolve;
  };
  for (const case_t& test : {case_t{10.0f, 1.0f}, case_t{10.125f, 0.5f}, case_t{10.25f, 0.0f}, case_t{10.5f, 0.0f},
                             case_t{10.75f, 0.0f}, case_t{10.875f, 0.5f}})
    EXPECT_NEAR(hud_c::GetMessageDissolve(message, test.time), test.dissolve, 1e-5f) << test.time;
  hud.Tick(10.9f);
  EXPECT_EQ(hud.GetMessages().size(), 1u);
  hud.Tick(11.0f);
  EXPECT_TRUE(hud.GetMessages().empty());
}

// Every message is laid out every frame: however many a mission shows and
// however long their texts, the HUD keeps the newest ones, cut short.
TEST_F(hud_test, TheHudKeepsABoundedNumberOfMessagesOfABoundedLength)
{
  hud_c& hud = MakeHud();
  level.level_time = 1.0f;
  for (int k = 1; k <= 300; ++k)
    hud.ShowMessage(("message " + std::to_string(k)).c_str(), vector2_c(0.1f, 0.5f), vector3_c(1.0f, 1.0f, 1.0f),
                    100.0f);
  ASSERT_EQ(hud.GetMessages().size(), 128u);
  EXPECT_EQ(hud.GetMessages().front().text, "message 173");
  EXPECT_EQ(hud.GetMessages().back().text, "message 300");

  const std::string long_text = std::string(1024, 'a') + std::string(1 << 20, 'b');
  hud.ShowMessage(long_text.c_str(), vector2_c(-1.0f, 0.5f), vector3_c(1.0f, 1.0f, 1.0f), 100.0f);
  EXPECT_EQ(std::string(hud.GetMessages().back().text.GetData()), std::string(1024, 'a'));
  hud.ShowMessage("short", vector2_c(-1.0f, 0.5f), vector3_c(1.0f, 1.0f, 1.0f), 100.0f);
  EXPECT_EQ(hud.GetMessages().back().text, "short");
}

TEST_F(hud_test, TheConsoleKeepsFifteenLines)
{
  hud_c& hud = MakeHud();
  for (int k = 1; k <= 16; ++k)
    hud.AddConsoleMessage(("line " + std::to_string(k)).c_str());
  ASSERT_EQ(hud.GetConsoleLines().size(), 15u);
  EXPECT_EQ(hud.GetConsoleLines().front(), "line 2");
  EXPECT_EQ(hud.GetConsoleLines().back(), "line 16");
  EXPECT_FALSE(hud.IsConsoleVisible());
}

TEST_F(hud_test, TalkingHeadsPlayForTheirTime)
{
  scene_c head("head", nullptr);
  head.Save("hud\\head.k7s");
  hud_c& hud = LoadHud(FullFile("add_talking_head hud\\head.k7s 0.75 0 0.25 0.5\n"));
  ASSERT_EQ(hud.GetTalkingHeadCount(), 1);
  hud.ShowTalkingHead(1, 2.0f);
  EXPECT_EQ(hud.GetCurrentTalkingHead(), -1);
  hud.ShowTalkingHead(0, 2.0f);
  EXPECT_EQ(hud.GetCurrentTalkingHead(), 0);
  // The time counts from the next Tick.
  hud.Tick(5.0f);
  hud.Tick(6.9f);
  EXPECT_EQ(hud.GetCurrentTalkingHead(), 0);
  hud.Tick(7.0f);
  EXPECT_EQ(hud.GetCurrentTalkingHead(), -1);
}

TEST_F(hud_test, MarkersNeedANearTargetInView)
{
  LoadHud(FullFile());
  const int kind_one = 10 + 10 * 1 + 2;
  const int kind_zero = 10 + 2;
  struct case_t {
    vector3_c position;
    int kind;
    int slot;
    bool marked;
  };
  const float off_axis = std::tan(30.0f * 3.14159265f / 180.0f);
  const case_t cases[] = {
      {vector3_c(0.0f, 0.0f, 500.0f), 1, kind_one, true},
      {vector3_c(0.0f, 0.0f, 1200.0f), 1, kind_one, false},
      {vector3_c(100.0f * off_axis, 0.0f, 100.0f), 1, kind_one, false},
      {vector3_c(0.0f, 0.0f, 1200.0f), 0, kind_zero, false},
      // Kind 0 needs no cone, only the view and the distance.
      {vector3_c(100.0f * off_axis, 0.0f, 100.0f), 0, kind_zero, true},
  };
  for (const case_t& test : cases) {
    targets.clear();
    AddTarget(test.position, test.kind);
    ShowMarkers(1.0f);
    EXPECT_EQ(CountShown(test.slot), test.marked ? 1 : 0) << test.position.x << " " << test.position.z;
    EXPECT_EQ(hud->GetArrowsShown(), 0);
  }
  // The marker sits on the target, sized by its distance and turned like
  // the camera.
  const null_object_c* marker = hud->GetPools()[size_t(kind_zero)][0];
  EXPECT_EQ(marker->position, cases[4].position);
  const float distance = cases[4].position.Length();
  EXPECT_NEAR(marker->scale.x, distance * 0.06f, 1e-3f);
  EXPECT_EQ(marker->GetFlags() & object_depth_test, 0u);

  // Pools are reused frame after frame.
  ShowMarkers(2.0f);
  EXPECT_EQ(hud->GetPools()[size_t(kind_zero)].size(), 1u);
  hud->BeginFrame();
  EXPECT_EQ(CountShown(kind_zero), 0);
}

TEST_F(hud_test, OrdinaryTargetsGetFiveArrows)
{
  LoadHud(FullFile());
  struct case_t {
    int kind;
    int arrows;
  };
  for (const case_t& test : {case_t{1, 5}, case_t{0, 8}}) {
    targets.clear();
    // Behind the camera, nearest last.
    for (int k = 8; k >= 1; --k)
      AddTarget(vector3_c(float(k) * 10.0f, 5.0f, -float(k) * 100.0f), test.kind);
    ShowMarkers(1.0f);
    const int slot = 10 + 10 * test.kind + 1;
    EXPECT_EQ(hud->GetArrowsShown(), test.arrows) << test.kind;
    EXPECT_EQ(CountShown(slot), test.arrows) << test.kind;
    // Arrows stand on the edge of the HUD plane, under its camera.
    for (const null_object_c* arrow : hud->GetPools()[size_t(slot)]) {
      EXPECT_EQ(arrow->parent, hud->GetCamera());
      EXPECT_FLOAT_EQ(arrow->position.z, 30.0f);
      EXPECT_TRUE(std::fabs(arrow->position.x) == 12.0f || std::fabs(arrow->position.y) == 9.0f);
    }
  }
}

TEST_F(hud_test, MarkersShowTheTargetsShieldAndEnergy)
{
  // A marker of two gauge children.
  {
    aggregate_c marker("marker group", nullptr);
    marker.AddObject(new null_object_c("Shield bar"));
    marker.AddObject(new null_object_c("energy bar"));
    marker.Save("hud\\gauged.k7s");
  }
  LoadHud(FullFile("add_frame hud\\gauged.k7s 0 2\n"));
  hud_target_c* target = AddTarget(vector3_c(0.0f, 0.0f, 100.0f), 0);
  target->shield_loss = 0.25f;
  target->destruction = 0.5f;
  ShowMarkers(2.0f);
  auto* marker = dynamic_cast<aggregate_c*>(hud->GetPools()[12][0]);
  ASSERT_NE(marker, nullptr);
  const null_object_c* shield = marker->GetObjects()[0];
  const null_object_c* energy = marker->GetObjects()[1];
  EXPECT_TRUE(IsVisible(shield));
  EXPECT_FLOAT_EQ(shield->scale.x, 0.75f);
  EXPECT_FLOAT_EQ(energy->scale.x, 0.5f);
  EXPECT_FLOAT_EQ(energy->time_offset, 2.0f - marker->time_offset - 0.5f);
  // A gauge at its end is hidden.
  target->shield_loss = 1.0f;
  ShowMarkers(3.0f);
  EXPECT_FALSE(IsVisible(shield));
  EXPECT_TRUE(IsVisible(energy));
}

// A part that stands for the object carrying it.
class carried_target_c : public hud_target_c {
public:
  using hud_target_c::hud_target_c;
  bool IsOwnerTarget() const override { return true; }
};

TEST_F(hud_test, APartStandingForItsCarrierGetsNoArrow)
{
  LoadHud(FullFile());
  targets.push_back(std::make_unique<carried_target_c>(vector3_c(0.0f, 0.0f, -100.0f), 0));
  AddTarget(vector3_c(0.0f, 0.0f, -200.0f), 0);
  ShowMarkers(1.0f);
  EXPECT_EQ(hud->GetArrowsShown(), 1);
}

TEST_F(hud_test, WeaponMarkersComeFromTheCursorPool)
{
  LoadHud(FullFile());
  hud_target_c* live = AddTarget(vector3_c(0.0f, 0.0f, 200.0f), 1);
  hud_target_c* dead = AddTarget(vector3_c(0.0f, 0.0f, 300.0f), 1);
  AddTarget(vector3_c(0.0f, 0.0f, -300.0f), 1);
  dead->destruction = 1.0f;
  (void)live;
  level.level_time = 1.0f;
  world->Prepare();
  hud->BeginFrame();
  hud->ShowWeaponTargetMarkers(Targets(), 1);
  EXPECT_EQ(CountShown(1), 1);
  EXPECT_EQ(hud->GetArrowsShown(), 0);
  // A slot without a pool shows nothing.
  hud->ShowWeaponTargetMarkers(Targets(), 65);
  hud->ShowWeaponTargetMarkers(Targets(), -1);
  hud->BeginFrame();
}

TEST_F(hud_test, TheFrameShowsPanelSightMessageAndMarker)
{
  WriteSquare("hud\\panel.k7s", "panel", 1.5f, vector3_c(0.0f, 0.0f, 1.0f), vector3_c(-8.0f, 6.0f, 30.0f));
  LoadHud(FullFile("add_hud_layer hud\\panel.k7s\n"));
  AddTarget(vector3_c(0.0f, 0.0f, 100.0f), 0);
  level.actions = {{"up", 0.5f}, {"left", 0.5f}};
  level.level_time = 1.0f;
  hud->ShowMessage("MMMMMMMM", vector2_c(0.05f, 0.75f), vector3_c(1.0f, 1.0f, 1.0f), 2.0f);
  ShowMarkers(1.5f);
  DrawFrame(1.5f);

  // The panel where the HUD camera sees (−8, 6) at depth 30, the sight
  // where the input moved it, the marker on the target in the world.
  const auto expect_colour = [&](int _x, int _y, bool _blue, bool _green, bool _red, const char* _what) {
    const uint8* pixel = FramePixel(_x, _y);
    EXPECT_EQ(pixel[0] > 128, _blue) << _what;
    EXPECT_EQ(pixel[1] > 128, _green) << _what;
    EXPECT_EQ(pixel[2] > 128, _red) << _what;
  };
  // On the square display the HUD keeps to a 4:3 band across the middle,
  // where the plane z = 30 spans x from −12 to 12 and y from −9 to 9.
  const auto hud_x = [&](float _x) { return int(float(size) * 0.5f * (1.0f + _x / 12.0f)); };
  const auto hud_y = [&](float _y) { return int(float(size) * 0.5f * (1.0f - 0.75f * _y / 9.0f)); };
  expect_colour(hud_x(-8.0f), hud_y(6.0f), true, false, false, "panel");
  expect_colour(hud_x(6.0f), hud_y(-4.5f), false, true, false, "sight");
  expect_colour(32, 32, false, false, true, "marker");
  const auto white_text = [&] {
    int white = 0;
    for (int y = 44; y < 62; ++y)
      for (int x = 0; x < 40; ++x) {
        const uint8* pixel = FramePixel(x, y);
        white += pixel[0] > 160 && pixel[1] > 160 && pixel[2] > 160 ? 1 : 0;
      }
    return white;
  };
  EXPECT_GT(white_text(), 0);

  // Hidden sight, an expired message and a target gone: none of them drawn.
  hud->SetSightLayer(-1);
  targets.clear();
  ShowMarkers(3.5f);
  DrawFrame(3.5f);
  expect_colour(hud_x(6.0f), hud_y(-4.5f), false, false, false, "no sight");
  expect_colour(32, 32, false, false, false, "no marker");
  EXPECT_EQ(white_text(), 0);
  expect_colour(hud_x(-8.0f), hud_y(6.0f), true, false, false, "panel again");
}

struct display_t {
  int width, height;
};

class hud_display_test : public hud_test, public ::testing::WithParamInterface<display_t> {};

// On a display of any shape the HUD keeps its proportions: the sight is as
// wide as high on the screen and swings with the input across the whole
// width of the view. A wider display than 4:3 shows the HUD 9 up and down
// and more to the sides; a narrower one all of its 4:3 in a band across
// the middle. Targets that the world's view shows are marked, and only
// those beyond it get an arrow, on the edge of the HUD.
TEST_P(hud_display_test, TheSightStaysRoundAndReachesAcrossTheView)
{
  const display_t display = GetParam();
  ShowOn(display.width, display.height);
  if (HasFatalFailure())
    return;
  LoadHud(FullFile());
  const float half_width = 9.0f * std::max(float(display.width) / float(display.height), 4.0f / 3.0f);
  const float band = std::min(float(display.height), float(display.width) * 0.75f);
  const float band_top = (float(display.height) - band) * 0.5f;
  level.actions = {{"up", -0.5f}, {"left", 0.5f}};
  DrawFrame(1.0f);
  EXPECT_NEAR(hud->GetSlots()[0]->position.x, half_width * 0.5f, 1e-5f);

  // The sight: green, 2 of the HUD's 18 high, three quarters across and a
  // quarter down.
  int left = display.width, right = -1, top = display.height, bottom = -1;
  for (int y = 0; y < display.height; ++y)
    for (int x = 0; x < display.width; ++x) {
      const uint8* pixel = FramePixel(x, y);
      if (pixel[1] > 128 && pixel[0] < 64 && pixel[2] < 64) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  ASSERT_GE(right, left);
  const int across = right - left + 1, high = bottom - top + 1;
  EXPECT_NEAR(high, band / 9.0f, 1.0f);
  EXPECT_NEAR(across, high, 1);
  EXPECT_NEAR((left + right + 1) * 0.5f, display.width * 0.75f, 1.0f);
  EXPECT_NEAR((top + bottom + 1) * 0.5f, band_top + band * 0.25f, 1.0f);

  // The world camera (zoom 1) sees as far to the side as ahead times the
  // display's shape.
  const float side = float(display.width) / float(display.height);
  AddTarget(vector3_c(90.0f * side, 0.0f, 100.0f), 0);
  AddTarget(vector3_c(110.0f * side, 0.0f, 100.0f), 0);
  ShowMarkers(1.0f);
  EXPECT_EQ(CountShown(12), 1);
  EXPECT_EQ(hud->GetArrowsShown(), 1);
  const null_object_c* arrow = hud->GetPools()[11][0];
  EXPECT_NEAR(arrow->position.x, half_width, 1e-5f);
  EXPECT_NEAR(arrow->position.y, 0.0f, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Shapes, hud_display_test,
                         ::testing::Values(display_t{240, 180}, display_t{320, 180}, display_t{225, 180},
                                           display_t{180, 180}, display_t{180, 240}),
                         [](const ::testing::TestParamInfo<display_t>& _info) {
                           return std::to_string(_info.param.width) + "x" + std::to_string(_info.param.height);
                         });

} // namespace

namespace {

// The demo data's HUD and fade scene, as the build writes them into data/.
class demo_hud_test : public hud_test {
protected:
  void SetUp() override
  {
    hud_test::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    const std::filesystem::path data = velmora_test::CheckoutFolder() / "data";
    if (!std::filesystem::exists(data / "hud" / "energy_bar.lwo"))
      GTEST_SKIP() << "the demo data has not been built";
    RegisterLightWaveReaders();
    std::filesystem::create_directory("data");
    for (const char* folder : {"hud", "sounds"})
      velmora_test::CopyIntoTree(data / folder, std::filesystem::path("data") / folder);
  }
};

TEST_F(demo_hud_test, TheDemoHudShowsItsGauges)
{
  MakeHud().Load("data\\hud\\hud.txt");
  hud->SetSightLayer(0);
  ASSERT_NE(hud->GetCamera(), nullptr);
  EXPECT_EQ(hud->GetTalkingHeadCount(), 1);
  EXPECT_EQ(hud->GetWeaponLayers().size(), 2u);
  ASSERT_NE(hud->FindLayer("energy_bar"), nullptr);

  // The energy bar (green, top left) is there when full and gone when
  // empty; the square display shows the HUD in a 4:3 band across its
  // middle.
  const int x = int(float(size) * 0.5f * (1.0f + -7.0f / 12.0f));
  const int y = int(float(size) * 0.5f * (1.0f - 0.75f * 8.2f / 9.0f));
  hud->SetEnergy(1.0f);
  DrawFrame(1.0f);
  EXPECT_GT(FramePixel(x, y)[1], 128);
  hud->SetEnergy(0.0f);
  DrawFrame(1.1f);
  EXPECT_LT(FramePixel(x, y)[1], 64);
}

TEST_F(demo_hud_test, TheFadeSceneRestsClear)
{
  std::unique_ptr<scene_c> fade(scene_c::Load("data\\hud\\fade.lws", renderer.get()));
  ASSERT_NE(fade->GetCurrentCamera(), nullptr);
  // The black is the scene's foreground map, drawn over the frame.
  ASSERT_NE(fade->GetForegroundMap(), nullptr);
  EXPECT_EQ(fade->GetForegroundMap()->GetTextureDef(0)->image_path.GetStdString(), "data\\hud\\fade.png");
  struct case_t {
    float time;
    float dissolve;
  };
  // At rest (before any fade) clear, black in the middle of a fade, clear
  // after.
  for (const case_t& test : {case_t{0.0f, 1.0f}, case_t{1.0f, 0.0f}, case_t{3.0f, 1.0f}}) {
    fade->Advance(test.time, true);
    EXPECT_NEAR(fade->foreground_dissolve, test.dissolve, 1e-4f) << test.time;
  }
}

} // namespace
