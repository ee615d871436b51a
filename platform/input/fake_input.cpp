/*
 * Simulates input devices in memory, with one shared hardware record behind each. A test changes
 * the record through the reference AddDevice returns, while the program sees it through devices
 * that CreateDevice makes on the same record, so changes show on the next call. A device needs a
 * data format before it can be acquired, and has to be acquired before its state can be read.
 * Injected failures are looked up before an operation changes the device's state. Effects write
 * their history into records the hardware owns, where tests can still read it after the effect
 * object is gone.
 */
#include "platform/input/fake_input.h"

#include "platform/input/effect_file.h"
#include "platform/input/standard_objects.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// Hardware

size_t fake_input_hardware_c::FindObject(uint _offset) const
{
  // The first object at this offset wins. The list's size stands for "none", so callers must
  // compare before they index values or ranges.
  for (size_t i = 0; i < objects.size(); ++i)
    if (objects[i].offset == _offset)
      return i;
  return objects.size();
}

// _result is written just when a failure is registered, so callers can leave it unset and read it
// after true. The entry is not used up and answers again on the next call.
bool fake_input_hardware_c::Fails(const char* _operation, input_result_e& _result) const
{
  const auto failure = failures.find(_operation);
  if (failure == failures.end())
    return false;
  _result = failure->second;
  return true;
}

void fake_input_hardware_c::SetButton(uint _offset, bool _pressed)
{
  // An offset without an object is ignored silently, here and in the other setters.
  const size_t object = FindObject(_offset);
  if (object < objects.size())
    values[object] = _pressed ? input_button_pressed : 0;
}

void fake_input_hardware_c::SetAxis(uint _offset, int32 _value)
{
  const size_t object = FindObject(_offset);
  if (object < objects.size())
    values[object] = _value;
}

// Adds to the value where SetAxis replaces it: moves of 5 and -2 leave 3 waiting on a relative
// axis. The object's type is not checked, and an absolute axis keeps its sum after a state copy.
void fake_input_hardware_c::MoveAxis(uint _offset, int32 _counts)
{
  const size_t object = FindObject(_offset);
  if (object < objects.size())
    values[object] += _counts;
}

// This changes what GetRange reports; the object's current value is neither clamped nor rescaled.
void fake_input_hardware_c::SetRange(uint _offset, int32 _minimum, int32 _maximum)
{
  const size_t object = FindObject(_offset);
  if (object < objects.size())
    ranges[object] = {_minimum, _maximum};
}

// ---------------------------------------------------------------------------
// Effects and devices

class fake_input_effect_c final : public input_effect_c {
public:
  // The record belongs to the hardware's list of unique_ptrs, so it stays in place when the list
  // grows. Holding the hardware by shared_ptr keeps the raw pointer valid even after the device
  // object is gone.
  fake_input_effect_c(std::shared_ptr<fake_input_hardware_c> _hardware, fake_input_effect_t* _record)
      : hardware(std::move(_hardware)), record(_record) {}

  input_result_e Start(uint _iterations, uint _flags) override
  {
    // A solo start silences every effect of this device, itself included, before it is marked as
    // playing again below. Effects silenced this way do not count a stop.
    if (_flags & input_effect_solo)
      for (const auto& effect : hardware->effects)
        effect->playing = false;
    ++record->starts;
    record->last_iterations = _iterations;
    record->last_flags = _flags;
    record->playing = true;
    return input_result_e::ok;
  }

  input_result_e Stop() override
  {
    ++record->stops;
    record->playing = false;
    return input_result_e::ok;
  }

private:
  std::shared_ptr<fake_input_hardware_c> hardware;
  fake_input_effect_t* record;
};

class fake_input_device_c final : public input_device_c {
public:
  explicit fake_input_device_c(std::shared_ptr<fake_input_hardware_c> _hardware) : hardware(std::move(_hardware)) {}

  // The acquired flag lives in the shared record, so it must be cleared here or the hardware would
  // still look acquired after its device is destroyed.
  ~fake_input_device_c() override { hardware->acquired = false; }

  input_result_e EnumObjects(std::vector<input_object_instance_t>& _objects) override
  {
    input_result_e result;
    if (hardware->Fails("EnumObjects", result))
      return result;
    // Replaces what the caller's list held, unlike EnumDevices, which appends.
    _objects = hardware->objects;
    return input_result_e::ok;
  }

