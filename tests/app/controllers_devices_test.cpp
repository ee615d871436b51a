/*
 * Drives the controllers through fake input devices and checks which devices are opened, how
 * readings become action values, and what remains after a failure. The fixture, or an input_rig_c
 * with the same parts, holds the fake system, mouse, keyboard and stick; a test changes their
 * state, calls Update and compares the action values and the call counts the fakes keep. Opening
 * happens while the controllers start, so faults and effect files meant for it have to be in place
 * earlier. The last test uses no fakes and runs on the platform's own keyboard and mouse.
 */
#include "input_fixture.h"

#include "platform/disk.h"
#include "platform/input/effect_file.h"
#include "platform/input/standard_objects.h"
#include "support/disk_tree.h"
#include "support/test_data.h"

#include <stdexcept>

namespace velmora_test {
namespace {

using controllers_devices = input_fixture_c;

TEST_F(controllers_devices, EveryDeviceOpensWithTheFormatOfItsKind)
{
  const input_guid_t pad_guid = {0x5, 0x6, 0x7, {8}};
  // Both devices join the system before the controllers are built, since the list is checked
  // straight after construction.
  system->AddJoystick("Pad", pad_guid, 2, 10, input_device_gamepad);
  system->AddDevice(input_device_other, "Tablet", {0x99}, MakeJoystickObjects(2, 0, 1));
  // An arbitrary non-null handle, so that the comparison below can tell a window passed through
  // from the null one of the mouse and keyboard.
  auto window = reinterpret_cast<input_window_t>(0x1234);
  controllers = std::make_unique<controllers_c>(window, std::move(pending));

  controllers_device_list_c& list = controllers->GetDeviceList();
  ASSERT_TRUE(list.IsReady());
  ASSERT_EQ(list.GetDeviceCount(), 4);  // the tablet is no kind the game reads
  EXPECT_EQ(list.GetDevice(0)->GetInstance(), input_guid_system_mouse);
  EXPECT_EQ(list.GetDevice(1)->GetInstance(), input_guid_system_keyboard);
  EXPECT_EQ(list.GetDevice(2)->GetName(), "Flight Stick");
  EXPECT_EQ(list.GetDevice(3)->GetName(), "Pad");
  for (int i = 0; i < list.GetDeviceCount(); ++i)
    EXPECT_TRUE(list.GetDevice(i)->IsOpened()) << i;

  EXPECT_EQ(mouse->GetFormatFlags(), uint(input_format_relative_axes));
  EXPECT_EQ(keyboard->GetFormatFlags(), uint(input_format_absolute_axes));
  EXPECT_EQ(stick->GetFormatFlags(), uint(input_format_absolute_axes));
  // Only the joysticks take the device for themselves.
  EXPECT_EQ(stick->GetCooperativeWindow(), window);
  EXPECT_EQ(stick->GetCooperativeFlags(), uint(input_cooperative_exclusive | input_cooperative_background));
  EXPECT_EQ(keyboard->GetCooperativeWindow(), nullptr);
  EXPECT_EQ(mouse->GetCooperativeWindow(), nullptr);

  // The stick's hat is neither axis nor button: not an object of the device.
  advanced_controllers_device_c* joystick = list.GetDevice(2);
  // Axes are numbered before buttons: indexes 0 to 2 are the three axes, so index 3 is the first
  // of the four buttons.
  ASSERT_EQ(joystick->GetObjectCount(), 3 + 4);
  EXPECT_EQ(joystick->GetObjectName(3), "Button 1");
  EXPECT_EQ(joystick->GetObjectOffset(3), stick_button_1);
  EXPECT_EQ(list.FindDevice(stick_guid), joystick);
  EXPECT_EQ(list.FindDevice(absent_guid), nullptr);
}

// Fails each step of opening in turn and expects the same outcome: the device stays in the list,
// closed and unread, while the others go on working.
TEST_F(controllers_devices, DeviceThatFailsToOpenStaysClosed)
{
  const char* operations[] = {"CreateDevice", "EnumObjects", "GetDeviceInfo", "SetCooperativeLevel", "SetDataFormat",
                              "Acquire"};
  for (const char* operation : operations) {
    SCOPED_TRACE(operation);
    // A new rig for each pass keeps the failure set for one operation from reaching the next.
    input_rig_c rig;
    // Has to come before Start, which is where the device is opened.
    rig.stick->Fail(operation, input_result_e::fail);
    controllers_c& controllers = rig.Start();
    rig.Bind({{"up", stick_guid, stick_y}, {"fire", input_guid_system_keyboard, key_space}});
    advanced_controllers_device_c* device = controllers.GetDeviceList().FindDevice(stick_guid);
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(device->IsOpened());
    // Counted after the start, so that the comparison below covers the Update alone.
    const uint polls = rig.stick->GetPollCount();
    // At this deflection a working stick would give "up" the value 1, so the 0 expected below
    // shows that the axis was not read.
    rig.stick->SetAxis(stick_y, -32768);
    rig.keyboard->SetButton(key_space, true);
    controllers.Update(0.02f);
    EXPECT_EQ(rig.stick->GetPollCount(), polls);
    EXPECT_FLOAT_EQ(controllers.GetValue("up"), 0.0f);
    EXPECT_FLOAT_EQ(controllers.GetValue("fire"), 1.0f);  // the other devices work
  }
}

TEST_F(controllers_devices, OpeningFailureNamesItsCause)
{
  stick->Fail("Acquire", input_result_e::unplugged);
  // Opened directly rather than through a list, so that the exception itself reaches the test.
  advanced_controllers_device_c device(string_c("Flight Stick"), stick_guid);
  try {
    device.Open(*system, nullptr);
    FAIL() << "opened";
  } catch (const std::runtime_error& error) {
    const std::string text = error.what();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The text ends before the line number, so edits that move the throwing line don't break
    // it.
    EXPECT_EQ(text.rfind("Description:\nThe device has been disconnected.\n\nFile <advanced_controllers_device>\nLine ", 0), 0u)
        << text;
  }
  EXPECT_FALSE(device.IsOpened());
  EXPECT_FALSE(device.Poll());
}

TEST_F(controllers_devices, NoInputSystemMeansNoDevices)
{
  // The second null is the input system. Passing it explicitly gives an empty list that isn't
  // ready, unlike leaving the argument out, which brings in the platform's devices.
  controllers = std::make_unique<controllers_c>(nullptr, nullptr);
  EXPECT_FALSE(controllers->GetDeviceList().IsReady());
  EXPECT_EQ(controllers->GetDeviceList().GetDeviceCount(), 0);
  Bind({{"up", input_guid_system_keyboard, key_up}});
  controllers->Update(0.02f);
  // The binding is still kept as an action, but with no device behind it, and its value stays 0.
  EXPECT_EQ(controllers->GetAction(0).device, nullptr);
  EXPECT_FLOAT_EQ(Value("up"), 0.0f);
  controllers->BeginCapture(0);
  EXPECT_FALSE(controllers->Capture());
}

TEST_F(controllers_devices, LostInputIsAcquiredAgain)
{
  Bind({{"up", stick_guid, stick_y}});
  // The action runs against the axis: -32768 gives 1 and 32767 gives -1.
  stick->SetAxis(stick_y, -32768);
  controllers->Update(0.02f);
  ASSERT_FLOAT_EQ(Value("up"), 1.0f);

  // Two refusals, then the device is back and read in the same frame.
  stick->LoseInput(2);
  stick->SetAxis(stick_y, 32767);
  const uint acquisitions = stick->GetAcquireCount();
  controllers->Update(0.02f);
  // Two refused attempts and the one that succeeds make three. The value then flips from 1 to -1,
  // which a leftover reading could not produce.
  EXPECT_EQ(stick->GetAcquireCount(), acquisitions + 3);
  EXPECT_FLOAT_EQ(Value("up"), -1.0f);
}

TEST_F(controllers_devices, DeviceTakenAwayIsAcquiredAgain)
{
  Bind({{"up", stick_guid, stick_y}});
  stick->TakeAway();
  stick->SetAxis(stick_y, -32768);
  controllers->Update(0.02f);
  EXPECT_TRUE(stick->IsAcquired());
  EXPECT_FLOAT_EQ(Value("up"), 1.0f);
}

TEST_F(controllers_devices, UnpluggedOrStubbornDeviceNeverHangsThePoll)
{
  Bind({{"up", stick_guid, stick_y}});
  stick->SetAxis(stick_y, -32768);
  controllers->Update(0.02f);
  ASSERT_FLOAT_EQ(Value("up"), 1.0f);
  advanced_controllers_device_c* device = controllers->GetDeviceList().FindDevice(stick_guid);

  // Far more refusals than a frame may spend on retries. A loop that waited for success would end
  // with Poll returning true, so the false below shows that the attempts are bounded.
  stick->LoseInput(1000000);
  stick->SetAxis(stick_y, 32767);
  EXPECT_FALSE(device->Poll());
  controllers->Update(0.02f);
  // The axis now stands at 32767, which would read as -1; a failed poll neither updates the value
  // nor resets it to 0.
  EXPECT_FLOAT_EQ(Value("up"), 1.0f);  // the last state read stays

  system->Unplug(stick_guid);
  EXPECT_FALSE(device->Poll());
  controllers->Update(0.02f);
  EXPECT_FLOAT_EQ(Value("up"), 1.0f);

  // A device reporting some other error is left unread for the frame.
  input_rig_c rig;
  // Set before Start on a separate rig, because the fixture's own stick is already unplugged.
  rig.stick->Fail("Poll", input_result_e::not_acquired);
  rig.Start();
  EXPECT_FALSE(rig.controllers->GetDeviceList().FindDevice(stick_guid)->Poll());
}

// Runs in a folder of its own, where "FFEffects" holds the given files.
class effect_folder_c {
public:
  // The old directory is saved in the initializer, before the body changes it. The working
  // directory belongs to the whole process, so two of these must not overlap on different threads.
  effect_folder_c() : previous(DiskGetWorkingDirectory())
  {
    EXPECT_EQ(DiskChangeDirectory(ProgramPath(folder.Path()).c_str()), 0);
  }
  // The body runs before the members are destroyed, so the process has already left the folder
  // when its temp_folder_c goes.
  ~effect_folder_c() { DiskChangeDirectory(previous.c_str()); }

