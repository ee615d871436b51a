// The SDL2 back end of the input device layer.

#include "platform/input/effect_file.h"
#include "platform/input/input_format.h"
#include "platform/input/input_script.h"
#include "platform/input/input_system.h"
#include "platform/input/keyboard_keys.h"
#include "platform/input/standard_objects.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>
#include <vector>

namespace {

// Without a display there is nobody at the devices: only the system
// keyboard and mouse are present then.
bool IsHeadless()
{
  // This reads the environment, not SDL's current driver, so the answer does not depend on the
  // video subsystem being started. An unset variable counts as having a display.
  const char* driver = SDL_getenv("SDL_VIDEODRIVER");
  return driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// Reads the first three fields as little-endian whatever the host's byte order, so the bytes 03 00
// 00 00 give data1 = 3. The last eight bytes are copied in their order. `_bytes` must hold 16
// bytes.
input_guid_t GuidOfBytes(const uint8* _bytes)
{
  input_guid_t guid;
  guid.data1 = uint32(_bytes[0]) | uint32(_bytes[1]) << 8 | uint32(_bytes[2]) << 16 | uint32(_bytes[3]) << 24;
  guid.data2 = uint16(_bytes[4] | _bytes[5] << 8);
  guid.data3 = uint16(_bytes[6] | _bytes[7] << 8);
  std::memcpy(guid.data4, _bytes + 8, 8);
  return guid;
}

// Presses seen between two reads of a device's state. SDL's state tells
// only what is held at the read, so a key tapped or a button clicked
// between two frames would never be seen pressed. A press counts at the
// read after it, as long as the reads follow each other as frames do: a
// reader that comes back after a long time (a level that starts after the
// menus) is not handed the presses of the menus.
class press_latch_c {
public:
  // The count is fixed here and bounds the indices: Press ignores a larger one and WasPressed
  // answers false for it.
  explicit press_latch_c(size_t _count) : pressed(_count, false), taken(_count, false) {}

  // From SDL's event watch, on whichever thread queues the event.
  void Press(size_t _index)
  {
    std::lock_guard<std::mutex> lock(guard);
    if (_index < pressed.size())
      pressed[_index] = true;
  }

  // Moves the presses since the last read into the ones this read reports.
  void TakeAtRead()
  {
    // The lock covers the whole hand-over, so a press queued meanwhile lands either in this read
    // or in the next, and is not lost between the copy and the clearing.
    std::lock_guard<std::mutex> lock(guard);
    const Uint32 now = SDL_GetTicks();
    // Unsigned subtraction keeps the gap right when the tick counter wraps. Reads at 5000 and 5016
    // ms follow each other, so the presses between them count; with the second at 9000 ms they are
    // dropped. The first read has no predecessor and reports none.
    const bool following = read_before && now - last_read <= longest_frame_ms;
    for (size_t i = 0; i < pressed.size(); ++i) {
      taken[i] = following && pressed[i];
      // Cleared even when the press was not passed on, or a stale press would show up at the next
      // read that does follow closely.
      pressed[i] = false;
    }
    read_before = true;
    last_read = now;
  }

  // Takes no lock, since `taken` changes only in TakeAtRead and not in the event watch. Call it
  // from the thread that does the reads. The answer stays the same until the next read.
  bool WasPressed(size_t _index) const { return _index < taken.size() && taken[_index]; }

private:
  static constexpr Uint32 longest_frame_ms = 1000;
  std::mutex guard;
  std::vector<bool> pressed;
  std::vector<bool> taken;
  bool read_before = false;
  Uint32 last_read = 0;
};

// What the devices share: objects, data format, cooperative level and the
// acquired flag.
class sdl_device_c : public input_device_c {
public:
  // The object list is fixed for the device's life. ValueOf receives positions in this list, not
  // offsets, and SetDataFormat matches the caller's format against it.
  sdl_device_c(input_device_instance_t _instance, std::vector<input_object_instance_t> _objects)
      : instance(std::move(_instance)), objects(std::move(_objects)) {}

  input_result_e EnumObjects(std::vector<input_object_instance_t>& _objects) override
  {
    _objects = objects;
    return input_result_e::ok;
  }

  input_result_e GetDeviceInfo(input_device_instance_t& _info) override
  {
    _info = instance;
    return input_result_e::ok;
  }

  // SDL delivers input to the program whatever its windows do, so the
  // level only has to be valid.
  input_result_e SetCooperativeLevel(input_window_t, uint _flags) override
  {
    const bool exclusive = _flags & input_cooperative_exclusive, shared = _flags & input_cooperative_nonexclusive;
    // Exactly one of the two flags must be given: both or neither makes the values equal and is
    // refused.
    return exclusive == shared ? input_result_e::invalid_param : input_result_e::ok;
  }

  input_result_e SetDataFormat(uint _flags, uint _data_size, const std::vector<input_object_format_t>& _objects) override
  {
    // The format cannot change under an acquired device. The caller has to call Unacquire first,
    // then set the format and acquire again.
    if (acquired)
      return input_result_e::fail;
    return format.Set(objects, _flags, _data_size, _objects);
  }

  input_result_e Acquire() override
  {
    // A format must be set before acquiring, because GetDeviceState writes through it. Acquiring a
    // device that is already acquired succeeds again, while a second Unacquire reports no_effect.
    if (!format.IsSet())
      return input_result_e::invalid_param;
    if (!IsAttached())
      return input_result_e::unplugged;
    acquired = true;
    return input_result_e::ok;
  }

  input_result_e Unacquire() override
  {
    if (!acquired)
      return input_result_e::no_effect;
    acquired = false;
    return input_result_e::ok;
  }

  input_result_e Poll() override
  {
    // Attachment is tested before the acquired flag, so an unplugged device reports input_lost in
    // either state. Losing the device does not clear the flag.
    if (!IsAttached())
      return input_result_e::input_lost;
    if (!acquired)
      return input_result_e::not_acquired;
    return Update();
  }

  input_result_e GetDeviceState(void* _state, uint _size) override
  {
    if (!IsAttached())
      return input_result_e::input_lost;
    if (!acquired)
      return input_result_e::not_acquired;
    // BeginState takes one snapshot before the format asks for single objects. Keyboard and mouse
    // rely on this order: their ValueOf answers from what BeginState stored, so every object in
    // one state comes from the same read.
    BeginState();
    return format.Write(_state, _size, [this](size_t _object) { return ValueOf(_object); });
  }

  input_result_e GetRange(uint _offset, input_range_t& _range) override
  {
    // Only absolute axes have a range. Buttons, hats and the mouse's relative axes end in
    // not_found, even when the offset matches.
    for (const input_object_instance_t& object : objects)
      if (object.offset == _offset && (object.type & input_object_absolute_axis)) {
        _range = input_default_axis_range;
        return input_result_e::ok;
      }
    return input_result_e::not_found;
  }

  input_result_e CreateEffect(const input_effect_desc_t&, std::unique_ptr<input_effect_c>& _created) override;

protected:
  // The defaults suit devices that are always present and need no polling. The joystick overrides
  // IsAttached and Update; keyboard and mouse override BeginState. With the default Update, Poll
  // on an acquired device returns no_effect.
  virtual bool IsAttached() const { return true; }
  virtual input_result_e Update() { return input_result_e::no_effect; }
  virtual void BeginState() {}
  virtual int32 ValueOf(size_t _object) = 0;

  input_device_instance_t instance;
  std::vector<input_object_instance_t> objects;
  input_format_c format;
  bool acquired = false;
};

// Where there is no haptic device an effect plays nothing.
class silent_effect_c final : public input_effect_c {
public:
  input_result_e Start(uint, uint) override { return input_result_e::ok; }
  input_result_e Stop() override { return input_result_e::ok; }
};

// Succeeds with a silent effect, so callers can start and stop effects without asking first
// whether the device has force feedback. The joystick falls back to this when it has no haptic
// device.
input_result_e sdl_device_c::CreateEffect(const input_effect_desc_t&, std::unique_ptr<input_effect_c>& _created)
{
  _created = std::make_unique<silent_effect_c>();
  return input_result_e::ok;
}

// A key counts as down if SDL holds it down at the read, if it was tapped since the previous read,
// or if the input script holds it. The event watch feeds the taps and BeginState collects them.
class sdl_keyboard_c final : public sdl_device_c {
public:
  sdl_keyboard_c()
      : sdl_device_c({input_guid_system_keyboard, input_device_keyboard, "Keyboard"}, MakeKeyboardObjects())
  {
    SDL_AddEventWatch(WatchKeys, this);
  }
  // SDL keeps the raw pointer given to the watch, so it has to be removed with the same function
  // and pointer before the object goes away.
  ~sdl_keyboard_c() override { SDL_DelEventWatch(WatchKeys, this); }

protected:
  void BeginState() override
  {
    // The array belongs to SDL and stays valid while the program runs. Only its length has to be
    // kept, to check scancodes against it.
    keys = SDL_GetKeyboardState(&key_count);
    taps.TakeAtRead();
  }

  int32 ValueOf(size_t _object) override
  {
    // A keyboard object's offset is its PC scan code, while SDL's state and the latch are indexed
    // by SDL's scancode; the key table translates. A key without an SDL scancode (negative) reads
    // as released.
    const keyboard_key_t* key = FindKeyboardKeyByScanCode(objects[_object].offset);
    if (key == nullptr || key->scancode < 0)
      return 0;
    const bool down = (key->scancode < key_count && keys[key->scancode]) || taps.WasPressed(size_t(key->scancode)) ||
                      IsScriptedKeyDown(key->scancode);
    return down ? input_button_pressed : 0;
  }

private:
  static int WatchKeys(void* _keyboard, SDL_Event* _event)
  {
    if (_event->type == SDL_KEYDOWN && _event->key.keysym.scancode >= 0)
      static_cast<sdl_keyboard_c*>(_keyboard)->taps.Press(size_t(_event->key.keysym.scancode));
    // SDL ignores the result of an event watch, so the event goes on to the queue either way.
    return 0;
  }

  const Uint8* keys = nullptr;
  int key_count = 0;
  press_latch_c taps{SDL_NUM_SCANCODES};
};

// Motion and wheel are reported as the change since the previous read, buttons as held or clicked
// since then. BeginState moves all of it into members, from which ValueOf answers without
// consuming anything.
class sdl_mouse_c final : public sdl_device_c {
public:
  sdl_mouse_c() : sdl_device_c({input_guid_system_mouse, input_device_mouse, "Mouse"}, MakeMouseObjects(5))
  {
    SDL_AddEventWatch(WatchMouse, this);
  }
  ~sdl_mouse_c() override { SDL_DelEventWatch(WatchMouse, this); }

protected:
  void BeginState() override
  {
    // This call returns the motion since its last call and resets it, so it is made once for each
    // read. Calling it in ValueOf would split the motion between requests.
    SDL_GetRelativeMouseState(&moved_x, &moved_y);
    buttons = SDL_GetMouseState(nullptr, nullptr);
    clicks.TakeAtRead();
    moved_wheel = wheel;
    wheel = 0;
  }

  int32 ValueOf(size_t _object) override
  {
    const uint offset = objects[_object].offset;
    if (offset == 0)
      return moved_x;
    if (offset == 4)
      return moved_y;
    if (offset == input_mouse_wheel_offset)
      return moved_wheel;
    // For an offset below the first button the unsigned subtraction wraps to a huge number, which
    // the next test rejects. Offset 14 gives button 2, the middle one, which SDL numbers 2 and
    // keeps in bit 1 of its mask.
    const uint button = offset - input_mouse_button_offset;
    if (button >= input_mouse_button_count)
      return 0;
    return (buttons & SDL_BUTTON(sdl_buttons[button])) || clicks.WasPressed(button) ? input_button_pressed : 0;
  }

private:
  // Left, right, middle, then the side buttons.
  static constexpr int sdl_buttons[input_mouse_button_count] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE,
                                                               SDL_BUTTON_X1, SDL_BUTTON_X2, 6, 7, 8};

  static int WatchMouse(void* _mouse, SDL_Event* _event)
  {
    auto* mouse = static_cast<sdl_mouse_c*>(_mouse);
    if (_event->type == SDL_MOUSEWHEEL) {
      // A flipped ("natural") wheel reports reversed signs; negating them gives the same direction
      // for the same turn on either setting.
      const int32 notches = _event->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -_event->wheel.y : _event->wheel.y;
      // Events between two reads add up: two notches and then one back leave 120. The sum is
      // formed in 64 bits and clamped, so a long pause without reads cannot overflow it.
      mouse->wheel = int32(std::clamp<int64>(int64(mouse->wheel) + int64(notches) * input_wheel_notch, INT32_MIN, INT32_MAX));
    } else if (_event->type == SDL_MOUSEBUTTONDOWN) {
      // The latch is indexed by position in `sdl_buttons`, as ValueOf asks for it, not by SDL's
      // button number: the right button is number 3 but index 1. Buttons outside the table are
      // ignored.
      const int* found = std::find(std::begin(sdl_buttons), std::end(sdl_buttons), int(_event->button.button));
      if (found != std::end(sdl_buttons))
        mouse->clicks.Press(size_t(found - sdl_buttons));
    }
    return 0;
  }

  press_latch_c clicks{input_mouse_button_count};

  int32 wheel = 0;
  int moved_x = 0, moved_y = 0;
  int32 moved_wheel = 0;
  Uint32 buttons = 0;
};

// Owns one effect uploaded to the haptic device. The destructor's body runs before the shared
// pointer is released, so the device is still open when the effect is destroyed.
class sdl_haptic_effect_c final : public input_effect_c {
public:
  sdl_haptic_effect_c(std::shared_ptr<SDL_Haptic> _haptic, int _effect) : haptic(std::move(_haptic)), effect(_effect) {}
  ~sdl_haptic_effect_c() override { SDL_HapticDestroyEffect(haptic.get(), effect); }

