/*
 * Looks through the process's memory map for loaded graphics libraries and pins each by its path,
 * so that a later unload leaves it in place.
 */
#include "support/graphics_libraries.h"

#include <dlfcn.h>

#include <fstream>
#include <string>

namespace velmora_test {

void KeepGraphicsLibrariesLoaded()
{
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const size_t path = line.find('/');
    if (path == std::string::npos)
      continue;
    const std::string file = line.substr(path);
    // RTLD_NOLOAD loads nothing new; it lets RTLD_NODELETE be set on a library already there.
    if (file.find("/dri/") != std::string::npos || file.find("libgallium") != std::string::npos ||
        file.find("libLLVM") != std::string::npos || file.find("_mesa") != std::string::npos ||
        file.find("libglapi") != std::string::npos)
      dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }
}

} // namespace velmora_test
