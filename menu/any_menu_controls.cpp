// The control lines of a menu file: the kinds of the shared factory, then
// the text box, combo box, drag controls and tab control with their keys.
#include "menu/any_menu.h"

#include "foundation/script_loader.h"
#include "menu/combo_box_control.h"
#include "menu/drag_control.h"
#include "menu/menu_control_factory.h"
#include "menu/menu_rect.h"
#include "menu/tab_control.h"
#include "menu/text_box_control.h"

namespace {

// The string-table line an index key names, or null when the key is absent
// or the index lies outside the table.
const char* TableLine(const command_c& _line, const char* _key, const any_menu_control_c& _control)
{
  return _line.FindValue(_key) != nullptr ? _control.GetStringTableLine(_line.GetInt(_key)) : nullptr;
}

template <typename control_t>
void ReadRectangle(const command_c& _line, control_t& _control)
{
  menu_rect_t rectangle = _control.GetRectangle();
  if (ReadMenuRectangle(_line, rectangle)) _control.SetRectangle(rectangle);
}

void ReadToolTip(const command_c& _line, any_menu_control_c& _control)
{
  if (const char* text = TableLine(_line, "tooltiptext", _control)) _control.SetToolTipText(text);
}

} // namespace

bool any_menu_c::CreateControl(const script_loader_c& _line)
{
  const string_c type(_line.GetCommand());
  const std::vector<string_c>* table = &string_table;
  // The kinds the shared factory knows first; then the rest.
  std::unique_ptr<any_menu_control_c> created = CreateMenuControl(_line, renderer, sound_system, table);
  if (created != nullptr) {
    Declare(&declared_t::controls, most_controls, _line, "controls");
    controls.push_back(std::move(created));
    return true;
  }
  // Every kind but the drag square names its control file as parameter 2.
  auto file = [&_line] { return _line.GetParameter(2u); };

  if (type == "TextBoxControl") {
    auto control = std::make_unique<text_box_control_c>(_line.GetParameter(1u), file(), renderer, sound_system,
                                                        table);
    ReadRectangle(_line, *control);
    if (const char* text = TableLine(_line, "text", *control)) control->SetText(text);
    ReadToolTip(_line, *control);
    created = std::move(control);
  }
  else if (type == "ComboBoxControl") {
    auto control = std::make_unique<combo_box_control_c>(_line.GetParameter(1u), file(), renderer, sound_system,
                                                         table);
    ReadRectangle(_line, *control);
    ReadToolTip(_line, *control);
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
    if (const char* text = TableLine(_line, "text", *control)) control->SetCaption(text);
    ReadToolTip(_line, *control);
    created = std::move(control);
  }
  if (created == nullptr) return false;
  Declare(&declared_t::controls, most_controls, _line, "controls");
  controls.push_back(std::move(created));
  return true;
}
