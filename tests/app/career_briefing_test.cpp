// The career page's briefing, whatever its file holds.
#include "menu_state_fixture.h"

#include "foundation/file_error.h"
#include "foundation/memory_ceiling.h"
#include "menu/text_window_control.h"
#include "support/disk_tree.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {

class CareerBriefing : public velmora_test::menu_state_fixture {
protected:
  void Configure() override
  {
    // A copy of the data tree, whose first briefing the test replaces.
    std::filesystem::remove("data");
    velmora_test::CopyIntoTree(velmora_test::CheckoutFolder() / "data", "data");
  }

  static constexpr const char* briefing = "data/menu/text_files/mission01.txt";
};

// A briefing of up to a megabyte opens with the page; one past it is
// refused before it is read, with a file error that names it, however large
// it is.
TEST_F(CareerBriefing, ABriefingPastItsBoundIsRefusedNamingIt)
{
  constexpr uint64 mib = uint64(1) << 20;
  std::string words;
  while (words.size() < mib)
    words += "Fly north over the valley and through the rings.\n";
  words.resize(mib);
  struct case_t {
    const char* what;
    std::string text;
    // A file this large of no bytes, taking no disk, when text is empty.
    uint64 sparse;
    bool refused;
  };
  const case_t cases[] = {
      {"the most a briefing may hold", words, 0, false},
      {"a byte more", words + "x", 0, true},
      {"hundreds of megabytes", "", 256 * mib, true},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(briefing, std::ios::binary | std::ios::trunc) << c.text;
    if (c.sparse != 0)
      std::filesystem::resize_file(briefing, c.sparse);
    const size_t held = memory_ceiling_c::GetHeld();
    memory_ceiling_c::ResetPeak();
    try {
      menu->ShowMissionDescription(0);
      EXPECT_FALSE(c.refused);
    } catch (const file_error_c& _error) {
      EXPECT_TRUE(c.refused) << _error.what();
      EXPECT_STREQ(_error.path.GetData(), "data\\menu\\text_files\\mission01.txt");
      EXPECT_EQ(_error.GetCause(), file_error_c::cause_invalid_data);
    }
    // Nothing past the bound is loaded.
    EXPECT_LT(memory_ceiling_c::GetPeak() - held, 64 * mib);
  }

  // The page opens on the largest briefing.
  std::ofstream(briefing, std::ios::binary | std::ios::trunc) << words;
  Click(0.5f, 0.425f);
  Run(0.6f);
  EXPECT_EQ(CurrentMenu(), "Career");
  auto* description = dynamic_cast<text_window_control_c*>(Menu("Career")->GetControl("Desc"));
  ASSERT_NE(description, nullptr);
  ASSERT_GT(description->GetRows().size(), 1000u);
  EXPECT_EQ(description->GetRows()[0].GetStdString().substr(0, 9), "Fly north");
}

} // namespace
