// The game played from its main menu to its end by the real program, with
// scripted keys and mouse: a first career that wins the first mission, and
// a career that loses the dogfight. Each run checks the states it passed
// through, the career stored in the settings, the exit status, the
// critical-error file and frames captured on the way.
#include "captured_frame.h"
#include "played_run.h"

#include "app/settings.h"
#include "platform/registry_store.h"
#include "support/preloaded_allocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>

namespace {

using velmora_test::ExpectCleanEnd;
using velmora_test::played_run_c;
using namespace std::chrono_literals;

using velmora_test::run_limit;
using velmora_test::run_settings;

// The buttons, as fractions of the screen: the centres of the menus' own
// button rectangles.
constexpr const char* click_career = "click 0.5 0.425\n";      // main menu
constexpr const char* click_new_career = "click 0.15 0.825\n"; // career page
constexpr const char* click_start = "click 0.84 0.825\n";      // career page
constexpr const char* click_exit = "click 0.84 0.925\n";       // career page
constexpr const char* click_yes = "click 0.395 0.545\n";       // yes/no dialog
constexpr const char* click_no = "click 0.605 0.545\n";        // yes/no dialog
constexpr const char* click_options = "click 0.38 0.925\n";    // page tabs
constexpr const char* click_career_tab = "click 0.15 0.925\n"; // page tabs
constexpr const char* click_back_to_menu = "click 0.5 0.495\n"; // in-game menu

// A frame of the screen read back from its capture.
using frame_c = velmora_test::captured_frame_c;

// Captions and text of the menus: light grey on black.
bool IsLight(int _r, int _g, int _b)
{
  return _r >= 150 && _g >= 150 && _b >= 150;
}

// The front end's amber: the tick, the slider knobs and a button lit under
// the pointer.
bool IsAmber(int _r, int _g, int _b)
{
  return _r >= 200 && _g >= 150 && _g <= 235 && _b <= 130;
}

bool IsSky(int _r, int, int _b)
{
  return _b >= 150 && _b > _r + 30;
}

// The woods' crowns: a dark green, darker than the grass around them.
bool IsTree(int _r, int _g, int _b)
{
  return _r < 60 && _g > _r + 20 && _g < 110 && _b < _g - 20;
}

// The lake: the sky's reflection and the ripples over its bed make it a
// blue grey, where the ground beside it is green or brown.
bool IsWater(int _r, int _g, int _b)
{
  return _b > _r + 20 && _b + 15 >= _g;
}

// The ground's grass and soil: neither the sky's blue nor a grey.
bool IsGround(int _r, int _g, int _b)
{
  return _g > _b + 15 && _r > _b;
}

// The HUD's glowing colours, which nothing lit in the world reaches.
bool IsHudColour(int _r, int _g, int _b)
{
  const int high = std::max({_r, _g, _b}), low = std::min({_r, _g, _b});
  return high >= 200 && high - low >= 120;
}

// The missions' dark green and dark red messages.
bool IsMessageGreen(int _r, int _g, int _b)
{
  return _g >= 50 && _g <= 110 && _g > _r + 40 && _g > _b + 30;
}

bool IsMessageRed(int _r, int _g, int _b)
{
  return _r >= 90 && _r <= 170 && _r > _g + 70 && _r > _b + 70;
}

// The HUD's signs of a target: the arrow at the screen's edge that points
// at one out of view (amber: brighter in green than the speed gauge's
// yellow is not, darker than the boost gauge's orange is not).
bool IsTargetArrow(int _r, int _g, int _b)
{
  return _r >= 230 && _g >= 170 && _g <= 215 && _b <= 100;
}

void ExpectMenuDrawn(const played_run_c& _run)
{
  const frame_c menu(_run.GetPath("menu.png"));
  ASSERT_TRUE(menu.IsValid());
  // The caption of "Career" stands in its button, with nothing beside it.
  EXPECT_GT(menu.Share({0.4f, 0.4f, 0.6f, 0.45f}, IsLight), 0.02f);
  EXPECT_EQ(menu.Share({0.05f, 0.4f, 0.35f, 0.45f}, IsLight), 0.0f);
  EXPECT_EQ(menu.Share({0.4f, 0.455f, 0.6f, 0.465f}, IsLight), 0.0f);
}

// The world seen from behind the plane in level flight: sky above, ground
// below, the HUD's gauges in the top left corner.
void ExpectFlightDrawn(const frame_c& _frame)
{
  ASSERT_TRUE(_frame.IsValid());
  EXPECT_GT(_frame.Share({0.0f, 0.15f, 0.18f, 0.3f}, IsSky), 0.9f);
  EXPECT_GT(_frame.Share({0.0f, 0.75f, 0.18f, 0.9f}, IsGround), 0.8f);
  EXPECT_GT(_frame.Share({0.0f, 0.0f, 0.3f, 0.1f}, IsHudColour), 0.2f);
}

// From the main menu (captured) to a new career's first mission: the level
// has begun.
const std::string new_career_started = std::string("0 wait page main\n"
                                                   "10 capture menu.png\n"
                                                   "0 ") +
                                       click_career +
                                       "0 wait page career\n"
                                       "5 " +
                                       click_new_career +
                                       "0 wait page new-game\n"
                                       "5 " +
                                       click_yes +
                                       "0 wait page career\n"
                                       "5 " +
                                       click_start + "0 wait state level\n";

// From the open in-game menu back to the career page, then out of the game.
const std::string back_to_menu_and_exit = std::string(click_back_to_menu) +
                                          "0 wait page career\n"
                                          "5 " +
                                          click_exit +
                                          "0 wait page exit\n"
                                          "5 " +
                                          click_yes;

// A career begun on a new machine: main menu, a new career, the first
// mission flown at full throttle through its rings, its result, the career
// page again with the second mission open, and the exit dialog. The one run
// under the game's own time limits: none of them ends a normal game.
TEST(played_end_to_end, FirstMissionWon)
{
  played_run_c run;
  run.StoreSettings(800, 600, 0.7f, std::nullopt);
  run.Run(std::string(velmora_test::own_limits_run_settings) + new_career_started +
              // "thrust up", held for the whole flight.
              "0 key down A\n"
              "50 capture flight.png\n"
              "0 wait message All rings passed\n"
              "5 capture result.png\n"
              "0 key up A\n"
              "0 wait page career\n"
              "10 capture career.png\n"
              "0 " + click_exit +
              "0 wait page exit\n"
              "5 " + click_yes,
          run_limit);
  std::printf("the run took %.1f s\n", run.GetSeconds());
  ExpectCleanEnd(run);
  EXPECT_TRUE(run.HasEventsInOrder({"state menu", "page main", "progress 0", "captured menu.png", "page career",
                                    "page new-game", "page career", "state level", "mission 0",
                                    "captured flight.png", "message All rings passed", "captured result.png",
                                    "progress 1", "state menu", "page career", "captured career.png", "page exit"}));
  EXPECT_FALSE(run.HasEventsInOrder({"player destroyed"}));
  EXPECT_EQ(run.ReadStoredProgress(), 1);

  ExpectMenuDrawn(run);
  const frame_c flight(run.GetPath("flight.png"));
  ExpectFlightDrawn(flight);
  // The course passes between the lake, ahead on the right, and the wood
  // on the valley floor, ahead on the left; neither shows on the other side.
  EXPECT_GT(flight.Share({0.72f, 0.77f, 0.95f, 0.82f}, IsWater), 0.3f);
  EXPECT_LT(flight.Share({0.01f, 0.79f, 0.17f, 0.84f}, IsWater), 0.02f);
  EXPECT_GT(flight.Share({0.01f, 0.79f, 0.17f, 0.84f}, IsTree), 0.3f);
  EXPECT_LT(flight.Share({0.72f, 0.77f, 0.95f, 0.82f}, IsTree), 0.02f);
  const frame_c result(run.GetPath("result.png"));
  ASSERT_TRUE(result.IsValid());
  EXPECT_GT(result.Share({0.3f, 0.28f, 0.65f, 0.34f}, IsMessageGreen), 0.01f);
  EXPECT_GT(result.Share({0.0f, 0.0f, 0.3f, 0.1f}, IsHudColour), 0.2f);
  // The career page shows the next mission's briefing, and "Start" lit
  // under the pointer that rests where it started the mission.
  const frame_c career(run.GetPath("career.png"));
  ASSERT_TRUE(career.IsValid());
  EXPECT_GT(career.Share({0.74f, 0.8f, 0.94f, 0.85f}, IsAmber), 0.02f);
  EXPECT_GT(career.Share({0.4f, 0.1f, 0.9f, 0.2f}, IsLight), 0.01f);
}

// A career that has won the first mission opens on the dogfight. The
// player sits it out: the enemy fighters, on the plane's tail from the
// start, shoot it down, the mission fails and the career page comes back
// with the career as it was.
TEST(played_end_to_end, DogfightLost)
{
  played_run_c run;
  run.StoreSettings(800, 600, 0.7f, 1);
  run.Run(std::string(run_settings) +
              "0 wait page main\n"
              "0 " + click_career +
              "0 wait page career\n"
              "10 capture career.png\n"
              "0 " + click_start +
              "0 wait state level\n"
              "30 capture flight.png\n"
              "0 wait player destroyed\n"
              "0 wait message\n"
              "5 capture result.png\n"
              "0 wait page career\n"
              "5 " + click_exit +
              "0 wait page exit\n"
              "5 " + click_yes,
          run_limit);
  std::printf("the run took %.1f s\n", run.GetSeconds());
  ExpectCleanEnd(run);
  EXPECT_TRUE(run.HasEventsInOrder({"state menu", "page main", "progress 1", "page career", "captured career.png",
                                    "state level", "mission 1", "captured flight.png", "player destroyed",
                                    "message", "captured result.png", "state menu", "page career", "page exit"}));
  EXPECT_FALSE(run.HasEventsInOrder({"progress 2"}));
  EXPECT_EQ(run.ReadStoredProgress(), 1);

  // The stored career selected the dogfight: its briefing is shown.
  const frame_c career(run.GetPath("career.png"));
  ASSERT_TRUE(career.IsValid());
  EXPECT_GT(career.Share({0.4f, 0.1f, 0.9f, 0.2f}, IsLight), 0.01f);
  const frame_c flight(run.GetPath("flight.png"));
  ExpectFlightDrawn(flight);
  // The fighters behind the plane are the mission's targets: arrows at the
  // edge of the screen point at them.
  EXPECT_GT(flight.Share({0.0f, 0.0f, 1.0f, 1.0f}, IsTargetArrow), 0.0005f);
  const frame_c result(run.GetPath("result.png"));
  ASSERT_TRUE(result.IsValid());
  EXPECT_GT(result.Share({0.2f, 0.3f, 0.8f, 0.5f}, IsMessageRed), 0.001f);
}

// The plane's painted body, a grey blue: bluer than the grass, the soil
// and the HUD's magenta and white, darker than the sky. (The ground base's
// warm morning light leaves it less blue than the first flight's.)
bool IsPlaneBody(int _r, int _g, int _b)
{
  return _b > _r + 20 && _b > _g + 8 && _b < 200;
}

// Held Left in the first flight and over the ground base: the chase camera
// swings out and lags behind the turn, and the plane it shows must stay
// clear of the weapon icon and the ammunition bar in the bottom right
// corner, a second into the turn and two seconds into it.
TEST(played_end_to_end, HeldTurnKeepsThePlaneOffTheWeaponDisplay)
{
  for (const char* mission : {"data\\missions\\mission01.lua", "data\\missions\\mission03.lua"}) {
    SCOPED_TRACE(mission);
    played_run_c run;
    run.StoreSettings(800, 600, 0.7f, 0);
    run.SetArguments({mission});
    run.Run(std::string(run_settings) +
                "0 wait state level\n"
                "30 key down Left\n"
                "10 capture turn1.png\n"
                "10 capture turn2.png\n"
                "0 key up Left\n"
                "5 quit\n",
            run_limit);
    ExpectCleanEnd(run);
    ASSERT_TRUE(run.HasEventsInOrder({"state level", "captured turn1.png", "captured turn2.png"}));
    for (const char* name : {"turn1.png", "turn2.png"}) {
      SCOPED_TRACE(name);
      const frame_c frame(run.GetPath(name));
      ASSERT_TRUE(frame.IsValid());
      // The weapon display and the space around it.
      EXPECT_LT(frame.Share({0.8f, 0.84f, 1.0f, 1.0f}, IsPlaneBody), 0.01f);
      // The plane is still in view, turning below the middle of the screen.
      EXPECT_GT(frame.Share({0.25f, 0.55f, 0.9f, 0.9f}, IsPlaneBody), 0.02f);
    }
  }
}

// The HUD's sight: a ring and four ticks of a glowing pale green, whiter
// than the energy bar's green.
bool IsSight(int _r, int _g, int _b)
{
  return _g >= 220 && _r >= 90 && _r <= 180 && _b >= 110 && _b <= 200;
}

// The plane's underside and the faces turned from the light: darker than
// the sky, the ground and the HUD.
bool IsInShadow(int _r, int _g, int _b)
{
  return std::max({_r, _g, _b}) < 60;
}

// Each steering key held for a second in the first flight: the sight swings
// towards that edge of the screen and stays whole on it, and the camera
// keeps the plane clear of the compass at the top of the screen.
TEST(played_end_to_end, HeldSteeringKeepsTheSightWholeOnTheScreen)
{
  struct held_t {
    const char* key;
    const char* frame;
    // The half of the screen the sight swings into.
    frame_c::region_t half;
  };
  const held_t held[] = {{"Left", "left.png", {0.0f, 0.0f, 0.5f, 1.0f}},
                         {"Right", "right.png", {0.5f, 0.0f, 1.0f, 1.0f}},
                         {"Up", "up.png", {0.0f, 0.0f, 1.0f, 0.5f}},
                         {"Down", "down.png", {0.0f, 0.5f, 1.0f, 1.0f}}};
  // Each key goes up and the camera settles for two seconds before the
  // next goes down.
  std::string steps = "0 wait state level\n20 capture centre.png\n0 ";
  for (const held_t& each : held)
    steps += std::string("key down ") + each.key + "\n10 capture " + each.frame + "\n0 key up " + each.key +
             "\n20 ";
  played_run_c run;
  velmora_test::RunMission(run, 0, "data\\missions\\mission01.lua", steps + "quit\n");
  ExpectCleanEnd(run);
  ASSERT_TRUE(run.HasEventsInOrder({"state level", "captured centre.png", "captured left.png", "captured right.png",
                                    "captured up.png", "captured down.png"}));

  const frame_c::region_t screen{0.0f, 0.0f, 1.0f, 1.0f};
  const frame_c centre(run.GetPath("centre.png"));
  ASSERT_TRUE(centre.IsValid());
  const float whole = centre.Share(screen, IsSight);
  ASSERT_GT(whole, 0.001f);
  for (const held_t& each : held) {
    SCOPED_TRACE(each.key);
    const frame_c frame(run.GetPath(each.frame));
    ASSERT_TRUE(frame.IsValid());
    // As much of the sight as in the middle, all of it on its side.
    EXPECT_GT(frame.Share(screen, IsSight), whole * 0.85f);
    EXPECT_GT(frame.Share(each.half, IsSight) * 0.5f, frame.Share(screen, IsSight) * 0.95f);
    // Nothing of the sight in the outermost pixels of the screen.
    for (const frame_c::region_t edge : {frame_c::region_t{0.0f, 0.0f, 0.01f, 1.0f}, {0.99f, 0.0f, 1.0f, 1.0f},
                                         {0.0f, 0.0f, 1.0f, 0.01f}, {0.0f, 0.99f, 1.0f, 1.0f}})
      EXPECT_EQ(frame.Share(edge, IsSight), 0.0f);
    // The compass and the space under it show none of the plane's
    // shadowed underside, which nothing else there is as dark as.
    EXPECT_LT(frame.Share({0.38f, 0.0f, 0.62f, 0.2f}, IsInShadow), 0.002f);
  }
}

// Starts the mission from the command line with the career at _progress,
// one frame a tenth of a second, plays the steps, then waits until the
// player's plane is lost (a wait gives up after _wait_frames frames) and
// quits. The run must end cleanly, the plane lost as the mission says.
void FlyUntilLost(played_run_c& _run, int _progress, const char* _mission, int _wait_frames,
                  const std::string& _steps)
{
  _run.StoreSettings(800, 600, 0.7f, _progress);
  _run.SetArguments({_mission});
  _run.Run("frame-time 0.1\n"
           "time-limits 10\n"
           "wait-limit " + std::to_string(_wait_frames) + "\n"
           "0 wait state level\n" + _steps +
           "0 wait player destroyed\n"
           "0 wait message Your plane is lost\n"
           "5 quit\n",
           run_limit);
  ExpectCleanEnd(_run);
  EXPECT_TRUE(_run.HasEventsInOrder({"state level", "player destroyed", "message Your plane is lost"}));
}

// The dogfight started from the command line and left alone: the fighters'
// hits shake the camera all the way, and the plane still flies on as it
// started until they bring it down, well within the minute the mission
// gives them.
TEST(played_end_to_end, IdleDogfightIsLostWithinTheMinute)
{
  played_run_c run;
  FlyUntilLost(run, 1, "data\\missions\\mission02.lua", 600, "");
  EXPECT_FALSE(run.HasEventsInOrder({"message Fighter down"}));
}

// The first flight at full throttle, the nose pushed down for half a second
// and let go: the plane dives at the valley, the ground's lift levels it
// into a shallow descent just above the floor, and it flies on into the
// hills beyond, which it cannot clear. Flown into the hillside it is lost
// at once (within 15 s of the level), not carried on along the slope.
TEST(played_end_to_end, DiveIntoTheHillsIsLost)
{
  played_run_c run;
  FlyUntilLost(run, 0, "data\\missions\\mission01.lua", 150,
               "0 key down A\n"
               "10 key down Down\n"
               "5 key up Down\n");
  EXPECT_FALSE(run.HasEventsInOrder({"message Ring 1 of 3 passed"}));
}

// The first flight at the middle throttle, the nose pushed down for 1.2 s:
// the plane goes over in half a loop and comes out of it upside down, diving
// at the hills behind it. The ground's lift eases the dive and rolls the
// wings level above the hills, where a short pull on Up climbs away: the
// sky fills the top of the screen, not the ground, and the plane flies on.
TEST(played_end_to_end, ShortDiveIsPulledOutOfWithUp)
{
  played_run_c run;
  velmora_test::RunMission(run, 0, "data\\missions\\mission01.lua",
                           "0 wait state level\n"
                           "30 key down Down\n"
                           "12 key up Down\n"
                           "40 capture dived.png\n"
                           "0 key down Up\n"
                           "5 key up Up\n"
                           "10 capture pulled_up.png\n"
                           "100 quit\n");
  ExpectCleanEnd(run);
  ASSERT_TRUE(run.HasEventsInOrder({"state level", "captured dived.png", "captured pulled_up.png"}));
  EXPECT_FALSE(run.HasEventsInOrder({"player destroyed"}));
  // The dive: low over the hills, the ground filling the middle of the
  // screen.
  const frame_c dived(run.GetPath("dived.png"));
  ASSERT_TRUE(dived.IsValid());
  EXPECT_GT(dived.Share({0.0f, 0.35f, 1.0f, 0.5f}, IsGround), 0.5f);
  // Pulled up: the sky above, between the gauges and the compass.
  const frame_c pulled_up(run.GetPath("pulled_up.png"));
  ASSERT_TRUE(pulled_up.IsValid());
  EXPECT_GT(pulled_up.Share({0.0f, 0.15f, 1.0f, 0.3f}, IsSky), 0.6f);
}

// The bomber with the rockets armed and both weapons firing from the start,
// then the plane held in a climbing turn. The first rockets take out the
// engines, the hull and the top turret at once; the bomber stops where it
// was hit with its tail gun left, far from the circling plane. The level
// still ends when the bomber would have crossed the valley, lost.
TEST(played_end_to_end, BomberStoppedShortEndsTheLevel)
{
  played_run_c run;
  velmora_test::RunMission(run, 0, "data\\missions\\mission04.lua",
                           "0 wait state level\n"
                           "0 key down Tab\n"
                           "0 key down Left Ctrl\n"
                           "0 key down Space\n"
                           "100 key down Left\n"
                           "0 key down Up\n"
                           "0 wait state menu\n"
                           "0 key up Up\n"
                           "0 key up Left\n"
                           "0 key up Space\n"
                           "0 key up Left Ctrl\n"
                           "0 key up Tab\n"
                           "5 quit\n");
  ExpectCleanEnd(run);
  EXPECT_TRUE(run.HasEventsInOrder({"state level", "message Too late: the bomber is not down", "state menu"}));
  EXPECT_FALSE(run.HasEventsInOrder({"player destroyed"}));
}

// The career's missions as the data tree holds them ("missionNN.lua").
int CountMissions()
{
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(velmora_test::CheckoutFolder() / "data" / "missions"))
    if (entry.path().extension() == ".lua" && entry.path().filename().string().rfind("mission", 0) == 0)
      ++count;
  return count;
}

