/*
 * Checks the input layer from enumeration to state reads, against both the SDL-backed system and a
 * fake one, along with the key table, the data format and the effect files. OpenDevice is the
 * common path: create the device, list its objects, lay out a format, set it and then acquire.
 * Reads fill a byte block in that layout, and DataOffsetOf and AxisAt find a value in it from the
 * object's offset on the device. Two kinds of offset are therefore in play: the device's own,
 * which identify objects, and those in the caller's block, which the format chooses. The effect
 * file cases write bytes to a temporary folder, damage some of them and check what still loads.
 */
#include "platform/input/effect_file.h"
#include "platform/input/fake_input.h"
#include "platform/input/input_format.h"
#include "platform/input/input_system.h"
#include "platform/input/keyboard_keys.h"
#include "platform/input/standard_objects.h"
#include "support/disk_tree.h"
#include "support/test_data.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

const input_guid_t stick_guid = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};

// Opens a device with every axis and button in one format, axes first at
// 4-byte steps and buttons after them, as the input library lays it out.
struct opened_device_t {
  std::unique_ptr<input_device_c> device;
  // Runs parallel to format: entry i of one describes the same object as entry i of the other,
  // which DataOffsetOf relies on.
  std::vector<input_object_instance_t> objects;
  std::vector<input_object_format_t> format;
  uint size = 0;

  // Translates an object's offset on the device into its place in the state block. An unknown
  // offset records a failure and yields 0, so the test goes on with a valid index but is already
  // marked as failed.
  uint DataOffsetOf(uint _offset) const
  {
    for (size_t i = 0; i < objects.size(); ++i)
      if (objects[i].offset == _offset)
        return format[i].data_offset;
    ADD_FAILURE() << "no object at offset " << _offset;
    return 0;
  }
};

opened_device_t OpenDevice(input_system_c& _system, const input_guid_t& _guid, uint _flags)
{
  opened_device_t opened;
  EXPECT_EQ(_system.CreateDevice(_guid, opened.device), input_result_e::ok);
  std::vector<input_object_instance_t> all;
  EXPECT_EQ(opened.device->EnumObjects(all), input_result_e::ok);
  uint offset = 0;
  // Axes and buttons take separate passes so that the one-byte buttons cannot push an axis off its
  // 4-byte boundary, which SetDataFormat would refuse. Objects that are neither, such as a hat,
  // get no entry.
  for (const input_object_instance_t& object : all) {
    if (object.type & input_object_axis) {
      opened.objects.push_back(object);
      opened.format.push_back({offset, object.type, 0});
      offset += 4;
    }
  }
  for (const input_object_instance_t& object : all) {
    if (object.type & input_object_button) {
      opened.objects.push_back(object);
      opened.format.push_back({offset, object.type, 0});
      offset += 1;
    }
  }
  // A format's size must be a multiple of 4: two axes and one button take 9 bytes, which rounds up
  // to 12.
  opened.size = (offset + 3) & ~3u;
  // The format has to be in place before the device is acquired, since it decides the layout of
  // the reads that follow.
  EXPECT_EQ(opened.device->SetDataFormat(_flags, opened.size, opened.format), input_result_e::ok);
  EXPECT_EQ(opened.device->Acquire(), input_result_e::ok);
  return opened;
}

int32 AxisAt(const std::vector<uint8>& _state, uint _data_offset)
{
  int32 value;
  // Copying the bytes reads the value without assuming that the vector's storage is an int32
  // object.
  std::memcpy(&value, _state.data() + _data_offset, 4);
  return value;
}

} // namespace

