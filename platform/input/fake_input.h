#pragma once

// The fake input system for tests: devices are injected with their objects
// and states, can be unplugged, can lose their input, and any operation of
// a device can be made to fail. Effects record their starts and stops.

#include "platform/input/input_format.h"
#include "platform/input/input_system.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

struct fake_input_effect_t {
  input_effect_desc_t desc;
  uint starts = 0;
  uint stops = 0;
  uint last_iterations = 0;
  uint last_flags = 0;
  bool playing = false;
};

// One injected device: what the hardware shows.
class fake_input_hardware_c {
public:
  input_device_instance_t instance;
  std::vector<input_object_instance_t> objects;

  // Absolute axes and buttons hold their state; relative axes add up the
  // counts moved until the next state copy.
  void SetButton(uint _offset, bool _pressed);
  void SetAxis(uint _offset, int32 _value);
  void MoveAxis(uint _offset, int32 _counts);
  void SetRange(uint _offset, int32 _minimum, int32 _maximum);

  // The named operation ("CreateDevice", "EnumObjects", "GetDeviceInfo",
  // "SetCooperativeLevel", "SetDataFormat", "Acquire", "Poll",
  // "GetDeviceState", "GetRange") answers _result from now on.
  void Fail(const std::string& _operation, input_result_e _result) { failures[_operation] = _result; }
  // Creating an effect of that name fails.
  void FailEffect(const std::string& _name) { failing_effects.push_back(_name); }
  // Polls report the input lost until the device is acquired again; the
  // next _refusals acquisitions still report it lost.
  void LoseInput(uint _refusals = 0) { lost = true; acquire_refusals = _refusals; }
  // Another program took the device: it is no longer acquired.
  void TakeAway() { acquired = false; }

  bool IsAttached() const { return attached; }
  bool IsAcquired() const { return acquired; }
  uint GetAcquireCount() const { return acquire_count; }
  uint GetPollCount() const { return poll_count; }
  input_window_t GetCooperativeWindow() const { return cooperative_window; }
  uint GetCooperativeFlags() const { return cooperative_flags; }
  uint GetFormatFlags() const { return format.GetFlags(); }
  bool HasFormat() const { return format.IsSet(); }
  const std::vector<std::unique_ptr<fake_input_effect_t>>& GetEffects() const { return effects; }

private:
  friend class fake_input_system_c;
  friend class fake_input_device_c;
  friend class fake_input_effect_c;
  size_t FindObject(uint _offset) const;
  bool Fails(const char* _operation, input_result_e& _result) const;

  std::vector<int32> values;
  std::vector<input_range_t> ranges;
  std::map<std::string, input_result_e> failures;
  std::vector<std::string> failing_effects;
  std::vector<std::unique_ptr<fake_input_effect_t>> effects;
  input_format_c format;
  input_window_t cooperative_window = nullptr;
  uint cooperative_flags = 0;
  uint acquire_refusals = 0;
  uint acquire_count = 0;
  uint poll_count = 0;
  bool attached = true;
  bool acquired = false;
  bool lost = false;
};

class fake_input_system_c final : public input_system_c {
public:
  // A device with the given objects; ranges of absolute axes start at
  // -32768..32767.
  fake_input_hardware_c& AddDevice(uint _type, const std::string& _name, const input_guid_t& _instance,
                                   std::vector<input_object_instance_t> _objects);
  // The system devices with the program's fixed identities: the keyboard
  // with every key of the keyboard table, the mouse with X, Y, wheel and
  // _buttons buttons.
  fake_input_hardware_c& AddKeyboard();
  fake_input_hardware_c& AddMouse(uint _buttons = 3);
  // A joystick with _axes absolute axes (at most 8: X, Y, Z, X rotation,
  // Y rotation, Z rotation, two sliders), one point-of-view hat and
  // _buttons buttons, laid out as the classic joystick record.
  fake_input_hardware_c& AddJoystick(const std::string& _name, const input_guid_t& _instance, uint _axes,
                                     uint _buttons, uint _type = input_device_joystick);
  // The device is gone: not enumerated, and its created devices report the
  // input lost on polling and the device unplugged on acquiring.
  void Unplug(const input_guid_t& _instance);

  void Fail(const std::string& _operation, input_result_e _result) { failures[_operation] = _result; }
  uint GetCreatedDeviceCount() const { return created_devices; }

  input_result_e EnumDevices(std::vector<input_device_instance_t>& _devices) override;
  input_result_e CreateDevice(const input_guid_t& _instance, std::unique_ptr<input_device_c>& _device) override;
  input_result_e EnumEffectsInFile(const char* _path, std::vector<input_effect_desc_t>& _effects) override;

private:
  std::vector<std::shared_ptr<fake_input_hardware_c>> hardware;
  std::map<std::string, input_result_e> failures;
  uint created_devices = 0;
};
