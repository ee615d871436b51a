#pragma once

#include "app/app_state.h"
#include "app/input/controllers.h"
#include "app/menu_watch.h"
#include "foundation/memory_ceiling.h"
#include "foundation/string.h"
#include "menu/menu_input.h"
#include "renderer/d3d_display_config.h"

#include <memory>
#include <optional>
#include <vector>

class any_menu_c;
class map_c;
class menu_manager_c;
class music_player_c;
class settings_c;

// One mission of the career, as the mission list names it.
struct mission_record_t {
  // The text file the "Desc" window shows.
  string_c briefing;
  // The mission script the level state runs.
  string_c script;
  // The scene file the "Map" board shows.
  string_c map;
};

// The career's missions in file order; mission i belongs to the career
// button "MB<i + 1>".
using mission_record_list_t = std::vector<mission_record_t>;

// The state named "menu": the game's front end. Entering loads the menus
// behind a loading scene, reads the mission list and the action names and
// starts the menu music; every frame turns the application's input into
// menu events, runs the page machine over the menus "main", "Career",
// "Options", "Credits" and the dialogs, and draws the menus. It leaves for
// the level state when a mission is started and quits the application
// 0.55 s after the exit dialog's "Yes", so the fade-outs are seen.
//
// Menu, file and reader errors (list_error_c, file_error_c,
// command_error_c) pass out of Enter and Tick. A button or menu that the
// menu files lack reads as never clicked. The loading in Enter and every
// frame are watched (menu_watch_c): one that never ends ends the game with
// the page and the file it was reading.
//
// From Enter to Leave the front end is held under the game's memory
// ceiling as a mission is (memory_ceiling_c::GetGameLimits, its counted
// part less what the process holds uncounted): what the menus' files build
// is looked at as they build it, after each file of a page and after each
// frame, and memory_ceiling_error_c passes out of Enter and Tick, naming the
// menu file that took the memory (for a frame, the page shown).
//
// The page code lives in three files: navigation, input and drawing
// (state_menu.cpp), the career page (state_menu_career.cpp), the options
// and controls pages (state_menu_options.cpp).
class state_menu_c : public app_state_c {
public:
  enum page_e : int {
    page_start = 0,
    page_main = 1,
    page_career = 2,
    page_new_game = 3,
    page_options = 4,
    page_controls = 5,
    page_credits = 6,
    page_exit = 7,
  };

  static constexpr const char* loading_scene_path = "Data\\menu\\gfx\\loading1.k7s";
  static constexpr const char* menu_list_path = "data\\menu\\all_menus.txt";
  static constexpr const char* mission_list_path = "DATA\\MENU\\SCRIPTS\\missions.txt";
  static constexpr const char* action_names_path = "data\\menu\\text_files\\actions.txt";
  static constexpr const char* main_music_path = "data\\music\\menu.ogg";
  static constexpr const char* credits_music_path = "data\\music\\credits.ogg";
  static constexpr const char* outro_movie_path = "movies\\outro.avi";
  // The pattern in which the screen dissolves to black as the game quits:
  // black, its alpha deciding when each pixel goes.
  static constexpr const char* quit_dissolve_path = "data\\menu\\textures\\dissolve.png";
  // The application quits this long after the exit dialog's "Yes".
  static constexpr float quit_delay = 0.55f;
  // The loading scene is drawn at most this often (seconds of the
  // application's counters), besides its first and last picture.
  static constexpr double loading_frame_interval = 1.0 / 30.0;
  // Lines the action-names file may hold: one name per input action, as
  // many as stored bindings may hold; a file past it is refused
  // (file_error_c naming it and the line).
  static constexpr size_t most_action_names = size_t(controllers_c::most_actions);
  // A release this close to the press point (on both axes) is a click.
  static constexpr float click_distance = 0.04f;

  // The application singleton must exist; nothing is loaded until Enter.
  explicit state_menu_c(class_id_t _name);
  ~state_menu_c() override;

