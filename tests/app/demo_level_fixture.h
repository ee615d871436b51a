#pragma once

// A level in a working folder that links the checkout's own data tree, so
// that the program's data is read as it ships while the test's own files
// stay out of the checkout.
//
// Runs alone (its CTest entry sets VELMORA_DEMO_DATA_ALONE): the level
// fixtures of the other tests put stand-in classes in the process-wide
// object factory, where the program's own actors must be instead.

#include "mission_fixture.h"

#include "actors/class_table.h"
#include "support/disk_tree.h"

#include <cstdlib>
#include <filesystem>

namespace velmora_test {

class demo_level_fixture : public mission_fixture {
protected:
  void SetUp() override
  {
    if (std::getenv("VELMORA_DEMO_DATA_ALONE") == nullptr)
      GTEST_SKIP() << "runs in its own process (see the demo data entries of tests/CMakeLists.txt)";
    // Before the fixture's stand-ins, so that the level makes the real actors.
    RegisterGameObjectClasses();
    mission_fixture::SetUp();
    set_up = true;
    checkout_data = CheckoutFolder() / "data";
    if (!std::filesystem::exists(checkout_data / "objects"))
      GTEST_SKIP() << "the demo data is not generated: build the target demo_data";
    LinkCheckoutData();
  }

  void TearDown() override
  {
    if (set_up)
      mission_fixture::TearDown();
  }

  // Whether SetUp readied the fixture, so that a derived fixture may go on
  // with its own back ends.
  bool IsReady() const { return set_up && !IsSkipped() && !HasFatalFailure(); }

  // Plays the demo mission of the script as a new career's first, through
  // its first frames; false, with a failure, when the level did not load.
  bool StartMission(const char* _script)
  {
    application->GetProgress().mission = 0;
    application->GetProgress().progress = 0;
    application->SwitchState(MakeClassId("level"), _script);
    if (application->GetCurrentState() != level.get()) {
      ADD_FAILURE() << "the mission " << _script << " did not load";
      return false;
    }
    for (int frame = 0; frame < 5; ++frame)
      level->Tick(start_time);
    return true;
  }

  // The level's working folder gets the checkout's data tree by links. The
  // fade scene stays the fixture's while the tree has none of its own.
  void LinkCheckoutData()
  {
    namespace fs = std::filesystem;
    const fs::path data = folder.Path() / "data";
    const bool own_fade = fs::exists(checkout_data / "hud" / "fade.lws");
    for (const fs::directory_entry& entry : fs::directory_iterator(checkout_data)) {
      const fs::path target = data / entry.path().filename();
      if (entry.path().filename() == "hud" && !own_fade) {
        for (const fs::directory_entry& file : fs::directory_iterator(entry.path()))
          CopyIntoTree(file.path(), target / file.path().filename());
        continue;
      }
      fs::remove_all(target);
      CopyIntoTree(entry.path(), target);
    }
  }

  std::filesystem::path checkout_data;
  bool set_up = false;
};

} // namespace velmora_test