TEST(SdlInputSystem, HeadlessListsOnlyTheSystemMouseAndKeyboard)
{
  std::unique_ptr<input_system_c> system = CreateInputSystem();
  ASSERT_NE(system, nullptr);
  std::vector<input_device_instance_t> devices;
  ASSERT_EQ(system->EnumDevices(devices), input_result_e::ok);
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].instance, input_guid_system_mouse);
  EXPECT_EQ(devices[0].type, uint(input_device_mouse));
  EXPECT_EQ(devices[1].instance, input_guid_system_keyboard);
  EXPECT_EQ(devices[1].type, uint(input_device_keyboard));

  // Both read as idle devices without a display.
  for (const input_device_instance_t& instance : devices) {
    // The mouse is read with relative axes so that its values are movement since the last read,
    // which is zero for an idle mouse wherever the pointer stands.
    const uint flags = instance.type == input_device_mouse ? input_format_relative_axes : input_format_absolute_axes;
    opened_device_t opened = OpenDevice(*system, instance.instance, flags);
    EXPECT_TRUE(InputSucceeded(opened.device->Poll()));
    // Prefilled with ones so that a byte the read fails to write shows up in the comparison with
    // zeros.
    std::vector<uint8> state(opened.size, 0xFF);
    ASSERT_EQ(opened.device->GetDeviceState(state.data(), opened.size), input_result_e::ok);
    EXPECT_EQ(state, std::vector<uint8>(opened.size, 0));
  }
  std::unique_ptr<input_device_c> missing;
  EXPECT_EQ(system->CreateDevice(stick_guid, missing), input_result_e::not_found);
}

