// The front end driven as a player drives it: mouse and keys through the
// application's input, on the real renderer and the menu files of data/.
#include "loopback_sound.h"
#include "menu_state_fixture.h"

#include "app/input/controllers.h"
#include "app/player.h"
#include "app/settings.h"
#include "app/shared_flags.h"
#include "image/image.h"
#include "menu/list_box_control.h"
#include "menu/music_player.h"
#include "menu/text_window_control.h"
#include "platform/input/fake_input.h"
#include "platform/input/keyboard_keys.h"
#include "platform/registry_key.h"
#include "audio/a3d/a3d_sound_system.h"
#include "audio/sound_flags.h"
#include "audio/sound_source.h"
#include "audio/waveout/waveout_sound_system.h"
#include "platform/audio3d/audio3d_device.h"
#include "platform/fake_wave_out.h"
#include "platform/stream_thread.h"
#include "renderer/d3d_renderer.h"
#include "scene/renderer.h"

#include <algorithm>
#include <cmath>

namespace {

using velmora_test::menu_state_fixture;

// Where the buttons of the demo menus are (their rectangles' centres).
struct point_t {
  float x, y;
};
constexpr point_t main_career{0.5f, 0.425f}, main_options{0.5f, 0.495f}, main_credits{0.5f, 0.565f},
    main_exit{0.5f, 0.635f};
constexpr point_t mission_2{0.2f, 0.17f}, new_career{0.15f, 0.825f}, start_mission{0.84f, 0.825f};
constexpr point_t bar_career{0.15f, 0.925f}, bar_credits{0.61f, 0.925f}, bar_exit{0.84f, 0.925f};
constexpr point_t dialog_yes{0.395f, 0.545f}, dialog_no{0.605f, 0.545f};
constexpr point_t invert_y{0.07f, 0.37f}, options_back{0.15f, 0.825f};
constexpr point_t first_binding{0.6f, 0.112f};
// The left arrow of the music volume's slider.
constexpr point_t music_volume_down{0.2325f, 0.1205f};

class StateMenu : public menu_state_fixture {
protected:
  void Click(point_t _point) { menu_state_fixture::Click(_point.x, _point.y); }
  float Time() const { return application->GetTime(); }
  settings_c Stored() const
  {
    settings_c stored;
    stored.Load();
    return stored;
  }
};

TEST_F(StateMenu, EntersOnTheMainPageWithTheCareerAndTheActionNamesRead)
{
  EXPECT_EQ(application->GetCurrentState(), menu.get());
  EXPECT_EQ(menu->GetPage(), state_menu_c::page_main);
  EXPECT_EQ(CurrentMenu(), "main");
  ASSERT_EQ(menu->GetMissions().size(), 5u);
  EXPECT_EQ(menu->GetMissions()[0].script, "data\\missions\\mission01.lua");
  EXPECT_EQ(menu->GetMissions()[2].map, "data\\menu\\gfx\\map03.k7s");
  EXPECT_EQ(menu->GetMissions()[4].script, "data\\missions\\mission05.lua");
  ASSERT_FALSE(menu->GetActionNames().empty());
  EXPECT_EQ(menu->GetActionNames()[0], "Nose up");
  // Without a sound system the player holds no tracks.
  EXPECT_EQ(menu->GetMusicPlayer()->GetTrackCount(), 0);
}

// The main page is drawn: the captions of its buttons light the pixels
// inside their rectangles, and the screen around them stays black.
TEST_F(StateMenu, MainPageShowsItsButtons)
{
  // The pointer rests off the buttons: one under it would light up.
  application->OnMouseMove(0.02f, 0.02f);
  Run(0.5f);
  Frame();
  image_c frame;
  application->GetRenderer()->CaptureFrame(frame);
  ASSERT_TRUE(frame.IsValid());
  const int width = frame.GetWidth(), height = frame.GetHeight();
  const int pixel_size = frame.GetBitsPerPixel() / 8;
  auto lit = [&](float _x0, float _y0, float _x1, float _y1) {
    int count = 0;
    for (int y = int(_y0 * height); y < int(_y1 * height); ++y)
      for (int x = int(_x0 * width); x < int(_x1 * width); ++x) {
        const uint8* pixel = frame.GetData() + y * frame.GetPitch() + x * pixel_size;
        if (pixel[0] > 100 && pixel[1] > 100 && pixel[2] > 100)
          ++count;
      }
    return count;
  };
  for (const point_t& button : {main_career, main_options, main_credits, main_exit})
    EXPECT_GT(lit(button.x - 0.1f, button.y - 0.025f, button.x + 0.1f, button.y + 0.025f), 10)
        << button.x << " " << button.y;
  EXPECT_EQ(lit(0.0f, 0.0f, 0.3f, 0.3f), 0);
  EXPECT_EQ(lit(0.7f, 0.7f, 1.0f, 1.0f), 0);
}

TEST_F(StateMenu, CareerOpensTheProgressAndStartsTheSelectedMission)
{
  application->GetProgress().progress = 1;
  Click(main_career);
  EXPECT_EQ(menu->GetPage(), state_menu_c::page_career);
  EXPECT_EQ(menu->GetSelectedMission(), 1);
  Run(0.6f);
  EXPECT_EQ(CurrentMenu(), "Career");
  any_menu_c* career = Menu("Career");
  EXPECT_TRUE(career->ControlIsDisabled("MB1"));   // true: enabled
  EXPECT_TRUE(career->ControlIsDisabled("MB2"));
  EXPECT_FALSE(career->ControlIsDisabled("MB3"));  // past the progress
  auto* description = dynamic_cast<text_window_control_c*>(career->GetControl("Desc"));
  ASSERT_NE(description, nullptr);
  ASSERT_FALSE(description->GetRows().empty());
  EXPECT_EQ(description->GetRows()[0].GetStdString().substr(0, 8), "Dogfight");

  // A closed mission cannot be chosen; an open one can.
  Click(point_t{0.2f, 0.22f});
  EXPECT_EQ(menu->GetSelectedMission(), 1);
  Click(point_t{0.2f, 0.12f});
  EXPECT_EQ(menu->GetSelectedMission(), 0);

  Click(start_mission);
  EXPECT_EQ(application->GetCurrentState(), level.get());
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "Enter level data\\missions\\mission01.lua");
  EXPECT_EQ(application->GetProgress().mission, 0);
  EXPECT_EQ(menu->GetFramesSinceEnter(), -1);
  EXPECT_EQ(menu->GetMenuManager(), nullptr);

