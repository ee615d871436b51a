/*
 * Runs a menu page from its script: Load hands each command to ExecuteCommand, which fills the
 * string table, tool tip and dialog chains itself and leaves other commands to CreateControl. Each
 * frame Process updates sub-menus and controls and then copies the controls' values into a
 * snapshot. Reads by name are answered from that snapshot, while writes by name go straight to the
 * control. Input passes through the sub-menus before the menu's own controls and stamps the time
 * that holds back the tool tip. Sub-menus load through the same code and count what they declare
 * into the page they belong to.
 */
#include "menu/any_menu.h"

#include <algorithm>

#include "foundation/ifs_text_stream.h"
#include "foundation/memory_ceiling.h"
#include "foundation/reading_place.h"
#include "foundation/script_loader.h"
#include "menu/menu_file_error.h"
#include "menu/menu_message.h"
#include "menu/tool_tip.h"
#include "scene/renderer.h"

void dialog_chain_c::Show(const char* _name)
{
  bool found = false;
  // The loop runs to the end even after a match, because the remaining menus must still be
  // deactivated. When two share the name, the first is shown and the second hidden.
  for (const auto& menu : menus) {
    const bool shown = _name != nullptr && !found && menu->GetName() == _name;
    found = found || shown;
    menu->Activate(shown);
  }
  if (_name != nullptr && !found) ShowMenuMessage("Wrong!");
}

any_menu_c::any_menu_c(const char* _name, renderer_c* _renderer, sound_system_c* _sound_system)
    : name(_name), renderer(_renderer), sound_system(_sound_system)
{
}

// Defined here because the header only declares script_loader_c and tool_tip_c, and unique_ptr
// needs the complete types to delete them.
any_menu_c::~any_menu_c() = default;

float any_menu_c::Load(const char* _path, int _max_commands)
{
  // What the commands built counts against the ceiling after each call: a
  // page of many small controls is refused with its file named. Whatever a
  // command builds (a control, its font, its scene) is named by the file the
  // command came from.
  return ReadHoldingFile(_path, [&] {
    reading_place_c::scope_c reading(_path);
    // The reader outlives the call, so a load spread over several frames goes on where the last
    // call stopped. Nothing built earlier is removed here; that is left to Clear.
    if (reader == nullptr) {
      reader = std::make_unique<script_loader_c>(_path);
      path = _path;
      unknown_told = false;
    }
    if (reader->GetProgress() < 1.0f) {
      for (int run = 0;; ++run) {
        // With a limit of 2, passes 0 and 1 run and the third returns the progress, keeping the
        // reader. If the file ends on the second pass, the break below comes first and the load
        // completes in this call.
        if (_max_commands != 0 && run == _max_commands) return reader->GetProgress();
        if (reader->GetNextCommand() != nullptr) {
          reading.Name(reader->GetCommandPath());
          if (!reader->RunCommand([&] { return ExecuteCommand(*reader); }))
            TellUnknownMenuCommand(*reader, unknown_told);
        }
        if (reader->GetProgress() >= 1.0f) break;
      }
    }
    reader.reset();
    // Fills the snapshot, so values can be read by name before the first frame.
    Process(0.0f);
    return 1.0f;
  });
}

void any_menu_c::Declare(size_t declared_t::*_count, size_t _most, const script_loader_c& _line, const char* _what)
{
  // Counts first and compares after: with a limit of 128 the 128th is accepted and the 129th
  // refused. The count is the page's, so splitting controls over sub-menus does not raise the
  // limit.
  if (++(page->declared.*_count) > _most)
    RefuseMenuLine(_line, "more than " + std::to_string(_most) + " " + _what + " on one page");
}

