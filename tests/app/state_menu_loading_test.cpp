// The loading screen of the front end: how many pictures it presents while
// the menus load, over a fake graphics adapter that counts the presents.
#include "menu_state_fixture.h"

#include "menu/menu_manager.h"
#include "platform/graphics/fake_device.h"
#include "renderer/d3d_renderer.h"

namespace {

using velmora_test::menu_state_fixture;

class StateMenuLoading : public menu_state_fixture {
protected:
  void Configure() override
  {
    d3d_renderer_c::SetAdapterFactory([adapter = adapter] { return adapter; });
  }
  void TearDown() override
  {
    menu_state_fixture::TearDown();
    d3d_renderer_c::SetAdapterFactory({});
  }

  // The presents of one more entry into the front end, with the clock
  // moving on by _step at each reading.
  size_t PresentsOfAnEntry(double _step)
  {
    application->SwitchState(MakeClassId("level"), "");
    const size_t before = adapter->GetRecorder().Count("Present");
    clock.step_per_read = _step;
    application->SwitchState(MakeClassId("menu"), "");
    clock.step_per_read = 0.0;
    return adapter->GetRecorder().Count("Present") - before;
  }

  // The incremental loads the front end's menu list takes.
  size_t ListSteps()
  {
    menu_manager_c manager(application->GetRenderer(), nullptr);
    size_t steps = 1;
    while (manager.Load(state_menu_c::menu_list_path, 1) < 1.0f)
      ++steps;
    return steps;
  }

  std::shared_ptr<fake_adapter_c> adapter = std::make_shared<fake_adapter_c>();
};

TEST_F(StateMenuLoading, PresentsNoMorePicturesThanTheClockAllows)
{
  ASSERT_EQ(application->GetCurrentState(), menu.get());
  const size_t steps = ListSteps();
  ASSERT_GT(steps, 2u);
  // A standing clock: the first picture and the last (the animation's end).
  EXPECT_EQ(PresentsOfAnEntry(0.0), 2u);
  // Steps slower than the interval between pictures all show.
  EXPECT_EQ(PresentsOfAnEntry(state_menu_c::loading_frame_interval * 1.5), steps);
  // Steps of three quarters of it: every other one shows, and the last.
  EXPECT_EQ(PresentsOfAnEntry(state_menu_c::loading_frame_interval * 0.75), steps / 2 + 1);
  // Either way the front end is whole and on its main page.
  Run(1.0f);
  EXPECT_EQ(menu->GetPage(), state_menu_c::page_main);
  EXPECT_EQ(CurrentMenu(), "main");
}

} // namespace