  // Back from the level, the career page shows the progress mission.
  application->SwitchState(MakeClassId("menu"), "");
  Frame();
  EXPECT_EQ(menu->GetPage(), state_menu_c::page_career);
  EXPECT_EQ(menu->GetSelectedMission(), 1);
  EXPECT_EQ(menu->GetReturnPage(), "");
  Run(0.6f);
  EXPECT_EQ(CurrentMenu(), "Career");
}

TEST_F(StateMenu, NewCareerAsksFirstAndThenResetsTheProgress)
{
  application->GetProgress().progress = 2;
  application->GetProgress().Save();
  Click(main_career);
  Run(0.6f);
  Click(new_career);
  EXPECT_EQ(menu->GetPage(), state_menu_c::page_new_game);
  Run(0.6f);
  Click(dialog_no);
  EXPECT_EQ(menu->GetPage(), state_menu_c::page_career);
  EXPECT_EQ(application->GetProgress().progress, 2);

  Run(0.6f);
  Click(new_career);
  Run(0.6f);
  Click(dialog_yes);
  EXPECT_EQ(menu->GetPage(), state_menu_c::page_career);
  EXPECT_EQ(application->GetProgress().progress, 0);
  EXPECT_EQ(menu->GetSelectedMission(), 0);
  player_c stored;
  stored.Load();
  EXPECT_EQ(stored.progress, 0);
  Frame();
  EXPECT_FALSE(Menu("Career")->ControlIsDisabled("MB2"));
}

TEST_F(StateMenu, ADragIsNoClick)
{
  application->OnMouseMove(main_career.x, main_career.y);
  Frame();
  application->OnLeftButton(true);
  Frame();
  application->OnMouseMove(main_career.x + 0.05f, main_career.y);
  application->OnLeftButton(false);
  Frame();
  Run(0.4f);
  EXPECT_EQ(menu->GetPage(), state_menu_c::page_main);
}