bool any_menu_c::ExecuteCommand(const script_loader_c& _line)
{
  const string_c command(_line.GetCommand());
  if (command == "StringTableFile") {
    ReadStringTable(_line.GetParameter(1u));
  }
  else if (command == "ToolTip") {
    // A control too, each with its file, scenes and fonts, though a later
    // one replaces it.
    Declare(&declared_t::controls, most_controls, _line, "controls");
    // The tool tip gets the address of the member, not of its lines, so it stays good when a later
    // command refills the table.
    tool_tip = std::make_unique<tool_tip_c>(_line.GetParameter(1u), renderer, sound_system, &string_table);
  }
  else if (command == "FullScreenMenu") {
    full_screen = true;
  }
  else if (command == "AddItem") {
    const char* control_name = _line.GetParameter(1u);
    // A number of any form, taken whole: it is weighed against the table
    // before it is converted, since one past the int range (or not a
    // number) would be undefined to convert.
    const double index = _line.GetFloat(2u);
    any_menu_control_c* control = FindControl(control_name);
    if (control == nullptr) {
      ShowMenuMessage("Additem - nzla nazwa kontrolik!");
      // Returns true although nothing was added: false would report the command itself as unknown,
      // and only the control name was wrong.
      return true;
    }
    Declare(&declared_t::items, most_items, _line, "items");
    if (index > -1.0 && index < static_cast<double>(string_table.size()))
      control->AddItem(string_table[static_cast<size_t>(index)].GetData());
  }
  else if (command == "AddItemToDragSquare") {
    const char* item = _line.GetParameter(1u);
    const char* square = _line.GetParameter(2u);
    if (FindControl(item) == nullptr) ShowMenuMessage((string_c(item) + " - item Not found - (AddItemToDragSquare)").GetData());
    if (FindControl(square) == nullptr) ShowMenuMessage(" - Square Not found - (AddItemToDragSquare)");
  }
  else if (command == "Disable") {
    any_menu_control_c* control = FindControl(_line.GetParameter(1u));
    if (control == nullptr) {
      ShowMenuMessage("Disable - nzla nazwa kontrolik!");
      return true;
    }
    // The argument says whether the control is enabled, so false is what turns it off.
    control->Disable(false);
  }
  else if (command == "AddDialogChain") {
    const char* chain_name = _line.GetParameter(1u);
    const char* menu_name = _line.GetParameter(2u);
    const char* menu_file = _line.GetParameter(3u);
    dialog_chain_c* chain = GetDialogChain(chain_name);
    // Lines that repeat a chain name add their menus to the same chain; the first one creates it.
    if (chain == nullptr) {
      chains.push_back(std::make_unique<dialog_chain_c>(chain_name));
      chain = chains.back().get();
    }
    // Must come before the nested Load: a menu file that names itself recurses through here, and
    // this count is what stops it.
    Declare(&declared_t::sub_menus, most_sub_menus, _line, "menus of dialog chains");
    auto menu = std::make_unique<any_menu_c>(menu_name, renderer, sound_system);
    // Takes page, not this, so that a menu nested several chains deep still counts into the
    // outermost page. It has to be set before Load, which already counts.
    menu->page = page;
    // A limit of 0 reads the sub-menu in one go, even when the page itself is loaded a few
    // commands at a time.
    menu->Load(menu_file, 0);
    menu->Activate(false);
    // Joins the chain only once loaded; if Load throws, the unique_ptr discards the half-built
    // menu.
    chain->menus.push_back(std::move(menu));
  }
  else {
    return CreateControl(_line);
  }
  return true;
}

void any_menu_c::ReadStringTable(const char* _path)
{
  reading_place_c::scope_c reading(_path);
  ReadHoldingFile(_path, [&] {
    ifs_text_stream_c stream(_path);
    if (!string_table.empty()) {
      // Moving the vector hands over its storage, so the lines keep their addresses and pointers
      // to them stay good. A copy would leave the controls pointing at freed strings.
      retired_string_tables.push_back(std::move(string_table));
      string_table.clear();
    }
    std::string line;
    // Blank lines are counted in number, so a refusal names the line as an editor shows it.
    for (int number = 1; std::getline(stream, line); ++number) {
      memory_ceiling_c::CheckBuilding();
      if (line.size() > 255) line.resize(255);
      const size_t first = line.find_first_not_of(" \t\r");
      // Blank lines take no place in the table, so the index of "AddItem" counts filled lines
      // only: after "Yes", an empty line and "No", index 1 is "No".
      if (first == std::string::npos) continue;
      if (++page->declared.string_lines > most_string_lines)
        RefuseMenuLine(_path, number,
                       "more than " + std::to_string(most_string_lines) + " string table lines on one page");
      // Trimming "\r" as well lets files with Windows line ends give the same strings.
      const size_t last = line.find_last_not_of(" \t\r");
      string_table.emplace_back(line.substr(first, last - first + 1));
    }
  });
}

dialog_chain_c* any_menu_c::GetDialogChain(const char* _name) const
{
  for (const auto& chain : chains)
    if (_name != nullptr && chain->name == _name) return chain.get();
  return nullptr;
}