  input_result_e GetDeviceInfo(input_device_instance_t& _info) override
  {
    input_result_e result;
    if (hardware->Fails("GetDeviceInfo", result))
      return result;
    _info = hardware->instance;
    return input_result_e::ok;
  }

  input_result_e SetCooperativeLevel(input_window_t _window, uint _flags) override
  {
    input_result_e result;
    if (hardware->Fails("SetCooperativeLevel", result))
      return result;
    hardware->cooperative_window = _window;
    hardware->cooperative_flags = _flags;
    return input_result_e::ok;
  }

  input_result_e SetDataFormat(uint _flags, uint _data_size, const std::vector<input_object_format_t>& _objects) override
  {
    input_result_e result;
    if (hardware->Fails("SetDataFormat", result))
      return result;
    // The format is matched against this device's own objects and kept in the hardware record,
    // where Acquire looks for it.
    return hardware->format.Set(hardware->objects, _flags, _data_size, _objects);
  }

  input_result_e Acquire() override
  {
    input_result_e result;
    if (hardware->Fails("Acquire", result))
      return result;
    // Attempts refused below are counted too, but an injected failure returns before this line and
    // is not.
    ++hardware->acquire_count;
    if (!hardware->attached)
      return input_result_e::unplugged;
    if (!hardware->format.IsSet())
      return input_result_e::invalid_param;
    // After LoseInput(2) two calls answer input_lost and the third acquires the device. Being
    // unplugged or having no format is reported first and uses up no refusal.
    if (hardware->lost && hardware->acquire_refusals > 0) {
      --hardware->acquire_refusals;
      return input_result_e::input_lost;
    }
    hardware->lost = false;
    hardware->acquired = true;
    return input_result_e::ok;
  }

  input_result_e Unacquire() override
  {
    // Giving up a device that is not acquired is harmless and reported as no_effect, not as an
    // error.
    if (!hardware->acquired)
      return input_result_e::no_effect;
    hardware->acquired = false;
    return input_result_e::ok;
  }

  input_result_e Poll() override
  {
    // Counted before the failure check, so polls that are made to fail show in the count as well,
    // unlike acquisitions.
    ++hardware->poll_count;
    input_result_e result;
    if (hardware->Fails("Poll", result))
      return result;
    // Loss is tested before acquisition because LoseInput leaves the acquired flag alone; TakeAway
    // clears just that flag and so leads to not_acquired.
    if (!hardware->attached || hardware->lost)
      return input_result_e::input_lost;
    if (!hardware->acquired)
      return input_result_e::not_acquired;
    // The system devices deliver their input without polling.
    const uint type = hardware->instance.type & 0xFF;
    // The low byte alone decides, so higher bits in the type do not change the answer.
    return type == input_device_keyboard || type == input_device_mouse ? input_result_e::no_effect : input_result_e::ok;
  }

  input_result_e GetDeviceState(void* _state, uint _size) override
  {
    input_result_e result;
    if (hardware->Fails("GetDeviceState", result))
      return result;
    if (!hardware->attached || hardware->lost)
      return input_result_e::input_lost;
    if (!hardware->acquired)
      return input_result_e::not_acquired;
    // The callback receives an object's index, and values runs parallel to objects.
    result = hardware->format.Write(_state, _size, [this](size_t _object) { return hardware->values[_object]; });
    // Relative axes restart from zero once their counts were delivered: 5 counts read as 5, then
    // as 0. A failed copy leaves them in place, so no movement is lost.
    if (result == input_result_e::ok)
      for (size_t i = 0; i < hardware->objects.size(); ++i)
        if (hardware->objects[i].type & input_object_relative_axis)
          hardware->values[i] = 0;
    return result;
  }

  input_result_e GetRange(uint _offset, input_range_t& _range) override
  {
    input_result_e result;
    if (hardware->Fails("GetRange", result))
      return result;
    const size_t object = hardware->FindObject(_offset);
    // The "none" index has to be ruled out before the type is looked up. Buttons and relative axes
    // have no range and answer not_found as well.
    if (object == hardware->objects.size() || !(hardware->objects[object].type & input_object_absolute_axis))
      return input_result_e::not_found;
    _range = hardware->ranges[object];
    return input_result_e::ok;
  }