// A key tapped or a button clicked between two frames is up again when the
// next frame reads the device; that read must still show it pressed, once.
// A reader that had not been following the device (no read just before) is
// not handed presses from before it came.
TEST(SdlInputSystem, APressReleasedBetweenTwoReadsReadsPressedOnce)
{
  // The test pushes its own SDL events, so the event subsystem has to be running even without a
  // window.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
  std::unique_ptr<input_system_c> system = CreateInputSystem();
  uint8 a_scan_code = 0;
  // The keyboard's objects are addressed by scan code, so the table supplies the device offset
  // that belongs to SDL's code for A.
  for (const keyboard_key_t& key : GetKeyboardKeys())
    if (key.scancode == SDL_SCANCODE_A)
      a_scan_code = key.scan_code;
  SDL_Event key_down{}, key_up{}, button_down{}, button_up{};
  key_down.type = SDL_KEYDOWN;
  key_down.key.keysym.scancode = SDL_SCANCODE_A;
  key_up.type = SDL_KEYUP;
  key_up.key.keysym.scancode = SDL_SCANCODE_A;
  button_down.type = SDL_MOUSEBUTTONDOWN;
  button_down.button.button = SDL_BUTTON_RIGHT;
  button_up.type = SDL_MOUSEBUTTONUP;
  button_up.button.button = SDL_BUTTON_RIGHT;

  // One row per device, so that the key and the mouse button go through the same sequence of
  // pushes and reads.
  struct case_t {
    const char* name;
    input_guid_t device;
    uint flags;
    uint object_offset;
    SDL_Event down, up;
  };
  // The right button is the second one on the mouse, hence the button offset plus 1.
  const case_t cases[] = {
      {"key", input_guid_system_keyboard, input_format_absolute_axes, a_scan_code, key_down, key_up},
      {"button", input_guid_system_mouse, input_format_relative_axes, input_mouse_button_offset + 1, button_down, button_up},
  };
  for (const case_t& entry : cases) {
    opened_device_t opened = OpenDevice(*system, entry.device, entry.flags);
    const uint data_offset = opened.DataOffsetOf(entry.object_offset);
    std::vector<uint8> state(opened.size);
    auto read = [&] {
      EXPECT_TRUE(InputSucceeded(opened.device->Poll()));
      EXPECT_EQ(opened.device->GetDeviceState(state.data(), opened.size), input_result_e::ok);
      return state[data_offset];
    };
    // The first tap is queued after the device was acquired but before its first read. That read
    // must return 0, because acquiring alone does not count as following the device.
    SDL_Event event = entry.down;
    SDL_PushEvent(&event);
    event = entry.up;
    SDL_PushEvent(&event);
    EXPECT_EQ(read(), 0) << entry.name << ": pressed before anyone read the device";

    // The same tap again, this time after a read. Down and up are both queued before the next
    // read, so the key is already up by then and the press shows only if it was remembered.
    event = entry.down;
    SDL_PushEvent(&event);
    event = entry.up;
    SDL_PushEvent(&event);
    EXPECT_EQ(read(), input_button_pressed) << entry.name;
    // The remembered press was used up by the read before, so this one sees the key's real state.
    EXPECT_EQ(read(), 0) << entry.name;
  }
  // Events left in the queue would otherwise reach later tests in the same process.
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST(SdlInputSystem, SystemDevicesKeepTheirStoredIdentities)
{
  // Bindings written by earlier versions name these identities and offsets.
  EXPECT_EQ(input_guid_system_keyboard.data1, 0x6F1D2B61u);
  EXPECT_EQ(input_guid_system_mouse.data1, 0x6F1D2B60u);
  // Three buttons follow the three axes. The axes take 4 bytes each, so the first button sits at
  // offset 12.
  const std::vector<input_object_instance_t> mouse = MakeMouseObjects(3);
  ASSERT_EQ(mouse.size(), 6u);
  EXPECT_EQ(mouse[0].offset, 0u);
  EXPECT_EQ(mouse[1].offset, 4u);
  EXPECT_EQ(mouse[2].offset, 8u);
  EXPECT_EQ(mouse[3].offset, 12u);
  // The arguments are axes, hats and buttons, in the order in which the objects are listed:
  // indices 0 to 2, then 3, then 4 and 5.
  const std::vector<input_object_instance_t> stick = MakeJoystickObjects(3, 1, 2);
  ASSERT_EQ(stick.size(), 6u);
  EXPECT_EQ(stick[2].offset, 8u);
  // The kind of object is in the low byte of the type, so the rest has to be masked off before
  // comparing.
  EXPECT_EQ(stick[3].type & 0xFF, uint(input_object_pov));
  // Buttons begin at a fixed offset rather than right after the axes in use: the two-axis stick in
  // the fake input test also has its first button at 48.
  EXPECT_EQ(stick[4].offset, 48u);
  EXPECT_EQ(stick[4].name, "Button 1");
}

TEST(KeyboardKeys, ScanCodesVirtualKeysAndNames)
{
  struct key_case_t {
    int scancode;
    uint scan_code;
    uint virtual_key;
    const char* name;
  };
  // Keys of the extended block have the high bit set in their scan code: Right Ctrl is 0x1D + 0x80
  // = 0x9D, and Up is 0x48 + 0x80 = 0xC8. Left and right variants share one virtual key, so only
  // the scan code tells them apart.
  const key_case_t cases[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, vk_escape, "Esc"},
    {SDL_SCANCODE_A, 0x1E, 'A', "A"},
    {SDL_SCANCODE_0, 0x0B, '0', "0"},
    {SDL_SCANCODE_SPACE, 0x39, vk_space, "Space"},
    {SDL_SCANCODE_UP, 0xC8, vk_up, "Up"},
    {SDL_SCANCODE_LEFT, 0xCB, vk_left, "Left"},
    {SDL_SCANCODE_RSHIFT, 0x36, vk_shift, "Right Shift"},
    {SDL_SCANCODE_RCTRL, 0x9D, vk_control, "Right Ctrl"},
    {SDL_SCANCODE_KP_ENTER, 0x9C, vk_return, "Num Enter"},
    {SDL_SCANCODE_F12, 0x58, vk_f1 + 11, "F12"},
  };
  for (const key_case_t& key : cases) {
    SCOPED_TRACE(key.name);
    EXPECT_EQ(GetVirtualKeyOfScancode(key.scancode), key.virtual_key);
    const keyboard_key_t* found = FindKeyboardKeyByScanCode(key.scan_code);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->scancode, key.scancode);
    EXPECT_STREQ(found->name, key.name);
  }
  // Zero stands for no key in both directions, so it must not turn up as a real scan code.
  EXPECT_EQ(GetVirtualKeyOfScancode(SDL_SCANCODE_UNKNOWN), 0u);
  EXPECT_EQ(FindKeyboardKeyByScanCode(0), nullptr);

  // Scan codes are identities: each key has its own, in ascending order.
  uint previous = 0;
  std::set<int> scancodes;
  for (const keyboard_key_t& key : GetKeyboardKeys()) {
    // Starting from 0, a strict comparison rules out duplicates, disorder and a scan code of 0 in
    // one check.
    EXPECT_GT(key.scan_code, previous) << key.name;
    previous = key.scan_code;
    // insert reports false in second when the value was already there, which catches two rows
    // naming the same SDL key.
    EXPECT_TRUE(scancodes.insert(key.scancode).second) << key.name;
  }
}