// The sound back ends the settings offer, by their stored choice.
enum sound_choice_e { sound_directsound = 0, sound_a3d = 1, sound_wave_out = 2 };

// The usage record's name of the sound back end that played.
const char* SoundBackEndEntry(sound_choice_e _choice)
{
  switch (_choice) {
  case sound_directsound: return "sound directsound";
  case sound_wave_out: return "sound wave-out";
  case sound_a3d: break;
  }
  return "sound a3d";
}

// Chooses the sound back end in the run's stored settings, as the player
// would in the settings (after StoreSettings, which keeps it otherwise).
void StoreSoundChoice(const played_run_c& _run, sound_choice_e _choice)
{
  registry_store_c::SetCurrentUserFolder(_run.GetPath("config") / "velmora");
  settings_c settings;
  settings.Load();
  settings.sound_system = _choice;
  settings.Save();
  registry_store_c::SetCurrentUserFolder({});
}

// The intro movie as the game looks for it, and how a run meets it.
constexpr const char* intro_movie = "movies\\intro1.avi";
enum class intro_e { watched, skipped_by_key, skipped_by_click };

// The script's steps for the intro before the main menu: nothing (it plays
// to its end), or Escape or a click a few of its frames after it began. The
// key or button goes up in the same frame, while the movie still runs the
// script: a step after it would come after the menu's first events and
// clear them before the script waits for them.
std::string MeetIntro(intro_e _intro)
{
  const std::string begun = std::string("0 wait movie ") + intro_movie + "\n";
  switch (_intro) {
  case intro_e::skipped_by_key: return begun + "5 key down Escape\n0 key up Escape\n";
  case intro_e::skipped_by_click: return begun + "5 mouse move 0.5 0.5\n0 mouse down\n0 mouse up\n";
  case intro_e::watched: break;
  }
  return "";
}