// A page that comes into view lights the button under a pointer that
// rests where an earlier state saw it: a press and release without a move
// click it. Back from a mission started on the career page, the pointer
// still rests on "Start"; entering the menu with the pointer left on
// "Career" shows the main page under it.
TEST_F(StateMenu, APageClicksTheButtonUnderTheRestingPointer)
{
  struct case_t {
    const char* name;
    bool from_career;
    point_t pointer;
  };
  const case_t cases[] = {
      {"main page, on Career", false, main_career},
      {"career page back from a mission, on Start", true, start_mission},
  };
  for (const case_t& entry : cases) {
    SCOPED_TRACE(entry.name);
    if (entry.from_career) {
      if (menu->GetPage() != state_menu_c::page_career)
        Click(main_career);
      Run(0.6f);
      Click(start_mission);
    } else {
      application->SwitchState(MakeClassId("level"), "");
      application->OnMouseMove(entry.pointer.x, entry.pointer.y);
      Frame();
    }
    ASSERT_EQ(application->GetCurrentState(), level.get());
    application->SwitchState(MakeClassId("menu"), "");
    Run(0.6f);
    ASSERT_EQ(menu->GetPage(), entry.from_career ? state_menu_c::page_career : state_menu_c::page_main);
    application->OnLeftButton(true);
    Frame();
    application->OnLeftButton(false);
    Frame();
    Run(0.4f);
    if (entry.from_career)
      EXPECT_EQ(application->GetCurrentState(), level.get());
    else
      EXPECT_EQ(menu->GetPage(), state_menu_c::page_career);
  }
}

// Before any pointer event the application's position is made up (the
// centre, over "Options"): the main page lights nothing, at launch or
// entered again, and a click without a move opens no page.
TEST_F(StateMenu, WithoutAPointerEventThePageLightsNothing)
{
  for (const bool entered_again : {false, true}) {
    SCOPED_TRACE(entered_again ? "entered again" : "at launch");
    if (entered_again) {
      application->SwitchState(MakeClassId("level"), "");
      Frame();
      application->SwitchState(MakeClassId("menu"), "");
    }
    Run(0.6f);
    ASSERT_EQ(menu->GetPage(), state_menu_c::page_main);
    application->OnLeftButton(true);
    Frame();
    application->OnLeftButton(false);
    Frame();
    Run(0.4f);
    EXPECT_EQ(menu->GetPage(), state_menu_c::page_main);
    EXPECT_EQ(CurrentMenu(), "main");
  }
}

TEST_F(StateMenu, EscapeOnTheMainPageDoesNothing)
{
  application->OnKeyDown(vk_escape, 1, false);
  Frame();
  application->OnKeyUp(vk_escape);
  Run(0.5f);
  EXPECT_EQ(menu->GetPage(), state_menu_c::page_main);
  EXPECT_EQ(application->GetStatus(), application_c::status_running);
}

TEST_F(StateMenu, OptionsShowTheSettingsAndSaveAChangeAtOnce)
{
  Click(main_options);
  EXPECT_EQ(menu->GetPage(), state_menu_c::page_options);
  Run(0.6f);
  EXPECT_EQ(CurrentMenu(), "Options");
  any_menu_c* options = Menu("Options");
  EXPECT_FLOAT_EQ(options->ControlGetFloat("gamma"), application->GetSettings()->options.gamma);
  EXPECT_FALSE(options->ControlGetBool("InvertY"));
  EXPECT_EQ(options->ControlGetInt("Controls"), -1);

  // Nothing changed: nothing was written.
  EXPECT_FALSE(registry.Store().QueryValue(GetProductKeyPath(settings_company, settings_product), "Options_buf"));

  Click(invert_y);
  EXPECT_EQ(application->GetSettings()->options.invert_y, 1);
  EXPECT_EQ(Stored().options.invert_y, 1);

  // A new gamma reaches the display in the same frame.
  options->ControlSetState("gamma", 0.8f);
  Frame();
  Frame();
  EXPECT_FLOAT_EQ(application->GetSettings()->options.gamma, 0.8f);
  EXPECT_FLOAT_EQ(Stored().options.gamma, 0.8f);
  EXPECT_FLOAT_EQ(application->GetRenderer()->GetGamma(), 1.7f);

  Click(options_back);
  EXPECT_EQ(menu->GetPage(), state_menu_c::page_main);
}

