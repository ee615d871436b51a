// The front end over hostile data trees: held under the game's memory
// ceiling as a mission is, its counts bounded, and every refusal naming the
// menu file (and the line) that caused it.
#include "menu_state_fixture.h"

#include "foundation/file_error.h"
#include "foundation/memory_ceiling.h"
#include "menu/any_menu.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr size_t mib = size_t(1) << 20;

void Write(const fs::path& _path, const std::string& _text)
{
  std::ofstream(_path, std::ios::binary | std::ios::trunc) << _text;
}

std::string Read(const fs::path& _path)
{
  std::ifstream file(_path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string Repeat(const std::string& _line, size_t _count)
{
  std::string text;
  for (size_t i = 0; i < _count; ++i)
    text += _line;
  return text;
}

// The checkout's data as a copy the test may change (the files a tree holds
// must lie inside it), the menu entered once from it as it is.
class StateMenuMemory : public velmora_test::menu_state_fixture {
protected:
  void Configure() override
  {
    const fs::path data = velmora_test::CheckoutFolder() / "data";
    fs::remove("data");
    fs::copy(data, "data", fs::copy_options::recursive);
  }

  void TearDown() override
  {
    menu_state_fixture::TearDown();
    memory_ceiling_c::SetGameLimits(saved);
  }

  // Enters the front end anew from the data as it is now: the error's text,
  // or "" when it entered.
  template <typename error_t>
  std::string EnterError()
  {
    application->SwitchState(MakeClassId("level"), "");
    return EnterAgainError<error_t>();
  }
  // The same, from the level state.
  template <typename error_t>
  std::string EnterAgainError()
  {
    try {
      application->SwitchState(MakeClassId("menu"), "");
    } catch (const error_t& _error) {
      return _error.what();
    }
    return std::string();
  }

  // What an entry into the untouched front end takes at its peak.
  size_t EntryPeak()
  {
    application->SwitchState(MakeClassId("level"), "");
    const size_t before = memory_ceiling_c::GetHeld();
    memory_ceiling_c::ResetPeak();
    application->SwitchState(MakeClassId("menu"), "");
    return memory_ceiling_c::GetPeak() - before;
  }

  memory_ceiling_c::limits_t saved = memory_ceiling_c::GetGameLimits();
};

// A file past a count the front end bounds, and the file and line named.
struct hostile_count_t {
  const char* name;
  std::function<void()> write;
  const char* message;
};

void PrintTo(const hostile_count_t& _hostile, std::ostream* _out)
{
  *_out << _hostile.name;
}

class StateMenuHostileCounts : public StateMenuMemory, public ::testing::WithParamInterface<hostile_count_t> {};

TEST_P(StateMenuHostileCounts, AreRefusedNamingTheFileAndTheLine)
{
  const hostile_count_t& hostile = GetParam();
  hostile.write();
  const std::string error = EnterError<file_error_c>();
  EXPECT_EQ(error.rfind(hostile.message, 0), 0u) << hostile.name << ": " << error;
}

std::string MainWithButtons(size_t _count, const char* _file)
{
  std::string page = "StringTableFile data\\menu\\text_files\\strings.txt\n";
  for (size_t i = 0; i < _count; ++i)
    page += "ButtonControl B" + std::to_string(i) + " " + _file + " x=0.4 y=0.4 w=0.2 h=0.05 text=0\n";
  return page;
}

INSTANTIATE_TEST_SUITE_P(
    Front, StateMenuHostileCounts,
    ::testing::Values(
        hostile_count_t{"buttons on the main page",
                        [] {
                          Write("data/menu/menus/main.txt",
                                MainWithButtons(any_menu_c::most_controls + 1, "data\\menu\\controls\\button.txt"));
                        },
                        "data\\menu\\menus\\main.txt:130: more than 128 controls on one page"},
        hostile_count_t{"a bad font height",
                        [] {
                          std::string button = Read("data/menu/controls/button.txt");
                          button.replace(button.find("height=14"), 9, "height=-3");
                          Write("data/menu/controls/button.txt", button);
                        },
                        "data\\menu\\controls\\button.txt:7: Could not create font \"Arial\" of height -3"},
        // Each of three pages asks for 100 sizes: the display's fonts run
        // out on the third.
        hostile_count_t{"font sizes",
                        [] {
                          const std::string button = Read("data/menu/controls/button.txt");
                          for (int page = 0; page < 3; ++page) {
                            std::string text = "StringTableFile data\\menu\\text_files\\strings.txt\n";
                            for (int i = 0; i < 100; ++i) {
                              const std::string number = std::to_string(page * 100 + i);
                              const std::string name = std::string("s").append(number).append(".txt");
                              std::string sized = button;
                              sized.replace(sized.find("height=14"), 9,
                                            std::string("height=").append(std::to_string(20 + page * 100 + i)));
                              Write("data/menu/controls/" + name, sized);
                              text += "ButtonControl B" + std::to_string(i) + " data\\menu\\controls\\" + name +
                                      " x=0.4 y=0.4 w=0.2 h=0.05 text=0\n";
                            }
                            Write("data/menu/menus/sizes" + std::to_string(page) + ".txt", text);
                          }
                          std::string list = Read("data/menu/all_menus.txt");
                          for (int page = 0; page < 3; ++page)
                            list.append("AddMenu S")
                                .append(std::to_string(page))
                                .append(" data\\menu\\menus\\sizes")
                                .append(std::to_string(page))
                                .append(".txt\n");
                          Write("data/menu/all_menus.txt", list);
                        },
                        "data\\menu\\controls\\s2"},
        hostile_count_t{"action names",
                        [] {
                          Write("data/menu/text_files/actions.txt",
                                Repeat("Nose up\n", state_menu_c::most_action_names + 1));
                        },
                        "data\\menu\\text_files\\actions.txt:1025: more than 1024 action names"}),
    [](const ::testing::TestParamInfo<hostile_count_t>& _info) {
      std::string name;
      for (const char* c = _info.param.name; *c != '\0'; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)))
          name += *c;
      return name;
    });

TEST_F(StateMenuMemory, StringTablesOfManyLinesAreRefusedUnderTheGamesCeiling)
{
  // Within the count of lines, but the six pages' tables take far more
  // than the ceiling leaves over what an entry takes.
  const size_t peak = EntryPeak();
  Write("data/menu/text_files/strings.txt", Repeat(std::string(100, 'a') + "\n", 16000));
  application->SwitchState(MakeClassId("level"), "");
  // Room too for what the loading scene's pictures ask for the driver.
  memory_ceiling_c::SetGameLimits({memory_ceiling_c::GetHeld() + peak + 4 * mib, saved.resident});
  const std::string error = EnterAgainError<memory_ceiling_error_c>();
  EXPECT_EQ(error.rfind("file \"data\\menu\\text_files\\strings.txt\": the game holds too much memory (more than ", 0),
            0u)
      << error;
  EXPECT_NE(error.find(" MiB in the menus)"), std::string::npos) << error;
}

TEST_F(StateMenuMemory, AFramePastTheCeilingNamesThePageShown)
{
  Click(0.5f, 0.565f);  // "Credits"
  Run(1.0f);
  ASSERT_EQ(CurrentMenu(), "Credits");
  std::string error;
  {
    const memory_ceiling_c::scope_c below({memory_ceiling_c::GetHeld() / 2, 0});
    try {
      Frame();
    } catch (const memory_ceiling_error_c& _error) {
      error = _error.what();
    }
  }
  EXPECT_EQ(error.rfind("file \"data\\menu\\menus\\credits.txt\": the game holds too much memory", 0), 0u) << error;
}

} // namespace