any_menu_control_c* any_menu_c::FindControl(const char* _name) const
{
  if (_name == nullptr) return nullptr;
  for (const auto& control : controls)
    if (control->GetName() == _name) return control.get();
  return nullptr;
}

any_menu_control_c* any_menu_c::GetControl(const char* _name)
{
  return FindControl(_name);
}

void any_menu_c::Render()
{
  if (hidden) return;
  if (renderer != nullptr) {
    renderer->SetRelativeViewport(0.0f, 0.0f, 1.0f, 1.0f, renderer->GetViewportAspect());
    renderer->Fill(vector3_c(0.0f, 0.0f, 0.0f), 0, false, true, false);
  }
  any_menu_control_c* pressed = nullptr;
  for (const auto& control : controls) {
    // The first control in the control_action state is held back and drawn after the others, so
    // that it covers its neighbours. Sub-menus come over the controls, and the tool tip over both.
    if (pressed == nullptr && control->GetControlState() == control_action) {
      pressed = control.get();
      continue;
    }
    control->Render();
  }
  if (pressed != nullptr) pressed->Render();
  ForEachSubMenu([](any_menu_c& _menu) { _menu.Render(); });
  if (tool_tip != nullptr) tool_tip->Render();
}

void any_menu_c::Process(float _time)
{
  // Repeats the last cursor position to the visible sub-menus, so their hover state follows
  // controls that move or appear under a resting mouse.
  ForEachSubMenu([this](any_menu_c& _menu) {
    if (_menu.IsActive()) _menu.OnMouseMove(cursor_x, cursor_y, 0, 0);
  });
  ForEachSubMenu([_time](any_menu_c& _menu) { _menu.Process(_time); });
  // Input events carry no time of their own; they are stamped with this value, the time of the
  // latest Process.
  now = _time;
  for (const auto& control : controls) {
    control->SetLastProcessTime(_time);
    control->Process(_time);
  }
  UpdateToolTip(_time);
  // Taken last, so it holds what the controls report after this frame's work. The entries keep the
  // order of controls, so for a repeated name a read finds the same control as FindControl.
  snapshot.clear();
  for (const auto& control : controls) {
    control_value_t entry{control->GetName(), {}};
    control->GetState(entry.value);
    snapshot.push_back(std::move(entry));
  }
}

void any_menu_c::UpdateToolTip(float _time)
{
  if (tool_tip == nullptr) return;
  const float delay = tool_tip->GetDelay();
  const float fade_in = tool_tip->GetFadeInTime();
  const char* text = nullptr;
  float idle = 0.0f;
  for (const auto& control : controls) {
    if (control->GetControlState() != control_mouse_over || control->GetToolTipText() == nullptr) continue;
    // The smaller of the two spans is the time since the later event, the press or the start of
    // the hover.
    const float control_idle =
        std::min(_time - control->GetLastPressTime(), _time - control->GetHoverStartTime());
    // Input within the delay restarts the hover time, so the tip waits until the mouse has rested
    // for the whole delay. Once the delay has passed the hover time is left alone and the fade can
    // run on.
    if (control_idle < delay && _time - last_input_time < delay) control->SetHoverStartTime(_time);
    text = control->GetToolTipText();
    idle = control_idle;
  }
  float dissolve = 1.0f;
  // Falls from 1 to 0 over the fade-in time: with a delay of 2 and a fade of 4, an idle time of 3
  // gives 0.75 and 6 gives 0. A fade time of 0 jumps straight to 0 and avoids the division.
  if (!(idle < delay)) dissolve = fade_in > 0.0f ? std::max(0.0f, 1.0f - (idle - delay) / fade_in) : 0.0f;
  tool_tip->SetDissolve(dissolve);
  tool_tip->Update(_time, cursor_x, cursor_y, text);
}

void any_menu_c::Activate(bool _on)
{
  hidden = !_on;
}

bool any_menu_c::IsActive()
{
  return !hidden;
}

void any_menu_c::Clear()
{
  controls.clear();
  chains.clear();
  // The string line count stays, because the current and the retired tables are kept as well. The
  // snapshot is also left, so old values remain readable until the next Process.
  declared.controls = declared.items = declared.sub_menus = 0;
  tool_tip.reset();
  // Drops a load still under way; the next Load starts again at the first command.
  reader.reset();
}

void any_menu_c::SetSoundVolume(float _decibels)
{
  for (const auto& control : controls) control->SetSoundVolume(_decibels);
}