// A player's store from an earlier run, with the career and the settings.
class StateMenuOfAPlayer : public StateMenu {
protected:
  void Configure() override
  {
    player_c career;
    career.progress = 1;
    ASSERT_TRUE(career.Save());
    ASSERT_TRUE(settings_c().Save());
    // The game's start meets the store afresh, its counts at 0.
    registry_store_c::SetCurrentUserFolder(registry.Folder());
  }
  std::pair<size_t, size_t> ReadsAndWrites() { return {registry.Store().GetReadCount(), registry.Store().GetWriteCount()}; }
};

TEST_F(StateMenuOfAPlayer, ReadsTheStoreOnceAndWritesItOnceForEachChange)
{
  using counts_t = std::pair<size_t, size_t>;
  // The whole start to the main page reads it once and writes nothing.
  EXPECT_EQ(counts_t(1, 0), ReadsAndWrites());
  Click(main_options);
  Run(0.6f);
  EXPECT_EQ(CurrentMenu(), "Options");
  EXPECT_EQ(counts_t(1, 0), ReadsAndWrites());

  // One click on a slider's arrow, one on the check box: a write each.
  const float volume = application->GetSettings()->options.music_volume;
  application->OnMouseMove(music_volume_down.x, music_volume_down.y);
  Frame();
  application->OnLeftButton(true);
  application->OnLeftButton(false);
  Frame();
  Frame();
  EXPECT_NE(volume, application->GetSettings()->options.music_volume);
  EXPECT_EQ(counts_t(1, 1), ReadsAndWrites());
  Click(invert_y);
  EXPECT_EQ(1, application->GetSettings()->options.invert_y);
  EXPECT_EQ(counts_t(1, 2), ReadsAndWrites());

  Click(options_back);
  Run(0.6f);
  Click(main_career);
  Run(0.6f);
  EXPECT_EQ(CurrentMenu(), "Career");
  EXPECT_TRUE(Menu("Career")->ControlIsDisabled("MB2")); // true: enabled, by the stored career
  EXPECT_EQ(counts_t(1, 2), ReadsAndWrites());
  EXPECT_EQ(1, Stored().options.invert_y);
}

TEST_F(StateMenu, QuickClicksOnASlidersArrowMoveItAndAreSaved)
{
  Click(main_options);
  Run(0.6f);
  const float before = application->GetSettings()->options.music_volume;
  application->OnMouseMove(music_volume_down.x, music_volume_down.y);
  Frame();
  // A touchpad's taps: each press and its release come in one frame.
  for (int tap = 0; tap < 3; ++tap) {
    application->OnLeftButton(true);
    application->OnLeftButton(false);
    Frame();
    Frame();
  }
  // The demo's sliders move 0.5 a second held: a click moves 0.05.
  EXPECT_NEAR(application->GetSettings()->options.music_volume, before - 0.15f, 1e-5f);
  EXPECT_NEAR(Stored().options.music_volume, before - 0.15f, 1e-5f);
}

TEST_F(StateMenu, ControlsRebindAnActionByAKeyAndEscapeKeepsIt)
{
  controllers_c& controllers = *application->GetControllers();
  if (controllers.GetActionCount() == 0)
    GTEST_SKIP() << "no bindings file in the checkout";
  Click(main_options);
  Run(0.6f);
  auto* list = dynamic_cast<list_box_control_c*>(Menu("Options")->GetControl("Controls"));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(int(list->GetItems().size()), controllers.GetActionCount());
  EXPECT_EQ(list->GetItems()[0].GetStdString().substr(0, 8), "Nose up|");

  const int old_offset = controllers.GetAction(0).object_offset;
  Click(first_binding);
  ASSERT_EQ(menu->GetPage(), state_menu_c::page_controls);
  EXPECT_EQ(menu->GetMenuManager()->GetDialog(), Menu("Dialog"));

  // Escape closes the dialog and keeps the binding.
  application->OnKeyDown(vk_escape, 1, false);
  Frame();
  EXPECT_EQ(menu->GetPage(), state_menu_c::page_options);
  Run(0.3f);
  EXPECT_EQ(controllers.GetAction(0).object_offset, old_offset);
  EXPECT_EQ(menu->GetPage(), state_menu_c::page_options);

  Click(first_binding);
  ASSERT_EQ(menu->GetPage(), state_menu_c::page_controls);
  const int key_k = 0x25;
  PressKey(key_k);
  Frame();
  EXPECT_EQ(menu->GetPage(), state_menu_c::page_options);
  EXPECT_EQ(controllers.GetAction(0).object_offset, key_k);
  EXPECT_NE(list->GetItems()[0].GetStdString().find("|K"), std::string::npos) << list->GetItems()[0];
  // The binding is stored: a new action map reads it.
  controllers_c reread(nullptr, std::make_unique<fake_input_system_c>());
  ASSERT_TRUE(reread.LoadFromRegistry(settings_company, settings_product, "controllers", 100));
  EXPECT_EQ(reread.GetAction(0).object_offset, key_k);
}

