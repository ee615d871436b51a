#pragma once

// The input device layer: a system that lists the attached devices and
// creates them, and devices that are read through a data format of the
// caller's making. A device is polled and then copied out whole into a
// state buffer laid out by that format, so the caller never sees how the
// back end learns the values.
//
// Back ends: the SDL2 system (system keyboard and mouse always, joysticks,
// game controllers and wheels through SDL's joystick API, force feedback
// through SDL haptic) and fake_input_system_c for tests.

#include "platform/input/input_types.h"

#include <memory>
#include <vector>

class input_effect_c {
public:
  virtual ~input_effect_c() = default;
  // _iterations 0 is treated as 1. input_effect_solo stops the device's
  // other effects first.
  virtual input_result_e Start(uint _iterations, uint _flags) = 0;
  virtual input_result_e Stop() = 0;
};

class input_device_c {
public:
  virtual ~input_device_c() = default;

  // Every object of the device, in the device's order.
  virtual input_result_e EnumObjects(std::vector<input_object_instance_t>& _objects) = 0;
  virtual input_result_e GetDeviceInfo(input_device_instance_t& _info) = 0;
  virtual input_result_e SetCooperativeLevel(input_window_t _window, uint _flags) = 0;
  // Every entry must name an object of the device by its type word and fit
  // inside the data size (4 bytes for an axis, 1 for a button).
  virtual input_result_e SetDataFormat(uint _flags, uint _data_size, const std::vector<input_object_format_t>& _objects) = 0;
  virtual input_result_e Acquire() = 0;
  virtual input_result_e Unacquire() = 0;
  // Reads the device. no_effect for devices that need no polling.
  virtual input_result_e Poll() = 0;
  // Copies the state as the data format lays it out. Relative axes give the
  // counts moved since the previous copy; absolute axes their position in
  // the object's range; buttons input_button_pressed or 0.
  virtual input_result_e GetDeviceState(void* _state, uint _size) = 0;
  // The range of an absolute axis, by its offset.
  virtual input_result_e GetRange(uint _offset, input_range_t& _range) = 0;
  // A device without force feedback gives an effect that does nothing.
  virtual input_result_e CreateEffect(const input_effect_desc_t& _effect, std::unique_ptr<input_effect_c>& _created) = 0;
};

class input_system_c {
public:
  virtual ~input_system_c() = default;
  // The attached devices: the system mouse and keyboard first, then the
  // others in the back end's order.
  virtual input_result_e EnumDevices(std::vector<input_device_instance_t>& _devices) = 0;
  virtual input_result_e CreateDevice(const input_guid_t& _instance, std::unique_ptr<input_device_c>& _device) = 0;
  // The effects of an effect file (see effect_file.h).
  virtual input_result_e EnumEffectsInFile(const char* _path, std::vector<input_effect_desc_t>& _effects) = 0;
};

// The SDL2 system. Without a display (SDL's video driver "offscreen" or
// "dummy"), or when SDL cannot start its joystick services, no device is
// present but the system keyboard and mouse.
std::unique_ptr<input_system_c> CreateInputSystem();
