#include "app/input/advanced_controllers_device.h"

#include "platform/input/effect_file.h"
#include "platform/input/keyboard_keys.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace {

// A device whose input stays lost (unplugged, or taken by another program)
// is given this many attempts per poll, so polling never hangs on it.
constexpr int acquire_attempts = 10;
constexpr auto acquire_wait = std::chrono::milliseconds(10);

// Mouse axes must move more than this many counts to be captured; other
// axes more than this part of -1..1.
constexpr int32 mouse_capture_counts = 10;
constexpr float axis_capture_change = 0.15f;

[[noreturn]] void RaiseInputError(input_result_e _result, int _line)
{
  char text[512];
  std::snprintf(text, sizeof(text), "Description:\n%s\n\nFile <%s>\nLine %d", InputGetErrorDescription(_result),
                "advanced_controllers_device", _line);
  throw std::runtime_error(text);
}

// Every call of the opening sequence must succeed completely.
#define CHECK_INPUT(call)                                  \
  do {                                                     \
    const input_result_e checked_result = (call);          \
    if (checked_result != input_result_e::ok)              \
      RaiseInputError(checked_result, __LINE__);           \
  } while (false)

bool IsAxis(uint _type) { return (_type & input_object_axis) != 0; }
bool IsButton(uint _type) { return (_type & input_object_button) != 0; }

} // namespace

advanced_controllers_device_c::advanced_controllers_device_c(const string_c& _name, const input_guid_t& _instance)
    : instance(_instance), name(_name)
{
}

advanced_controllers_device_c::~advanced_controllers_device_c()
{
  effect_files.clear();
  if (device != nullptr)
    device->Unacquire();
}

void advanced_controllers_device_c::Open(input_system_c& _input, input_window_t _window)
{
  opened = false;
  CHECK_INPUT(_input.CreateDevice(instance, device));

  std::vector<input_object_instance_t> objects;
  CHECK_INPUT(device->EnumObjects(objects));
  object_formats.clear();
  object_names.clear();
  object_offsets.clear();
  uint data_offset = 0;
  for (const input_object_instance_t& object : objects) {
    if (!IsAxis(object.type) && !IsButton(object.type))
      continue;
    if (IsAxis(object.type))
      data_offset = (data_offset + 3) & ~3u;
    object_formats.push_back({data_offset, object.type, object.flags});
    object_names.emplace_back(object.name);
    object_offsets.push_back(int(object.offset));
    data_offset += IsAxis(object.type) ? 4 : 1;
  }
  object_count = int(object_formats.size());
  state_size = int((data_offset + 3) & ~3u);

  input_device_instance_t info;
  CHECK_INPUT(device->GetDeviceInfo(info));
  const uint type = info.type & 0xFF;
  if (type != input_device_keyboard && type != input_device_mouse)
    CHECK_INPUT(device->SetCooperativeLevel(_window, input_cooperative_exclusive | input_cooperative_background));
  const uint axes = type == input_device_mouse ? input_format_relative_axes : input_format_absolute_axes;
  CHECK_INPUT(device->SetDataFormat(axes, uint(state_size), object_formats));
  CHECK_INPUT(device->Acquire());

  current_state.assign(size_t(state_size), 0);
  snapshot_state.assign(size_t(state_size), 0);
  opened = true;
  LoadEffects(_input);
}

bool advanced_controllers_device_c::Poll()
{
  if (!opened)
    return false;
  input_result_e result = device->Poll();
  if (!InputSucceeded(result)) {
    device->Unacquire();
    // A device another program took back is acquired again like a lost one;
    // otherwise it would stay unread for the rest of the run.
    for (int attempt = 0;
         (result == input_result_e::input_lost || result == input_result_e::not_acquired) && attempt < acquire_attempts;
         ++attempt) {
      result = device->Acquire();
      std::this_thread::sleep_for(acquire_wait);
    }
    result = device->Poll();
    if (!InputSucceeded(result))
      return false;
  }
  return device->GetDeviceState(current_state.data(), uint(current_state.size())) == input_result_e::ok;
}

int advanced_controllers_device_c::FindObject(int _offset) const
{
  for (int i = 0; i < object_count; ++i)
    if (object_offsets[size_t(i)] == _offset)
      return i;
  return -1;
}

int32 advanced_controllers_device_c::ReadAxis(const std::vector<uint8>& _state, int _index) const
{
  int32 value;
  std::memcpy(&value, _state.data() + object_formats[size_t(_index)].data_offset, 4);
  return value;
}

