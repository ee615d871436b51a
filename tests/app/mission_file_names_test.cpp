// Every file name a mission script gives, and every name the data files it
// reads give in turn, stays inside the game's tree: a name outside it fails
// as a missing file does, word for word, whether or not something exists
// there, so a script can neither read the disk nor find out what is on it.
#include "mission_fixture.h"

#include "foundation/file_error.h"
#include "support/disk_tree.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using velmora_test::mission_fixture;
using velmora_test::ProgramPath;

// Lua's spelling of a name inside single quotes.
std::string Quoted(const std::string& _name)
{
  std::string text;
  for (char character : _name) {
    if (character == '\0') {
      text += "\\0";
      continue;
    }
    if (character == '\\' || character == '\'')
      text += '\\';
    text += character;
  }
  return text;
}

// A command line with "%s" where the file name goes.
std::string Filled(const std::string& _pattern, const std::string& _name)
{
  const size_t at = _pattern.find("%s");
  return _pattern.substr(0, at) + Quoted(_name) + _pattern.substr(at + 2);
}

class mission_file_names_test : public mission_fixture {
protected:
  void SetUp() override
  {
    mission_fixture::SetUp();
    // Beside the working folder, where a climb out of it lands.
    const fs::path beside = folder.Path().parent_path();
    const std::string tag = "names_" + std::to_string(getpid());
    outside_present = beside / (tag + "_present.txt");
    outside_missing = beside / (tag + "_missing.txt");
    std::ofstream(outside_present, std::ios::binary) << type_file;
    // A folder to climb out of: the disk resolves a climb only through folders that exist.
    fs::create_directories(folder.Path() / "data" / "a");
    // Beside the data folder, in the working folder: what a checkout or an
    // installed game keeps there, each a type file that would register.
    for (const char* name : {"README.md", "CMakeLists.txt", ".git/HEAD", ".git/config", "foundation/path.cpp",
                             "quorvin.dbg"})
      WriteFile(name, type_file);
    // Links inside the data tree that lead out of it: to the folder beside
    // the working folder, to the root, and to one file beside it.
    fs::create_directories(folder.Path() / "data" / "mods");
    fs::create_directory_symlink(beside, folder.Path() / "data" / "mods" / "evil");
    fs::create_directory_symlink("/", folder.Path() / "data" / "mods" / "root");
    fs::create_symlink(outside_present, folder.Path() / "data" / "leak.txt");
    present_name = outside_present.filename().string();
    missing_name = outside_missing.filename().string();
  }

  void TearDown() override
  {
    std::error_code ignored;
    fs::remove(outside_present, ignored);
    mission_fixture::TearDown();
  }

  static constexpr const char* type_file = "type evnt\nparam a\n-- x = 1\n";

  struct name_pair_t {
    std::string present;
    std::string missing;
  };

  // Each way out of the tree, once to a file that exists and once to one
  // that does not.
  std::vector<name_pair_t> WaysOut() const
  {
    return {
        {"..\\" + present_name, "..\\" + missing_name},
        {"data\\..\\..\\" + present_name, "data\\..\\..\\" + missing_name},
        {"data\\a\\..\\..\\..\\" + present_name, "data\\a\\..\\..\\..\\" + missing_name},
        {ProgramPath(outside_present), ProgramPath(outside_missing)},
        {outside_present.string(), outside_missing.string()},
        {"\\etc\\passwd", "\\etc\\no_such_passwd"},
        {"/proc/self/environ", "/proc/self/no_such_environ"},
        {"README.md", "NO_README.md"},
        {".git\\HEAD", ".git\\NO_HEAD"},
        {"quorvin.dbg", "no_quorvin.dbg"},
        {"data\\..\\README.md", "data\\..\\NO_README.md"},
        {"DATA\\A\\..\\..\\.git\\HEAD", "DATA\\A\\..\\..\\.git\\NO_HEAD"},
        {"data\\mods\\evil\\" + present_name, "data\\mods\\evil\\" + missing_name},
        {"data\\mods\\root\\etc\\passwd", "data\\mods\\root\\etc\\no_passwd"},
        {"data\\leak.txt", "data\\no_leak.txt"},
    };
  }

  fs::path outside_present;
  fs::path outside_missing;
  std::string present_name;
  std::string missing_name;
};

constexpr const char* does_not_exist = "File does not exist";

// The commands that read a file they are given, each with its usual error
// for a file that is not there.
TEST_F(mission_file_names_test, CommandsTreatNamesOutsideTheTreeAsMissingFiles)
{
  const struct {
    const char* script;
    const char* usual_error;
  } commands[] = {
      {"RegisterTypes('%s')", does_not_exist},
      {"LoadSce('%s')", "Not found"},
      {"CreateObjectsFromSce('%s')", does_not_exist},
      {"CreateObjectsFromGeometry('%s', {0, 0, 0}, {0, 0, 0}, 1, 1)", does_not_exist},
      {"CreateVisual('%s', {0, 0, 0}, 1)", does_not_exist},
      {"CreateBackVisual('%s', {0, 0, 0}, 1)", does_not_exist},
      {"CreateMergedVisual('%s')", does_not_exist},
      {"Skybox(0, '%s')", does_not_exist},
      {"Planet('%s')", does_not_exist},
      {"PlanetAddSce('%s')", does_not_exist},
      {"StarsEffect('%s', 10)", does_not_exist},
      {"LoadingScreen('%s', 2)", does_not_exist},
  };
  for (const auto& command : commands) {
    const std::string inside = StartError(Filled(command.script, "data\\" + missing_name));
    const std::string script = command.script;
    EXPECT_EQ(inside, "data\\mission.lua:2: " + script.substr(0, script.find('(')) + ": " + command.usual_error) << script;
    for (const name_pair_t& names : WaysOut()) {
      const std::string present = StartError(Filled(command.script, names.present));
      const std::string missing = StartError(Filled(command.script, names.missing));
      EXPECT_EQ(present, inside) << command.script << " of " << names.present;
      EXPECT_EQ(missing, inside) << command.script << " of " << names.missing;
    }
  }
}

