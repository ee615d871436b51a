/*
 * Loads a list of menus and an optional background scene, then runs the fades between the menus
 * and shares out drawing and input. LoadList and LoadNextCommand keep the list reader between
 * calls, so that loading can be spread over frames. ShowMenu, CrossFadeMenu and ShowDialog set up
 * a phase with its start and length; Process moves the phases on and hides or swaps menus as they
 * end. The menus vector owns the menus, while current, next and dialog point to them. Phases start
 * at last_time, the time of the latest Process, so Process needs a clock that does not run back.
 */
#include "menu/menu_manager.h"

#include <algorithm>
#include <optional>

#include "foundation/memory_ceiling.h"
#include "foundation/reading_place.h"
#include "foundation/script_loader.h"
#include "menu/any_menu.h"
#include "menu/control_scene.h"
#include "menu/menu_file_error.h"

namespace {

// A time of exactly 0 counts as not set, so a menu cannot ask for an instant phase while the
// default is longer.
float PickDuration(float _menu_time, float _default)
{
  return _menu_time != 0.0f ? _menu_time : _default;
}

// How far a timed phase has run, 0..1. A phase of no length is over at once
// (0 / 0 would hand the menus an undefined fade).
float Progress(float _time, float _start, float _duration)
{
  // The negated test also catches a NaN duration, which fails every comparison.
  if (!(_duration > 0.0f)) return 1.0f;
  return std::clamp((_time - _start) / _duration, 0.0f, 1.0f);
}

} // namespace

menu_manager_c::menu_manager_c(renderer_c* _renderer, sound_system_c* _sound_system)
    : renderer(_renderer), sound_system(_sound_system)
{
}

menu_manager_c::~menu_manager_c() = default;

template <typename run_t>
void menu_manager_c::HoldMenu(any_menu_c& _menu, run_t&& _run)
{
  ReadNamingFile(_menu.GetPath().GetData(), [&] {
    // If the count is 5 here and 7 after _run, Check is handed 5; if it is still 5, Check is not
    // called at all.
    const size_t refusals = memory_ceiling_c::GetRefusals();
    _run();
    // Only what was refused meanwhile is this menu's for sure; the count
    // the whole frame built up is the page's the frame showed.
    if (memory_ceiling_c::GetRefusals() != refusals)
      memory_ceiling_c::Check(refusals);
  });
}

float menu_manager_c::Load(const char* _list_path, int _incremental)
{
  // What the list's own commands build is named by the list; a scene or a
  // menu file names itself.
  return ReadNamingFile(_list_path, [&] { return LoadList(_list_path, _incremental); });
}

float menu_manager_c::LoadList(const char* _list_path, int _incremental)
{
  reading_place_c::scope_c reading(_list_path);
  // The reader lives on from call to call, so only the first call opens the path. Clear has to
  // come before another list is loaded, or the old reader would be continued.
  if (reader == nullptr) {
    // Only reads that find a command count: a read that finds nothing but
    // the blanks after the last command would otherwise hold the progress
    // below 1 after the last menu has loaded.
    reader = std::make_unique<script_loader_c>(_list_path);
    int count = 0;
    while (reader->GetProgress() < 1.0f) {
      if (reader->GetNextCommand() != nullptr)
        ++count;
      else if (reader->GetProgress() < 1.0f)
        break;
    }
    command_count = count;
    // The counting pass has used its reader up; a second one starts at the top for the real run.
    reader = std::make_unique<script_loader_c>(_list_path);
    commands_started = 0;
    next_command = true;
    unknown_told = false;
  }
  // A list without commands is complete at once.
  if (command_count <= 0) return 1.0f;
  const float count = static_cast<float>(command_count);
  if (_incremental != 0) {
    // LoadNextCommand's 0 means completed and counts as a whole command here. With 4 commands, the
    // second one's menu file half read gives (2 - 1 + 0.5) / 4 = 0.375, and the same command
    // completed gives (2 - 1 + 1) / 4 = 0.5.
    float r = LoadNextCommand();
    if (r == 0.0f) r = 1.0f;
    return std::min((static_cast<float>(commands_started) - 1.0f + r) / count, 1.0f);
  }
  for (;;) {
    const float r = LoadNextCommand();
    // Here a completed command is left as 0: after the last of 4 commands (0 + 4) / 4 is 1. While
    // its menu file is still being read, at 0.5 say, the sum is 4.5 / 4 and the loop goes on.
    if ((r + static_cast<float>(commands_started)) / count == 1.0f) break;
    // Nothing left to read or to continue: done, whatever the count said.
    if (next_command && reader->GetProgress() >= 1.0f) break;
  }
  return 1.0f;
}

