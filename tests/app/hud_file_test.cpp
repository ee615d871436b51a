// HUD definition files: what each command builds, and the files refused.
#include "hud_fixture.h"

#include "foundation/command.h"
#include "foundation/file_error.h"
#include "scene/light.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

using velmora_test::hud_fixture;

class hud_file_test : public hud_fixture {
protected:
  bool InWorld(const null_object_c* _object) const
  {
    return std::find(level.scene_objects.begin(), level.scene_objects.end(), _object) != level.scene_objects.end();
  }
  bool InHudScene(const null_object_c* _object) const
  {
    const auto& objects = hud->GetScene()->GetObjects();
    return std::find(objects.begin(), objects.end(), _object) != objects.end();
  }
  // The message of the error that loading the text raises.
  std::string LoadError(const std::string& _text)
  {
    try {
      LoadHud(_text);
    } catch (const std::runtime_error& _error) {
      return _error.what();
    }
    return "(loaded)";
  }
};

TEST_F(hud_file_test, AWholeFileBuildsTheHud)
{
  hud_c& hud = LoadHud(FullFile("unknown_command 1 2 3\n"
                                "add_light {1 0.5 0.25} 0.8 1 0 {0 -1 1}\n"
                                "add_light {1 1 1} 0.3 0 1 {0 0 1}\n"));
  ASSERT_TRUE(hud.IsLoaded());
  // The scene layer's camera moved into the HUD scene.
  camera_c* camera = hud.GetCamera();
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->name, "hud camera");
  EXPECT_EQ(hud.GetScene()->GetCameras().size(), 1u);
  EXPECT_EQ(hud.GetScene()->GetFarClip(), FLT_MAX);

  // add_anim_hud_layer names its layer; the lookup ignores case.
  null_object_c* gauge = hud.FindLayer("ENERGY_GAUGE");
  ASSERT_NE(gauge, nullptr);
  EXPECT_EQ(hud.FindLayer("weapon_a"), hud.GetWeaponLayers()[0]);
  EXPECT_EQ(hud.FindLayer("no such layer"), nullptr);

  // Slots: sights in the HUD scene under the camera, marker parts 0 and 1
  // in the HUD scene aimed at the camera, parts 2 to 4 in the world.
  ASSERT_EQ(hud.GetSlots().size(), 65u);
  EXPECT_EQ(hud.GetSlots()[0]->parent, camera);
  EXPECT_TRUE(InHudScene(hud.GetSlots()[1]));
  EXPECT_EQ(hud.GetSlots()[2], nullptr);
  EXPECT_TRUE(InHudScene(hud.GetSlots()[30]));
  EXPECT_EQ(hud.GetSlots()[30]->target, camera);
  EXPECT_TRUE(InHudScene(hud.GetSlots()[31]));
  EXPECT_TRUE(InWorld(hud.GetSlots()[32]));
  EXPECT_TRUE(InWorld(hud.GetSlots()[33]));
  EXPECT_FALSE(InHudScene(hud.GetSlots()[33]));
  // A whole file loads with depth test and fog off.
  EXPECT_EQ(hud.GetSlots()[0]->GetFlags() & (object_depth_test | object_affected_by_fog), 0u);

  // The pools: one hidden clone of parts 3 and 4 in the world and of part 0
  // under the HUD camera for every kind.
  ASSERT_EQ(hud.GetPools().size(), 65u);
  for (int kind = 0; kind < hud_c::marker_kinds; ++kind) {
    const size_t base = size_t(10 + 10 * kind);
    for (const size_t slot : {base + 3, base + 4}) {
      ASSERT_EQ(hud.GetPools()[slot].size(), 1u);
      EXPECT_TRUE(InWorld(hud.GetPools()[slot][0]));
      EXPECT_EQ(hud.GetPools()[slot][0]->GetFlags() & object_visible, 0u);
    }
    ASSERT_EQ(hud.GetPools()[base].size(), 1u);
    EXPECT_TRUE(InHudScene(hud.GetPools()[base][0]));
    EXPECT_EQ(hud.GetPools()[base][0]->parent, camera);
    EXPECT_TRUE(hud.GetPools()[base + 2].empty());
  }

  // The first weapon is shown, the second hidden.
  ASSERT_EQ(hud.GetWeaponLayers().size(), 2u);
  EXPECT_NE(hud.GetWeaponLayers()[0]->GetFlags() & object_visible, 0u);
  EXPECT_EQ(hud.GetWeaponLayers()[1]->GetFlags() & object_visible, 0u);
  EXPECT_EQ(hud.FindLayer("charge_b")->GetFlags() & object_visible, 0u);

  // The last light is the HUD light.
  light_c* light = hud.GetLight();
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->name, "hud light");
  EXPECT_EQ(hud.GetScene()->GetLights().size(), 2u);
  EXPECT_EQ(light->GetType(), uint(light_distant));
  EXPECT_FLOAT_EQ(light->GetIntensity(), 0.3f);
  EXPECT_EQ(light->GetFlags() & light_affect_diffuse, 0u);
  EXPECT_NE(light->GetFlags() & light_affect_specular, 0u);
  const light_c* first = hud.GetScene()->GetLights().front();
  EXPECT_EQ(first->GetColor(), vector3_c(1.0f, 0.5f, 0.25f));
  EXPECT_NE(first->GetFlags() & light_affect_diffuse, 0u);
  EXPECT_EQ(first->GetFlags() & light_affect_specular, 0u);

  EXPECT_NE(hud.GetMessageFont(), nullptr);
}