  input_result_e Start(uint _iterations, uint _flags) override
  {
    // A solo start first stops whatever else plays on the device. An iteration count of 0 is
    // played once.
    if (_flags & input_effect_solo)
      SDL_HapticStopAll(haptic.get());
    return SDL_HapticRunEffect(haptic.get(), effect, std::max<uint>(_iterations, 1)) == 0 ? input_result_e::ok : input_result_e::fail;
  }

  input_result_e Stop() override
  {
    return SDL_HapticStopEffect(haptic.get(), effect) == 0 ? input_result_e::ok : input_result_e::fail;
  }

private:
  // Effects keep the haptic device open, whichever is released first.
  std::shared_ptr<SDL_Haptic> haptic;
  int effect;
};

// Translates our effect description into SDL's. Returns false for a kind that has no SDL
// counterpart.
bool DescribeHapticEffect(const input_effect_desc_t& _effect, SDL_HapticEffect& _sdl)
{
  // SDL's effect is a union whose members also hold delays, envelopes and triggers. Zeroing it all
  // leaves the fields not set below at "none".
  std::memset(&_sdl, 0, sizeof(_sdl));
  const Uint32 length = _effect.duration_ms == 0 ? SDL_HAPTIC_INFINITY : _effect.duration_ms;
  // Half magnitude 5000 at full gain 10000 gives 16383, and at gain 5000 gives 8191. The product
  // is formed in 64 bits because large magnitudes would overflow 32.
  const auto level = [&](int32 _magnitude) {
    // Our levels run to 10000; SDL's to 32767, scaled by the gain.
    const int64 scaled = int64(_magnitude) * 32767 / 10000 * int64(_effect.gain) / 10000;
    return Sint16(std::clamp<int64>(scaled, -32767, 32767));
  };
  SDL_HapticDirection direction = {};
  direction.type = SDL_HAPTIC_POLAR;
  direction.dir[0] = Sint32(_effect.direction);
  switch (_effect.kind) {
  case input_effect_kind_e::constant:
    _sdl.type = SDL_HAPTIC_CONSTANT;
    _sdl.constant.direction = direction;
    _sdl.constant.length = length;
    _sdl.constant.level = level(_effect.magnitude);
    return true;
  case input_effect_kind_e::ramp:
    _sdl.type = SDL_HAPTIC_RAMP;
    _sdl.ramp.direction = direction;
    _sdl.ramp.length = length;
    _sdl.ramp.start = level(_effect.magnitude);
    _sdl.ramp.end = level(_effect.end_magnitude);
    return true;
  case input_effect_kind_e::sine:
  case input_effect_kind_e::square:  // SDL has no square wave; a sine feels closest
  case input_effect_kind_e::triangle:
  case input_effect_kind_e::sawtooth_up:
  case input_effect_kind_e::sawtooth_down:
    _sdl.type = _effect.kind == input_effect_kind_e::triangle        ? SDL_HAPTIC_TRIANGLE
                : _effect.kind == input_effect_kind_e::sawtooth_up   ? SDL_HAPTIC_SAWTOOTHUP
                : _effect.kind == input_effect_kind_e::sawtooth_down ? SDL_HAPTIC_SAWTOOTHDOWN
                                                                     : SDL_HAPTIC_SINE;
    _sdl.periodic.direction = direction;
    _sdl.periodic.length = length;
    // SDL holds the period in 16 bits. Clamping turns 70000 ms into 65535, where a plain cast
    // would wrap it to 4464.
    _sdl.periodic.period = Uint16(std::min<uint>(_effect.period_ms, 0xFFFF));
    _sdl.periodic.magnitude = level(_effect.magnitude);
    return true;
  case input_effect_kind_e::spring:
  case input_effect_kind_e::damper:
  case input_effect_kind_e::inertia:
  case input_effect_kind_e::friction: {
    _sdl.type = _effect.kind == input_effect_kind_e::spring   ? SDL_HAPTIC_SPRING
                : _effect.kind == input_effect_kind_e::damper ? SDL_HAPTIC_DAMPER
                : _effect.kind == input_effect_kind_e::inertia ? SDL_HAPTIC_INERTIA
                                                               : SDL_HAPTIC_FRICTION;
    _sdl.condition.length = length;
    // Conditions take a strength without a sign, so -10000 and 10000 both give 32767. The clamp in
    // `level` stops at -32767, so the absolute value also fits the signed coefficients.
    const Uint16 saturation = Uint16(std::abs(int(level(_effect.magnitude))));
    // SDL keeps a value for each of three axes and for both sides of the centre; all get the same
    // strength, so the effect is symmetrical.
    for (int axis = 0; axis < 3; ++axis) {
      _sdl.condition.right_sat[axis] = _sdl.condition.left_sat[axis] = saturation;
      _sdl.condition.right_coeff[axis] = _sdl.condition.left_coeff[axis] = Sint16(saturation);
    }
    return true;
  }
  case input_effect_kind_e::count: break;
  }
  return false;
}

// Takes over the opened joystick and closes it in the destructor. Unlike keyboard and mouse it can
// be unplugged, and its values are read from SDL directly in ValueOf.
class sdl_joystick_c final : public sdl_device_c {
public:
  // SDL reports a failed count as a negative number. Raised to 0 it yields no objects; converted
  // to unsigned as it is, -1 would become the full set of eight axes.
  sdl_joystick_c(input_device_instance_t _instance, SDL_Joystick* _joystick)
      : sdl_device_c(std::move(_instance), MakeJoystickObjects(uint(std::max(SDL_JoystickNumAxes(_joystick), 0)),
                                                               uint(std::max(SDL_JoystickNumHats(_joystick), 0)),
                                                               uint(std::max(SDL_JoystickNumButtons(_joystick), 0)))),
        joystick(_joystick)
  {
    // Failing to open the haptic side is no error: `haptic` stays null and the stick works with
    // silent effects.
    if (SDL_JoystickIsHaptic(joystick) == SDL_TRUE)
      if (SDL_Haptic* opened = SDL_HapticOpenFromJoystick(joystick))
        haptic.reset(opened, SDL_HapticClose);
  }

