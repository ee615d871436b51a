#pragma once

// The record of calls made to a fake adapter, its devices and their
// resources, and the calls made to fail: the renderer's tests read what it
// asked of the device and inject the device's refusals.

#include "foundation/types.h"

#include <set>
#include <string>
#include <vector>

struct fake_call_t {
  std::string name;          // the operation, e.g. "SetRenderState"
  std::vector<uint64> args;  // its numbers: enum values, sizes, flags, float bits
};

class fake_recorder_c {
public:
  // Records the call; false when calls of this name have been made to fail.
  bool Record(const char* _name, std::vector<uint64> _args = {});

  const std::vector<fake_call_t>& GetCalls() const { return calls; }
  // Calls of this name, and of this name whose arguments begin with _args.
  size_t Count(const std::string& _name) const;
  size_t Count(const std::string& _name, const std::vector<uint64>& _args) const;
  void Clear() { calls.clear(); }

  // Every later call of this name fails, until Succeed.
  void Fail(const std::string& _name) { failing.insert(_name); }
  void Succeed(const std::string& _name) { failing.erase(_name); }

private:
  std::vector<fake_call_t> calls;
  std::set<std::string> failing;
};
