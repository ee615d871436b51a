/*
 * Checks how controllers turn the state of keyboard, mouse and stick into action values, and how
 * they capture a new binding from live input. A value test binds actions through the fixture, sets
 * buttons or axes, steps the controllers with Update or RunFrames and reads the result by name. A
 * capture test calls BeginCapture first, then polls Capture after a change of input until it
 * returns true. Loops that press keys release them at the end of a case, so that no held key
 * carries over into the next.
 */
#include "input_fixture.h"

#include <utility>

namespace velmora_test {
namespace {

using controllers_actions = input_fixture_c;

TEST_F(controllers_actions, ButtonRampsUpAndCentresBack)
{
  // The last two figures are the centring time and the ramp time. 0.25 s of a 0.5 s ramp gives
  // 0.5, and 0.5 s of a 1 s centring brings 1.0 back down to 0.5.
  Bind({{"thrust up", input_guid_system_keyboard, key_space, false, 1.0f, 0.5f}});
  keyboard->SetButton(key_space, true);
  RunFrames(0.25f, 0.05f);
  EXPECT_NEAR(Value("thrust up"), 0.5f, 1e-5f);
  RunFrames(0.5f, 0.05f);
  EXPECT_FLOAT_EQ(Value("thrust up"), 1.0f);  // held longer than the ramp: clamped

  keyboard->SetButton(key_space, false);
  RunFrames(0.5f, 0.05f);
  EXPECT_NEAR(Value("thrust up"), 0.5f, 1e-5f);
  RunFrames(0.5f, 0.05f);
  EXPECT_FLOAT_EQ(Value("thrust up"), 0.0f);
  RunFrames(0.5f, 0.05f);
  EXPECT_FLOAT_EQ(Value("thrust up"), 0.0f);  // centring stops at 0
}

TEST_F(controllers_actions, PlainButtonFollowsThePress)
{
  // No times are given, so one update takes the value the whole way, on the press and on the
  // release.
  Bind({{"fire", input_guid_system_mouse, mouse_left_button}});
  mouse->SetButton(mouse_left_button, true);
  controllers->Update(0.02f);
  EXPECT_FLOAT_EQ(Value("fire"), 1.0f);
  mouse->SetButton(mouse_left_button, false);
  controllers->Update(0.02f);
  EXPECT_FLOAT_EQ(Value("fire"), 0.0f);
}

// The paired flag joins an action to the one after it in the list. A button of the second drives
// the pair to +1 and -1, a button of the first to -1 and +1, so the two values stay opposite.
TEST_F(controllers_actions, PairedButtonsDriveOneSignedAxis)
{
  struct pair_case_t {
    const char* held;
    int key;
    float first;
    float second;
  };
  const pair_case_t cases[] = {
    {"second of the pair", key_left, 1.0f, -1.0f},
    {"first of the pair", key_up, -1.0f, 1.0f},
  };
  for (const pair_case_t& test : cases) {
    SCOPED_TRACE(test.held);
    Bind({{"up", input_guid_system_keyboard, key_up, true}, {"left", input_guid_system_keyboard, key_left}});
    keyboard->SetButton(test.key, true);
    controllers->Update(0.02f);
    // The second update with the key still held must change nothing; mirroring that fed back into
    // the pair would show here.
    controllers->Update(0.02f);
    EXPECT_FLOAT_EQ(Value("up"), test.first);
    EXPECT_FLOAT_EQ(Value("left"), test.second);
    keyboard->SetButton(test.key, false);
  }
}

TEST_F(controllers_actions, MouseAxisAddsCountsOverTheDivisor)
{
  Bind({{"look", input_guid_system_mouse, mouse_x, true}, {"turn", input_guid_system_mouse, mouse_y}}, 100.0f);
  mouse->MoveAxis(mouse_x, 25);
  controllers->Update(0.02f);
  EXPECT_FLOAT_EQ(Value("look"), 0.25f);
  controllers->Update(0.02f);
  EXPECT_FLOAT_EQ(Value("look"), 0.25f);  // the mouse stopped: the value stays
  // 500 counts over 100 would add 5 to the 0.25 held, so the value is clamped to 1.
  mouse->MoveAxis(mouse_x, 500);
  controllers->Update(0.02f);
  EXPECT_FLOAT_EQ(Value("look"), 1.0f);
  EXPECT_FLOAT_EQ(Value("turn"), -1.0f);  // the pair's other half mirrors it

  // The second of a pair counts the other way.
  mouse->MoveAxis(mouse_y, 50);
  // Turn would go from -1 to -1.5 and is clamped. The excess is not remembered: 50 counts back
  // give -0.5, not -1.
  controllers->Update(0.02f);
  EXPECT_FLOAT_EQ(Value("turn"), -1.0f);
  mouse->MoveAxis(mouse_y, -50);
  controllers->Update(0.02f);
  EXPECT_FLOAT_EQ(Value("turn"), -0.5f);
  EXPECT_FLOAT_EQ(Value("look"), 0.5f);
}

TEST_F(controllers_actions, AbsoluteAxisIsTheNegatedPosition)
{
  struct axis_case_t {
    int32 minimum, maximum, position;
    float value;
  };
  // The position is scaled to -1..1 over its range, then negated: 1500 in 0..2000 is 0.75 of the
  // way, 2 * 0.75 - 1 = 0.5, and the action reads -0.5.
  const axis_case_t cases[] = {
    {-32768, 32767, -32768, 1.0f},
    {-32768, 32767, 32767, -1.0f},
    {0, 2000, 1000, 0.0f},
    {0, 2000, 1500, -0.5f},
    {0, 2000, 5000, -1.0f},  // outside its range: clamped
    {100, 100, 100, 0.0f},   // an empty range gives the centre, never a division by 0
  };
  for (const axis_case_t& test : cases) {
    SCOPED_TRACE(test.position);
    Bind({{"up", stick_guid, stick_y}});
    stick->SetRange(stick_y, test.minimum, test.maximum);
    stick->SetAxis(stick_y, test.position);
    controllers->Update(0.02f);
    EXPECT_NEAR(Value("up"), test.value, 1e-6f);
  }
}

TEST_F(controllers_actions, ValuesByNameIgnoringCaseAndByIndex)
{
  Bind({{"Fire", input_guid_system_keyboard, key_space}, {"fire", input_guid_system_keyboard, key_up}});
  keyboard->SetButton(key_space, true);
  controllers->Update(0.02f);
  EXPECT_FLOAT_EQ(Value("FIRE"), 1.0f);  // the first of that name
  // A name no action has reads as 0 here, while FindAction answers -1 for one.
  EXPECT_FLOAT_EQ(Value("fire secondary"), 0.0f);
  EXPECT_EQ(controllers->FindAction("fIRE"), 0);
  EXPECT_EQ(controllers->FindAction("nothing"), -1);
  EXPECT_FLOAT_EQ(controllers->GetAction(1).value, 0.0f);

  // The key is still down, yet the value is 0 without a further update.
  controllers->ResetValues();
  EXPECT_FLOAT_EQ(Value("fire"), 0.0f);
}

TEST_F(controllers_actions, UnboundActionsKeepTheirValues)
{
  Bind({{"up", absent_guid, stick_x}, {"left", input_guid_system_keyboard, 0x7F}});
  EXPECT_EQ(controllers->GetAction(0).device, nullptr);
  // Values are set by hand because an update that took a missing device or object for a released
  // button would bring them to 0.
  controllers->GetAction(0).value = 0.5f;
  controllers->GetAction(1).value = 0.25f;  // bound to an offset the keyboard does not have
  controllers->Update(0.02f);
  EXPECT_FLOAT_EQ(Value("up"), 0.5f);
  EXPECT_FLOAT_EQ(Value("left"), 0.25f);
}

using controllers_capture = input_fixture_c;

TEST_F(controllers_capture, KeyBindsOnReleaseNotOnPress)
{
  Bind({{"fire", stick_guid, stick_button_1, true, 0.5f, 0.25f}, {"thrust up", stick_guid, stick_button_2}});
  controllers->BeginCapture(0);
  EXPECT_FALSE(controllers->Capture());
  keyboard->SetButton(key_space, true);
  EXPECT_FALSE(controllers->Capture());
  keyboard->SetButton(key_space, false);
  ASSERT_TRUE(controllers->Capture());

  // The device, its instance, the offset and the object's name change together, so the name shown
  // matches the input that is read.
  const controller_action_t& action = controllers->GetAction(0);
  EXPECT_EQ(action.device, controllers->GetDeviceList().FindDevice(input_guid_system_keyboard));
  EXPECT_EQ(action.device_instance, input_guid_system_keyboard);
  EXPECT_EQ(action.object_offset, key_space);
  EXPECT_EQ(action.object_name, "Space");
  // The action's own settings stay.
  EXPECT_TRUE(action.paired);
  EXPECT_FLOAT_EQ(action.centre_time, 0.5f);
  EXPECT_FLOAT_EQ(action.ramp_time, 0.25f);
  EXPECT_EQ(controllers->GetAction(1).device_instance, stick_guid);
}

TEST_F(controllers_capture, KeyHeldAtTheStartBindsOnItsRelease)
{
  Bind({{"fire", stick_guid, stick_button_1}});
  // The press comes before BeginCapture, so the wait never sees the key go down; the release alone
  // must bind it.
  keyboard->SetButton(key_up, true);
  controllers->BeginCapture(0);
  EXPECT_FALSE(controllers->Capture());
  keyboard->SetButton(key_up, false);
  ASSERT_TRUE(controllers->Capture());
  EXPECT_EQ(controllers->GetAction(0).object_offset, key_up);
}

// A modifier binds on its release only if no other key was down along with it. With Shift down, K
// down, Shift up, the wait goes on, and the later release of K binds K. Ctrl and Alt held together
// rule each other out, so neither binds.
TEST_F(controllers_capture, AModifierBindsAloneButNotAsPartOfAChord)
{
  constexpr int key_ctrl = 0x1D, key_shift = 0x2A, key_alt = 0x38, key_k = 0x25;
  struct chord_case_t {
    const char* what;
    // Keys of the keyboard going down (true) or up, the wait looking after each.
    std::vector<std::pair<int, bool>> steps;
    // The key bound at the last step; 0: none yet.
    int bound;
  };
  const chord_case_t cases[] = {
    {"Alt alone", {{key_alt, true}, {key_alt, false}}, key_alt},
    {"Right Ctrl alone", {{0x9D, true}, {0x9D, false}}, 0x9D},
    {"Shift of a capital, let go after it", {{key_shift, true}, {key_k, true}, {key_k, false}}, key_k},
    {"Shift of a capital, let go first", {{key_shift, true}, {key_k, true}, {key_shift, false}}, 0},
    {"Shift of a capital, the letter then", {{key_shift, true}, {key_k, true}, {key_shift, false}, {key_k, false}}, key_k},
    {"Shift pressed while a letter is held", {{key_k, true}, {key_shift, true}, {key_shift, false}}, 0},
    {"Ctrl and Alt together", {{key_ctrl, true}, {key_alt, true}, {key_alt, false}, {key_ctrl, false}}, 0},
  };
  for (const chord_case_t& test : cases) {
    SCOPED_TRACE(test.what);
    Bind({{"fire", stick_guid, stick_button_1}});
    controllers->BeginCapture(0);
    for (size_t step = 0; step < test.steps.size(); ++step) {
      keyboard->SetButton(uint(test.steps[step].first), test.steps[step].second);
      const bool last = step + 1 == test.steps.size();
      // True is expected only at the last step of a case that binds; an earlier one means a key
      // was bound too soon.
      ASSERT_EQ(controllers->Capture(), last && test.bound != 0) << "step " << step;
    }
    if (test.bound != 0) {
      EXPECT_EQ(controllers->GetAction(0).device_instance, input_guid_system_keyboard);
      EXPECT_EQ(controllers->GetAction(0).object_offset, test.bound);
    } else {
      EXPECT_EQ(controllers->GetAction(0).device_instance, stick_guid);
    }
    // Some cases end with a key still down, which would turn the next case's single key into a
    // chord.
    for (const auto& [key, down] : test.steps)
      keyboard->SetButton(uint(key), false);
  }
}

TEST_F(controllers_capture, SmallMovesAreIgnored)
{
  Bind({{"look", absent_guid, 0}});
  // The stick rests in the middle, 100 counts from either end, so 115 is 0.15 away and 84 is 0.16
  // away.
  stick->SetRange(stick_x, 0, 200);
  stick->SetAxis(stick_x, 100);

  // Ten counts of the mouse in one frame, then eleven.
  controllers->BeginCapture(0);
  mouse->MoveAxis(mouse_y, 10);
  EXPECT_FALSE(controllers->Capture());
  // A frame is judged by its own counts, whatever their sign. A sum over both frames would be 10 -
  // 11 = -1 and bind nothing.
  mouse->MoveAxis(mouse_y, -11);
  ASSERT_TRUE(controllers->Capture());
  EXPECT_EQ(controllers->GetAction(0).object_offset, mouse_y);
  EXPECT_EQ(controllers->GetAction(0).object_name, "Y-axis");

  // A stick drifting 0.15 of its travel, then 0.16.
  controllers->BeginCapture(0);
  stick->SetAxis(stick_x, 115);
  EXPECT_FALSE(controllers->Capture());
  stick->SetAxis(stick_x, 84);
  ASSERT_TRUE(controllers->Capture());
  EXPECT_EQ(controllers->GetAction(0).device_instance, stick_guid);
  EXPECT_EQ(controllers->GetAction(0).object_name, "X Axis");
}

TEST_F(controllers_capture, IndexOutsideTheListBindsNothing)
{
  Bind({{"fire", stick_guid, stick_button_1}});
  // The list holds one action, so 1 is just past its end. The 100 counts are far more than the
  // eleven that bind at a valid index, which leaves the index as the reason for the refusal.
  for (int index : {-1, 1, 1000}) {
    controllers->BeginCapture(index);
    mouse->MoveAxis(mouse_x, 100);
    EXPECT_FALSE(controllers->Capture());
  }
  EXPECT_EQ(controllers->GetAction(0).device_instance, stick_guid);
}

} // namespace
} // namespace velmora_test
