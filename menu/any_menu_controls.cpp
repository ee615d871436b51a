// The control lines of a menu file: which kind each type word creates and
// which keys of the line it takes.
#include "menu/any_menu.h"

#include "foundation/script_loader.h"
#include "menu/board_control.h"
#include "menu/button_control.h"
#include "menu/check_box_control.h"
#include "menu/combo_box_control.h"
#include "menu/drag_control.h"
#include "menu/gfx_button_control.h"
#include "menu/list_box_control.h"
#include "menu/menu_rect.h"
#include "menu/progress_bar_control.h"
#include "menu/slider_control.h"
#include "menu/tab_control.h"
#include "menu/text_box_control.h"
#include "menu/text_window_control.h"

namespace {

// The string-table line of an index key of the line, or null when the key
// is absent or the index lies outside the table.
const char* TableLine(const command_c& _line, const char* _key, const std::vector<string_c>& _table)
{
  if (_line.FindValue(_key) == nullptr) return nullptr;
  const int index = _line.GetInt(_key);
  if (index < 0 || static_cast<size_t>(index) >= _table.size()) return nullptr;
  return _table[static_cast<size_t>(index)].GetData();
}

template <typename control_t>
void ReadRectangle(const command_c& _line, control_t& _control)
{
  menu_rect_t rectangle = _control.GetRectangle();
  if (ReadMenuRectangle(_line, rectangle)) _control.SetRectangle(rectangle);
}

void ReadToolTip(const command_c& _line, any_menu_control_c& _control, const std::vector<string_c>& _table)
{
  if (const char* text = TableLine(_line, "tooltiptext", _table)) _control.SetToolTipText(text);
}

} // namespace

void any_menu_c::CreateControl(const script_loader_c& _line)
{
  const string_c type(_line.GetCommand());
  const std::vector<string_c>* table = &string_table;
  std::unique_ptr<any_menu_control_c> created;
  // Every kind but the drag square names its control file as parameter 2.
  auto file = [&_line] { return _line.GetParameter(2u); };

  if (type == "TextWindowControl") {
    auto control = std::make_unique<text_window_control_c>(_line.GetParameter(1u), file(), renderer, sound_system,
                                                           table);
    ReadRectangle(_line, *control);
    if (const char* text_file = _line.FindValue("TextFile")) control->LoadTextFile(text_file);
    created = std::move(control);
  }
  else if (type == "GfxButtonControl") {
    auto control = std::make_unique<gfx_button_control_c>(_line.GetParameter(1u), file(), renderer, sound_system,
                                                          table);
    ReadToolTip(_line, *control, string_table);
    created = std::move(control);
  }
  else if (type == "CheckBoxControl") {
    const char* name = _line.GetParameter(1u);
    const char* path = file();
    const float x = _line.GetFloat("x");
    const float y = _line.GetFloat("y");
    auto control = std::make_unique<check_box_control_c>(name, path, renderer, sound_system, table);
    control->SetPosition(x, y);
    if (const char* text = TableLine(_line, "text", string_table)) control->SetText(text);
    ReadToolTip(_line, *control, string_table);
    created = std::move(control);
  }
  else if (type == "SliderControl" || type == "SliderHorizontalControl") {
    std::unique_ptr<slider_control_c> control;
    if (type == "SliderControl")
      control = std::make_unique<slider_control_c>(_line.GetParameter(1u), file(), renderer, sound_system, table);
    else
      control = std::make_unique<slider_horizontal_control_c>(_line.GetParameter(1u), file(), renderer,
                                                              sound_system, table);
    ReadRectangle(_line, *control);
    ReadToolTip(_line, *control, string_table);
    created = std::move(control);
  }
  else if (type == "TextBoxControl") {
    auto control = std::make_unique<text_box_control_c>(_line.GetParameter(1u), file(), renderer, sound_system,
                                                        table);
    ReadRectangle(_line, *control);
    if (const char* text = TableLine(_line, "text", string_table)) control->SetText(text);
    ReadToolTip(_line, *control, string_table);
    created = std::move(control);
  }
  else if (type == "ComboBoxControl") {
    auto control = std::make_unique<combo_box_control_c>(_line.GetParameter(1u), file(), renderer, sound_system,
                                                         table);
    ReadRectangle(_line, *control);
    ReadToolTip(_line, *control, string_table);
    created = std::move(control);
  }
  else if (type == "ListBoxControl") {
    auto control = std::make_unique<list_box_control_c>(_line.GetParameter(1u), file(), renderer, sound_system,
                                                        table);
    ReadRectangle(_line, *control);
    ReadToolTip(_line, *control, string_table);
    created = std::move(control);
  }
  else if (type == "BoardControl") {
    created = std::make_unique<board_control_c>(_line.GetParameter(1u), file(), renderer, sound_system, table);
  }
  else if (type == "ProgressBarControl") {
    auto control = std::make_unique<progress_bar_control_c>(_line.GetParameter(1u), file(), renderer, sound_system,
                                                            table);
    ReadRectangle(_line, *control);
    created = std::move(control);
  }
  else if (type == "ButtonControl") {
    auto control = std::make_unique<button_control_c>(_line.GetParameter(1u), file(), renderer, sound_system,
                                                      table);
    ReadRectangle(_line, *control);
    ReadToolTip(_line, *control, string_table);
    if (const char* text = TableLine(_line, "text", string_table)) control->SetText(text);
    created = std::move(control);
  }
  else if (type == "DragSquareControl") {
    auto control = std::make_unique<drag_square_control_c>(_line.GetParameter(1u), renderer, sound_system, table);
    ReadRectangle(_line, *control);
    created = std::move(control);
  }
  else if (type == "DragItemControl") {
    auto control = std::make_unique<drag_item_control_c>(_line.GetParameter(1u), file(), renderer, sound_system,
                                                         table);
    ReadRectangle(_line, *control);
    created = std::move(control);
  }
  else if (type == "TabControl") {
    const char* name = _line.GetParameter(1u);
    const char* path = file();
    const float x = _line.GetFloat("x");
    const float y = _line.GetFloat("y");
    const float w = _line.GetFloat("w");
    const float h = _line.GetFloat("h");
    auto control = std::make_unique<tab_control_c>(name, path, renderer, sound_system, table);
    control->SetBaseRectangle(x, y, w, h);
    if (const char* text = TableLine(_line, "text", string_table)) control->SetCaption(text);
    ReadToolTip(_line, *control, string_table);
    created = std::move(control);
  }
  if (created != nullptr) controls.push_back(std::move(created));
}
