#pragma once

// What the benchmarks that run the whole game share: the headless
// environment they run it in, and the machine's load for their reports.

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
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

// A folder of the run's own under the system's temporary folder, named
// after _prefix; removed with the object.
class temporary_folder_c {
public:
  explicit temporary_folder_c(const char* _prefix)
  {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(_prefix) + "_XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot create a temporary folder");
    path = pattern;
  }
  ~temporary_folder_c()
  {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  temporary_folder_c(const temporary_folder_c&) = delete;
  temporary_folder_c& operator=(const temporary_folder_c&) = delete;

  std::filesystem::path path;
};
