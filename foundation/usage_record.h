#pragma once

// What a run of the program reached, for the end-to-end tests: the game-object
// classes whose objects entered the world, the kinds of drawables handed to
// the device, the readers that read a file through, the sound paths that
// played, the shots fired and the hits. Each place counts what it has done,
// never what it was asked or tried to do (a request that ends in a skipped
// draw or a failed read counts nothing), so that a test that requires an
// entry fails when the feature behind it stops working. The counts go under
// a group and a name ("class rckt", "draw emitter", "reader jpeg", "sound
// ogg stream", "shot usrp rckt"). The record is off unless the program was
// asked for it; a count is then one test of a flag, so the places may count
// on every frame.

#include <map>
#include <string>
#include <utility>

// Names the file the program writes the record to as it ends.
inline constexpr const char* usage_report_variable = "VELMORA_USAGE_REPORT";

class usage_record_c {
public:
  using key_t = std::pair<std::string, std::string>;

  static void Enable(bool _enabled);
  static bool IsEnabled() { return enabled; }

  // The texts are copied; counting may happen on any thread (the sound
  // streams refill on their own).
  static void Count(const char* _group, const char* _name)
  {
    if (enabled)
      Add(_group, _name);
  }

  static std::map<key_t, long> GetCounts();
  // The sum of the group's counts: whether a step counted anything of it.
  static long GetGroupTotal(const char* _group);
  // One line per entry, "<group> <name> <count>", in the order of the keys.
  static std::string Describe();
  // Writes Describe to the file; false when it cannot be written.
  static bool Save(const char* _path);
  static void Clear();

private:
  static void Add(const char* _group, const char* _name);

  static inline bool enabled = false;
};