float any_menu_c::GetGoOutTime()
{
  float longest = 0.0f;
  for (const auto& control : controls) longest = std::max(longest, control->GetGoOutTime());
  return longest;
}

float any_menu_c::GetGoInTime()
{
  float longest = 0.0f;
  for (const auto& control : controls) longest = std::max(longest, control->GetGoInTime());
  return longest;
}

void any_menu_c::GoOut()
{
  ForEachSubMenu([](any_menu_c& _menu) { _menu.GoOut(); });
  for (const auto& control : controls) control->GoOut();
}

void any_menu_c::GoIn()
{
  ForEachSubMenu([](any_menu_c& _menu) { _menu.GoIn(); });
  for (const auto& control : controls) control->GoIn();
}

void any_menu_c::SetAlpha(float _fade)
{
  // Hidden sub-menus get the fade too, so one shown in the middle of it matches the rest of the
  // page.
  ForEachSubMenu([_fade](any_menu_c& _menu) { _menu.SetAlpha(_fade); });
  for (const auto& control : controls) control->SetAlpha(_fade);
}

any_menu_control_c* any_menu_c::ControlFor(const char* _name, const char* _operation)
{
  any_menu_control_c* control = FindControl(_name);
  if (control == nullptr) ShowMenuMessage((string_c(_name) + " Not found! - " + _operation).GetData());
  return control;
}

void any_menu_c::ControlDisable(const char* _name, bool _dis)
{
  any_menu_control_c* control = ControlFor(_name, "void any_menu_c::ControlDisable(char *ControlName, bool dis)");
  if (control != nullptr) control->Disable(_dis);
}

bool any_menu_c::ControlIsDisabled(const char* _name)
{
  any_menu_control_c* control = ControlFor(_name, "bool any_menu_c::ControlIsDisabled(char *ControlName)");
  // A name that is not found shows the box and gives false.
  return control != nullptr && control->IsDisabled();
}

void any_menu_c::ControlGetState(const char* _name, menu_ret_c& _out)
{
  for (const control_value_t& entry : snapshot) {
    if (_name != nullptr && entry.name == _name) {
      _out = entry.value;
      return;
    }
  }
  // An unknown name clears the caller's value rather than leaving the old one, and shows no box,
  // unlike the calls that go through ControlFor.
  _out.Reset();
}

void any_menu_c::ControlSetState(const char* _name, const menu_ret_c* _ret)
{
  any_menu_control_c* control =
      ControlFor(_name, "void any_menu_c::ControlSetState(char *ControlName, menu_ret_c *Ret)");
  if (control != nullptr) control->SetState(_ret);
}

void any_menu_c::ControlSetState(const char* _name, float _value)
{
  menu_ret_c ret;
  ret.value = _value;
  ControlSetState(_name, &ret);
}

void any_menu_c::ControlSetState(const char* _name, int _index)
{
  menu_ret_c ret;
  ret.index = _index;
  ControlSetState(_name, &ret);
}

void any_menu_c::ControlSetState(const char* _name, const string_c& _text)
{
  menu_ret_c ret;
  ret.text = _text;
  ControlSetState(_name, &ret);
}

// A plain char pointer as second argument would land here, since its built-in conversion to bool
// beats the one to string_c. Callers setting text must pass a string_c.
void any_menu_c::ControlSetState(const char* _name, bool _flag)
{
  menu_ret_c ret;
  ret.flag = _flag;
  ControlSetState(_name, &ret);
}

menu_ret_c any_menu_c::SnapshotOf(const char* _name)
{
  menu_ret_c ret;
  ControlGetState(_name, ret);
  return ret;
}

float any_menu_c::ControlGetFloat(const char* _name)
{
  return SnapshotOf(_name).value;
}

int any_menu_c::ControlGetInt(const char* _name)
{
  return SnapshotOf(_name).index;
}

string_c any_menu_c::ControlGetString(const char* _name)
{
  return SnapshotOf(_name).text;
}

bool any_menu_c::ControlGetBool(const char* _name)
{
  return SnapshotOf(_name).flag;
}

