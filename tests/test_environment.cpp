// Linked into every test executable: whether started by ctest, by hand or in
// a debugger, tests run without a display, a sound card or input devices, and
// find the shared test files.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

extern "C" const char* __lsan_default_options()
{
  // Mesa, SDL2 and OpenAL keep process-lifetime allocations; only those are
  // suppressed (see the file).
  return "suppressions=" VELMORA_LSAN_SUPPRESSIONS;
}

extern "C" const char* __asan_default_options()
{
  // The leak checker's exit pass walks the dynamic TLS it recorded; a graphics
  // or codec library that was loaded and unloaded again leaves a stale entry
  // there that crashes its tracer. Static TLS and every thread's stack are
  // still scanned.
  return "intercept_tls_get_addr=0";
}

namespace {

struct headless_environment_t {
  headless_environment_t()
  {
    // Never override what the caller chose.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    // llvmpipe's worker threads may still be winding down when the leak
    // checker stops the world at exit, which crashes its tracer; tests render
    // tiny images, so one rendering thread costs nothing.
    setenv("LP_NUM_THREADS", "0", 0);
    setenv("VELMORA_TESTDATA", VELMORA_DEFAULT_TESTDATA, 0);
    // Test files go to a folder of this process's own: ctest runs shards of
    // one binary side by side, and two of them writing the same fixture name
    // in a shared folder read each other's half-written files.
    const char* base = std::getenv("TEST_TMPDIR");
    if (base == nullptr || *base == '\0')
      base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/velmora_test_XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) {
      folder = pattern;
      setenv("TEST_TMPDIR", folder.c_str(), 1);
    }
  }
  ~headless_environment_t()
  {
    std::error_code ignored;
    if (!folder.empty())
      std::filesystem::remove_all(folder, ignored);
  }

  std::string folder;
} headless_environment;

} // namespace
