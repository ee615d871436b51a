#pragma once

// One input device of the input library: its objects (axes and buttons)
// with their names and offsets, the data format built from them, the state
// of the last poll, the state kept when a capture began, and the
// force-feedback effects of the effect files.

#include "foundation/string.h"
#include "platform/input/input_system.h"

#include <memory>
#include <vector>

struct effect_file_t {
  string_c name;  // the file's name without folder and extension
  std::vector<std::unique_ptr<input_effect_c>> effects;
};

class advanced_controllers_device_c {
public:
  // What GetObjectValue reports.
  enum object_kind_e : int {
    kind_none = -1,  // no such object, or the device is closed
    kind_button = 0,
    kind_absolute_axis = 1,
    kind_relative_axis = 2,
  };

  advanced_controllers_device_c(const string_c& _name, const input_guid_t& _instance);
  ~advanced_controllers_device_c();
  advanced_controllers_device_c(const advanced_controllers_device_c&) = delete;
  advanced_controllers_device_c& operator=(const advanced_controllers_device_c&) = delete;

  // Builds the data format from the device's axes and buttons, acquires the
  // device and loads its effects. A failing call raises std::runtime_error
  // ("Description:\n...\n\nFile <advanced_controllers_device>\nLine n");
  // the device then stays closed.
  void Open(input_system_c& _input, input_window_t _window);
  // Reads the device into the current state; false when it could not be
  // read (the state keeps the last values). A device whose input is lost is
  // acquired again first.
  bool Poll();
  // The value of the object at that offset: a button 1 or 0, an axis of the
  // system mouse its raw counts of the last poll, another axis its position
  // in -1..1.
  float GetObjectValue(int _offset, int& _kind) const;
  // Effects of the files "FFEffects\*.ffe"; none for the system keyboard and
  // mouse.
  void LoadEffects(input_system_c& _input);

  // Capturing a binding: the snapshot is the current state (zero for the
  // system mouse, whose axes are relative). FindChangedObject gives the
  // first object that changed since then (see controllers_c::Capture), or
  // -1; buttons pressed now are marked pressed in the snapshot. A modifier
  // key of the system keyboard (IsModifierKey) pressed together with
  // another button of it gives nothing on its release.
  void TakeSnapshot();
  int FindChangedObject();

  bool IsOpened() const { return opened; }
  bool IsSystemMouse() const { return instance == input_guid_system_mouse; }
  const input_guid_t& GetInstance() const { return instance; }
  const string_c& GetName() const { return name; }
  int GetObjectCount() const { return object_count; }
  const string_c& GetObjectName(int _index) const { return object_names[size_t(_index)]; }
  int GetObjectOffset(int _index) const { return object_offsets[size_t(_index)]; }
  // The index of the object with that offset, or -1.
  int FindObject(int _offset) const;
  std::vector<effect_file_t>& GetEffectFiles() { return effect_files; }

private:
  int32 ReadAxis(const std::vector<uint8>& _state, int _index) const;
  // A modifier key of the system keyboard.
  bool IsModifier(int _index) const;
  // An axis's position in -1..1 by its range; 0 when the device gives no
  // usable range.
  float Normalise(int _index, int32 _value) const;

  bool opened = false;
  input_guid_t instance;
  string_c name;
  std::vector<input_object_format_t> object_formats;
  std::vector<string_c> object_names;
  std::vector<int> object_offsets;
  int object_count = 0;
  std::unique_ptr<input_device_c> device;
  int state_size = 0;
  std::vector<uint8> current_state;
  std::vector<uint8> snapshot_state;
  // The modifiers held with another key since the capture began.
  std::vector<bool> chorded;
  std::vector<effect_file_t> effect_files;
  bool effect_tested = false;
};