  input_result_e CreateEffect(const input_effect_desc_t& _effect, std::unique_ptr<input_effect_c>& _created) override
  {
    // Refusal goes by the effect's exact name, not by the operation table, so one effect can fail
    // while others are created.
    const auto& failing = hardware->failing_effects;
    if (std::find(failing.begin(), failing.end(), _effect.name) != failing.end())
      return input_result_e::unsupported;
    // Each creation adds a record, even for a name used before. Records are not removed when the
    // effect is destroyed.
    hardware->effects.push_back(std::make_unique<fake_input_effect_t>());
    hardware->effects.back()->desc = _effect;
    _created = std::make_unique<fake_input_effect_c>(hardware, hardware->effects.back().get());
    return input_result_e::ok;
  }

private:
  std::shared_ptr<fake_input_hardware_c> hardware;
};

// ---------------------------------------------------------------------------
// System

fake_input_hardware_c& fake_input_system_c::AddDevice(uint _type, const std::string& _name,
                                                      const input_guid_t& _instance,
                                                      std::vector<input_object_instance_t> _objects)
{
  // Held by shared_ptr, so the returned reference stays valid when more devices are added.
  auto device = std::make_shared<fake_input_hardware_c>();
  device->instance = {_instance, _type, _name};
  device->objects = std::move(_objects);
  // Values and ranges get one entry per object and are indexed alike, so the object list must not
  // change size afterwards.
  device->values.assign(device->objects.size(), 0);
  device->ranges.assign(device->objects.size(), input_range_t{});
  for (size_t i = 0; i < device->objects.size(); ++i)
    if (device->objects[i].type & input_object_absolute_axis)
      device->ranges[i] = input_default_axis_range;
  hardware.push_back(device);
  return *device;
}

fake_input_hardware_c& fake_input_system_c::AddKeyboard()
{
  return AddDevice(input_device_keyboard, "Keyboard", input_guid_system_keyboard, MakeKeyboardObjects());
}

fake_input_hardware_c& fake_input_system_c::AddMouse(uint _buttons)
{
  return AddDevice(input_device_mouse, "Mouse", input_guid_system_mouse, MakeMouseObjects(_buttons));
}

fake_input_hardware_c& fake_input_system_c::AddJoystick(const std::string& _name, const input_guid_t& _instance,
                                                        uint _axes, uint _buttons, uint _type)
{
  return AddDevice(_type, _name, _instance, MakeJoystickObjects(_axes, 1, _buttons));
}

void fake_input_system_c::Unplug(const input_guid_t& _instance)
{
  // The record stays in the list, merely detached, so devices created earlier still hold it and
  // begin to report the loss.
  for (const auto& device : hardware)
    if (device->instance.instance == _instance) {
      device->attached = false;
      device->acquired = false;
    }
}

input_result_e fake_input_system_c::EnumDevices(std::vector<input_device_instance_t>& _devices)
{
  // The system has its own failure table, separate from those of the devices; EnumDevices is the
  // one operation that looks in it.
  const auto failure = failures.find("EnumDevices");
  if (failure != failures.end())
    return failure->second;
  for (const auto& device : hardware)
    if (device->attached)
      _devices.push_back(device->instance);
  return input_result_e::ok;
}

input_result_e fake_input_system_c::CreateDevice(const input_guid_t& _instance, std::unique_ptr<input_device_c>& _device)
{
  for (const auto& device : hardware) {
    // An unplugged device is passed over like an unknown one, so the caller gets not_found and not
    // the device's injected failure.
    if (!device->attached || !(device->instance.instance == _instance))
      continue;
    input_result_e result;
    if (device->Fails("CreateDevice", result))
      return result;
    _device = std::make_unique<fake_input_device_c>(device);
    // Counts successful creations over the system's life; destroying a device does not lower it.
    ++created_devices;
    return input_result_e::ok;
  }
  return input_result_e::not_found;
}

input_result_e fake_input_system_c::EnumEffectsInFile(const char* _path, std::vector<input_effect_desc_t>& _effects)
{
  // This is not simulated: the path is read from disk by the ordinary effect reader, so a test
  // needs an actual file.
  return ReadEffectFile(_path, _effects);
}