  ~sdl_joystick_c() override
  {
    // Gives up this device's share first, so that, when no effect holds another, the haptic device
    // closes before the joystick it was opened from.
    haptic.reset();
    SDL_JoystickClose(joystick);
  }

  input_result_e CreateEffect(const input_effect_desc_t& _effect, std::unique_ptr<input_effect_c>& _created) override
  {
    if (haptic == nullptr)
      return sdl_device_c::CreateEffect(_effect, _created);
    SDL_HapticEffect description;
    // The query returns a mask of the effect types the device can play, and the description's type
    // is one bit of it. A kind the device lacks is reported as unsupported before any upload.
    if (!DescribeHapticEffect(_effect, description) || !(SDL_HapticQuery(haptic.get()) & description.type))
      return input_result_e::unsupported;
    const int effect = SDL_HapticNewEffect(haptic.get(), &description);
    if (effect < 0)
      return input_result_e::fail;
    _created = std::make_unique<sdl_haptic_effect_c>(haptic, effect);
    return input_result_e::ok;
  }

protected:
  bool IsAttached() const override { return SDL_JoystickGetAttached(joystick) == SDL_TRUE; }

  input_result_e Update() override
  {
    // Refreshes SDL's joystick state, so callers poll before GetDeviceState to get current values.
    SDL_JoystickUpdate();
    return input_result_e::ok;
  }

