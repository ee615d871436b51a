#include "platform/clock.h"

#include <ctime>

namespace {

class monotonic_clock_c : public clock_c {
public:
  int64 GetCounterFrequency() override
  {
    timespec resolution;
    return clock_getres(CLOCK_MONOTONIC, &resolution) == 0 ? 1000000000 : 0;
  }

  int64 ReadCounter() override
  {
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
      return 0;
    return int64(now.tv_sec) * 1000000000 + now.tv_nsec;
  }

  uint32 ReadMilliseconds() override
  {
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0 && clock_gettime(CLOCK_REALTIME, &now) != 0)
      return 0;
    return uint32(uint64(now.tv_sec) * 1000 + uint64(now.tv_nsec) / 1000000);
  }
};

} // namespace

clock_c& clock_c::System()
{
  static monotonic_clock_c clock;
  return clock;
}