// next_command says whether the held command is finished. It stays false while a menu file is
// partly read, so the next call runs the same command again instead of reading on. Unknown
// commands and empty reads are passed over within one call.
float menu_manager_c::LoadNextCommand()
{
  for (;;) {
    if (next_command) {
      // The end of the list gives the same 0 as a completed command; callers tell them apart by
      // the reader's progress.
      if (reader->GetProgress() >= 1.0f) return 0.0f;
      has_command = reader->GetNextCommand() != nullptr;
      if (has_command) ++commands_started;
      next_command = false;
    }
    if (!has_command) {
      next_command = true;
      continue;
    }
    const std::optional<float> r = reader->RunCommand([&] { return ExecuteCommand(); });
    if (r.has_value()) return *r;
    TellUnknownMenuCommand(*reader, unknown_told);
    next_command = true;
  }
}

std::optional<float> menu_manager_c::ExecuteCommand()
{
  const string_c command(reader->GetCommand());
  // Each scene line runs just once, so the counter matches the lines: the 32nd still loads and the
  // 33rd is refused.
  if (command == "BackgroundScene") {
    // Each loads a scene, though a later one replaces it.
    if (++scenes_loaded > most_menus)
      RefuseMenuLine(*reader, "more than " + std::to_string(most_menus) + " background scenes in one list");
    const char* scene = reader->GetParameter(1u);
    // The scene before is released only by the assignment, so a load that throws leaves it in
    // place.
    background = ReadHoldingFile(scene, [&] { return LoadControlScene(scene, renderer); });
    next_command = true;
    return 0.0f;
  }
  if (command == "AddMenu") {
    const char* name = reader->GetParameter(1u);
    const char* file = reader->GetParameter(2u);
    // An AddMenu line is run once for each step of its menu file. From the second step on the menu
    // is found here by its name, so it is neither built twice nor counted against the limit again.
    any_menu_c* menu = GetMenu(name);
    if (menu == nullptr) {
      if (menus.size() >= most_menus)
        RefuseMenuLine(*reader, "more than " + std::to_string(most_menus) + " menus in one list");
      menus.push_back(std::make_unique<any_menu_c>(name, renderer, sound_system));
      menu = menus.back().get();
    }
    const float r = menu->Load(file, 1);
    // next_command is still false here, which makes the next call continue this menu file.
    if (r != 1.0f) return r;
    next_command = true;
    // A loaded menu stays hidden until a transition or a dialog activates it.
    menu->Activate(false);
    return 0.0f;
  }
  return std::nullopt;
}

bool menu_manager_c::ShowsBackground() const
{
  // A finished hide leaves current pointing to its menu, now inactive, so the pointer alone does
  // not tell whether a page is shown.
  if (current == nullptr || !current->IsActive()) return true;
  // During a transition the scene is left out only if both menus cover the screen; with a null
  // next, as in a plain hide, it shows.
  if (mode != transition_none) return !(current->IsFullScreen() && next != nullptr && next->IsFullScreen());
  return !current->IsFullScreen();
}

void menu_manager_c::Process(float _time)
{
  last_time = _time;
  if (background != nullptr && ShowsBackground()) {
    background->Advance(_time, true);
    background->Prepare();
  }

  // This end belongs to the phase the frame begins with. The hide-then-show block sets a new start
  // and duration and falls through to the show block in the same frame, so that block works out
  // its own end.
  const float end = start + duration;
  if (mode == transition_cross_fade) {
    const float e = Progress(_time, start, duration);
    // Halfway both fades stand at 0.5. When current and next are the same menu, the second call
    // decides.
    current->SetAlpha(e);
    next->SetAlpha(1.0f - e);
    if (_time > end) {
      // Cross-fading a menu into itself leaves it shown.
      if (current != next) current->Activate(false);
      current = next;
      next = nullptr;
      current->SetAlpha(0.0f);
      mode = transition_none;
    }
  }
  if (mode == transition_hide_then_show) {
    current->SetAlpha(Progress(_time, start, duration));
    if (_time > end) {
      current->Activate(false);
      current = nullptr;
      start = _time;
      // A go-in time of 0 takes over the length of the phase just ended: after a go-out of 0.5 the
      // go-in lasts 0.5 as well.
      duration = PickDuration(next->GetGoInTime(), duration);
      mode = transition_show;
      next->Activate(true);
      next->GoIn();
      PointAt(*next);
    }
  }
  if (mode == transition_show) {
    next->SetAlpha(1.0f - Progress(_time, start, duration));
    if (_time > start + duration) {
      current = next;
      next = nullptr;
      current->SetAlpha(0.0f);
      mode = transition_none;
    }
  }
  // At the end the fade is set back to 0, so the hidden menu is not left faded out; current keeps
  // pointing to it.
  if (mode == transition_hide) {
    current->SetAlpha(Progress(_time, start, duration));
    if (_time > end) {
      current->SetAlpha(0.0f);
      current->Activate(false);
      mode = transition_none;
    }
  }

  // The dialog runs on its own start and duration, so it can open or close while the menus beneath
  // are in a transition.
  if (dialog != nullptr) {
    const float e = Progress(_time, dialog_start, dialog_duration);
    const bool over = _time > dialog_start + dialog_duration;
    if (dialog_phase == dialog_opening) {
      dialog->SetAlpha(1.0f - e);
      if (over) dialog_phase = dialog_none;
    }
    else if (dialog_phase == dialog_closing) {
      dialog->SetAlpha(e);
      if (over) {
        dialog_phase = dialog_none;
        dialog->Activate(false);
        // Only now does input return to the menus: Route goes by this pointer, so a closing dialog
        // still takes the events.
        dialog = nullptr;
      }
    }
  }

  // Comes after the phases, so that the menus process with the fade and activity of this frame.
  for (const auto& menu : menus) HoldMenu(*menu, [&] { menu->Process(_time); });
}