  int32 ValueOf(size_t _object) override
  {
    const input_object_instance_t& object = objects[_object];
    // Bits 8 to 23 of the type hold the object's number among its kind, which is the index SDL
    // expects. SDL's axis values already span -32768 to 32767, the range GetRange reports.
    const int instance = int(object.type >> 8 & 0xFFFF);
    if (object.type & input_object_absolute_axis)
      return SDL_JoystickGetAxis(joystick, instance);
    return SDL_JoystickGetButton(joystick, instance) ? input_button_pressed : 0;
  }

private:
  SDL_Joystick* joystick;
  std::shared_ptr<SDL_Haptic> haptic;
};

class sdl_input_system_c final : public input_system_c {
public:
  // Force feedback is optional: sticks work without SDL's haptic services.
  sdl_input_system_c()
      : joysticks(!IsHeadless() && SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0),
        haptics(joysticks && SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0)
  {
  }

  ~sdl_input_system_c() override
  {
    // Shuts down in reverse order and only what started, since SDL counts each successful start of
    // a subsystem.
    if (haptics)
      SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    if (joysticks)
      SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }

  input_result_e EnumDevices(std::vector<input_device_instance_t>& _devices) override
  {
    // Devices are appended; entries already in the caller's list stay.
    _devices.push_back({input_guid_system_mouse, input_device_mouse, "Mouse"});
    _devices.push_back({input_guid_system_keyboard, input_device_keyboard, "Keyboard"});
    for (const joystick_entry_t& entry : ListJoysticks())
      _devices.push_back(entry.instance);
    return input_result_e::ok;
  }

