/*
 * Finds the shared test files through an environment variable, and gives tests folders of their
 * own under the system's temporary directory.
 */
#include "support/test_data.h"

#include <cstdlib>
#include <random>
#include <string>

namespace velmora_test {

std::optional<std::filesystem::path> SharedTestData(const char* _sub_folder)
{
  const char* root = std::getenv("VELMORA_TESTDATA");
  if (!root || !*root)
    return std::nullopt;
  std::filesystem::path folder = std::filesystem::path(root) / _sub_folder;
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error))
    return std::nullopt;
  return folder;
}

temp_folder_c::temp_folder_c()
{
  std::random_device device;
  std::filesystem::path base = std::filesystem::temp_directory_path();
  // A name already taken makes create_directory return false and another number is drawn; any
  // other failure throws.
  for (;;) {
    path = base / ("velmora-test-" + std::to_string(device()));
    if (std::filesystem::create_directory(path))
      break;
  }
}

temp_folder_c::~temp_folder_c()
{
  // The error code keeps a failed removal from throwing out of the destructor.
  std::error_code error;
  std::filesystem::remove_all(path, error);
}

std::filesystem::path CheckoutFolder()
{
  return VELMORA_SOURCE_DIR;
}

} // namespace velmora_test
