/*
 * Turns the state of the input devices into action values from -1 to 1, and binds actions to
 * device objects. Update polls the device list once, then works through the bound actions in list
 * order; GetValue reads the results by name. Paired actions are neighbours that mirror each
 * other's value, so their order in the list matters. Binding starts with BeginCapture, which takes
 * the snapshots that later Capture calls compare against.
 */
#include "app/input/controllers.h"

#include <algorithm>
#include <cmath>

controllers_c::controllers_c(input_window_t _window) : controllers_c(_window, CreateInputSystem()) {}

controllers_c::controllers_c(input_window_t _window, std::unique_ptr<input_system_c> _input)
    : device_list(std::make_unique<controllers_device_list_c>(std::move(_input)))
{
  device_list->OpenDevices(_window);
}

controllers_c::~controllers_c()
{
  // Actions point at devices; drop them first.
  actions.clear();
  device_list.reset();
}

bool controllers_c::IsFirstOfPair(size_t _index) const
{
  // The flag on the last action has no effect, as there is no next action to mirror.
  return actions[_index].paired && _index + 1 < actions.size();
}

bool controllers_c::IsSecondOfPair(size_t _index) const
{
  return _index > 0 && IsFirstOfPair(_index - 1);
}

void controllers_c::Update(float _dt)
{
  device_list->Poll();
  for (size_t i = 0; i < actions.size(); ++i)
    if (actions[i].device != nullptr)
      UpdateAction(i, _dt);
}

void controllers_c::UpdateAction(size_t _index, float _dt)
{
  controller_action_t& action = actions[_index];
  int kind;
  float raw = action.device->GetObjectValue(action.object_offset, kind);
  const bool first = IsFirstOfPair(_index), second = IsSecondOfPair(_index);
  switch (kind) {
  case advanced_controllers_device_c::kind_absolute_axis:
    action.value = -raw;
    break;
  case advanced_controllers_device_c::kind_relative_axis:
    // Counts add up over the frames: with a divisor of 10, a move of 5 counts adds 0.5.
    if (second)
      raw = -raw;
    // A divisor of 0 (or not a number) would make the value infinite or
    // NaN for good; such a mouse moves nothing.
    if (std::isfinite(mouse_divisor) && mouse_divisor != 0.0f)
      action.value += raw / mouse_divisor;
    break;
  case advanced_controllers_device_c::kind_button:
    if (first || second)
      raw = -raw;
    // With a ramp time of 0.5 and frames of 0.1 s, a held button adds 0.2 per frame and is full
    // after five.
    if (action.ramp_time != 0.0f)
      action.value += raw * _dt / action.ramp_time;
    else if (first || second)
      action.value += raw;
    else
      action.value = raw;
    // Only a released button drifts back, and the step stops at 0 instead of crossing it.
    if (action.centre_time != 0.0f && raw == 0.0f) {
      const float step = _dt / action.centre_time;
      if (action.value > 0.0f)
        action.value = std::max(action.value - step, 0.0f);
      if (action.value < 0.0f)
        action.value = std::min(action.value + step, 0.0f);
    }
    break;
  default:
    // Not an axis or a button of the device (or the device is closed): the
    // value stays as it was.
    return;
  }
  action.value = std::clamp(action.value, -1.0f, 1.0f);
  // Only an action with input writes to its partner, so an idle one cannot overwrite the active
  // one.
  if (raw != 0.0f) {
    if (first)
      actions[_index + 1].value = -action.value;
    if (second)
      actions[_index - 1].value = -action.value;
  }
}

int controllers_c::FindAction(const char* _name) const
{
  for (size_t i = 0; i < actions.size(); ++i)
    if (actions[i].name == _name)
      return int(i);
  return -1;
}

float controllers_c::GetValue(const char* _name) const
{
  const int index = FindAction(_name);
  return index < 0 ? 0.0f : actions[size_t(index)].value;
}

void controllers_c::ResetValues()
{
  for (controller_action_t& action : actions)
    action.value = 0.0f;
}

void controllers_c::BeginCapture(int _action)
{
  // Polled first, so that the snapshots hold the state of this moment.
  device_list->Poll();
  captured_action = _action;
  for (int i = 0; i < device_list->GetDeviceCount(); ++i)
    device_list->GetDevice(i)->TakeSnapshot();
}

bool controllers_c::Capture()
{
  device_list->Poll();
  // An action index outside the list binds nothing.
  if (captured_action < 0 || captured_action >= GetActionCount())
    return false;
  // If several devices changed, the first in the list wins.
  for (int i = 0; i < device_list->GetDeviceCount(); ++i) {
    advanced_controllers_device_c* device = device_list->GetDevice(i);
    const int object = device->FindChangedObject();
    if (object < 0)
      continue;
    controller_action_t& action = actions[size_t(captured_action)];
    action.device = device;
    action.device_instance = device->GetInstance();
    action.object_offset = device->GetObjectOffset(object);
    action.object_name = device->GetObjectName(object);
    return true;
  }
  return false;
}