// The run showed the intro before the menu; a skipped one ended before its
// last frame, a watched one did not.
void ExpectIntro(const played_run_c& _run, intro_e _intro)
{
  EXPECT_TRUE(_run.HasEventsInOrder({std::string("movie ") + intro_movie, "state menu", "page main"}));
  const std::map<std::string, long> usage = _run.ReadUsage();
  const auto count = [&usage](const char* _entry) {
    const auto found = usage.find(_entry);
    return found == usage.end() ? 0l : found->second;
  };
  EXPECT_EQ(count("movie played"), 1);
  EXPECT_EQ(count("movie skipped"), _intro == intro_e::watched ? 0 : 1);
}

// The demo intro as a file made in advance and written short: its movie,
// then a hole of 64 GiB of zeros, which FFmpeg's reader scans for a next
// chunk after the last picture (some 50 MB a second: more than twenty
// minutes). Reading that brings nothing ends the movie as played out once
// its bound has passed, and the main page comes, with nothing said of the
// movie on the terminal.
TEST(played_end_to_end, AnIntroWrittenShortEndsAfterItsPictures)
{
  played_run_c run;
  run.StoreSettings(800, 600, 0.7f, std::nullopt);
  const std::filesystem::path movies = run.GetPath("movies");
  ASSERT_TRUE(std::filesystem::is_symlink(movies));
  const std::filesystem::path intro = std::filesystem::read_symlink(movies) / "intro1.avi";
  std::filesystem::remove(movies);
  std::filesystem::create_directory(movies);
  std::filesystem::copy_file(intro, movies / "intro1.avi");
  std::filesystem::resize_file(movies / "intro1.avi",
                               std::filesystem::file_size(intro) + (uintmax_t(64) << 30));
  run.Run(std::string(run_settings) + "0 wait page main\n0 " + click_career + "0 wait page career\n0 " + click_exit +
              "0 wait page exit\n5 " + click_yes,
          run_limit);
  std::printf("the run took %.1f s\n", run.GetSeconds());
  ExpectCleanEnd(run);
  ExpectIntro(run, intro_e::watched);
  EXPECT_EQ(run.ReadTerminal().find("Velmora: movie"), std::string::npos) << run.ReadTerminal();
}

