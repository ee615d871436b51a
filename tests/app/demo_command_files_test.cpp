// The level's command files of the demo data, each damaged in one line and
// read as a mission reads them: the refusal names the file and the line,
// whatever reads it (the level, a command of the mission script, an object
// the script makes, the weapon or the shot the object makes).

#include "demo_level_fixture.h"

#include "support/disk_tree.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using demo_command_files_test = velmora_test::demo_level_fixture;

std::string ReadText(const std::filesystem::path& _path)
{
  std::ifstream file(_path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST_F(demo_command_files_test, ARefusedCommandNamesItsFileAndLine)
{
  struct damage_t {
    const char* reader;
    const char* file;  // in the data tree
    const char* line;  // its text, and what it becomes
    const char* damaged;
    const char* told;  // after "<file>:<line>: "
  };
  const damage_t damages[] = {
      {"level constants", "common/common_params.txt", "min_dispersion 1", "min_dispersion", "Parameter not found!"},
      {"type file", "common/weapon_params.txt", "float mass 10", "float mass", "Parameter not found!"},
      {"object parameters", "common/usrplane.txt", "weapon_slot 0 gun", "weapon_slot 0", "Parameter not found!"},
      {"object parameters an #include reads", "common/usrplane_airframe.txt", "start_shield 100", "start_shield",
       "Parameter not found!"},
      {"weapon file", "common/user_laser.txt", "range 600", "range", "Parameter not found!"},
      {"weapon file, a value refused", "common/user_laser.txt", "charging_stage 0.15 lbul", "charging_stage 0.15",
       "Charging stage without a projectile type"},
      {"shot file", "common/laser_bolt.txt", "add_explosion data\\objects\\impact.k7s", "add_explosion",
       "Parameter not found!"},
      {"HUD file", "hud/hud.txt", "add_hud_layer data\\hud\\hud_main.lws", "add_hud_layer", "Parameter not found!"},
      {"HUD file, a number refused", "hud/hud.txt", "add_sight data\\hud\\sight.lwo 0", "add_sight data\\hud\\sight.lwo -1",
       "add_sight: slot -1 out of range"},
  };
  // The level reads its constants and types; the script the HUD, the
  // player's plane with its weapons, and a laser shot.
  const std::string script = "HUD(\"data\\\\hud\\\\hud.txt\")\n"
                             "user = CreateObject('usrplane', 'demo', {0, 300, 0}, {0, 0, 0})\n"
                             "ReserveObjects('bullet', 'lbul', 1)\n";
  Start(script);
  ASSERT_EQ(application->GetCurrentState(), level.get()) << "the undamaged data does not load";
  for (const damage_t& damage : damages) {
    SCOPED_TRACE(damage.reader);
    const std::filesystem::path path = folder.Path() / "data" / damage.file;
    const std::string original = ReadText(path);
    const size_t at = original.find(damage.line);
    ASSERT_NE(at, std::string::npos) << damage.line << " is no line of " << damage.file;
    std::string text = original;
    text.replace(at, std::string(damage.line).size(), damage.damaged);
    velmora_test::WriteFile(path, text);
    std::string told;
    try {
      Start(script);
    } catch (const std::exception& _error) {
      told = _error.what();
    }
    velmora_test::WriteFile(path, original);
    std::string name = std::string("data\\") + damage.file;
    std::replace(name.begin(), name.end(), '/', '\\');
    const int line = int(std::count(original.begin(), original.begin() + std::ptrdiff_t(at), '\n')) + 1;
    EXPECT_NE(told.find(name + ":" + std::to_string(line) + ": " + damage.told), std::string::npos) << told;
  }
}

} // namespace
