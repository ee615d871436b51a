#pragma once

#include <filesystem>

#include "platform/registry_store.h"
#include "support/test_data.h"

namespace velmora_test {

// Points the current user's settings store at a fresh temporary folder for
// the object's lifetime, so that no test reads or writes the real one.
class temporary_registry_c {
public:
  temporary_registry_c() { registry_store_c::SetCurrentUserFolder(folder.Path()); }
  ~temporary_registry_c() { registry_store_c::SetCurrentUserFolder({}); }
  temporary_registry_c(const temporary_registry_c&) = delete;
  temporary_registry_c& operator=(const temporary_registry_c&) = delete;

  registry_store_c& Store() { return registry_store_c::CurrentUser(); }
  const std::filesystem::path& Folder() const { return folder.Path(); }

private:
  temp_folder_c folder;
};

} // namespace velmora_test
