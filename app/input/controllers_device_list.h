#pragma once

// The input devices of the input library: every attached mouse, keyboard,
// joystick, gamepad and driving device, in the order the input system lists
// them. The set is fixed once opened.

#include "app/input/advanced_controllers_device.h"

#include <memory>
#include <vector>

class controllers_device_list_c {
public:
  // The input system of the platform.
  controllers_device_list_c();
  // A given input system (the fake in tests); null is an input system that
  // could not be created.
  explicit controllers_device_list_c(std::unique_ptr<input_system_c> _input);
  ~controllers_device_list_c();
  controllers_device_list_c(const controllers_device_list_c&) = delete;
  controllers_device_list_c& operator=(const controllers_device_list_c&) = delete;

  // Lists the devices of the five kinds and opens each with the window; a
  // device that fails to open stays in the list, closed.
  void OpenDevices(input_window_t _window);
  // Polls every opened device.
  void Poll();
  advanced_controllers_device_c* FindDevice(const input_guid_t& _instance) const;
  // Starts (once, alone) or stops every effect of the device's effect files
  // of that name (letter case ignored). An index outside the list does
  // nothing.
  void PlayEffect(int _device, const char* _name);
  void StopEffect(int _device, const char* _name);

  bool IsReady() const { return ready; }
  int GetDeviceCount() const { return int(devices.size()); }
  advanced_controllers_device_c* GetDevice(int _index) const { return devices[size_t(_index)].get(); }

private:
  template <typename action_t>
  void ForEachEffect(int _device, const char* _name, action_t _action);

  std::unique_ptr<input_system_c> input;
  bool ready = false;
  std::vector<std::unique_ptr<advanced_controllers_device_c>> devices;
};
