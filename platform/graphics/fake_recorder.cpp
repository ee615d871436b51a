/*
 * Appends calls to one list in the order made and answers counts by scanning it, so a call made to
 * fail is still recorded and counted.
 */
#include "platform/graphics/fake_recorder.h"

#include <algorithm>

bool fake_recorder_c::Record(const char* _name, std::vector<uint64> _args)
{
  calls.push_back({_name, std::move(_args)});
  return failing.count(calls.back().name) == 0;
}

size_t fake_recorder_c::Count(const std::string& _name) const
{
  return size_t(std::count_if(calls.begin(), calls.end(), [&](const fake_call_t& _call) { return _call.name == _name; }));
}

size_t fake_recorder_c::Count(const std::string& _name, const std::vector<uint64>& _args) const
{
  return size_t(std::count_if(calls.begin(), calls.end(), [&](const fake_call_t& _call) {
    // The size test guards std::equal, which reads as many elements from the call as _args holds;
    // an empty _args matches on the name alone.
    return _call.name == _name && _call.args.size() >= _args.size() && std::equal(_args.begin(), _args.end(), _call.args.begin());
  }));
}