// Flies a started mission with every weapon: full throttle, the primary
// gun, the secondary weapons in turn (Tab changes them), a turn each way;
// captures a frame and leaves through the in-game menu.
std::string FlyWithEveryWeapon(int _mission)
{
  const std::string frame = "mission" + std::to_string(_mission) + ".png";
  return "0 wait state level\n"
         "0 key down A\n"
         "10 key down Space\n"
         "20 key down Left Ctrl\n"
         "20 key up Left Ctrl\n"
         "0 key press Tab\n"
         "5 key down Left Ctrl\n"
         "20 key up Left Ctrl\n"
         "0 key press Tab\n"
         "5 key down Left Ctrl\n"
         "0 key down Left\n"
         "20 key up Left\n"
         "0 key down Right\n"
         "20 key up Right\n"
         "0 key up Left Ctrl\n"
         "0 capture " + frame + "\n"
         "10 key up Space\n"
         "0 key up A\n"
         "0 key press Escape\n"
         "10 " + click_back_to_menu +
         "0 wait page career\n";
}

// A run of a stored career: from the main menu to the career page, the
// chosen mission started and flown, back on the career page, and out.
std::string FromCareerPage(const std::string& _flight, intro_e _intro = intro_e::watched)
{
  return std::string(run_settings) + MeetIntro(_intro) +
         "0 wait page main\n"
         "0 " + click_career +
         "0 wait page career\n"
         "5 " + click_start + _flight +
         "5 " + click_exit +
         "0 wait page exit\n"
         "5 " + click_yes;
}

