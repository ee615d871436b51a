#pragma once

// The usage record switched on for one test and left off and empty after
// it, whatever the test did, so that counts never leak between tests.

#include "foundation/usage_record.h"

namespace velmora_test {

class usage_recording_c {
public:
  usage_recording_c()
  {
    usage_record_c::Clear();
    usage_record_c::Enable(true);
  }
  ~usage_recording_c()
  {
    usage_record_c::Enable(false);
    usage_record_c::Clear();
  }
  usage_recording_c(const usage_recording_c&) = delete;
  usage_recording_c& operator=(const usage_recording_c&) = delete;
};

// The count of "<group> <name>"; 0 for an entry never counted.
inline long UsageCount(const char* _group, const char* _name)
{
  const auto counts = usage_record_c::GetCounts();
  const auto found = counts.find({_group, _name});
  return found == counts.end() ? 0 : found->second;
}

} // namespace velmora_test