float advanced_controllers_device_c::Normalise(int _index, int32 _value) const
{
  input_range_t range;
  if (device->GetRange(uint(object_offsets[size_t(_index)]), range) != input_result_e::ok || range.maximum <= range.minimum)
    return 0.0f;
  return float((double(_value) - range.minimum) / (double(range.maximum) - range.minimum) * 2.0 - 1.0);
}

float advanced_controllers_device_c::GetObjectValue(int _offset, int& _kind) const
{
  _kind = kind_none;
  const int index = opened ? FindObject(_offset) : -1;
  if (index < 0)
    return 0.0f;
  const uint type = object_formats[size_t(index)].type;
  if (IsButton(type)) {
    _kind = kind_button;
    return current_state[object_formats[size_t(index)].data_offset] & input_button_pressed ? 1.0f : 0.0f;
  }
  if (IsSystemMouse()) {
    _kind = kind_relative_axis;
    return float(ReadAxis(current_state, index));
  }
  _kind = kind_absolute_axis;
  return Normalise(index, ReadAxis(current_state, index));
}

void advanced_controllers_device_c::TakeSnapshot()
{
  if (IsSystemMouse())
    std::fill(snapshot_state.begin(), snapshot_state.end(), 0);
  else
    snapshot_state = current_state;
  chorded.assign(size_t(object_count), false);
}

bool advanced_controllers_device_c::IsModifier(int _index) const
{
  if (instance != input_guid_system_keyboard)
    return false;
  const keyboard_key_t* key = FindKeyboardKeyByScanCode(uint(object_offsets[size_t(_index)]));
  return key && IsModifierKey(*key);
}

int advanced_controllers_device_c::FindChangedObject()
{
  if (!opened)
    return -1;
  const auto is_down = [this](const input_object_format_t& _format) {
    return IsButton(_format.type) && (current_state[_format.data_offset] & input_button_pressed) != 0;
  };
  const auto buttons_down = std::count_if(object_formats.begin(), object_formats.end(), is_down);
  chorded.resize(size_t(object_count), false);
  for (int i = 0; i < object_count; ++i) {
    const input_object_format_t& format = object_formats[size_t(i)];
    if (IsButton(format.type)) {
      // Bound on release, so that the press that chose the action in the
      // menu, or a key held since, does not bind itself.
      if (is_down(format)) {
        snapshot_state[format.data_offset] = input_button_pressed;
        // A modifier held with another key is part of a chord (Alt of the
        // window manager's Alt+Tab, Shift of a capital): the other key is
        // the one meant, and the modifier's release binds nothing.
        if (buttons_down > 1 && IsModifier(i))
          chorded[size_t(i)] = true;
      } else if (snapshot_state[format.data_offset] & input_button_pressed) {
        if (!chorded[size_t(i)])
          return i;
        snapshot_state[format.data_offset] = 0;
        chorded[size_t(i)] = false;
      }
      continue;
    }
    const int32 now = ReadAxis(current_state, i), before = ReadAxis(snapshot_state, i);
    if (IsSystemMouse()) {
      if (std::llabs(int64(now) - int64(before)) > mouse_capture_counts)
        return i;
    } else if (std::fabs(Normalise(i, now) - Normalise(i, before)) > axis_capture_change) {
      return i;
    }
  }
  return -1;
}

void advanced_controllers_device_c::LoadEffects(input_system_c& _input)
{
  if (instance == input_guid_system_keyboard || instance == input_guid_system_mouse)
    return;
  effect_tested = false;
  for (const std::string& file : FindFilesWithExtension("FFEffects", ".ffe")) {
    effect_file_t& entry = effect_files.emplace_back();
    entry.name = file.substr(0, file.size() - 4);
    const std::string path = "FFEffects\\" + file;
    std::vector<input_effect_desc_t> effects;
    // A file that cannot be read gives an entry without effects: force
    // feedback is no reason to give up the device.
    if (_input.EnumEffectsInFile(path.c_str(), effects) != input_result_e::ok)
      continue;
    for (const input_effect_desc_t& description : effects) {
      std::unique_ptr<input_effect_c> effect;
      if (device->CreateEffect(description, effect) != input_result_e::ok || effect == nullptr)
        continue;
      if (!effect_tested) {
        effect->Start(1, input_effect_solo);
        effect->Stop();
        effect_tested = true;
      }
      entry.effects.push_back(std::move(effect));
    }
  }
}