  void Write(const char* _name, const std::vector<input_effect_desc_t>& _effects)
  {
    // Building the string from iterators keeps zero bytes, where a C string would end at the first
    // one.
    const std::vector<uint8> bytes = WriteEffectFile(_effects);
    WriteFile(folder.Path() / "FFEffects" / _name, std::string(bytes.begin(), bytes.end()));
  }

private:
  temp_folder_c folder;
  std::string previous;
};

input_effect_desc_t Effect(const char* _name)
{
  input_effect_desc_t effect;
  effect.name = _name;
  effect.kind = input_effect_kind_e::sine;
  return effect;
}

TEST_F(controllers_devices, EffectFilesOfTheJoystick)
{
  effect_folder_c effects;
  effects.Write("shake.ffe", {Effect("a"), Effect("b")});
  effects.Write("wobble.ffe", {Effect("c")});
  // A well-formed file without effects still gets an entry. The files come back ordered by name,
  // not in the order written: shake, torn, wobble.
  effects.Write("torn.ffe", {});
  // Must precede Start, because the effects are created while the stick opens.
  stick->FailEffect("c");
  Start();

  controllers_device_list_c& list = controllers->GetDeviceList();
  advanced_controllers_device_c* joystick = list.GetDevice(2);
  std::vector<effect_file_t>& files = joystick->GetEffectFiles();
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].name, "shake");
  EXPECT_EQ(files[0].effects.size(), 2u);
  EXPECT_EQ(files[1].name, "torn");
  EXPECT_EQ(files[2].name, "wobble");
  EXPECT_TRUE(files[2].effects.empty());  // its only effect could not be created
  EXPECT_TRUE(list.GetDevice(0)->GetEffectFiles().empty());
  EXPECT_TRUE(list.GetDevice(1)->GetEffectFiles().empty());

