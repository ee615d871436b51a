#pragma once

// Other C allocators a player's system may load ahead of the program
// (LD_PRELOAD): the ones Debian ships.

#include <filesystem>
#include <string>

namespace velmora_test {

inline constexpr const char* preloaded_allocators[] = {"libjemalloc.so.2", "libtcmalloc_minimal.so.4"};

// The library's file beside the C library's own; empty, with why in _why,
// where a process of this build cannot run with it preloaded or it is not
// installed.
std::filesystem::path FindPreloadedAllocator(const char* _name, std::string& _why);

} // namespace velmora_test
