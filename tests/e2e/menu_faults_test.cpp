// The menus as a player meets them, played by the real program with
// scripted mouse and keys: quick clicks in the in-game menu, the career
// page with every mission of the career and its map, the exit dialog over
// the main page.
#include "captured_frame.h"
#include "played_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using velmora_test::captured_frame_c;
using velmora_test::ExpectCleanEnd;
using velmora_test::played_run_c;
using velmora_test::run_limit;
using velmora_test::run_settings;

// The centres of the buttons, as fractions of the screen.
constexpr const char* click_career = "click 0.5 0.425\n";       // main menu
constexpr const char* click_start = "click 0.84 0.825\n";       // career page
constexpr const char* click_exit = "click 0.84 0.925\n";        // career page
constexpr const char* click_yes = "click 0.395 0.545\n";        // yes/no dialog
constexpr const char* click_back_to_menu = "click 0.5 0.495\n"; // in-game menu
constexpr const char* point_back_to_game = "mouse move 0.5 0.425\n";
constexpr const char* point_back_to_menu = "mouse move 0.5 0.495\n";

// From the main menu to the career page, and from there out of the game.
const std::string to_career = std::string("0 wait page main\n0 ") + click_career + "0 wait page career\n";
const std::string exit_from_career = std::string("5 ") + click_exit + "0 wait page exit\n5 " + click_yes;

bool IsLight(int _r, int _g, int _b)
{
  return _r >= 150 && _g >= 150 && _b >= 150;
}

// The panels' dark blue.
bool IsPanel(int _r, int _g, int _b)
{
  return std::max({_r, _g, _b}) < 90 && _b >= _r;
}

// The tick of the chosen mission and the maps' course: amber.
bool IsAmber(int _r, int _g, int _b)
{
  return _r >= 200 && _g >= 150 && _g <= 235 && _b <= 130;
}

// Brighter than any part of the panels' fill.
bool IsBrighterThanPanel(int _r, int _g, int _b)
{
  return _r + _g + _b > 110;
}

// The maps' enemies.
bool IsMarkRed(int _r, int _g, int _b)
{
  return _r >= 200 && _r > _g + 100 && _r > _b + 100;
}

// The maps' valley: grass and soil, neither blue nor grey.
bool IsGround(int _r, int _g, int _b)
{
  return _g > _b + 15 && _r > _b;
}

// A click shorter than a frame in the in-game menu acts on the button under
// the pointer, not on the one the pointer lit before: with "Main menu" lit,
// a quick click on "Back to game" returns to the flight. Then the menu opens
// again and "Main menu" is clicked as a player holds a click.
TEST(menu_faults, InGameQuickClickHitsTheButtonUnderThePointer)
{
  struct quick_click_t {
    const char* name;
    const char* steps;
  };
  const quick_click_t quick_clicks[] = {
      {"pressed in the frame of the move, released in the next",
       "0 mouse down\n"
       "1 mouse up\n"},
      {"pressed and released in the frame of the move",
       "0 mouse down\n"
       "0 mouse up\n"},
  };
  for (const quick_click_t& quick : quick_clicks) {
    SCOPED_TRACE(quick.name);
    played_run_c run;
    run.StoreSettings(800, 600, 0.7f, 0);
    run.Run(std::string(run_settings) + to_career + "5 " + click_start +
                "0 wait state level\n"
                "20 key press Escape\n"
                "10 " + point_back_to_menu +
                "10 " + point_back_to_game + quick.steps +
                "20 capture back_in_flight.png\n"
                "0 key press Escape\n"
                "10 " + click_back_to_menu + "0 wait page career\n" + exit_from_career,
            run_limit);
    ExpectCleanEnd(run);
    EXPECT_TRUE(run.HasEventsInOrder(
        {"state level", "captured back_in_flight.png", "state menu", "page career", "page exit"}));
    // The menu is closed: its panel no longer hides the flight.
    const captured_frame_c flight(run.GetPath("back_in_flight.png"));
    ASSERT_TRUE(flight.IsValid());
    EXPECT_LT(flight.Share({0.37f, 0.37f, 0.39f, 0.62f}, IsPanel), 0.5f);
  }
}

// A mission started from the command line has had no pointer event: the
// in-game menu opened then lights nothing under the made-up centre of the
// screen (over "Main menu"), and a press without a move leaves the flight
// paused under the menu. Once the pointer has moved in flight, the menu
// opened over it lights the button it rests on, and a press without a
// move clicks it.
TEST(menu_faults, InGameMenuLightsOnlyAPointerAnEventTold)
{
  played_run_c run;
  run.StoreSettings(800, 600, 0.7f, 1);
  run.SetArguments({"data\\missions\\mission02.lua"});
  run.Run(std::string(run_settings) +
              "0 wait message Dogfight\n"
              "20 key press Escape\n"
              "10 mouse down\n"
              "1 mouse up\n"
              "10 capture untold.png\n"
              "0 key press Escape\n"
              "10 " + point_back_to_menu +
              "10 key press Escape\n"
              "10 mouse down\n"
              "1 mouse up\n"
              "0 wait page main\n"
              "5 quit\n",
          run_limit);
  ExpectCleanEnd(run);
  EXPECT_TRUE(run.HasEventsInOrder({"state level", "captured untold.png", "state menu", "page main"}));
  // Still in flight, under the open menu's panel.
  const captured_frame_c menu(run.GetPath("untold.png"));
  ASSERT_TRUE(menu.IsValid());
  EXPECT_GT(menu.Share({0.37f, 0.37f, 0.39f, 0.62f}, IsPanel), 0.5f);
}