  // The first effect was tried once at opening.
  const auto& played = stick->GetEffects();
  // Only "a" and "b" were created, as "c" was refused: played[0] is "a" and played[1] is "b".
  ASSERT_EQ(played.size(), 2u);
  EXPECT_EQ(played[0]->starts, 1u);
  EXPECT_EQ(played[0]->stops, 1u);
  EXPECT_EQ(played[1]->starts, 0u);

  // The name matches regardless of case, and both effects of the file start: "a" goes from 1 start
  // to 2, "b" from 0 to 1.
  list.PlayEffect(2, "SHAKE");
  EXPECT_EQ(played[0]->starts, 2u);
  EXPECT_EQ(played[1]->starts, 1u);
  EXPECT_EQ(played[1]->last_iterations, 1u);
  EXPECT_EQ(played[1]->last_flags, uint(input_effect_solo));
  EXPECT_TRUE(played[1]->playing);
  list.StopEffect(2, "shake");
  EXPECT_FALSE(played[1]->playing);
  EXPECT_EQ(played[1]->stops, 1u);

  // Indexes outside the list are ignored, as is a device without effect files such as the mouse at
  // 0, so the count for "a" stays at 2.
  for (int index : {-1, 4, 100})
    list.PlayEffect(index, "shake");
  list.PlayEffect(0, "shake");
  EXPECT_EQ(played[0]->starts, 2u);
}