TEST(InputFormat, RefusesEntriesThatDoNotFitTheDevice)
{
  // Two axes, one hat and two buttons give the indices used below: axes 0 and 1, the hat at 2,
  // buttons 3 and 4.
  const std::vector<input_object_instance_t> objects = MakeJoystickObjects(2, 1, 2);
  const uint x = objects[0].type, pov = objects[2].type, button = objects[3].type;
  struct format_case_t {
    const char* name;
    uint data_size;
    std::vector<input_object_format_t> format;
    input_result_e expected;
  };
  // Each entry is a data offset, an object type and flags. In the wrapping case, 0xFFFFFFFC + 4 is
  // 0 in 32 bits, so a bounds check that adds before comparing would let the axis through. Axis 7
  // is refused because the stick has only axes 0 and 1.
  const format_case_t cases[] = {
    {"axes and buttons", 12, {{0, x, 0}, {4, objects[1].type, 0}, {8, button, 0}, {9, objects[4].type, 0}}, input_result_e::ok},
    {"empty format", 0, {}, input_result_e::ok},
    {"size not a multiple of 4", 6, {{0, x, 0}}, input_result_e::invalid_param},
    {"axis not aligned", 8, {{2, x, 0}}, input_result_e::invalid_param},
    {"axis past the end", 8, {{8, x, 0}}, input_result_e::invalid_param},
    {"button past the end", 4, {{4, button, 0}}, input_result_e::invalid_param},
    {"offset wrapping past 32 bits", 8, {{0xFFFFFFFC, x, 0}}, input_result_e::invalid_param},
    {"no such object", 8, {{0, InputMakeObjectType(input_object_absolute_axis, 7), 0}}, input_result_e::invalid_param},
    {"neither axis nor button", 8, {{0, pov, 0}}, input_result_e::invalid_param},
  };
  for (const format_case_t& test : cases) {
    SCOPED_TRACE(test.name);
    input_format_c format;
    EXPECT_EQ(format.Set(objects, input_format_absolute_axes, test.data_size, test.format), test.expected);
    // A refused format must leave the object unset, so that no read can use a half-accepted
    // layout.
    EXPECT_EQ(format.IsSet(), test.expected == input_result_e::ok);
  }
}

TEST(InputFormat, WritesEachValueAtItsOffsetAndRefusesOtherSizes)
{
  const std::vector<input_object_instance_t> objects = MakeJoystickObjects(1, 0, 2);
  input_format_c format;
  // The entries are deliberately neither in offset order nor complete: the axis goes to bytes 4 to
  // 7, the second button to byte 1, and the first button is left out.
  ASSERT_EQ(format.Set(objects, 0, 8, {{4, objects[0].type, 0}, {1, objects[2].type, 0}}), input_result_e::ok);
  std::vector<uint8> state(8, 0xEE);
  // The callback receives the object's index in the device's list, not its position in the format.
  const auto values = [](size_t _object) { return _object == 0 ? int32(-2) : int32(input_button_pressed); };
  ASSERT_EQ(format.Write(state.data(), 8, values), input_result_e::ok);
  // -2 is stored as FE FF FF FF, low byte first, and the pressed button is 0x80 at byte 1. The
  // bytes without an entry change from 0xEE to 0, so a write clears the gaps.
  EXPECT_EQ(state, (std::vector<uint8>{0, 0x80, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}));
  // The size has to equal the one given to Set, and a larger buffer is refused as well.
  EXPECT_EQ(format.Write(state.data(), 12, values), input_result_e::invalid_param);
  EXPECT_EQ(format.Write(nullptr, 8, values), input_result_e::invalid_param);
}

TEST(FakeInput, JoystickAddedAndUnplugged)
{
  fake_input_system_c system;
  system.AddMouse();
  system.AddKeyboard();
  system.AddJoystick("Stick", stick_guid, 3, 4);

  std::vector<input_device_instance_t> devices;
  ASSERT_EQ(system.EnumDevices(devices), input_result_e::ok);
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[2].instance, stick_guid);
  EXPECT_EQ(devices[2].name, "Stick");

  opened_device_t opened = OpenDevice(system, stick_guid, input_format_absolute_axes);
  EXPECT_EQ(opened.device->Poll(), input_result_e::ok);

  system.Unplug(stick_guid);
  devices.clear();
  system.EnumDevices(devices);
  EXPECT_EQ(devices.size(), 2u);
  // A device that was open when its hardware went away reports the loss on reads. Acquire then
  // gives a different answer, which lets a caller tell lost access from a missing device.
  EXPECT_EQ(opened.device->Poll(), input_result_e::input_lost);
  EXPECT_EQ(opened.device->Acquire(), input_result_e::unplugged);
  std::vector<uint8> state(opened.size);
  EXPECT_EQ(opened.device->GetDeviceState(state.data(), opened.size), input_result_e::input_lost);
  std::unique_ptr<input_device_c> again;
  EXPECT_EQ(system.CreateDevice(stick_guid, again), input_result_e::not_found);
}

