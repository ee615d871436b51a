/*
 * Builds the object lists from which the devices match data formats and look up values. Each entry
 * pairs a type, made of a kind and a number, with a fixed byte offset and a name. Keyboard objects
 * follow the key table, while mouse and joystick objects are laid out by the offset constants,
 * with counts cut to what the layout has room for.
 */
#include "platform/input/standard_objects.h"

#include "platform/input/keyboard_keys.h"

#include <algorithm>
#include <string>

std::vector<input_object_instance_t> MakeKeyboardObjects()
{
  std::vector<input_object_instance_t> objects;
  for (const keyboard_key_t& key : GetKeyboardKeys())
    objects.push_back({InputMakeObjectType(input_object_push_button, key.scan_code), 0, key.scan_code, key.name});
  return objects;
}

std::vector<input_object_instance_t> MakeMouseObjects(uint _buttons)
{
  std::vector<input_object_instance_t> objects = {
    {InputMakeObjectType(input_object_relative_axis, 0), 0, 0, "X-axis"},
    {InputMakeObjectType(input_object_relative_axis, 1), 0, 4, "Y-axis"},
    {InputMakeObjectType(input_object_relative_axis, 2), 0, input_mouse_wheel_offset, "Wheel"},
  };
  // Button numbers start at 3 because the three axes took 0 to 2. The third button has number 5,
  // offset 14 and the name "Button 2".
  for (uint i = 0; i < std::min(_buttons, input_mouse_button_count); ++i)
    objects.push_back({InputMakeObjectType(input_object_push_button, 3 + i), 0, input_mouse_button_offset + i,
                       "Button " + std::to_string(i)});
  return objects;
}

std::vector<input_object_instance_t> MakeJoystickObjects(uint _axes, uint _hats, uint _buttons)
{
  static const char* const axis_names[input_joystick_axis_count] = {
    "X Axis", "Y Axis", "Z Axis", "X Rotation", "Y Rotation", "Z Rotation", "Slider", "Slider 2"};
  std::vector<input_object_instance_t> objects;
  // Axes take four bytes each: the eighth starts at 28 and ends where the hats begin, at 32.
  for (uint i = 0; i < std::min(_axes, input_joystick_axis_count); ++i)
    objects.push_back({InputMakeObjectType(input_object_absolute_axis, i), 0, 4 * i, axis_names[i]});
  for (uint i = 0; i < std::min(_hats, input_joystick_pov_count); ++i)
    objects.push_back({InputMakeObjectType(input_object_pov, i), 0, input_joystick_pov_offset + 4 * i,
                       "Hat Switch " + std::to_string(i + 1)});
  // Buttons take one byte each from offset 48, right after the four hats.
  for (uint i = 0; i < std::min(_buttons, input_joystick_button_count); ++i)
    objects.push_back({InputMakeObjectType(input_object_push_button, i), 0, input_joystick_button_offset + i,
                       "Button " + std::to_string(i + 1)});
  return objects;
}