// Back on the career page after a mission, the pointer rests on "Start",
// where it started the mission: a press and release without a move start
// the mission again. The dogfight is sat out until the enemy shoot the
// plane down, which ends it without touching the mouse.
TEST(menu_faults, BackFromAMissionAClickUnderTheRestingPointerStartsItAgain)
{
  played_run_c run;
  run.StoreSettings(800, 600, 0.7f, 1);
  run.Run(std::string(run_settings) + to_career + "5 " + click_start +
              "0 wait state level\n"
              "0 wait player destroyed\n"
              "0 wait page career\n"
              "10 mouse down\n"
              "1 mouse up\n"
              "0 wait state level\n"
              "20 key press Escape\n"
              "10 " + click_back_to_menu + "0 wait page career\n" + exit_from_career,
          run_limit);
  ExpectCleanEnd(run);
  EXPECT_TRUE(run.HasEventsInOrder({"state level", "player destroyed", "state menu", "page career", "state level",
                                    "state menu", "page career", "page exit"}));
}

// A career at the last mission opens on it: all five missions are listed
// and open, the last ticked, its map drawn with its course and enemies; the
// fourth mission's button chooses the bomber and its map.
TEST(menu_faults, CareerPageOffersEveryMissionWithItsMap)
{
  const float rows[] = {0.10f, 0.15f, 0.20f, 0.25f, 0.30f};
  const captured_frame_c::region_t map{0.4f, 0.49f, 0.93f, 0.77f};
  // The tick box of the row.
  const auto box = [](float _row) { return captured_frame_c::region_t{0.055f, _row + 0.01f, 0.075f, _row + 0.03f}; };
  played_run_c run;
  run.StoreSettings(800, 600, 0.7f, 4);
  run.Run(std::string(run_settings) + to_career +
              "10 capture shore.png\n"
              "0 click 0.2 0.27\n"
              "10 capture bomber.png\n" +
              exit_from_career,
          run_limit);
  ExpectCleanEnd(run);
  EXPECT_TRUE(run.HasEventsInOrder({"page career", "captured shore.png", "captured bomber.png", "page exit"}));

  struct page_t {
    const char* file;
    int ticked;
  };
  for (const page_t page : {page_t{"shore.png", 4}, page_t{"bomber.png", 3}}) {
    SCOPED_TRACE(page.file);
    const captured_frame_c frame(run.GetPath(page.file));
    ASSERT_TRUE(frame.IsValid());
    for (int i = 0; i < 5; ++i) {
      // Every mission open: its name light, or amber under the pointer,
      // never in the dim colour of a closed one.
      EXPECT_GT(frame.Share({0.09f, rows[i] + 0.005f, 0.3f, rows[i] + 0.035f},
                            [](int _r, int _g, int _b) { return IsLight(_r, _g, _b) || IsAmber(_r, _g, _b); }),
                0.02f)
          << i;
      if (i == page.ticked)
        EXPECT_GT(frame.Share(box(rows[i]), IsAmber), 0.1f) << i;
      else
        EXPECT_EQ(frame.Share(box(rows[i]), IsAmber), 0.0f) << i;
    }
    // The list's panel reaches below the last mission.
    EXPECT_GT(frame.Share({0.05f, 0.345f, 0.35f, 0.355f}, IsPanel), 0.9f);
    // The map: the valley, the course and the enemies on it.
    EXPECT_GT(frame.Share(map, IsGround), 0.3f);
    EXPECT_GT(frame.Share(map, IsAmber), 0.001f);
    EXPECT_GT(frame.Share(map, IsMarkRed), 0.00005f);
  }
}

// The exit dialog over the main page: where its panel covers the page's
// buttons, nothing of their captions shows through.
TEST(menu_faults, ExitDialogHidesThePageBehindItsPanel)
{
  played_run_c run;
  run.StoreSettings(800, 600, 0.7f, std::nullopt);
  run.Run(std::string(run_settings) +
              "0 wait page main\n"
              "0 click 0.5 0.635\n"
              "0 wait page exit\n"
              "10 capture exit_dialog.png\n"
              "0 " + click_yes,
          run_limit);
  ExpectCleanEnd(run);
  EXPECT_TRUE(run.HasEventsInOrder({"page main", "page exit", "captured exit_dialog.png"}));
  const captured_frame_c dialog(run.GetPath("exit_dialog.png"));
  ASSERT_TRUE(dialog.IsValid());
  // The captions of "Career" and "Options" lie under the panel, clear of
  // the dialog's question and of its buttons.
  for (const float top : {0.41f, 0.48f})
    EXPECT_EQ(dialog.Share({0.44f, top, 0.56f, top + 0.03f}, IsBrighterThanPanel), 0.0f) << top;
  // The panel is there, and its question and buttons are drawn on it.
  EXPECT_GT(dialog.Share({0.28f, 0.33f, 0.3f, 0.59f}, IsPanel), 0.9f);
  EXPECT_GT(dialog.Share({0.3f, 0.35f, 0.7f, 0.4f}, IsLight), 0.005f);
  EXPECT_GT(dialog.Share({0.32f, 0.52f, 0.47f, 0.57f}, IsLight), 0.02f);
  EXPECT_GT(dialog.Share({0.53f, 0.52f, 0.68f, 0.57f}, IsLight), 0.02f);
}

} // namespace
