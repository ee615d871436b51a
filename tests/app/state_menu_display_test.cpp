// The resolution list of the options page and the display modes of the
// settings, over a graphics adapter whose modes the test chooses.
#include "menu_state_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/settings.h"
#include "app/system.h"
#include "menu/list_box_control.h"
#include "platform/graphics/fake_device.h"
#include "renderer/d3d_error.h"
#include "renderer/d3d_renderer.h"

namespace {

using velmora_test::menu_state_fixture;

gfx_display_mode_t Mode(uint _width, uint _height, uint _rate, bool _32_bits = true)
{
  return {_width, _height, _rate, _32_bits ? gfx_format_e::x8r8g8b8 : gfx_format_e::r5g6b5};
}

class StateMenuDisplay : public menu_state_fixture {
protected:
  void Configure() override
  {
    adapter->modes = {Mode(640, 480, 60),  Mode(800, 600, 60),   Mode(800, 600, 75),    Mode(800, 600, 85),
                      Mode(800, 600, 60, false), Mode(1024, 768, 60), Mode(1280, 1024, 60), Mode(1280, 960, 60),
                      Mode(320, 240, 60),  Mode(1280, 720, 60)};
    d3d_renderer_c::SetAdapterFactory([adapter = adapter] { return adapter; });
    StoreMode(800, 600);
  }
  static void StoreMode(int _width, int _height)
  {
    settings_c stored;
    stored.Load();
    stored.options.width = _width;
    stored.options.height = _height;
    stored.options.bits_per_pixel = 32;
    stored.Save();
  }
  void TearDown() override
  {
    menu_state_fixture::TearDown();
    d3d_renderer_c::SetAdapterFactory({});
  }

  std::vector<std::string> Rows()
  {
    auto* list = dynamic_cast<list_box_control_c*>(Menu("Options")->GetControl("resolution"));
    std::vector<std::string> rows;
    if (list)
      for (const string_c& item : list->GetItems())
        rows.push_back(item.GetStdString());
    return rows;
  }

  const fake_call_t& LastCall(const std::string& _name) const
  {
    const std::vector<fake_call_t>& calls = adapter->GetRecorder().GetCalls();
    const auto last = std::find_if(calls.rbegin(), calls.rend(), [&](const fake_call_t& _call) { return _call.name == _name; });
    return *last;
  }

  std::shared_ptr<fake_adapter_c> adapter = std::make_shared<fake_adapter_c>();
};

TEST_F(StateMenuDisplay, OffersEachFourByThreeSizeOnceIn32Bits)
{
  std::vector<d3d_display_config_c> modes;
  menu->FillResolutionList(modes);
  ASSERT_EQ(modes.size(), 4u);
  EXPECT_EQ(modes[1], d3d_display_config_c(800, 600, 32, 60));  // the lowest rate stays
  menu->ShowOptions();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"640x480x32bpp ", "800x600x32bpp ", "1024x768x32bpp ",
                                              "1280x960x32bpp "}));
  EXPECT_EQ(menu->GetResolutionIndex(), 1);
}

TEST_F(StateMenuDisplay, ANewResolutionRebuildsTheRendererAndTheFrontEnd)
{
  menu_state_fixture::Click(0.5f, 0.495f);  // "Options"
  ASSERT_EQ(menu->GetPage(), state_menu_c::page_options);
  Run(0.6f);
  // A rebuilt renderer shows as a new device of the adapter, not as a new
  // address: the allocator may hand the freed one out again.
  const fake_recorder_c& calls = adapter->GetRecorder();
  const size_t devices = calls.Count("CreateDevice");

  // The row of the current mode again changes nothing.
  Menu("Options")->ControlSetState("resolution", 1);
  Frame();
  Frame();
  EXPECT_EQ(calls.Count("CreateDevice"), devices);

  Menu("Options")->ControlSetState("resolution", 2);
  Frame();
  Frame();
  ASSERT_EQ(calls.Count("CreateDevice"), devices + 1);
  const fake_call_t& created = LastCall("CreateDevice");
  ASSERT_EQ(created.args.size(), 3u);
  EXPECT_EQ(created.args[1], 1024u);
  EXPECT_EQ(created.args[2], 768u);
  EXPECT_EQ(application->GetRenderer(), application->GetSystem()->GetRenderer());
  ASSERT_NE(adapter->GetChangedMode(), nullptr);
  EXPECT_EQ(adapter->GetChangedMode()->width, 1024u);
  EXPECT_EQ(application->GetSettings()->options.width, 1024);
  settings_c stored;
  stored.Load();
  EXPECT_EQ(stored.options.height, 768);
  // The front end came back, loaded anew, on its main page.
  EXPECT_EQ(application->GetCurrentState(), menu.get());
  Run(1.0f);
  EXPECT_EQ(menu->GetPage(), state_menu_c::page_main);
  EXPECT_EQ(CurrentMenu(), "main");
}

// The display runs in a mode the list does not offer (a 1280x1024 desktop
// that offers 4:3 modes too): no row is chosen, and a click on the first
// row changes the mode to it.
class CurrentModeNotListed : public StateMenuDisplay {
protected:
  void Configure() override
  {
    StateMenuDisplay::Configure();
    StoreMode(1280, 1024);
  }
};

TEST_F(CurrentModeNotListed, ChoosesNoRowAndTheFirstRowChangesTheMode)
{
  menu_state_fixture::Click(0.5f, 0.495f);  // "Options"
  ASSERT_EQ(menu->GetPage(), state_menu_c::page_options);
  Run(0.6f);
  ASSERT_EQ(application->GetSettings()->options.width, 1280);
  EXPECT_EQ(menu->GetResolutionIndex(), -1);
  EXPECT_EQ(Menu("Options")->ControlGetInt("resolution"), -1);
  // Frames without a click change nothing.
  const fake_recorder_c& calls = adapter->GetRecorder();
  const size_t devices = calls.Count("CreateDevice");
  Frame();
  Frame();
  ASSERT_EQ(calls.Count("CreateDevice"), devices);

  Menu("Options")->ControlSetState("resolution", 0);
  Frame();
  Frame();
  ASSERT_EQ(calls.Count("CreateDevice"), devices + 1);
  EXPECT_EQ(application->GetSettings()->options.width, 640);
  EXPECT_EQ(application->GetSettings()->options.height, 480);
  ASSERT_NE(adapter->GetChangedMode(), nullptr);
  EXPECT_EQ(adapter->GetChangedMode()->width, 640u);
}

// A stored mode the display cannot take no longer ends every start: the
// desktop mode is used, and the options follow it.
class StoredModeFallsBack : public StateMenuDisplay {
protected:
  void Configure() override
  {
    StateMenuDisplay::Configure();
    StoreMode(1600, 1200);
    ::testing::internal::CaptureStderr();
  }
};

TEST_F(StoredModeFallsBack, ToTheDesktopMode)
{
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("1600x1200x32"), std::string::npos) << log;
  // The window is full screen in the desktop's own mode, as in any other.
  ASSERT_NE(adapter->GetChangedMode(), nullptr);
  EXPECT_EQ(adapter->GetChangedMode()->width, adapter->desktop_mode.width);
  EXPECT_EQ(adapter->GetChangedMode()->height, adapter->desktop_mode.height);
  EXPECT_EQ(menu->GetPage(), state_menu_c::page_main);
  EXPECT_NE(application->GetSettings()->options.width, 1600);
}

} // namespace
