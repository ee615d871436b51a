#pragma once

// The object lists of the standard device kinds, shared by the back ends so
// that every keyboard, mouse and joystick names and places its objects the
// same way (the identities stored bindings refer to).

#include "platform/input/input_types.h"

#include <vector>

inline constexpr uint input_mouse_wheel_offset = 8;
inline constexpr uint input_mouse_button_offset = 12;
inline constexpr uint input_mouse_button_count = 8;
inline constexpr uint input_joystick_axis_count = 8;
inline constexpr uint input_joystick_pov_offset = 32;
inline constexpr uint input_joystick_pov_count = 4;
inline constexpr uint input_joystick_button_offset = 48;
inline constexpr uint input_joystick_button_count = 128;
// The range an absolute axis reports unless told otherwise.
inline constexpr input_range_t input_default_axis_range = {-32768, 32767};

// A wheel notch in relative counts.
inline constexpr int32 input_wheel_notch = 120;

// Every key of the keyboard table; the offset is the key's scan code.
std::vector<input_object_instance_t> MakeKeyboardObjects();
// X, Y and wheel (relative) and up to eight buttons.
std::vector<input_object_instance_t> MakeMouseObjects(uint _buttons);
// Up to eight absolute axes (X, Y, Z, X rotation, Y rotation, Z rotation,
// two sliders), up to four hats and up to 128 buttons.
std::vector<input_object_instance_t> MakeJoystickObjects(uint _axes, uint _hats, uint _buttons);
