#pragma once

// Values and records of the input device layer: device and object kinds,
// data formats, results and force-feedback effect descriptions.
//
// The layer keeps the identities that stored bindings name: the system
// keyboard and mouse have fixed instance GUIDs, keyboard objects are
// identified by their PC scan code, the mouse's by the offsets of its
// classic state record (X 0, Y 4, wheel 8, buttons from 12) and a joystick's
// by the offsets of the classic joystick record (axes X, Y, Z, X rotation,
// Y rotation, Z rotation, two sliders at 0 to 28, buttons from 48).

#include "foundation/types.h"

#include <string>

struct SDL_Window;

// The window that devices are bound to.
using input_window_t = SDL_Window*;

// A device identity. Stored as 16 bytes: data1, data2, data3 little-endian,
// then data4 as it stands.
struct input_guid_t {
  uint32 data1 = 0;
  uint16 data2 = 0;
  uint16 data3 = 0;
  uint8 data4[8] = {};

  friend bool operator==(const input_guid_t& _left, const input_guid_t& _right) = default;
};
static_assert(sizeof(input_guid_t) == 16);

extern const input_guid_t input_guid_system_keyboard;
extern const input_guid_t input_guid_system_mouse;

enum class input_result_e : int {
  ok = 0,
  no_effect,      // success that did nothing (polling a device that needs no polling)
  input_lost,     // the device lost its input and must be acquired again
  not_acquired,
  unplugged,      // the device is gone
  invalid_param,
  not_found,
  unsupported,
  out_of_memory,
  fail,
};

inline bool InputSucceeded(input_result_e _result)
{
  return _result == input_result_e::ok || _result == input_result_e::no_effect;
}

// A readable sentence for a result, as error texts quote it.
const char* InputGetErrorDescription(input_result_e _result);

// Device types (the low byte of a device's type word).
enum : uint {
  input_device_other = 17,
  input_device_mouse = 18,
  input_device_keyboard = 19,
  input_device_joystick = 20,
  input_device_gamepad = 21,
  input_device_driving = 22,
};

// Object type word: kind bits in the low byte, the instance number in bits
// 8 to 23. The type word names one object of its device.
enum : uint {
  input_object_relative_axis = 0x01,
  input_object_absolute_axis = 0x02,
  input_object_push_button = 0x04,
  input_object_toggle_button = 0x08,
  input_object_pov = 0x10,
  input_object_axis = input_object_relative_axis | input_object_absolute_axis,
  input_object_button = input_object_push_button | input_object_toggle_button,
};

constexpr uint InputMakeObjectType(uint _kind, uint _instance) { return _kind | ((_instance & 0xFFFF) << 8); }

// Data format flags.
enum : uint {
  input_format_absolute_axes = 1,
  input_format_relative_axes = 2,
};

// Cooperative-level flags.
enum : uint {
  input_cooperative_exclusive = 1,
  input_cooperative_nonexclusive = 2,
  input_cooperative_foreground = 4,
  input_cooperative_background = 8,
};

// Effect start flags.
enum : uint {
  input_effect_solo = 1,  // stop the device's other effects first
};

// A button's state byte: the high bit is set while it is pressed.
inline constexpr uint8 input_button_pressed = 0x80;

struct input_device_instance_t {
  input_guid_t instance;
  uint type = 0;
  std::string name;
};

struct input_object_instance_t {
  uint type = 0;    // kind bits and instance
  uint flags = 0;
  uint offset = 0;  // the object's identity on its device
  std::string name;
};

// One entry of a data format: the object whose type word equals `type`
// delivers its value at `data_offset` of the state buffer (4 bytes for an
// axis, 1 for a button).
struct input_object_format_t {
  uint data_offset = 0;
  uint type = 0;
  uint flags = 0;
};

struct input_range_t {
  int32 minimum = 0;
  int32 maximum = 0;
};

enum class input_effect_kind_e : uint {
  constant,
  sine,
  square,
  triangle,
  sawtooth_up,
  sawtooth_down,
  ramp,
  spring,
  damper,
  inertia,
  friction,
  count,
};

// A force-feedback effect as an effect file describes it.
struct input_effect_desc_t {
  std::string name;
  input_effect_kind_e kind = input_effect_kind_e::constant;
  uint duration_ms = 0;   // 0: as long as the device allows
  uint gain = 10000;      // 0 to 10000
  int32 magnitude = 0;    // -10000 to 10000; the start level of a ramp
  int32 end_magnitude = 0;  // the end level of a ramp
  uint period_ms = 0;     // periodic effects
  uint direction = 0;     // hundredths of a degree, clockwise from north
};
