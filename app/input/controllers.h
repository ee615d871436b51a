#pragma once

// The input library's action map: the ordered list of named actions, each
// bound to one object (key, button or axis) of one device, with values from
// -1 to 1 updated once per level frame; capturing new bindings for the
// controls page; and the bindings stored as a tagged chunk blob in the
// registry or in a file.

#include "app/input/controllers_device_list.h"
#include "foundation/string.h"

#include <memory>
#include <string>
#include <vector>

class CChunkSaver;

struct controller_action_t {
  string_c name;
  input_guid_t device_instance;
  string_c object_name;  // as the device names it; empty while unbound
  advanced_controllers_device_c* device = nullptr;  // not owned; null while unbound
  int object_offset = 0;
  float ramp_time = 0.0f;    // seconds from 0 to full for a button; 0 = at once
  float centre_time = 0.0f;  // seconds back from full to 0 on release; 0 = no return
  bool paired = false;       // this action and the next share one axis
  float value = 0.0f;
};

class controllers_c {
public:
  // Actions a stored set of bindings may hold: the game has a few dozen,
  // and the front end names at most this many. A stored count past it is
  // damage.
  static constexpr int most_actions = 1024;

  // Opens every device of the platform's input system with the window.
  explicit controllers_c(input_window_t _window);
  // The same over a given input system (the fake in tests).
  controllers_c(input_window_t _window, std::unique_ptr<input_system_c> _input);
  ~controllers_c();
  controllers_c(const controllers_c&) = delete;
  controllers_c& operator=(const controllers_c&) = delete;

  // Polls the devices and moves every bound action's value by the frame
  // step _dt (seconds).
  void Update(float _dt);
  // The value of the first action of that name (letter case ignored); 0
  // when there is none.
  float GetValue(const char* _name) const;
  void ResetValues();

  // Binding: BeginCapture remembers every device's state; each later
  // Capture binds the action to the first object that changed since (a
  // button once released, a mouse axis moved more than 10 counts, another
  // axis more than 0.15) and returns true then. An index outside the list
  // never binds.
  void BeginCapture(int _action);
  bool Capture();

  // One routine for saving and loading (the saver's mode decides). Loading
  // without the "acac" chunk, or with a damaged one (a count past
  // most_actions or past what the chunk holds, an action without all its
  // records), changes nothing and returns false.
  bool Serialize(CChunkSaver& _saver);
  // Under "Software\<company>\<product>" of the current user: the values
  // <name>_size, <name>_version and <name> (the blob). Loading needs a
  // version of at least _minimum_version; false when it loads nothing, with
  // what is wrong with the stored blob in _problem ("is damaged", ...), or
  // nothing there when none is stored or it is of an older version. The
  // stored values are left as they are. Saving is one write of the store;
  // false when it did not reach the disk (the store tells why and keeps the
  // bindings, to write them with the next change).
  bool LoadFromRegistry(const char* _company, const char* _product, const char* _name, int _minimum_version,
                        std::string* _problem = nullptr);
  bool SaveToRegistry(const char* _company, const char* _product, const char* _name, int _version);
  // False when the file gives no bindings, with what is wrong with it in
  // _problem ("is missing", "is cut short (...)", "is not a bindings
  // file", "binds no action", ...); the bindings held stay then.
  bool LoadFromFile(const char* _path, std::string* _problem = nullptr);
  void SaveToFile(const char* _path);

  int GetActionCount() const { return int(actions.size()); }
  controller_action_t& GetAction(int _index) { return actions[size_t(_index)]; }
  const controller_action_t& GetAction(int _index) const { return actions[size_t(_index)]; }
  // The index of the first action of that name, or -1.
  int FindAction(const char* _name) const;
  float GetMouseDivisor() const { return mouse_divisor; }
  void SetMouseDivisor(float _divisor) { mouse_divisor = _divisor; }
  controllers_device_list_c& GetDeviceList() { return *device_list; }

private:
  bool ReadRegistryBlob(const char* _company, const char* _product, const char* _name, int _minimum_version,
                        std::string& _problem);
  bool IsFirstOfPair(size_t _index) const;
  bool IsSecondOfPair(size_t _index) const;
  void UpdateAction(size_t _index, float _dt);

  int captured_action = -1;
  std::unique_ptr<controllers_device_list_c> device_list;
  std::vector<controller_action_t> actions;
  float mouse_divisor = 10.0f;
};
