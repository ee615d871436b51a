#pragma once

// What the benchmarks that run the whole game share: the headless
// environment they run it in, and the machine's load for their reports.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

// Headless, software-rendered, silent; whatever the caller set stays.
inline void SetHeadlessEnvironment()
{
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  setenv("GALLIUM_DRIVER", "llvmpipe", 0);
}

// Other work on the machine slows the software renderer down: the reports
// name the load a run shared the cores with.
inline std::string ReadLoadAverage()
{
  std::ifstream file("/proc/loadavg");
  double one = 0.0, five = 0.0;
  file >> one >> five;
  char text[64];
  std::snprintf(text, sizeof(text), "%.1f (1 min), %.1f (5 min) on %u cores", one, five,
                std::thread::hardware_concurrency());
  return text;
}