// A mission of the career won by a course of keys, from the career page
// with that mission chosen to the career page again after the win.
struct career_win_t {
  int mission;
  // The keys from the level's start up to the win; each course fires the
  // rockets (Tab chooses them) once its targets are ahead, so that they
  // home on what they hold.
  const char* course;
  // The mission's message of success, and the keys let go after it.
  const char* won;
  const char* keys_up;
  // The sound back end the player chose for the run, and how it met the
  // intro movie.
  sound_choice_e sound;
  intro_e intro;
};

const career_win_t career_wins[] = {
    // The dogfight: the throttle right back and round in a tight circle,
    // the rockets firing all the while; the fighters on the plane's tail
    // overshoot into their field of fire.
    {1,
     "20 key press Tab\n"
     "0 key down Z\n"
     "0 key down Left\n"
     "0 key down Left Ctrl\n",
     "message All fighters down",
     "0 key up Left Ctrl\n"
     "0 key up Left\n"
     "0 key up Z\n",
     sound_wave_out, intro_e::watched},
    // The ground base: slowed down to the least throttle, the rockets from
    // some 900 m out at the four buildings.
    {2,
     "20 key press Tab\n"
     "0 key down Z\n"
     "60 key down Left Ctrl\n",
     "message The base is destroyed",
     "0 key up Left Ctrl\n"
     "0 key up Z\n",
     sound_directsound, intro_e::skipped_by_click},
    // The bomber: right towards the lake and down to the water, where the
    // torpedo battery on its shore launches at the plane, round in a tight
    // circle there, and the rockets at the bomber as its route brings it
    // over the lake.
    {3,
     "10 key down Right\n"
     "5 key up Right\n"
     "5 key press Tab\n"
     "5 key down Down\n"
     "5 key up Down\n"
     "195 key down Left\n"
     "80 key down Left Ctrl\n",
     "message The bomber is down",
     "0 key up Left Ctrl\n"
     "0 key up Left\n",
     sound_a3d, intro_e::watched},
};