// The dialog is drawn last to lie over the other menus, wherever it stands in the list. Without
// _with_dialog it is left out, not drawn beneath.
void menu_manager_c::Render(bool _with_dialog)
{
  if (background != nullptr && ShowsBackground()) background->Render();
  for (const auto& menu : menus)
    if (menu.get() != dialog) HoldMenu(*menu, [&] { menu->Render(); });
  if (_with_dialog && dialog != nullptr) HoldMenu(*dialog, [&] { dialog->Render(); });
}


any_menu_c* menu_manager_c::GetMenu(const char* _name) const
{
  if (_name == nullptr) return nullptr;
  for (const auto& menu : menus)
    if (menu->GetName() == _name) return menu.get();
  return nullptr;
}

any_menu_c* menu_manager_c::FindOrThrow(const char* _name) const
{
  any_menu_c* menu = GetMenu(_name);
  if (menu == nullptr) throw list_error_c(_name);
  return menu;
}

// A call during a transition first hides all menus, which leaves current null, so the new menu
// goes straight to transition_show without a go-out. With no current menu and a null name no phase
// starts.
void menu_manager_c::ShowMenu(const char* _name, float _default_duration)
{
  if (mode != transition_none) FinishTransition(nullptr);
  next = _name != nullptr ? FindOrThrow(_name) : nullptr;
  start = last_time;
  if (current != nullptr) {
    mode = next != nullptr ? transition_hide_then_show : transition_hide;
    duration = PickDuration(current->GetGoOutTime(), _default_duration);
    current->GoOut();
  }
  else if (next != nullptr) {
    mode = transition_show;
    next->Activate(true);
    duration = PickDuration(next->GetGoInTime(), _default_duration);
    next->GoIn();
    PointAt(*next);
  }
}

// A call during a transition finds current null after FinishTransition and becomes a plain
// ShowMenu; so does a null name, which then hides the current menu.
void menu_manager_c::CrossFadeMenu(const char* _name, float _default_duration)
{
  if (mode != transition_none) FinishTransition(nullptr);
  start = last_time;
  if (_name != nullptr) next = FindOrThrow(_name);
  if (current == nullptr || next == nullptr) {
    ShowMenu(_name, _default_duration);
    return;
  }
  mode = transition_cross_fade;
  duration = PickDuration(std::max(current->GetGoOutTime(), next->GetGoOutTime()), _default_duration);
  current->GoOut();
  next->Activate(true);
  next->GoIn();
  PointAt(*next);
}

void menu_manager_c::ShowDialog(const char* _name, float _default_duration)
{
  if (_name != nullptr) {
    dialog = FindOrThrow(_name);
    dialog->Activate(true);
    dialog_phase = dialog_opening;
    dialog_start = last_time;
    dialog_duration = PickDuration(dialog->GetGoInTime(), _default_duration);
    dialog->GoIn();
    PointAt(*dialog);
    return;
  }
  if (dialog != nullptr) {
    dialog_phase = dialog_closing;
    dialog_start = last_time;
    dialog_duration = PickDuration(dialog->GetGoOutTime(), _default_duration);
    dialog->GoOut();
  }
  // The page beneath was handed -1, -1 while the dialog was up; it gets the resting pointer back
  // at once, before the closing fade is over.
  if (current != nullptr) current->OnMouseMove(cursor_x, cursor_y, 0, 0);
}