TEST_F(StateMenu, ControlsWaitEndsUnchangedWhenTheFocusGoesAndAltAloneBindsWithTheFocusHeld)
{
  controllers_c& controllers = *application->GetControllers();
  if (controllers.GetActionCount() == 0)
    GTEST_SKIP() << "no bindings file in the checkout";
  constexpr int key_alt = 0x38;
  Click(main_options);
  Run(0.6f);
  const int old_offset = controllers.GetAction(0).object_offset;
  ASSERT_NE(old_offset, key_alt);

  // Alt goes down, then Alt+Tab gives the focus to another window (the
  // window is told it is inactive), and the keys held read as let go.
  Click(first_binding);
  ASSERT_EQ(menu->GetPage(), state_menu_c::page_controls);
  keyboard->SetButton(key_alt, true);
  Frame();
  application->Pause(true);
  keyboard->SetButton(key_alt, false);
  Frame();
  application->Pause(false);
  Frame();
  EXPECT_EQ(menu->GetPage(), state_menu_c::page_options);
  EXPECT_EQ(controllers.GetAction(0).object_offset, old_offset);
  controllers_c reread(nullptr, std::make_unique<fake_input_system_c>());
  EXPECT_FALSE(reread.LoadFromRegistry(settings_company, settings_product, "controllers", 100))
      << "bindings were saved";

  // With the focus held, Alt pressed and let go alone is the key meant.
  Click(first_binding);
  ASSERT_EQ(menu->GetPage(), state_menu_c::page_controls);
  PressKey(key_alt);
  EXPECT_EQ(menu->GetPage(), state_menu_c::page_options);
  EXPECT_EQ(controllers.GetAction(0).object_offset, key_alt);
  ASSERT_TRUE(reread.LoadFromRegistry(settings_company, settings_product, "controllers", 100));
  EXPECT_EQ(reread.GetAction(0).object_offset, key_alt);
}

TEST_F(StateMenu, CreditsPlayAndTheExitDialogQuitsAfterItsFade)
{
  Click(main_credits);
  EXPECT_EQ(menu->GetPage(), state_menu_c::page_credits);
  Run(0.6f);
  EXPECT_EQ(CurrentMenu(), "Credits");

  Click(bar_exit);
  EXPECT_EQ(menu->GetPage(), state_menu_c::page_exit);
  EXPECT_EQ(menu->GetPreviousPage(), state_menu_c::page_credits);
  Run(0.6f);
  Click(dialog_no);
  EXPECT_EQ(menu->GetPage(), state_menu_c::page_credits);

  Run(0.6f);
  Click(bar_exit);
  Run(0.6f);
  Click(dialog_yes);
  const float quit_time = menu->GetQuitTime();
  ASSERT_GT(quit_time, 0.0f);
  // The fades are seen first.
  while (Time() < quit_time + 0.5f)
    Frame();
  EXPECT_EQ(application->GetStatus(), application_c::status_running);
  Run(0.1f);
  EXPECT_EQ(application->GetStatus(), application_c::status_quit);
  EXPECT_EQ(menu->GetFramesSinceEnter(), -1);
  EXPECT_EQ(Stored().options, application->GetSettings()->options);
}

TEST_F(StateMenu, CreditsBackToTheCareerFadesTheMusicBack)
{
  Click(main_credits);
  // The credits music has come in whole.
  Run(2.6f);
  EXPECT_EQ(menu->GetMusicPlayer()->GetCurrentTrack(), "credits");
  Click(bar_career);
  EXPECT_EQ(menu->GetPage(), state_menu_c::page_career);
  EXPECT_EQ(menu->GetMusicPlayer()->GetNextTrack(), "main");
  EXPECT_EQ(menu->GetMusicPlayer()->GetTransition(), music_player_c::transition_cross_fade);
}