// A Lua string may hold a NUL byte, where a C string ends: every command
// that reads a file refuses such a name whole, as an invalid one, though the
// part before the NUL names a file that is there.
TEST_F(mission_file_names_test, CommandsRefuseANameHoldingANul)
{
  WriteFile("data/present.txt", type_file);
  const std::string name = std::string("data\\present.txt") + '\0' + ".png";
  const char* const commands[] = {
      "RegisterTypes('%s')",
      "LoadSce('%s')",
      "CreateObjectsFromSce('%s')",
      "CreateObjectsFromGeometry('%s', {0, 0, 0}, {0, 0, 0}, 1, 1)",
      "CreateVisual('%s', {0, 0, 0}, 1)",
      "CreateBackVisual('%s', {0, 0, 0}, 1)",
      "CreateMergedVisual('%s')",
      "Skybox(0, '%s')",
      "Planet('%s')",
      "PlanetAddSce('%s')",
      "StarsEffect('%s', 10)",
      "DustEffect('%s', 1, 1, 1, 1)",
      "LoadingScreen('%s', 2)",
      "HUD('%s')",
      "Music('%s', 1, 1)",
      "Talk(0, '%s', 1)",
      "PlayFX(0, 'point', '%s', 1)",
      "Play3DSound(0, '%s', 1, 1, 1)",
  };
  for (const char* command : commands) {
    const std::string script = command;
    try {
      Start(Filled(script, name));
      ADD_FAILURE() << command << " took the name";
    } catch (const file_error_c& error) {
      EXPECT_EQ(error.GetCause(), file_error_c::cause_invalid_path) << command;
      EXPECT_EQ(std::string(error.what()),
                "data\\mission.lua:2: " + script.substr(0, script.find('(')) + ": Invalid path")
          << command;
      EXPECT_STREQ(error.path.GetData(), "data\\present.txt\\x00.png") << command;
    } catch (const std::exception& error) {
      ADD_FAILURE() << command << ": " << error.what();
    }
  }
}

// A file inside the tree that names another file outside it: the type file
// includes one, and fails as when the included file is missing.
TEST_F(mission_file_names_test, DataFilesCannotNameFilesOutsideTheTreeEither)
{
  WriteFile("data/include.txt", "#include data\\" + missing_name + "\n");
  const std::string usual = StartError("RegisterTypes('data\\\\include.txt')");
  EXPECT_EQ(usual, std::string("data\\mission.lua:2: RegisterTypes: data\\include.txt:1: ") + does_not_exist);
  for (const name_pair_t& names : WaysOut()) {
    for (const std::string& name : {names.present, names.missing}) {
      WriteFile("data/include.txt", "#include " + name + "\n");
      EXPECT_EQ(StartError("RegisterTypes('data\\\\include.txt')"), usual) << name;
    }
  }
}

// A scene inside the data names its images from its own folder (its
// content path): a name that leads out of the data from there answers as a
// missing image does.
TEST_F(mission_file_names_test, ScenesCannotNameFilesBesideTheDataThroughTheirContentPath)
{
  const auto error_of_scene_naming = [&](const std::string& _image) {
    WriteFile("data/scenes/s.lws", "LWSC\n1\n\nBGImage " + _image + "\n");
    return StartError("CreateVisual('data\\\\scenes\\\\s.lws', {0, 0, 0}, 1)\nLoadingScreen('data\\\\scenes\\\\s.lws', 2)");
  };
  const std::string usual = error_of_scene_naming("no_such_image.png");
  const std::string names[] = {
      "../../README.md",       "../../NO_README.md",           "..\\..\\.git\\HEAD",
      "../../.git/NO_HEAD",    "../../../" + present_name,     "../../../" + missing_name,
      "data/mods/evil/" + present_name, "data/mods/evil/" + missing_name, "../mods/root/etc/passwd",
      "../leak.txt",
  };
  for (const std::string& name : names)
    EXPECT_EQ(error_of_scene_naming(name), usual) << name;
}

// The script named to the level comes from the mission list, a data file:
// it is confined like every other name.
TEST_F(mission_file_names_test, TheMissionScriptItselfStaysInsideTheTree)
{
  MakeLevel();
  std::ofstream(outside_present, std::ios::binary) << "loaded = 1\n";
  for (const name_pair_t& names : WaysOut()) {
    for (const std::string& name : {names.present, names.missing}) {
      try {
        application->SwitchState(MakeClassId("level"), name.c_str());
        ADD_FAILURE() << name << " was read";
      } catch (const file_error_c& error) {
        EXPECT_EQ(error.GetCause(), file_error_c::cause_does_not_exist) << name;
        EXPECT_STREQ(error.what(), does_not_exist) << name;
      }
      if (application->GetCurrentState() == level.get())
        application->SwitchState(MakeClassId("menu"), nullptr);
    }
  }
}

} // namespace