// A whole career through the real program, a test for each leg, all in one
// process (the e2e_career entry runs the suite). The game as it ships (the
// pack archives only) starts a new career, wins the first flight (looping
// up into the sun's flare once the rings are passed, the plasma gun firing)
// and, in the same run, loses the dogfight: the pilot sits it out and the
// fighters on its tail bring it down (the first flight's full throttle must
// not carry over and outrun them). The dogfight, the ground base and the
// bomber are then won, each leg starting from the career the leg before it
// must leave; the shore battery, the last mission, is manned with every
// weapon and then won. The legs' records together must reach every
// game-object class, every kind of drawable the renderer draws, every file
// reader and every sound path.
class career : public ::testing::Test {
protected:
  // What the legs run so far reached, each entry of their records summed.
  static std::map<std::string, long>& Usage()
  {
    static std::map<std::string, long> usage;
    return usage;
  }
  static std::set<std::string>& LegsRun()
  {
    static std::set<std::string> legs;
    return legs;
  }
  // Keeps what the run reached, under the leg's name.
  static void AddUsage(const played_run_c& _run)
  {
    for (const auto& [entry, count] : _run.ReadUsage())
      Usage()[entry] += count;
    LegsRun().insert(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }

  // A mission of the career won from the career page with that mission
  // chosen, up to the career page again after the win.
  static void Win(const career_win_t& _win)
  {
    played_run_c run;
    run.StoreSettings(800, 600, 0.7f, _win.mission);
    StoreSoundChoice(run, _win.sound);
    run.Run(FromCareerPage("0 wait state level\n" + std::string(_win.course) + "0 wait " + _win.won + "\n" +
                               _win.keys_up + "0 wait page career\n",
                           _win.intro),
            run_limit);
    std::printf("mission %d took %.1f s\n", _win.mission, run.GetSeconds());
    AddUsage(run);
    ExpectCleanEnd(run);
    const std::string next = "progress " + std::to_string(_win.mission + 1);
    EXPECT_TRUE(run.HasEventsInOrder(
        {"state level", "mission " + std::to_string(_win.mission), _win.won, next, "page career", "page exit"}));
    EXPECT_FALSE(run.HasEventsInOrder({"player destroyed"}));
    // The next leg starts from this career.
    EXPECT_EQ(run.ReadStoredProgress(), _win.mission + 1);
    ExpectIntro(run, _win.intro);
    // The chosen back end played the run's sounds.
    EXPECT_GT(run.ReadUsage()[SoundBackEndEntry(_win.sound)], 0) << SoundBackEndEntry(_win.sound);
  }

  static int LastMission() { return CountMissions() - 1; }
};

TEST_F(career, NewCareerWinsTheFirstFlightAndLosesTheDogfight)
{
  played_run_c run(played_run_c::data_e::packs);
  run.StoreSettings(800, 600, 0.7f, std::nullopt);
  run.Run(std::string(run_settings) + MeetIntro(intro_e::skipped_by_key) +
              "0 wait page main\n"
              "0 " + click_career +
              "0 wait page career\n"
              "5 " + click_new_career +
              "0 wait page new-game\n"
              "5 " + click_yes +
              "0 wait page career\n"
              "5 " + click_start +
              "0 wait state level\n"
              "0 key down A\n"
              "0 wait message All rings passed\n"
              // Up and over backwards: the sun behind the plane comes
              // into view. The plasma gun, the secondary weapon at the
              // start, fires on the way.
              "0 key down Down\n"
              "0 key down Left Ctrl\n"
              "0 wait page career\n"
              "0 key up Left Ctrl\n"
              "0 key up Down\n"
              "0 key up A\n"
              // The career page chose the dogfight, now open.
              "5 " + click_start +
              "0 wait state level\n"
              "0 wait player destroyed\n"
              "0 wait page career\n"
              "5 " + click_exit +
              "0 wait page exit\n"
              "5 " + click_yes,
          run_limit);
  std::printf("the first flight and the lost dogfight took %.1f s\n", run.GetSeconds());
  AddUsage(run);
  ExpectCleanEnd(run);
  EXPECT_TRUE(run.HasEventsInOrder({"state level", "mission 0", "message All rings passed", "progress 1",
                                    "page career", "state level", "mission 1", "player destroyed",
                                    "message Your plane is lost", "page career", "page exit"}));
  // The dogfight leg starts from this career.
  EXPECT_EQ(run.ReadStoredProgress(), career_wins[0].mission);
  ExpectIntro(run, intro_e::skipped_by_key);
  EXPECT_GT(run.ReadUsage()[SoundBackEndEntry(sound_a3d)], 0);
}

TEST_F(career, DogfightWon)
{
  Win(career_wins[0]);
}

TEST_F(career, GroundBaseWon)
{
  Win(career_wins[1]);
}

TEST_F(career, BomberWon)
{
  Win(career_wins[2]);
  // The last mission's legs start from this career.
  EXPECT_EQ(career_wins[2].mission + 1, LastMission());
}

TEST_F(career, LastMissionMannedWithEveryWeapon)
{
  const int last = LastMission();
  played_run_c run;
  run.StoreSettings(800, 600, 0.7f, last);
  run.Run(FromCareerPage(FlyWithEveryWeapon(last)), run_limit);
  std::printf("mission %d took %.1f s\n", last, run.GetSeconds());
  AddUsage(run);
  ExpectCleanEnd(run);
  EXPECT_TRUE(run.HasEventsInOrder({"state level", "mission " + std::to_string(last), "state menu",
                                    "page career", "page exit"}));
  // The cannon's gun fired its shells and its launcher its rockets.
  std::map<std::string, long> manned = run.ReadUsage();
  EXPECT_GT(manned["shot usrc prbu"], 0);
  EXPECT_GT(manned["shot usrc rckt"], 0);
}

// The gun a little up from the start, the shells and the rockets at the
// raid as it comes in over the lake.
TEST_F(career, LastMissionWon)
{
  const int last = LastMission();
  played_run_c run;
  run.StoreSettings(800, 600, 0.7f, last);
  run.Run(FromCareerPage("0 wait state level\n"
                         "0 key down Space\n"
                         "0 key down Down\n"
                         "10 key up Down\n"
                         "0 key down Left Ctrl\n"
                         "0 wait message The raid is beaten off\n"
                         "0 key up Left Ctrl\n"
                         "0 key up Space\n"
                         "0 wait page career\n"),
          run_limit);
  std::printf("mission %d won in %.1f s\n", last, run.GetSeconds());
  AddUsage(run);
  ExpectCleanEnd(run);
  EXPECT_TRUE(run.HasEventsInOrder({"state level", "mission " + std::to_string(last),
                                    "message The raid is beaten off", "page career", "page exit"}));
  EXPECT_FALSE(run.HasEventsInOrder({"message The cannon is lost"}));
  EXPECT_FALSE(run.HasEventsInOrder({"message Too late"}));
}

// Defined after the legs, so that it runs after them in the suite's process.
TEST_F(career, ReachesEverything)
{
  const char* const legs[] = {"NewCareerWinsTheFirstFlightAndLosesTheDogfight", "DogfightWon", "GroundBaseWon",
                              "BomberWon", "LastMissionMannedWithEveryWeapon", "LastMissionWon"};
  for (const char* leg : legs)
    if (LegsRun().count(leg) == 0)
      GTEST_SKIP() << "the leg " << leg << " did not run in this process: run the whole suite (career.*)";
  std::map<std::string, long>& usage = Usage();
  std::string all;
  for (const auto& [entry, count] : usage)
    all += "\n  " + entry + " " + std::to_string(count);
  std::printf("reached:%s\n", all.c_str());

  const char* const expected[] = {
      // The game-object classes, by their class ids.
      "class aipl", "class buil", "class bull", "class lsrg", "class plbu", "class plgu", "class rckt",
      "class rlau", "class robo", "class usrp", "class bigp", "class clou", "class mete", "class tlau",
      "class trpd", "class usrc", "class prbu",
      // The renderer's drawables.
      "draw geom object", "draw water", "draw terrain", "draw sky box", "draw forest", "draw shadow volume",
      "draw flare",
      "draw shadow", "draw glow", "draw fill", "draw map", "draw text", "draw emitter", "draw sprite",
      "draw anim sprite", "draw trail", "draw blend", "draw blend map",
      // The file readers: the pack archives, scenes and models, images,
      // sounds.
      "reader zrp", "reader lwo2", "reader lws", "reader scene document", "reader ase", "reader 3ds", "reader op",
      "reader comment script", "reader parameter object", "image png", "image bmp", "image jpeg", "image psd",
      "image flare", "decoder wave", "decoder ogg", "decoder mp3",
      // The older LightWave formats and the engine's own chunk files.
      "reader lwob", "reader lws1", "reader k7s", "image dds",
      // The sound paths, and every back end the settings offer.
      "sound static", "sound ogg stream", "sound 3d", "sound mpeg stream", "sound a3d", "sound directsound",
      "sound wave-out",
      // The intro movie shown, and cut short by the player.
      "movie played", "movie skipped",
      // A mission's talk: the line heard and the speaker's face shown.
      "talk sound played", "talk head drawn",
      // A torpedo launched.
      "torpedo launched",
  };
  for (const char* entry : expected)
    EXPECT_GT(usage[entry], 0) << entry << " was not reached; the runs reached:" << all;
  // A launched torpedo ran its course: it hit something or its time ran out.
  EXPECT_GT(usage["torpedo hit"] + usage["torpedo hit ground"] + usage["torpedo expired"], 0)
      << "no torpedo hit or expired; the runs reached:" << all;
  // A comment script that fails leaves its error only in the renderer's log.
  EXPECT_EQ(usage["reader comment script failed"], 0) << all;
}

// The front end's colours: the panels' dark blue, the dimmed caption of a
// mission not yet open.
bool IsPanel(int _r, int _g, int _b)
{
  return std::max({_r, _g, _b}) < 90 && _b >= _r;
}

bool IsDimCaption(int _r, int _g, int _b)
{
  return _r >= 60 && _b >= 80 && std::max({_r, _g, _b}) < 150;
}

bool IsBlack(int _r, int _g, int _b)
{
  return _r + _g + _b < 12;
}

// Every page of the front end and the in-game menu, drawn so that a player
// can read them: the pages over their background, the career's missions
// with their names, the chosen one's tick and its map, the options'
// sliders with their captions, panels behind the dialogs and the in-game
// menu.
TEST(played_end_to_end, FrontEndPagesReadable)
{
  // Main menu, then the career page, each captured.
  const std::string main_then_career =
      std::string("0 wait page main\n10 capture menu.png\n0 ") + click_career + "0 wait page career\n";
  played_run_c run;
  run.StoreSettings(800, 600, 0.7f, std::nullopt);
  run.Run(std::string(run_settings) + main_then_career +
              "10 capture career.png\n"
              "0 " + click_options +
              "0 wait page options\n"
              "10 capture options.png\n"
              "0 " + click_exit +
              "0 wait page exit\n"
              "10 capture dialog.png\n"
              "0 " + click_no +
              "0 wait page options\n"
              "5 " + click_career_tab +
              "0 wait page career\n"
              "5 " + click_start +
              "0 wait state level\n"
              "20 key press Escape\n"
              "10 capture in_game.png\n"
              "0 " + back_to_menu_and_exit,
          run_limit);
  ExpectCleanEnd(run);
  EXPECT_TRUE(run.HasEventsInOrder({"page main", "captured menu.png", "page career", "captured career.png",
                                    "page options", "captured options.png", "page exit", "captured dialog.png",
                                    "page options", "page career", "state level", "captured in_game.png",
                                    "state menu", "page career", "page exit"}));

  // The main page over its background, not over black.
  ExpectMenuDrawn(run);
  const frame_c menu(run.GetPath("menu.png"));
  EXPECT_LT(menu.Share({0.0f, 0.0f, 1.0f, 1.0f}, IsBlack), 0.05f);

  // A new career: the first mission open and ticked, the others dimmed,
  // and the first mission's map with its lake, fields and marker rings.
  const frame_c career(run.GetPath("career.png"));
  ASSERT_TRUE(career.IsValid());
  EXPECT_GT(career.Share({0.09f, 0.105f, 0.3f, 0.135f}, IsLight), 0.02f);
  EXPECT_GT(career.Share({0.055f, 0.11f, 0.075f, 0.13f}, IsAmber), 0.1f);
  for (float top : {0.155f, 0.205f, 0.255f, 0.305f}) {
    EXPECT_GT(career.Share({0.09f, top, 0.3f, top + 0.03f}, IsDimCaption), 0.01f) << top;
    EXPECT_EQ(career.Share({0.055f, top + 0.005f, 0.075f, top + 0.025f}, IsAmber), 0.0f) << top;
    EXPECT_GT(career.Share({0.055f, top + 0.005f, 0.075f, top + 0.025f}, IsLight), 0.1f) << top;
  }
  EXPECT_GT(career.Share({0.05f, 0.345f, 0.35f, 0.355f}, IsPanel), 0.9f);
  const frame_c::region_t map{0.4f, 0.49f, 0.93f, 0.77f};
  EXPECT_GT(career.Share(map, IsGround), 0.3f);
  EXPECT_GT(career.Share(map, IsWater), 0.005f);
  EXPECT_GT(career.Share(map, IsAmber), 0.001f);

  // Five captions and five sliders, each slider with its knob and the
  // arrows at its ends; the invert check box with its caption.
  const frame_c options(run.GetPath("options.png"));
  ASSERT_TRUE(options.IsValid());
  for (float top : {0.108f, 0.158f, 0.208f, 0.258f, 0.308f}) {
    EXPECT_GT(options.Share({0.06f, top, 0.2f, top + 0.025f}, IsLight), 0.02f) << top;
    EXPECT_GT(options.Share({0.24f, top, 0.44f, top + 0.025f}, IsAmber), 0.01f) << top;
    EXPECT_GT(options.Share({0.22f, top, 0.235f, top + 0.025f}, IsLight), 0.05f) << top;
    EXPECT_GT(options.Share({0.445f, top, 0.46f, top + 0.025f}, IsLight), 0.05f) << top;
  }
  EXPECT_GT(options.Share({0.09f, 0.36f, 0.25f, 0.385f}, IsLight), 0.02f);

  // The exit dialog: its question and buttons on a panel.
  const frame_c dialog(run.GetPath("dialog.png"));
  ASSERT_TRUE(dialog.IsValid());
  EXPECT_GT(dialog.Share({0.28f, 0.33f, 0.3f, 0.59f}, IsPanel), 0.9f);
  EXPECT_GT(dialog.Share({0.3f, 0.35f, 0.7f, 0.4f}, IsLight), 0.005f);
  EXPECT_GT(dialog.Share({0.32f, 0.52f, 0.47f, 0.57f}, IsLight), 0.02f);

  // The in-game menu over the flight: its panel hides the sky behind it.
  const frame_c in_game(run.GetPath("in_game.png"));
  ASSERT_TRUE(in_game.IsValid());
  EXPECT_GT(in_game.Share({0.37f, 0.37f, 0.39f, 0.62f}, IsPanel), 0.9f);
  EXPECT_EQ(in_game.Share({0.37f, 0.37f, 0.39f, 0.62f}, IsSky), 0.0f);
  EXPECT_GT(in_game.Share({0.4f, 0.4f, 0.6f, 0.45f}, IsLight), 0.02f);
  EXPECT_GT(in_game.Share({0.0f, 0.15f, 0.18f, 0.3f}, IsSky), 0.9f);
}

// From the main menu to a new career's first mission, flown a while, and
// out of the game through the in-game menu.
void PlayTheFirstMissionAndQuit(played_run_c& _run)
{
  _run.StoreSettings(800, 600, 0.7f, std::nullopt);
  _run.Run(std::string(run_settings) + new_career_started +
               "50 capture flight.png\n"
               "0 key press Escape\n"
               "10 " + back_to_menu_and_exit,
           run_limit);
  ExpectCleanEnd(_run);
  EXPECT_TRUE(_run.HasEventsInOrder({"state menu", "page main", "captured menu.png", "page career", "page new-game",
                                     "page career", "state level", "mission 0", "captured flight.png", "state menu",
                                     "page career", "page exit"}));
  ExpectMenuDrawn(_run);
  ExpectFlightDrawn(frame_c(_run.GetPath("flight.png")));
}

// The game as it ships: its working folder holds the two pack archives and
// no loose data tree. The menu, a mission's level and its world come out of
// the archives (the mission script from "data2.zrp", the rest from
// "data.zrp").
TEST(played_end_to_end, PlayedFromPacks)
{
  played_run_c run(played_run_c::data_e::packs);
  ASSERT_FALSE(std::filesystem::exists(run.GetPath("data")));
  PlayTheFirstMissionAndQuit(run);
}

// The game with another C allocator loaded ahead of it, as a player's
// system may load one: the program's own stands before it, and the intro,
// the menus and a mission play, and the game quits cleanly.
class preloaded_allocator : public ::testing::TestWithParam<const char*> {};

TEST_P(preloaded_allocator, IntroMenusAndAMissionPlay)
{
  std::string why;
  const std::filesystem::path library = velmora_test::FindPreloadedAllocator(GetParam(), why);
  if (library.empty())
    GTEST_SKIP() << why;
  played_run_c run;
  run.SetPreload(library.string());
  PlayTheFirstMissionAndQuit(run);
  ExpectIntro(run, intro_e::watched);
}

INSTANTIATE_TEST_SUITE_P(Allocators, preloaded_allocator, ::testing::ValuesIn(velmora_test::preloaded_allocators));

} // namespace