TEST_F(StateMenu, LeavingPurgesTheRenderersResources)
{
  auto* renderer = dynamic_cast<d3d_renderer_c*>(application->GetRenderer());
  ASSERT_NE(renderer, nullptr);
  EXPECT_FALSE(renderer->GetFonts().empty());
  application->SwitchState(MakeClassId("level"), "x");
  EXPECT_TRUE(renderer->GetFonts().empty());
}

} // namespace

namespace {

// On the wave-out back end, which lends its one device to one stream, the
// menu music still starts and the credits stay silent instead of ending
// the game.
class StateMenuWaveOut : public velmora_test::menu_state_fixture {
protected:
  void Configure() override
  {
    if (!std::filesystem::exists(velmora_test::CheckoutFolder() / "data" / "music" / "credits.ogg"))
      GTEST_SKIP() << "the demo music was not generated";
    backends.create_sound_system = [](window_t, const settings_c&) -> sound_system_c* {
      return new waveout_sound_system_c(std::make_unique<fake_wave_out_c>(), 2, 44100, 16, 8);
    };
    ::testing::internal::CaptureStderr();
  }
};

TEST_F(StateMenuWaveOut, PlaysTheMenuMusicAndLeavesTheCreditsSilent)
{
  const std::string terminal = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(menu->GetPage(), state_menu_c::page_main);
  music_player_c& music = *menu->GetMusicPlayer();
  ASSERT_NE(music.GetSource("main"), nullptr);
  EXPECT_TRUE(music.GetSource("main")->IsPlaying());
  EXPECT_EQ(music.GetSource("credits"), nullptr);
  EXPECT_NE(terminal.find("credits.ogg"), std::string::npos) << terminal;
  menu_state_fixture::Click(0.5f, 0.565f);  // "Credits"
  EXPECT_EQ(menu->GetPage(), state_menu_c::page_credits);
}

// The menu music as the player hears it, through an output that mixes
// only when asked to, its streams refilled in step with the mix.
class StateMenuMusicMix : public velmora_test::menu_state_fixture {
protected:
  static constexpr int mix_rate = 44100;

  void Configure() override
  {
    if (!std::filesystem::exists(velmora_test::CheckoutFolder() / "data" / "music" / "menu.ogg"))
      GTEST_SKIP() << "the demo music was not generated";
    backends.create_sound_system = velmora_test::LoopbackSoundSystem(mix_rate, device, pacer);
  }

  // Leaves the menu as for a flight and enters it again at the music
  // volume; the loudest sample of the mix from the first one on, before
  // the menu has run a frame.
  double PeakAsTheMenuIsEntered(float _music_volume)
  {
    application->SwitchState(MakeClassId("level"), "");
    application->GetSettings()->options.music_volume = _music_volume;
    application->SwitchState(MakeClassId("menu"), "");
    std::vector<float> samples(size_t(mix_rate / 20) * 2);
    double peak = 0.0;
    bool paced = true;
    for (int step = 0; step < 4; ++step) {
      paced = paced && pacer.Step();
      EXPECT_EQ(device->Render(samples.data(), mix_rate / 20), audio3d_ok);
      for (const float sample : samples)
        peak = std::max(peak, double(std::fabs(sample)));
    }
    return peak;
  }

  manual_pacer_c pacer;
  audio3d_device_c* device = nullptr;
};

TEST_F(StateMenuMusicMix, AtVolumeZeroTheMenuMusicIsSilentFromItsFirstSample)
{
  if (device == nullptr)
    GTEST_SKIP() << "the sound library offers no loopback output";
  struct case_t {
    float volume;
    bool heard;
  };
  for (const case_t entry : {case_t{1.0f, true}, case_t{0.0f, false}}) {
    SCOPED_TRACE(entry.volume);
    const double peak = PeakAsTheMenuIsEntered(entry.volume);
    if (entry.heard)
      EXPECT_GT(peak, 0.01);
    else
      EXPECT_LT(peak, 0.0001);
  }
}

} // namespace