TEST_F(hud_file_test, TheHudGoesWithWhatItPutIntoTheWorld)
{
  LoadHud(FullFile());
  EXPECT_FALSE(level.scene_objects.empty());
  hud.reset();
  EXPECT_TRUE(level.scene_objects.empty());
  EXPECT_TRUE(world->GetObjects().empty());
}

TEST_F(hud_file_test, WeaponSoundsClimbBySteps)
{
  hud_c& hud = LoadHud(FullFile("add_weapon_sound 0 0.3 5 sounds\\charge.wav\n"
                                "add_weapon_sound 2 0.25 1 sounds\\a.wav\n"
                                "add_weapon_sound 2 0.5 2 sounds\\b.wav\n"));
  ASSERT_EQ(hud.GetWeaponSounds().size(), 3u);
  const auto thresholds = [&](size_t _weapon) {
    std::vector<float> values;
    for (const hud_weapon_sound_t& sound : hud.GetWeaponSounds()[_weapon].sounds)
      values.push_back(sound.threshold);
    return values;
  };
  const std::vector<float> first = thresholds(0);
  const std::vector<float> expected = {0.3f, 0.6f, 0.9f, 1.0f, 1.0f};
  ASSERT_EQ(first.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k)
    EXPECT_NEAR(first[k], expected[k], 1e-6f) << k;
  // A second command for the weapon continues after its last threshold.
  const std::vector<float> third = thresholds(2);
  ASSERT_EQ(third.size(), 3u);
  EXPECT_NEAR(third[1], 0.75f, 1e-6f);
  EXPECT_NEAR(third[2], 1.0f, 1e-6f);
  EXPECT_TRUE(hud.GetWeaponSounds()[1].sounds.empty());
  EXPECT_EQ(hud.GetWeaponSounds()[1].stage, -1);
  EXPECT_EQ(hud.GetWeaponSounds()[0].sounds[0].sound.file, "sounds\\charge.wav");
  EXPECT_FLOAT_EQ(hud.GetWeaponSounds()[0].sounds[0].sound.cut_dist, 200.0f);
}

TEST_F(hud_file_test, SightsAndFramesTakeAnObjectByNumber)
{
  // Two objects in one file; the third parameter picks one.
  {
    ofs_file_c file("hud\\two.k7s");
    for (const char* name : {"first", "second"})
      geom_object_c(name, nullptr).Write(file);
  }
  hud_c& hud = LoadHud(FullFile("add_sight hud\\two.k7s 5 1\n"
                                "add_sight hud\\two.k7s 6 7\n"
                                "add_frame hud\\two.k7s 2 3 0\n"));
  ASSERT_NE(hud.GetSlots()[5], nullptr);
  EXPECT_EQ(hud.GetSlots()[5]->name, "second");
  // No object of that number: nothing is stored.
  EXPECT_EQ(hud.GetSlots()[6], nullptr);
  EXPECT_EQ(hud.GetSlots()[33]->name, "first");
  EXPECT_TRUE(InWorld(hud.GetSlots()[33]));
}

