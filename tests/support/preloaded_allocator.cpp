/*
 * Finds a named allocator library by asking the loader which file holds abort and looking in that
 * file's directory.
 */
#include "support/preloaded_allocator.h"

#include "platform/c_heap.h"

#include <dlfcn.h>

#include <cstdlib>
#include <system_error>

namespace velmora_test {

std::filesystem::path FindPreloadedAllocator(const char* _name, std::string& _why)
{
  if (!IsCHeapCounted()) {
    _why = "AddressSanitizer owns the C allocator in this build, and runs with no other preloaded";
    return {};
  }
  Dl_info library{};
  std::error_code failed;
  if (dladdr(reinterpret_cast<void*>(&std::abort), &library) != 0 && library.dli_fname != nullptr) {
    const std::filesystem::path file = std::filesystem::path(library.dli_fname).parent_path() / _name;
    // The error_code form reports a failed lookup as false instead of throwing, so _why gets
    // filled.
    if (std::filesystem::is_regular_file(file, failed))
      return file;
  }
  _why = std::string(_name) + " is not installed here";
  return {};
}

} // namespace velmora_test
