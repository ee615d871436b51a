/*
 * Turns one line of a menu description into the control it names. The command word picks the
 * class, parameters 1 and 2 go to its constructor as name and control file, and named values on
 * the line then set its rectangle or position, text and tooltip where the type uses them. The
 * control is built first because the string table is read through it.
 */
#include "menu/menu_control_factory.h"

#include "foundation/command.h"
#include "menu/board_control.h"
#include "menu/button_control.h"
#include "menu/check_box_control.h"
#include "menu/gfx_button_control.h"
#include "menu/list_box_control.h"
#include "menu/menu_rect.h"
#include "menu/progress_bar_control.h"
#include "menu/slider_control.h"
#include "menu/text_window_control.h"

namespace {

// Wrapping one side in string_c makes == compare the text instead of two pointers.
bool Is(const char* _word, const char* _type)
{
  return string_c(_word) == _type;
}

// The string-table line a key names, or null (no key, or outside the table).
const char* TableLine(const command_c& _line, const char* _key, const any_menu_control_c& _control)
{
  // The key is looked up first because GetInt returns a plain number and could not tell a missing
  // key from a real index.
  if (_line.FindValue(_key) == nullptr) return nullptr;
  return _control.GetStringTableLine(_line.GetInt(_key));
}

void ReadToolTip(const command_c& _line, any_menu_control_c& _control)
{
  if (const char* text = TableLine(_line, "tooltiptext", _control)) _control.SetToolTipText(text);
}

template <typename control_t>
void ReadRectangle(const command_c& _line, control_t& _control)
{
  // Starting from the control's own rectangle means that a line from which none can be read leaves
  // the control where it was.
  menu_rect_t rectangle = _control.GetRectangle();
  if (ReadMenuRectangle(_line, rectangle)) _control.SetRectangle(rectangle);
}

} // namespace

// The caller owns the result. Null means that the line has no command or names a type not handled
// here, which includes the drag controls; exceptions from constructors or file loading pass
// through to the caller.
std::unique_ptr<any_menu_control_c> CreateMenuControl(const command_c& _line, renderer_c* _renderer,
                                                      sound_system_c* _sound_system,
                                                      const std::vector<string_c>* _string_table)
{
  const char* type = _line.GetCommand();
  if (type == nullptr) return nullptr;
  // The type cannot be deduced from arguments, as there are none, so the calls below spell out
  // operator() with it. A class added here needs a constructor taking these same five arguments.
  auto make = [&]<typename control_t>() {
    return std::make_unique<control_t>(_line.GetParameter(1u), _line.GetParameter(2u), _renderer, _sound_system,
                                       _string_table);
  };

  if (Is(type, "TextWindowControl")) {
    auto control = make.operator()<text_window_control_c>();
    ReadRectangle(_line, *control);
    if (const char* file = _line.FindValue("TextFile")) control->LoadTextFile(file);
    return control;
  }
  if (Is(type, "GfxButtonControl")) {
    auto control = make.operator()<gfx_button_control_c>();
    ReadToolTip(_line, *control);
    return control;
  }
  if (Is(type, "CheckBoxControl")) {
    auto control = make.operator()<check_box_control_c>();
    control->SetPosition(_line.GetFloat("x"), _line.GetFloat("y"));
    if (const char* text = TableLine(_line, "text", *control)) control->SetText(text);
    ReadToolTip(_line, *control);
    return control;
  }
  if (Is(type, "SliderControl") || Is(type, "SliderHorizontalControl")) {
    // Both slider kinds are held through the base class so that they share the steps below.
    std::unique_ptr<slider_control_c> control;
    if (Is(type, "SliderControl"))
      control = make.operator()<slider_control_c>();
    else
      control = make.operator()<slider_horizontal_control_c>();
    ReadRectangle(_line, *control);
    ReadToolTip(_line, *control);
    return control;
  }
  if (Is(type, "ListBoxControl")) {
    auto control = make.operator()<list_box_control_c>();
    ReadRectangle(_line, *control);
    ReadToolTip(_line, *control);
    return control;
  }
  if (Is(type, "BoardControl")) return make.operator()<board_control_c>();
  if (Is(type, "ProgressBarControl")) {
    auto control = make.operator()<progress_bar_control_c>();
    ReadRectangle(_line, *control);
    return control;
  }
  if (Is(type, "ButtonControl")) {
    auto control = make.operator()<button_control_c>();
    ReadRectangle(_line, *control);
    ReadToolTip(_line, *control);
    if (const char* text = TableLine(_line, "text", *control)) control->SetText(text);
    return control;
  }
  return nullptr;
}
