// The options page of the menu state: the option sliders and check box,
// saved as soon as they change; the resolution list, whose new row rebuilds
// the renderer and the front end; and the bindings list with the dialog that
// waits for the input to bind.

#include "app/state_menu.h"

#include "app/application.h"
#include "app/input/controllers.h"
#include "app/settings.h"
#include "menu/any_menu.h"
#include "menu/menu_manager.h"
#include "renderer/d3d_renderer.h"

#include <cmath>
#include <cstdio>

namespace {

// The page's sliders and the options they show.
struct option_slider_t {
  const char* control;
  float options_t::*value;
};

constexpr option_slider_t option_sliders[] = {
    {"music_volume", &options_t::music_volume},     {"sound_volume", &options_t::sound_volume},
    {"mouse_speed", &options_t::mouse_speed},       {"gamma", &options_t::gamma},
    {"graphic_detaili", &options_t::graphic_detail},
};

constexpr float controls_dialog_fade = 0.01f;
constexpr float menu_fade = 0.5f;
// Longer device names are cut to this many characters and "..".
constexpr int device_name_limit = 13;

// The row of a display mode: "800x600x32bpp ".
string_c ModeRow(const d3d_display_config_c& _mode)
{
  char row[64];
  std::snprintf(row, sizeof(row), "%dx%dx%dbpp ", _mode.width, _mode.height, _mode.bits);
  return string_c(row);
}

} // namespace

void state_menu_c::ShowOptions()
{
  watch.SetPage("Options");
  settings->Load();
  any_menu_c* options = FindMenu("Options");
  if (!options)
    return;
  for (const option_slider_t& slider : option_sliders)
    options->ControlSetState(slider.control, settings->options.*slider.value);
  // The check box reports and takes its tick as the record's flag.
  options->ControlSetState("InvertY", settings->options.invert_y != 0);

  any_menu_control_c* list = options->GetControl("resolution");
  if (!list)
    return;
  list->RemoveItem(nullptr);
  std::vector<d3d_display_config_c> modes;
  FillResolutionList(modes);
  // A current mode the list does not offer (a desktop of another shape)
  // chooses no row: a row drawn as chosen would not be the display's mode,
  // and a click on it would count as no change.
  resolution_index = -1;
  for (int row = 0; row < int(modes.size()); ++row) {
    const d3d_display_config_c& mode = modes[size_t(row)];
    list->AddItem(ModeRow(mode).GetData());
    if (mode.width == settings->options.width && mode.height == settings->options.height &&
        mode.bits == settings->options.bits_per_pixel)
      resolution_index = row;
  }
  options->ControlSetState("Resolution", resolution_index);
}

void state_menu_c::FillResolutionList(std::vector<d3d_display_config_c>& _modes)
{
  _modes.clear();
  auto* renderer = dynamic_cast<d3d_renderer_c*>(GetOwner()->GetRenderer());
  std::vector<d3d_display_config_c> all;
  if (!renderer || !renderer->EnumerateDisplayModes(all))
    return;
  // The list is sorted, so of each size the lowest frequency stays.
  for (const d3d_display_config_c& mode : all) {
    if (mode.width < 640 || mode.height < 480 || mode.bits != 32)
      continue;
    if (!(std::fabs(float(mode.width) / float(mode.height) - 1.3333334f) < 0.01f))
      continue;
    bool known = false;
    for (const d3d_display_config_c& kept : _modes)
      known = known || (kept.width == mode.width && kept.height == mode.height);
    if (!known)
      _modes.push_back(mode);
  }
}