TEST_F(controllers_devices, DamagedEffectFileKeepsTheDeviceOpen)
{
  effect_folder_c effects;
  effects.Write("good.ffe", {Effect("a")});
  // The effect_folder_c above has made its folder the current one, so this path lies beside
  // good.ffe. The file is written by hand because Write produces well-formed files.
  std::filesystem::path path = std::filesystem::current_path() / "FFEffects" / "bad.ffe";
  WriteFile(path, "RIFF\x10\0\0\0");
  Start();
  advanced_controllers_device_c* joystick = controllers->GetDeviceList().FindDevice(stick_guid);
  EXPECT_TRUE(joystick->IsOpened());
  ASSERT_EQ(joystick->GetEffectFiles().size(), 2u);
  // Name order puts bad before good; the damaged file keeps an entry with no effects and does not
  // stop the next one from loading.
  EXPECT_TRUE(joystick->GetEffectFiles()[0].effects.empty());
  EXPECT_EQ(joystick->GetEffectFiles()[1].effects.size(), 1u);
}

} // namespace
} // namespace velmora_test

namespace velmora_test {
namespace {

TEST(controllers_headless, PlatformDevicesAreTheSystemKeyboardAndMouse)
{
  // With no input system given, the controllers use the platform's own devices.
  controllers_c controllers(nullptr);
  controllers_device_list_c& list = controllers.GetDeviceList();
  ASSERT_TRUE(list.IsReady());
  ASSERT_EQ(list.GetDeviceCount(), 2);
  EXPECT_EQ(list.GetDevice(0)->GetInstance(), input_guid_system_mouse);
  EXPECT_EQ(list.GetDevice(1)->GetInstance(), input_guid_system_keyboard);
  for (int i = 0; i < list.GetDeviceCount(); ++i) {
    EXPECT_TRUE(list.GetDevice(i)->IsOpened()) << i;
    EXPECT_TRUE(list.GetDevice(i)->Poll()) << i;
  }
  // Bindings of an absent stick load unbound; nothing moves without a player.
  ASSERT_TRUE(LoadBlob(controllers, MakeBlob(BindingRecords(500.0f, {{"up", stick_guid, stick_y, true},
                                                                     {"left", stick_guid, stick_x},
                                                                     {"fire", input_guid_system_keyboard, key_space}}))));
  controllers.Update(0.02f);
  EXPECT_EQ(controllers.GetAction(0).device, nullptr);
  // The keyboard binding resolves to a named key even though the stick bindings loaded beside it
  // have no device.
  EXPECT_EQ(controllers.GetAction(2).object_name, "Space");
  EXPECT_FLOAT_EQ(controllers.GetValue("fire"), 0.0f);
  // With no key pressed the capture finds nothing to bind and reports false.
  controllers.BeginCapture(2);
  EXPECT_FALSE(controllers.Capture());
}

} // namespace
} // namespace velmora_test
