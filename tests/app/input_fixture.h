#pragma once

// A controllers_c over the fake input system with the system keyboard and
// mouse and one joystick, and bindings blobs spelled record by record.

#include "app/input/controllers.h"
#include "platform/input/fake_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora_test {

inline const input_guid_t stick_guid = {0xA1B2C3D4, 0x1111, 0x2222, {9, 8, 7, 6, 5, 4, 3, 2}};
inline const input_guid_t absent_guid = {0x0BADF00D, 0x3333, 0x4444, {1, 1, 1, 1, 1, 1, 1, 1}};

// Object offsets of the fake devices.
inline constexpr int key_up = 0xC8, key_left = 0xCB, key_space = 0x39;
inline constexpr int mouse_x = 0, mouse_y = 4, mouse_left_button = 12;
inline constexpr int stick_x = 0, stick_y = 4, stick_button_1 = 48, stick_button_2 = 49;

struct binding_t {
  std::string name;
  input_guid_t device;
  int offset = 0;
  bool paired = false;
  float centre = 0.0f;
  float ramp = 0.0f;
};

// One stored record: the tag and its payload bytes.
struct record_t {
  std::string tag;
  std::string payload;
};

template <typename value_t>
std::string Payload(const value_t& _value)
{
  return std::string(reinterpret_cast<const char*>(&_value), sizeof(_value));
}

// The records of a whole bindings list inside "acac", as the program writes
// them.
std::vector<record_t> BindingRecords(float _divisor, const std::vector<binding_t>& _bindings);
// The blob of records inside one "acac" chunk (or at the top level when
// _chunk is empty).
std::vector<uint8> MakeBlob(const std::vector<record_t>& _records, const char* _chunk = "acac");
// A blob of _size bytes that declares _count actions and holds nothing but
// zeros after its count: a chunk of zeros where the records should be.
std::vector<uint8> ZeroedBlob(int32 _count, size_t _size);
// Loads through the chunk file's memory input.
bool LoadBlob(controllers_c& _controllers, const std::vector<uint8>& _blob);
// What Serialize writes, through the chunk file's memory output.
std::vector<uint8> SaveBlob(controllers_c& _controllers);

// The fake devices and the action map over them.
class input_rig_c {
public:
  input_rig_c();

  // Builds the action map over the devices added so far.
  controllers_c& Start();
  void Bind(const std::vector<binding_t>& _bindings, float _divisor = 10.0f);
  float Value(const char* _name) const { return controllers->GetValue(_name); }
  // Frames of _dt until _seconds have passed.
  void RunFrames(float _seconds, float _dt);

  fake_input_system_c* system = nullptr;
  fake_input_hardware_c* mouse = nullptr;
  fake_input_hardware_c* keyboard = nullptr;
  fake_input_hardware_c* stick = nullptr;
  std::unique_ptr<fake_input_system_c> pending;
  std::unique_ptr<controllers_c> controllers;
};

class input_fixture_c : public testing::Test, public input_rig_c {};

} // namespace velmora_test