  // Plays the outro first when the career was just finished. The argument
  // is not used.
  void Enter(const char* _argument) override;
  // Releases the menus, missions, action names and music, then purges the
  // renderer's fonts, geometries and textures.
  void Leave() override;
  void Tick(float _time) override;

  // --- Navigation (state_menu.cpp).
  // The buttons "Career", "Options", "Credits" and "Exit" of the named menu.
  void ProcessMainMenu(const char* _menu, float _time);
  // Page 7, the exit dialog "Dialog_Yes_No".
  void ProcessYesNoDialog(float _time);

  // --- Career (state_menu_career.cpp).
  // Empties the list and reads the "add_mission" commands of the file.
  void LoadMissionList(const char* _path);
  // Selects the mission, shows its briefing and map and ticks its button.
  void ShowMissionDescription(int _index);
  void ProcessCareerMenu(float _time);
  // Page 3, the new-career dialog.
  void ProcessNewGameDialog(float _time);

  // --- Options and controls (state_menu_options.cpp).
  // Reads the settings again and shows them, with the offered resolutions.
  void ShowOptions();
  // The 32-bit modes of at least 640 x 480 in proportion 4:3, each size once.
  void FillResolutionList(std::vector<d3d_display_config_c>& _modes);
  // One row per input action; an incomplete binding brings back the
  // bindings of "actions.accfg" first.
  void FillControlsList();
  void ProcessOptionsMenu(float _time);
  // Page 5: waits for the input that binds the chosen action.
  void ProcessControlsDialog(float _time);
  // Copies the option controls into the options, saves them once when
  // anything changed and applies a new gamma at once.
  void ApplyOptions();

  // --- State, for the application and tests.
  int GetPage() const { return page; }
  int GetPreviousPage() const { return previous_page; }
  int GetSelectedMission() const { return selected_mission; }
  int GetResolutionIndex() const { return resolution_index; }
  float GetQuitTime() const { return quit_time; }
  const string_c& GetReturnPage() const { return return_page; }
  const string_c& GetMissionScript() const { return mission_script; }
  const mission_record_list_t& GetMissions() const { return missions; }
  const std::vector<string_c>& GetActionNames() const { return action_names; }
  menu_manager_c* GetMenuManager() const { return manager.get(); }
  const menu_watch_c& GetWatch() const { return watch; }
  music_player_c* GetMusicPlayer() const { return music.get(); }

private:
  void ProcessInput();
  void ProcessPages(float _time);
  void Render();
  void LoadMenus();
  void ReadActionNames();
  // What the frame took past the memory ceiling, since _refusals: the
  // refusal names the menu file of the page shown.
  void CheckFrameMemory(size_t _refusals) const;
  // The menu of that name; null without a manager or such a menu.
  any_menu_c* FindMenu(const char* _name) const;
  // The button's snapshot reports a click (index 2).
  bool IsClicked(const char* _menu, const char* _button) const;
  // The text window "Text" of the menu loads the text file.
  void LoadDialogText(const char* _menu, const char* _path);
  // Leaves, rebuilds the renderer in the mode of the row and enters again.
  void ChangeResolution(int _row);

  int resolution_index = 0;
  string_c return_page;
  bool escape_pressed = false;
  // The application's pause count as the controls dialog began to wait.
  uint capture_pause_count = 0;
  float press_x = 0.0f;
  float press_y = 0.0f;
  // The mouse as the menus take it, in step with their Process.
  menu_clicks_c clicks;
  std::vector<string_c> action_names;
  string_c mission_script;
  mission_record_list_t missions;
  int selected_mission = 0;
  int page = page_start;
  int previous_page = page_start;
  std::unique_ptr<music_player_c> music;
  float current_time = 0.0f;
  float quit_time = 0.0f;
  std::unique_ptr<menu_manager_c> manager;
  // Loaded when the quit starts; null when the data has no such picture.
  std::unique_ptr<map_c> quit_dissolve;
  settings_c* settings = nullptr;
  // The front end's memory ceiling, from Enter to Leave.
  std::optional<memory_ceiling_c::scope_c> ceiling;
  menu_watch_c watch;
};
