#pragma once

#include <filesystem>
#include <optional>

namespace velmora_test {

// The shared public test files (conformance vectors); empty when this
// machine has none, so the caller can skip with a message.
std::optional<std::filesystem::path> SharedTestData(const char* _sub_folder);

// The checkout's top folder, where the game's data tree ("data") and its
// bindings file ("actions.accfg") are.
std::filesystem::path CheckoutFolder();

// A fresh, empty temporary folder removed when the object goes away.
class temp_folder_c {
public:
  temp_folder_c();
  ~temp_folder_c();
  temp_folder_c(const temp_folder_c&) = delete;
  temp_folder_c& operator=(const temp_folder_c&) = delete;

  const std::filesystem::path& Path() const { return path; }

private:
  std::filesystem::path path;
};

} // namespace velmora_test