  input_result_e CreateDevice(const input_guid_t& _instance, std::unique_ptr<input_device_c>& _device) override
  {
    if (_instance == input_guid_system_keyboard) {
      _device = std::make_unique<sdl_keyboard_c>();
      return input_result_e::ok;
    }
    if (_instance == input_guid_system_mouse) {
      _device = std::make_unique<sdl_mouse_c>();
      return input_result_e::ok;
    }
    // The sticks are listed afresh because SDL's indices shift when devices come and go. A stick
    // unplugged since EnumDevices is normally no longer found and gives not_found.
    for (const joystick_entry_t& entry : ListJoysticks()) {
      if (!(entry.instance.instance == _instance))
        continue;
      SDL_Joystick* joystick = SDL_JoystickOpen(entry.index);
      if (joystick == nullptr)
        return input_result_e::fail;
      _device = std::make_unique<sdl_joystick_c>(entry.instance, joystick);
      return input_result_e::ok;
    }
    return input_result_e::not_found;
  }

  input_result_e EnumEffectsInFile(const char* _path, std::vector<input_effect_desc_t>& _effects) override
  {
    return ReadEffectFile(_path, _effects);
  }

private:
  struct joystick_entry_t {
    int index;
    input_device_instance_t instance;
  };

  // SDL's GUID names a model; identical sticks are told apart by their
  // order, so each keeps its identity as long as the set stays the same.
  std::vector<joystick_entry_t> ListJoysticks() const
  {
    std::vector<joystick_entry_t> entries;
    if (!joysticks)
      return entries;
    std::vector<input_guid_t> models;
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
      const SDL_JoystickGUID sdl_guid = SDL_JoystickGetDeviceGUID(index);
      input_guid_t guid = GuidOfBytes(sdl_guid.data);
      // `models` keeps the unchanged GUIDs, so each further twin counts all before it: three
      // identical sticks get 0, 1 and 2 added to the last byte.
      const auto twins = std::count(models.begin(), models.end(), guid);
      models.push_back(guid);
      guid.data4[7] = uint8(guid.data4[7] + twins);
      uint type = input_device_joystick;
      // The controller test comes first, so a wheel that SDL also maps as a game controller is
      // listed as a gamepad.
      if (SDL_IsGameController(index))
        type = input_device_gamepad;
      else if (SDL_JoystickGetDeviceType(index) == SDL_JOYSTICK_TYPE_WHEEL)
        type = input_device_driving;
      const char* name = SDL_JoystickNameForIndex(index);
      entries.push_back({index, {guid, type, name != nullptr ? name : "Joystick"}});
    }
    return entries;
  }

  // Declared before `haptics` on purpose: members are initialised in this order, and the haptic
  // start reads `joysticks`.
  bool joysticks;
  bool haptics;
};

} // namespace

std::unique_ptr<input_system_c> CreateInputSystem()
{
  return std::make_unique<sdl_input_system_c>();
}