void any_menu_c::OnMouseMove(float _x, float _y, int _a, int _b)
{
  if (hidden) return;
  ForEachSubMenu([&](any_menu_c& _menu) { _menu.OnMouseMove(_x, _y, _a, _b); });
  last_input_time = now;
  cursor_x = _x;
  cursor_y = _y;
  mouse_a = _a;
  mouse_b = _b;
  any_menu_control_c* hovered = nullptr;
  any_menu_control_c* pressed = nullptr;
  for (const auto& control : controls) {
    if (hovered == nullptr && control->GetControlState() == control_mouse_over) hovered = control.get();
    if (pressed == nullptr && control->GetControlState() == control_action) pressed = control.get();
  }
  // While the cursor is over the pressed control, a control hovered beneath it is sent a position
  // of -1, -1, so that it lets go of its hover. The loop below would not reach it, as it returns
  // early.
  if (hovered != nullptr && pressed != nullptr && pressed->IsInside(_x, _y)) hovered->OnMouseMove(-1.0f, -1.0f, 0, 0);
  for (const auto& control : controls) {
    // A control in action under the cursor takes the move alone, so those it overlaps do not
    // react. With none there, each control gets the move.
    if (control->GetControlState() == control_action && control->IsInside(_x, _y)) {
      control->OnMouseMove(_x, _y, _a, _b);
      return;
    }
  }
  for (const auto& control : controls) control->OnMouseMove(_x, _y, _a, _b);
}

void any_menu_c::OnMouseDown()
{
  Deliver([](any_menu_c& _menu) { _menu.OnMouseDown(); }, [](any_menu_control_c& _control) { _control.OnMouseDown(); });
}

void any_menu_c::OnMouseUp()
{
  Deliver([](any_menu_c& _menu) { _menu.OnMouseUp(); }, [](any_menu_control_c& _control) { _control.OnMouseUp(); });
}

void any_menu_c::OnClick()
{
  Deliver([](any_menu_c& _menu) { _menu.OnClick(); }, [](any_menu_control_c& _control) { _control.OnClick(); });
}

void any_menu_c::OnKeyDown(int _key)
{
  Deliver([_key](any_menu_c& _menu) { _menu.OnKeyDown(_key); }, [_key](any_menu_control_c& _control) {
    // Keys reach only controls in the control_action state, whereas mouse buttons go to each
    // control. Sub-menus get the key unfiltered and make this test on their own controls.
    if (_control.GetControlState() == control_action) _control.OnKeyDown(_key);
  });
}

void any_menu_c::OnKeyUp(int _key)
{
  Deliver([_key](any_menu_c& _menu) { _menu.OnKeyUp(_key); }, [_key](any_menu_control_c& _control) {
    if (_control.GetControlState() == control_action) _control.OnKeyUp(_key);
  });
}

void any_menu_c::OnChar(int _key)
{
  Deliver([_key](any_menu_c& _menu) { _menu.OnChar(_key); }, [_key](any_menu_control_c& _control) {
    if (_control.GetControlState() == control_action) _control.OnChar(_key);
  });
}

// Defines a method that passes an event without arguments to the method of the same name in
// sub-menus and controls. Events 1 and 11 carry an int and are written out below.
#define VELMORA_SPARE_EVENT(event)                                                                                    \
  void any_menu_c::event()                                                                                            \
  {                                                                                                                   \
    Deliver([](any_menu_c& _menu) { _menu.event(); }, [](any_menu_control_c& _control) { _control.event(); });      \
  }

VELMORA_SPARE_EVENT(OnUnusedEvent2)
VELMORA_SPARE_EVENT(OnUnusedEvent3)
VELMORA_SPARE_EVENT(OnUnusedEvent4)
VELMORA_SPARE_EVENT(OnUnusedEvent5)
VELMORA_SPARE_EVENT(OnUnusedEvent6)
VELMORA_SPARE_EVENT(OnUnusedEvent7)
VELMORA_SPARE_EVENT(OnUnusedEvent8)
VELMORA_SPARE_EVENT(OnUnusedEvent9)
VELMORA_SPARE_EVENT(OnUnusedEvent10)

#undef VELMORA_SPARE_EVENT

void any_menu_c::OnUnusedEvent1(int _value)
{
  Deliver([_value](any_menu_c& _menu) { _menu.OnUnusedEvent1(_value); },
          [_value](any_menu_control_c& _control) { _control.OnUnusedEvent1(_value); });
}

void any_menu_c::OnUnusedEvent11(int _value)
{
  Deliver([_value](any_menu_c& _menu) { _menu.OnUnusedEvent11(_value); },
          [_value](any_menu_control_c& _control) { _control.OnUnusedEvent11(_value); });
}
