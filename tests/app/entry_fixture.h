#pragma once

// Runs the program's entry in this process, in a temporary working
// directory, with the test's renderer and input.

#include "app_fixture.h"
#include "support/disk_tree.h"

#include "app/entry.h"
#include "support/test_data.h"

#include <filesystem>

namespace velmora_test {

class entry_fixture : public app_fixture {
protected:
  void SetUp() override
  {
    app_fixture::SetUp();
    previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    // The menu state the program starts in reads the game's menus; the
    // tests write their other data beside them, not into the checkout.
    std::filesystem::create_directory("data");
    CopyIntoTree(CheckoutFolder() / "data" / "menu", "data/menu");
    // Without the bindings file the start warns in the debug file.
    std::filesystem::create_symlink(CheckoutFolder() / "actions.accfg", "actions.accfg");
    hooks.backends = &backends;
  }

  void TearDown() override
  {
    std::filesystem::current_path(previous);
    app_fixture::TearDown();
  }

  temp_folder_c folder;
  std::filesystem::path previous;
  program_hooks_t hooks;
};

} // namespace velmora_test