void state_menu_c::FillControlsList()
{
  watch.SetPage("Options");
  any_menu_c* options = FindMenu("Options");
  controllers_c* controllers = GetOwner()->GetControllers();
  if (!options || !controllers)
    return;
  any_menu_control_c* list = options->GetControl("Controls");
  if (list)
    list->RemoveItem(nullptr);

  for (int i = 0; i < controllers->GetActionCount(); ++i) {
    const controller_action_t& action = controllers->GetAction(i);
    if (action.device == nullptr || action.object_name.GetLength() == 0) {
      LoadDefaultBindings(*controllers, "the bindings stay as they were");
      controllers->SaveToRegistry(settings_company, settings_product, bindings_registry_value, bindings_registry_version);
      break;
    }
  }

  for (int i = 0; list && i < controllers->GetActionCount(); ++i) {
    const controller_action_t& action = controllers->GetAction(i);
    string_c row = i < int(action_names.size()) ? action_names[size_t(i)] : string_c();
    row += "|";
    if (action.device) {
      const string_c& device = action.device->GetName();
      if (int(device.GetLength()) > device_name_limit)
        row += device.Left(device_name_limit) + "..";
      else
        row += device;
    }
    row += "|";
    row += action.object_name;
    list->AddItem(row.GetData());
  }
  options->ControlSetState("controls", -1);
}

void state_menu_c::ApplyOptions()
{
  any_menu_c* menu = FindMenu("Options");
  if (!menu)
    return;
  options_t& options = settings->options;
  bool changed = false;
  for (const option_slider_t& slider : option_sliders) {
    const float value = menu->ControlGetFloat(slider.control);
    if (value != options.*slider.value) {
      options.*slider.value = value;
      changed = true;
      if (slider.value == &options_t::gamma)
        GetOwner()->GetRenderer()->SetGamma(1.5f * options.gamma + 0.5f, true);
    }
  }
  const int invert_y = menu->ControlGetBool("InvertY") ? 1 : 0;
  if (invert_y != options.invert_y) {
    options.invert_y = invert_y;
    changed = true;
  }
  if (changed)
    settings->Save();
}

void state_menu_c::ProcessOptionsMenu(float _time)
{
  ProcessMainMenu("Options", _time);
  ApplyOptions();
  any_menu_c* options = FindMenu("Options");
  if (!options)
    return;
  const int action = options->ControlGetInt("controls");
  if (action == -1) {
    const int row = options->ControlGetInt("Resolution");
    if (row == resolution_index) {
      if (IsClicked("Options", "Back")) {
        manager->ShowMenu("main", menu_fade);
        page = page_main;
      }
    } else {
      ChangeResolution(row);
    }
    return;
  }
  LoadDialogText("Dialog", "data\\menu\\text_files\\input_controls.txt");
  escape_pressed = false;
  if (controllers_c* controllers = GetOwner()->GetControllers())
    controllers->BeginCapture(action);
  manager->ShowDialog("Dialog", controls_dialog_fade);
  page = page_controls;
}

void state_menu_c::ChangeResolution(int _row)
{
  resolution_index = _row;
  std::vector<d3d_display_config_c> modes;
  FillResolutionList(modes);
  if (_row < 0 || _row >= int(modes.size()))
    return;
  const d3d_display_config_c& mode = modes[size_t(_row)];
  settings->options.width = mode.width;
  settings->options.height = mode.height;
  settings->options.bits_per_pixel = mode.bits;
  settings->Save();
  Leave();
  GetOwner()->RecreateRenderer();
  Enter("");
}

void state_menu_c::ProcessControlsDialog(float)
{
  // No click completes while the dialog waits.
  press_x = -1.0f;
  press_y = -1.0f;
  controllers_c* controllers = GetOwner()->GetControllers();
  if (escape_pressed) {
    escape_pressed = false;
    if (any_menu_c* options = FindMenu("Options"))
      options->ControlSetState("controls", -1);
  } else {
    if (controllers && !controllers->Capture())
      return;
    FillControlsList();
    if (controllers)
      controllers->SaveToRegistry(settings_company, settings_product, bindings_registry_value, bindings_registry_version);
  }
  manager->ShowDialog(nullptr, controls_dialog_fade);
  page = page_options;
}