void menu_manager_c::FinishTransition(const char* _name)
{
  // The name is looked up before anything changes, so an unknown one throws and leaves the menus
  // as they were.
  any_menu_c* shown = _name != nullptr ? FindOrThrow(_name) : nullptr;
  for (const auto& menu : menus)
    if (menu.get() != shown) menu->Activate(false);
  current = shown;
  next = nullptr;
  mode = transition_none;
  if (shown == nullptr) return;
  shown->Activate(true);
  // Clears whatever fade a transition cut short had left on the menu.
  shown->SetAlpha(0.0f);
  shown->OnMouseMove(cursor_x, cursor_y, 0, 0);
}

void menu_manager_c::PointAt(any_menu_c& _menu)
{
  // Called after the menu's GoIn, which takes the pointer off its controls.
  // Beneath a dialog a menu sees no pointer, as OnMouseMove routes it.
  if (dialog == nullptr || &_menu == dialog)
    _menu.OnMouseMove(cursor_x, cursor_y, 0, 0);
  else
    _menu.OnMouseMove(-1.0f, -1.0f, 0, 0);
}

// Reaches the menus present now; one added by a later AddMenu line is not given this volume.
void menu_manager_c::SetSoundVolume(float _decibels)
{
  for (const auto& menu : menus) menu->SetSoundVolume(_decibels);
}

template <typename event_t>
void menu_manager_c::Route(event_t&& _event)
{
  if (dialog != nullptr) {
    _event(*dialog);
    return;
  }
  for (const auto& menu : menus) _event(*menu);
}

void menu_manager_c::OnMouseMove(float _x, float _y, int _a, int _b)
{
  // Kept for PointAt, which hands it to menus that come into view later.
  cursor_x = _x;
  cursor_y = _y;
  for (const auto& menu : menus) {
    if (dialog == nullptr || menu.get() == dialog)
      menu->OnMouseMove(_x, _y, _a, _b);
    else
      menu->OnMouseMove(-1.0f, -1.0f, 0, 0);
  }
}

void menu_manager_c::OnMouseDown() { Route([](any_menu_c& _menu) { _menu.OnMouseDown(); }); }
void menu_manager_c::OnMouseUp() { Route([](any_menu_c& _menu) { _menu.OnMouseUp(); }); }
void menu_manager_c::OnClick() { Route([](any_menu_c& _menu) { _menu.OnClick(); }); }
void menu_manager_c::OnKeyDown(int _key) { Route([_key](any_menu_c& _menu) { _menu.OnKeyDown(_key); }); }
void menu_manager_c::OnKeyUp(int _key) { Route([_key](any_menu_c& _menu) { _menu.OnKeyUp(_key); }); }
void menu_manager_c::OnChar(int _key) { Route([_key](any_menu_c& _menu) { _menu.OnChar(_key); }); }
void menu_manager_c::OnUnusedEvent1(int _value) { Route([_value](any_menu_c& _menu) { _menu.OnUnusedEvent1(_value); }); }
void menu_manager_c::OnUnusedEvent2() { Route([](any_menu_c& _menu) { _menu.OnUnusedEvent2(); }); }
void menu_manager_c::OnUnusedEvent3() { Route([](any_menu_c& _menu) { _menu.OnUnusedEvent3(); }); }
void menu_manager_c::OnUnusedEvent4() { Route([](any_menu_c& _menu) { _menu.OnUnusedEvent4(); }); }
void menu_manager_c::OnUnusedEvent5() { Route([](any_menu_c& _menu) { _menu.OnUnusedEvent5(); }); }
void menu_manager_c::OnUnusedEvent6() { Route([](any_menu_c& _menu) { _menu.OnUnusedEvent6(); }); }
void menu_manager_c::OnUnusedEvent7() { Route([](any_menu_c& _menu) { _menu.OnUnusedEvent7(); }); }
void menu_manager_c::OnUnusedEvent8() { Route([](any_menu_c& _menu) { _menu.OnUnusedEvent8(); }); }
void menu_manager_c::OnUnusedEvent9() { Route([](any_menu_c& _menu) { _menu.OnUnusedEvent9(); }); }
void menu_manager_c::OnUnusedEvent10() { Route([](any_menu_c& _menu) { _menu.OnUnusedEvent10(); }); }
void menu_manager_c::OnUnusedEvent11(int _value) { Route([_value](any_menu_c& _menu) { _menu.OnUnusedEvent11(_value); }); }

// Dropping the reader makes the next Load open its list afresh, which also resets unknown_told.
// The pointers are cleared along with the menus they refer to. The cursor position is kept, so
// that the next list's menus still find the pointer where it rests.
void menu_manager_c::Clear()
{
  reader.reset();
  background.reset();
  dialog = current = next = nullptr;
  menus.clear();
  dialog_phase = dialog_none;
  mode = transition_none;
  dialog_start = dialog_duration = start = duration = last_time = 0.0f;
  next_command = true;
  has_command = false;
  command_count = commands_started = 0;
  scenes_loaded = 0;
}
