// The career page of the menu state: the mission list, the briefing, map
// and button of the selected mission, the open missions, the start of a
// mission and the new-career dialog.

#include "app/state_menu.h"

#include "app/application.h"
#include "foundation/script_loader.h"
#include "menu/any_menu.h"
#include "menu/board_control.h"
#include "menu/button_control.h"
#include "menu/check_box_control.h"
#include "menu/menu_manager.h"
#include "menu/music_player.h"
#include "menu/text_window_control.h"
#include "world/class_id.h"

#include <algorithm>

namespace {

constexpr float dialog_fade = 0.5f;

// The career button of mission _index (from 0): "MB1", "MB2", ...
string_c MissionButton(int _index)
{
  return string_c("MB") + (_index + 1);
}

} // namespace

void state_menu_c::LoadMissionList(const char* _path)
{
  missions.clear();
  script_loader_c list(_path);
  while (const char* command = list.GetNextCommand()) {
    if (string_c(command) != "add_mission")
      continue;
    list.RunCommand([&] {
      mission_record_t record;
      record.briefing = list.GetParameter("briefing");
      record.script = list.GetParameter("script");
      record.map = list.GetParameter("map");
      missions.push_back(std::move(record));
    });
  }
}

void state_menu_c::ShowMissionDescription(int _index)
{
  // The stored progress may reach past a mission list that has since grown
  // shorter: the last mission stands in for the missing ones.
  if (!missions.empty())
    _index = std::clamp(_index, 0, int(missions.size()) - 1);
  selected_mission = _index;
  watch.SetPage("Career");
  any_menu_c* career = FindMenu("Career");
  if (!career || missions.empty())
    return;
  const mission_record_t& record = missions[size_t(_index)];
  if (auto* description = dynamic_cast<text_window_control_c*>(career->GetControl("Desc")))
    description->LoadTextFile(record.briefing.GetData());
  if (auto* map = dynamic_cast<board_control_c*>(career->GetControl("Map")))
    map->SetBody(record.map.GetData());
  for (int i = 0; i < int(missions.size()); ++i) {
    auto* button = dynamic_cast<button_control_c*>(career->GetControl(MissionButton(i).GetData()));
    if (!button || !button->GetCheckBox())
      continue;
    menu_ret_c tick;
    tick.flag = i == _index;
    button->GetCheckBox()->SetState(&tick);
  }
}

void state_menu_c::ProcessCareerMenu(float _time)
{
  ProcessMainMenu("Career", _time);
  any_menu_c* career = FindMenu("Career");
  if (!career)
    return;

  // The scroll bar is there only for a briefing longer than its window.
  auto* description = dynamic_cast<text_window_control_c*>(career->GetControl("Desc"));
  if (description && career->GetControl("Desc_scroll")) {
    const bool scroll_enabled = career->ControlIsDisabled("Desc_scroll");
    if (description->NeedsScrolling() != scroll_enabled) {
      career->ControlDisable("Desc_scroll", !scroll_enabled);
      menu_ret_c reset;
      career->ControlSetState("Desc_scroll", &reset);
    }
    description->SetScrollPosition(career->ControlGetFloat("Desc_scroll"));
  }

  const int progress = GetOwner()->GetProgress().progress;
  for (int i = 0; i < int(missions.size()); ++i) {
    const string_c button = MissionButton(i);
    if (!career->GetControl(button.GetData()))
      continue;
    const bool open = i <= progress;
    if (career->ControlIsDisabled(button.GetData()) != open)
      career->ControlDisable(button.GetData(), open);
  }
  for (int i = 0; i < int(missions.size()); ++i)
    if (career->ControlGetInt(MissionButton(i).GetData()) == 2)
      ShowMissionDescription(i);

  if (IsClicked("Career", "newgame")) {
    LoadDialogText("Dialog_Yes_No", "data\\menu\\text_files\\new_game.txt");
    manager->ShowDialog("Dialog_Yes_No", dialog_fade);
    page = page_new_game;
  }
  if (IsClicked("Career", "Start") && selected_mission >= 0 && selected_mission < int(missions.size())) {
    return_page = "career";
    GetOwner()->GetProgress().mission = selected_mission;
    mission_script = missions[size_t(selected_mission)].script;
    music->StopAll();
    // Leaves this state: the manager and the mission list are gone after.
    GetOwner()->SwitchState(MakeClassId("level"), mission_script.GetData());
  }
}

void state_menu_c::ProcessNewGameDialog(float)
{
  if (IsClicked("Dialog_Yes_No", "No")) {
    manager->ShowDialog(nullptr, dialog_fade);
    page = page_career;
  }
  if (IsClicked("Dialog_Yes_No", "Yes")) {
    player_c& player = GetOwner()->GetProgress();
    player.ResetProgress();
    player.Save();
    ShowMissionDescription(0);
    manager->ShowDialog(nullptr, dialog_fade);
    page = page_career;
  }
}
