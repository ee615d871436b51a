// The front end's command files damaged as a modder might leave them, read
// as the game enters its menus: a refused command names its file and line,
// and a command the menus do not know is told once for its file while the
// game goes on.
#include "menu_state_fixture.h"

#include "app/entry.h"
#include "foundation/command.h"
#include "foundation/command_file_error.h"
#include "foundation/file_error.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& _path)
{
  std::ifstream file(_path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void Write(const fs::path& _path, const std::string& _text)
{
  std::ofstream(_path, std::ios::binary | std::ios::trunc) << _text;
}

// The game's name of a file of the tree: "data\menu\menus\main.txt".
std::string GameName(const std::string& _file)
{
  std::string name = "data\\" + _file;
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

// The checkout's data as a copy the test may damage, the front end entered
// once from it as it is.
class StateMenuCommandFiles : public velmora_test::menu_state_fixture {
protected:
  void Configure() override
  {
    fs::remove("data");
    fs::copy(velmora_test::CheckoutFolder() / "data", "data", fs::copy_options::recursive);
  }

  // Replaces the first _line of the file by _damaged: the number of the
  // line, from 1; 0 when the file holds no such text.
  int Damage(const std::string& _file, const std::string& _line, const std::string& _damaged)
  {
    std::string text = Read("data/" + _file);
    const size_t at = text.find(_line);
    if (at == std::string::npos)
      return 0;
    const int line = int(std::count(text.begin(), text.begin() + std::ptrdiff_t(at), '\n')) + 1;
    text.replace(at, _line.size(), _damaged);
    Write("data/" + _file, text);
    return line;
  }

  // Enters the front end anew from the data as it is now, and lets its
  // main page fade in; the error that stopped it passes to the caller.
  void EnterAgain()
  {
    application->SwitchState(MakeClassId("level"), "");
    application->SwitchState(MakeClassId("menu"), "");
    Run(1.0f);
  }

  // The warnings of the menus' files that the debug file holds.
  static std::vector<std::string> UnknownCommandWarnings()
  {
    std::vector<std::string> lines;
    std::istringstream file(Read(debug_file_name));
    for (std::string line; std::getline(file, line);)
      if (line.find("unknown command") != std::string::npos)
        lines.push_back(line);
    return lines;
  }
};

TEST_F(StateMenuCommandFiles, ARefusedCommandNamesItsFileAndLine)
{
  struct damage_t {
    const char* reader;
    const char* file;
    const char* line;  // its text, and what it becomes
    const char* damaged;
    const char* told;  // after "<file>:<line>: "
    // The file as the game names it, where that is not the path in the
    // tree with backslashes.
    const char* name = nullptr;
  };
  const damage_t damages[] = {
      {"menu list", "menu/all_menus.txt", "AddMenu Credits data\\menu\\menus\\credits.txt", "AddMenu Credits",
       "Parameter not found!"},
      {"menu page", "menu/menus/main.txt", "ButtonControl Credits data\\menu\\controls\\button.txt",
       "ButtonControl Credits", "Parameter not found!"},
      {"menu page naming a missing control file", "menu/menus/main.txt",
       "ButtonControl Credits data\\menu\\controls\\button.txt", "ButtonControl Credits data\\menu\\controls\\gone.txt",
       "File does not exist"},
      {"control file", "menu/controls/button.txt", "BodyFile data\\menu\\gfx\\button.k7s", "BodyFile",
       "Parameter not found!"},
      {"tool tip's control file", "menu/controls/tool_tip.txt", "BodyFile data\\menu\\gfx\\tool_tip.k7s", "BodyFile",
       "Parameter not found!"},
      {"mission list", "menu/scripts/missions.txt", " script=data\\missions\\mission01.lua", "",
       "Parameter not found!", state_menu_c::mission_list_path},
  };
  for (const damage_t& damage : damages) {
    SCOPED_TRACE(damage.reader);
    const std::string original = Read(std::string("data/") + damage.file);
    const int line = Damage(damage.file, damage.line, damage.damaged);
    ASSERT_NE(line, 0) << damage.line << " is no line of " << damage.file;
    const std::string name = damage.name != nullptr ? damage.name : GameName(damage.file);
    try {
      EnterAgain();
      ADD_FAILURE() << "entered";
    } catch (const std::exception& _error) {
      EXPECT_EQ(_error.what(), name + ":" + std::to_string(line) + ": " + damage.told);
      // A handler finds the place without reading the text.
      const auto* place = dynamic_cast<const command_place_t*>(&_error);
      EXPECT_NE(place, nullptr);
      if (place != nullptr) {
        EXPECT_EQ(place->path.GetData(), name);
        EXPECT_EQ(place->line, line);
      }
    }
    Write(std::string("data/") + damage.file, original);
  }
  // The data whole again, the front end comes up.
  EnterAgain();
  EXPECT_EQ(CurrentMenu(), "main");
}

TEST_F(StateMenuCommandFiles, AMissingParameterStaysTheReadersError)
{
  ASSERT_NE(Damage("menu/controls/button.txt", "BodyFile data\\menu\\gfx\\button.k7s", "BodyFile"), 0);
  try {
    EnterAgain();
    ADD_FAILURE() << "entered";
  } catch (const command_error_c& _error) {
    EXPECT_STREQ(_error.command.GetData(), "BodyFile");
    EXPECT_STREQ(_error.parameter.GetData(), "1");
  }
  ASSERT_NE(Damage("menu/controls/button.txt", "BodyFile", "BodyFile data\\menu\\gfx\\gone.k7s"), 0);
  try {
    EnterAgain();
    ADD_FAILURE() << "entered";
  } catch (const file_error_c& _error) {
    EXPECT_EQ(_error.GetCause(), file_error_c::cause_does_not_exist);
    EXPECT_NE(std::string(_error.path.GetData()).find("gone.k7s"), std::string::npos) << _error.path.GetData();
  }
}

// The first unknown command of each file is told, with its file and line;
// later ones of the same file are not. The menus come up with what they
// know.
TEST_F(StateMenuCommandFiles, AnUnknownCommandIsToldOncePerFile)
{
  ASSERT_NE(Damage("menu/menus/main.txt", "ButtonControl Exit", "ButtonKontrol Exit"), 0);
  const int first = Damage("menu/menus/main.txt", "ButtonControl Options", "Buttoncontrole Options");
  ASSERT_NE(Damage("menu/menus/main.txt", "ButtonControl Credits", "Nonsense Credits"), 0);
  const int list = Damage("menu/all_menus.txt", "AddMenu Credits", "AddMenus Credits");
  ASSERT_NE(first, 0);
  ASSERT_NE(list, 0);
  EnterAgain();
  EXPECT_EQ(CurrentMenu(), "main");
  EXPECT_NE(Menu("main")->GetControl("Career"), nullptr);
  EXPECT_EQ(Menu("main")->GetControl("Options"), nullptr);
  EXPECT_EQ(Menu("Credits"), nullptr);
  // The list loads the main page before it reaches its own unknown command.
  const std::vector<std::string> expected = {
      "Velmora warning: data\\menu\\menus\\main.txt:" + std::to_string(first) +
          ": unknown command \"Buttoncontrole\" skipped; later unknown commands of the file are skipped untold",
      "Velmora warning: data\\menu\\all_menus.txt:" + std::to_string(list) +
          ": unknown command \"AddMenus\" skipped; later unknown commands of the file are skipped untold",
  };
  EXPECT_EQ(UnknownCommandWarnings(), expected);
}

// A page of nothing the menus know is an empty page, and says why.
TEST_F(StateMenuCommandFiles, APageOfGarbageIsToldAndTheGameGoesOn)
{
  Write("data/menu/menus/main.txt", std::string(40, '\x7f'));
  EnterAgain();
  EXPECT_EQ(CurrentMenu(), "main");
  EXPECT_TRUE(Menu("main")->GetControls().empty());
  const std::vector<std::string> warnings = UnknownCommandWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind("Velmora warning: data\\menu\\menus\\main.txt:1: unknown command \"\\x7f\\x7f", 0), 0u)
      << warnings[0];
  // Told bounded: a line of megabytes would not fill the terminal.
  EXPECT_LT(warnings[0].size(), 512u);
}

} // namespace
