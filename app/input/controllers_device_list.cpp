/*
 * Keeps the devices that the input system lists and passes polling, lookups and effects on to
 * them. OpenDevices fills the list by appending, so it is meant to run once, before the other
 * calls; until then they find no device and do nothing. Without an input system the list stays
 * empty. A device that failed to open keeps its place, so indices and lookups still reach it, but
 * Poll passes it over.
 */
#include "app/input/controllers_device_list.h"

#include <exception>

controllers_device_list_c::controllers_device_list_c() : controllers_device_list_c(CreateInputSystem()) {}

// The test reads the member because _input is null after the move. It relies on input being
// declared before ready in the class, as members are initialised in that order.
controllers_device_list_c::controllers_device_list_c(std::unique_ptr<input_system_c> _input)
    : input(std::move(_input)), ready(input != nullptr)
{
}

controllers_device_list_c::~controllers_device_list_c()
{
  // Devices go before the system that made them.
  devices.clear();
  input.reset();
}

void controllers_device_list_c::OpenDevices(input_window_t _window)
{
  if (!ready)
    return;
  std::vector<input_device_instance_t> attached;
  // A failed listing leaves what it listed; there is nothing else to fall back on.
  input->EnumDevices(attached);
  for (const input_device_instance_t& instance : attached) {
    // Only the low byte of the type tells the kind: 0x0213 is compared as 0x13. The range test
    // below includes both ends.
    const uint type = instance.type & 0xFF;
    if (type >= input_device_mouse && type <= input_device_driving)
      devices.push_back(std::make_unique<advanced_controllers_device_c>(string_c(instance.name), instance.instance));
  }
  for (const auto& device : devices) {
    try {
      device->Open(*input, _window);
    } catch (const std::exception&) {
      // A device that will not open is left closed; the others still work.
    }
  }
}

void controllers_device_list_c::Poll()
{
  for (const auto& device : devices)
    if (device->IsOpened())
      device->Poll();
}

advanced_controllers_device_c* controllers_device_list_c::FindDevice(const input_guid_t& _instance) const
{
  for (const auto& device : devices)
    if (device->GetInstance() == _instance)
      return device.get();
  return nullptr;
}

// Every file with the name counts, so one call may act on several effects. The index is checked
// before the cast to size_t, which would turn -1 into a huge index.
template <typename action_t>
void controllers_device_list_c::ForEachEffect(int _device, const char* _name, action_t _action)
{
  if (_device < 0 || _device >= GetDeviceCount())
    return;
  for (effect_file_t& file : devices[size_t(_device)]->GetEffectFiles())
    if (file.name == _name)
      for (const auto& effect : file.effects)
        _action(*effect);
}

void controllers_device_list_c::PlayEffect(int _device, const char* _name)
{
  ForEachEffect(_device, _name, [](input_effect_c& _effect) { _effect.Start(1, input_effect_solo); });
}

void controllers_device_list_c::StopEffect(int _device, const char* _name)
{
  ForEachEffect(_device, _name, [](input_effect_c& _effect) { _effect.Stop(); });
}