TEST(FakeInput, AxesKeepPositionsAndRangesRelativeAxesCountMoves)
{
  fake_input_system_c system;
  fake_input_hardware_c& mouse = system.AddMouse();
  fake_input_hardware_c& stick = system.AddJoystick("Stick", stick_guid, 2, 1);
  // The fake hardware is addressed by device offset: 0 and 4 are the two axes and 48 is the first
  // button.
  stick.SetAxis(0, -32768);
  stick.SetAxis(4, 1000);
  stick.SetRange(4, 0, 2000);
  stick.SetButton(48, true);

  opened_device_t joystick = OpenDevice(system, stick_guid, input_format_absolute_axes);
  std::vector<uint8> state(joystick.size);
  // Reading twice shows that absolute positions are kept, not consumed by the first read.
  for (int copy = 0; copy < 2; ++copy) {
    ASSERT_EQ(joystick.device->GetDeviceState(state.data(), joystick.size), input_result_e::ok);
    EXPECT_EQ(AxisAt(state, joystick.DataOffsetOf(0)), -32768);
    EXPECT_EQ(AxisAt(state, joystick.DataOffsetOf(4)), 1000);
    EXPECT_EQ(state[joystick.DataOffsetOf(48)], input_button_pressed);
  }
  input_range_t range;
  ASSERT_EQ(joystick.device->GetRange(0, range), input_result_e::ok);
  // The first axis was given no range, so it shows the default, while the second returns the one
  // that was set.
  EXPECT_EQ(range.minimum, -32768);
  EXPECT_EQ(range.maximum, 32767);
  ASSERT_EQ(joystick.device->GetRange(4, range), input_result_e::ok);
  EXPECT_EQ(range.minimum, 0);
  EXPECT_EQ(range.maximum, 2000);
  // Only axes have a range, so asking at a button's offset finds nothing.
  EXPECT_EQ(joystick.device->GetRange(48, range), input_result_e::not_found);

  opened_device_t pointer = OpenDevice(system, input_guid_system_mouse, input_format_relative_axes);
  // The moves come after the device is acquired and add up until it is read: 20 + 5 gives 25. The
  // read takes the count, so the next one returns 0.
  mouse.MoveAxis(0, 20);
  mouse.MoveAxis(0, 5);
  mouse.MoveAxis(4, -7);
  std::vector<uint8> moved(pointer.size);
  ASSERT_EQ(pointer.device->GetDeviceState(moved.data(), pointer.size), input_result_e::ok);
  EXPECT_EQ(AxisAt(moved, pointer.DataOffsetOf(0)), 25);
  EXPECT_EQ(AxisAt(moved, pointer.DataOffsetOf(4)), -7);
  ASSERT_EQ(pointer.device->GetDeviceState(moved.data(), pointer.size), input_result_e::ok);
  EXPECT_EQ(AxisAt(moved, pointer.DataOffsetOf(0)), 0);
}

