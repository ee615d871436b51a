#pragma once

#include <cstddef>
#include <fstream>
#include <string>

namespace velmora_test {

// The peak of the process's resident memory since it was last reset
// (MarkPeak), as the kernel keeps it; 0 where the system does not keep it.
inline size_t ReadPeakResident()
{
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0)
      return size_t(std::stoull(line.substr(6))) << 10;
  return 0;
}

// Sets the peak back to the resident size now; false where the system does
// not let it be.
inline bool MarkPeak()
{
  std::ofstream clear("/proc/self/clear_refs");
  return bool(clear << "5");
}

} // namespace velmora_test