TEST_F(hud_file_test, GaugeCommandsSkipMissingLayers)
{
  hud_c& hud = LoadHud(FullFile("add_shield_anim_layer nothing 0 1\n"
                                "add_energy_anim_layer nothing 0 1\n"));
  hud.SetEnergy(0.5f);
  hud.Tick(4.0f);
  // Only the file's real energy layer moved.
  EXPECT_FLOAT_EQ(hud.FindLayer("energy_gauge")->time_offset, 4.0f - 1.0f);
}

TEST_F(hud_file_test, BrokenFilesAreRefused)
{
  struct case_t {
    std::string text;
    std::string message;
  };
  const std::string frames_to_60 = [] {
    std::string text;
    for (int kind = 0; kind < 5; ++kind)
      for (int part = 0; part <= 4; ++part)
        text += "add_frame hud\\marker.k7s " + std::to_string(kind) + " " + std::to_string(part) + "\n";
    return text + "add_frame hud\\marker.k7s 5 0\n";
  }();
  // A command's refusal names the file and the command's line, the last
  // of the full file.
  const auto last_line = [](const std::string& _what) {
    const std::string full = FullFile();
    return "hud\\test.txt:" + std::to_string(std::count(full.begin(), full.end(), '\n') + 1) + ": " + _what;
  };
  const case_t cases[] = {
      {"add_hud_layer hud\\camera.k7s\n" + frames_to_60, "Za malo wskaznikow!"},
      {FullFile("add_weapon_layer ghost charge_a 0 1\n"),
       last_line("Cannot find weapon layer with name ghost on a HUD scene")},
      {FullFile("add_weapon_layer weapon_a ghost 0 1\n"),
       last_line("Cannot find weapon charging layer [ghost] on a HUD scene.")},
      {FullFile("add_sight hud\\sight.k7s -1\n"), last_line("add_sight: slot -1 out of range")},
      {FullFile("add_sight hud\\sight.k7s 2000000000\n"), last_line("add_sight: slot 2000000000 out of range")},
      {FullFile("add_frame hud\\marker.k7s -1 2\n"), last_line("add_frame: marker kind -1 part 2 out of range")},
      {FullFile("add_frame hud\\marker.k7s 1 -3\n"), last_line("add_frame: marker kind 1 part -3 out of range")},
      {FullFile("add_frame hud\\marker.k7s 900000000 0\n"),
       last_line("add_frame: marker kind 900000000 part 0 out of range")},
      {FullFile("add_weapon_sound -1 0.3 2 a.wav\n"), last_line("add_weapon_sound: weapon index -1 out of range")},
      {FullFile("add_weapon_sound 100000000 0.3 2 a.wav\n"),
       last_line("add_weapon_sound: weapon index 100000000 out of range")},
      {FullFile("add_weapon_sound 0 0.3 100000000 a.wav\n"),
       last_line("add_weapon_sound: sound count 100000000 out of range")},
      // A pool's slot the file never filled: the file as a whole.
      {"add_hud_layer hud\\camera.k7s\nadd_frame hud\\marker.k7s 5 4\n",
       "hud\\test.txt: add_frame: marker slot 13 holds no layer"},
  };
  for (const case_t& test : cases) {
    EXPECT_EQ(LoadError(test.text), test.message) << test.text;
    hud.reset();
  }
}

TEST_F(hud_file_test, MissingParametersAndFilesRaiseTheReadersErrors)
{
  EXPECT_THROW(LoadHud("add_weapon_layer weapon_a\n"), command_error_c);
  hud.reset();
  EXPECT_THROW(LoadHud("add_hud_layer hud\\no_such_file.k7s\n"), file_error_c);
  hud.reset();
  EXPECT_THROW(MakeHud().Load("hud\\no_such_definition.txt"), file_error_c);
  EXPECT_FALSE(hud->IsLoaded());
}

} // namespace