TEST(EffectFile, RoundTripAndDamage)
{
  velmora_test::temp_folder_c folder;
  std::vector<input_effect_desc_t> written(2);
  written[0].name = "rumble";
  written[0].kind = input_effect_kind_e::sine;
  written[0].duration_ms = 500;
  written[0].gain = 8000;
  written[0].magnitude = -4000;
  written[0].period_ms = 40;
  written[0].direction = 9000;
  written[1].name = "pull";
  written[1].kind = input_effect_kind_e::ramp;
  written[1].magnitude = 100;
  written[1].end_magnitude = 9000;
  const std::vector<uint8> bytes = WriteEffectFile(written);
  const std::string text(bytes.begin(), bytes.end());

  // Each call rewrites the file under a lower-case name and opens it in upper case, so every use
  // also depends on names being matched regardless of case.
  const auto read = [&](const std::string& _contents, std::vector<input_effect_desc_t>& _effects) {
    velmora_test::WriteFile(folder.Path() / "effect.ffe", _contents);
    return ReadEffectFile(velmora_test::ProgramPath(folder.Path() / "EFFECT.FFE").c_str(), _effects);
  };
  std::vector<input_effect_desc_t> effects;
  ASSERT_EQ(read(text, effects), input_result_e::ok);
  ASSERT_EQ(effects.size(), 2u);
  EXPECT_EQ(effects[0].name, "rumble");
  EXPECT_EQ(effects[0].kind, input_effect_kind_e::sine);
  EXPECT_EQ(effects[0].duration_ms, 500u);
  EXPECT_EQ(effects[0].gain, 8000u);
  EXPECT_EQ(effects[0].magnitude, -4000);
  EXPECT_EQ(effects[0].period_ms, 40u);
  EXPECT_EQ(effects[0].direction, 9000u);
  EXPECT_EQ(effects[1].kind, input_effect_kind_e::ramp);
  EXPECT_EQ(effects[1].end_magnitude, 9000);

  // An effect of an unknown kind is passed over; the others still load.
  std::string unknown_kind = text;
  const size_t kind = unknown_kind.find("kind");
  // A chunk has a 4-byte name and a 4-byte size before its data, so 8 bytes past the name is the
  // first byte of the kind. find stops at the first such chunk, which belongs to "rumble", so only
  // "pull" is left.
  unknown_kind[kind + 8] = 99;
  effects.clear();
  ASSERT_EQ(read(unknown_kind, effects), input_result_e::ok);
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_EQ(effects[0].name, "pull");

  struct damage_case_t {
    const char* name;
    std::string contents;
  };
  std::string other_form = text;
  // The form type follows the 4-byte file tag and the 4-byte size, so it begins at byte 8.
  other_form[8] = 'X';
  std::string list_past_end = text;
  // The size is stored low byte first, so this makes the list claim at least 240 bytes, more than
  // the file has left.
  list_past_end[16] = char(0xF0);  // the first LIST's size
  const damage_case_t damaged[] = {
    {"empty", ""},
    {"truncated header", text.substr(0, 10)},
    {"another form", other_form},
    {"a list running past the file", list_past_end},
  };
  for (const damage_case_t& test : damaged) {
    SCOPED_TRACE(test.name);
    // Starting each case empty makes the check below prove that a failed read hands back no
    // partial effects.
    effects.clear();
    EXPECT_EQ(read(test.contents, effects), input_result_e::fail);
    EXPECT_TRUE(effects.empty());
  }
  EXPECT_EQ(ReadEffectFile(velmora_test::ProgramPath(folder.Path() / "missing.ffe").c_str(), effects),
            input_result_e::fail);
}

TEST(EffectFile, FolderSearchMatchesTheExtensionInAnyCaseAndSkipsFolders)
{
  velmora_test::temp_folder_c folder;
  // Just two of these names qualify. The extension must be the last one, which excludes
  // "d.ffe.bak", and a name must come before it, which excludes ".ffe".
  for (const char* name : {"b.ffe", "A.FFE", "c.txt", "d.ffe.bak", ".ffe"})
    velmora_test::WriteFile(folder.Path() / "ffeffects" / name, "x");
  std::filesystem::create_directories(folder.Path() / "ffeffects" / "sub.ffe");
  // The folder is created as "ffeffects" and asked for as "FFEffects", so its own name is matched
  // regardless of case too.
  const std::string program_folder = velmora_test::ProgramPath(folder.Path() / "FFEffects");
  // The names keep their spelling on disk and come back sorted, not in the order they were
  // written.
  EXPECT_EQ(FindFilesWithExtension(program_folder.c_str(), ".ffe"), (std::vector<std::string>{"A.FFE", "b.ffe"}));
  const std::string missing = velmora_test::ProgramPath(folder.Path() / "none");
  // A folder that does not exist gives an empty list, the same as one without matches.
  EXPECT_TRUE(FindFilesWithExtension(missing.c_str(), ".ffe").empty());
}
