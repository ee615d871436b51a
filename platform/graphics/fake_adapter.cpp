/*
 * Answers adapter queries from tables held in memory, without touching a real display, and records
 * each call. Every method first passes its name and arguments to Query, which hands them to the
 * recorder; where the recorder returns false the method fails before writing its outputs, apart
 * from the mode count, which has no way to report failure. Otherwise the answer comes from the
 * mode list and format sets the constructor fills. Created devices are given the same recorder, so
 * adapter and device calls can end up in one record.
 */
#include "platform/graphics/fake_device.h"

#include "platform/graphics/device_format.h"

#include <cstring>

// The recorder is created here and held by shared pointer, so a device that keeps its share can
// outlive the adapter.
fake_adapter_c::fake_adapter_c() : caps(GfxStandardCaps(4096, 16, 64.0f)), recorder(std::make_shared<fake_recorder_c>())
{
  std::strcpy(identifier.driver, "fake");
  std::strcpy(identifier.description, "Recording graphics device");
  // Four 16-bit parts with the highest first, so this is version 1.2.3.4.
  identifier.driver_version = (uint64(1) << 48) | (uint64(2) << 32) | (uint64(3) << 16) | 4;
  desktop_mode = {1024, 768, 60, gfx_format_e::x8r8g8b8};
  // Three sizes in two formats make six modes. The order matters because EnumAdapterModes counts
  // through this list.
  for (gfx_format_e format : {gfx_format_e::x8r8g8b8, gfx_format_e::r5g6b5}) {
    modes.push_back({640, 480, 60, format});
    modes.push_back({800, 600, 60, format});
    modes.push_back({1024, 768, 60, format});
  }
  texture_formats = {gfx_format_e::l8,       gfx_format_e::a8,       gfx_format_e::x8r8g8b8, gfx_format_e::a8r8g8b8, gfx_format_e::r5g6b5,
                     gfx_format_e::x1r5g5b5, gfx_format_e::a1r5g5b5, gfx_format_e::x4r4g4b4, gfx_format_e::a4r4g4b4, gfx_format_e::dxt1,
                     gfx_format_e::dxt3,     gfx_format_e::dxt5,     gfx_format_e::v8u8};
  cube_texture_formats = texture_formats;
  render_target_formats = {gfx_format_e::x8r8g8b8, gfx_format_e::a8r8g8b8, gfx_format_e::r5g6b5};
  depth_formats = {gfx_format_e::d16, gfx_format_e::d24s8, gfx_format_e::d24x8, gfx_format_e::d32};
  // Only 0, meaning no multisampling, is reported as available at first.
  multisample_counts = {0};
}

// Turns the recorder's yes or no into a result. Callers must pass arguments in a fixed order,
// since the record holds them as bare 64-bit numbers without names.
gfx_result_e fake_adapter_c::Query(const char* _name, std::vector<uint64> _args) const
{
  return recorder->Record(_name, std::move(_args)) ? gfx_result_e::ok : gfx_result_e::fail;
}

gfx_result_e fake_adapter_c::GetAdapterIdentifier(gfx_adapter_identifier_t& _identifier) const
{
  if (Query("GetAdapterIdentifier") != gfx_result_e::ok)
    return gfx_result_e::fail;
  _identifier = identifier;
  return gfx_result_e::ok;
}

uint fake_adapter_c::GetAdapterModeCount(gfx_format_e _format) const
{
  // The result is ignored because a count cannot carry an error; the modes are counted even when
  // the recorder refuses the call.
  Query("GetAdapterModeCount", {uint64(_format)});
  uint count = 0;
  for (const gfx_display_mode_t& mode : modes)
    count += mode.format == _format;
  return count;
}

gfx_result_e fake_adapter_c::EnumAdapterModes(gfx_format_e _format, uint _index, gfx_display_mode_t& _mode) const
{
  if (Query("EnumAdapterModes", {uint64(_format), _index}) != gfx_result_e::ok)
    return gfx_result_e::fail;
  // The index counts only modes of the requested format, as the format test comes first and the
  // decrement runs only when it holds. For r5g6b5 and index 1, the three x8r8g8b8 modes are
  // skipped, 640x480 lowers the index to 0 and 800x600 is returned.
  for (const gfx_display_mode_t& mode : modes)
    if (mode.format == _format && _index-- == 0) {
      _mode = mode;
      return gfx_result_e::ok;
    }
  return gfx_result_e::invalid_call;
}

gfx_result_e fake_adapter_c::GetAdapterDisplayMode(gfx_display_mode_t& _mode) const
{
  if (Query("GetAdapterDisplayMode") != gfx_result_e::ok)
    return gfx_result_e::fail;
  _mode = desktop_mode;
  return gfx_result_e::ok;
}

gfx_result_e fake_adapter_c::GetDeviceCaps(gfx_caps_t& _caps) const
{
  if (Query("GetDeviceCaps") != gfx_result_e::ok)
    return gfx_result_e::fail;
  _caps = caps;
  return gfx_result_e::ok;
}

gfx_result_e fake_adapter_c::CheckDeviceType(gfx_format_e _display_format, gfx_format_e _back_buffer_format, bool _windowed) const
{
  if (Query("CheckDeviceType", {uint64(_display_format), uint64(_back_buffer_format), _windowed}) != gfx_result_e::ok)
    return gfx_result_e::fail;
  // Both formats must be in the render target set. The windowed flag is recorded but does not
  // change the answer.
  return render_target_formats.count(_display_format) && render_target_formats.count(_back_buffer_format) ? gfx_result_e::ok
                                                                                                          : gfx_result_e::not_available;
}

gfx_result_e fake_adapter_c::CheckDeviceFormat(gfx_format_e _adapter_format, uint _usage, gfx_resource_type_e _type, gfx_format_e _format) const
{
  if (Query("CheckDeviceFormat", {uint64(_adapter_format), _usage, uint64(_type), uint64(_format)}) != gfx_result_e::ok)
    return gfx_result_e::fail;
  bool supported;
  // Usage is tested before resource type, so a texture meant as a render target is judged by the
  // render target set and not by the texture set. Depth usage wins if both bits are given.
  if (_usage & gfx_usage_depth_stencil)
    supported = depth_formats.count(_format) != 0;
  else if (_usage & gfx_usage_render_target)
    supported = render_target_formats.count(_format) != 0;
  else if (_type == gfx_resource_type_e::cube_texture)
    supported = cube_texture_formats.count(_format) != 0;
  else if (_type == gfx_resource_type_e::texture)
    supported = texture_formats.count(_format) != 0;
  else
    supported = GfxFormatBitsPerPixel(_format) != 0;
  // Plain surfaces and buffers reach the last branch above, where any format with a known pixel
  // size is accepted.
  return supported ? gfx_result_e::ok : gfx_result_e::not_available;
}

gfx_result_e fake_adapter_c::CheckDepthStencilMatch(gfx_format_e _adapter_format, gfx_format_e _render_target_format, gfx_format_e _depth_stencil_format) const
{
  if (Query("CheckDepthStencilMatch", {uint64(_adapter_format), uint64(_render_target_format), uint64(_depth_stencil_format)}) != gfx_result_e::ok)
    return gfx_result_e::fail;
  // Only the depth format decides; the adapter and render target formats are just recorded.
  return depth_formats.count(_depth_stencil_format) ? gfx_result_e::ok : gfx_result_e::not_available;
}

gfx_result_e fake_adapter_c::CheckDeviceMultiSampleType(gfx_format_e _format, bool _windowed, uint _samples) const
{
  if (Query("CheckDeviceMultiSampleType", {uint64(_format), _windowed, _samples}) != gfx_result_e::ok)
    return gfx_result_e::fail;
  return multisample_counts.count(_samples) ? gfx_result_e::ok : gfx_result_e::not_available;
}

gfx_result_e fake_adapter_c::CreateDevice(gfx_window_t, uint _behaviour, gfx_present_parameters_t& _parameters, std::unique_ptr<gfx_device_c>& _device)
{
  // The size is recorded as requested, before the defaults below are filled in, so a request for
  // 0x0 shows up as 0x0.
  if (Query("CreateDevice", {_behaviour, _parameters.back_buffer_width, _parameters.back_buffer_height}) != gfx_result_e::ok)
    return gfx_result_e::fail;
  // One zero is enough to replace both sides: 800x0 becomes the desktop's 1024x768. The parameters
  // are the caller's own, so it sees the size and format actually used.
  if (_parameters.back_buffer_width == 0 || _parameters.back_buffer_height == 0) {
    _parameters.back_buffer_width = desktop_mode.width;
    _parameters.back_buffer_height = desktop_mode.height;
  }
  if (_parameters.back_buffer_format == gfx_format_e::unknown)
    _parameters.back_buffer_format = desktop_mode.format;
  auto device = std::make_unique<fake_device_c>(recorder, caps, _behaviour, _parameters);
  // A raw pointer that owns nothing; the caller gets the ownership. Pointer and token have to be
  // taken before the move below, which leaves the local pointer null.
  last_device = device.get();
  last_device_token = device->GetToken();
  _device = std::move(device);
  return gfx_result_e::ok;
}

gfx_result_e fake_adapter_c::ChangeDisplayMode(gfx_window_t, const gfx_display_mode_t& _mode)
{
  if (Query("ChangeDisplayMode", {_mode.width, _mode.height, _mode.refresh_rate, uint64(_mode.format)}) != gfx_result_e::ok)
    return gfx_result_e::fail;
  // A refresh rate of 0 or an unknown format matches any mode, but width and height must match
  // exactly.
  for (const gfx_display_mode_t& mode : modes)
    if (mode.width == _mode.width && mode.height == _mode.height && (_mode.refresh_rate == 0 || mode.refresh_rate == _mode.refresh_rate) &&
        (_mode.format == gfx_format_e::unknown || mode.format == _mode.format)) {
      // Stores the request and not the matching entry, so a refresh rate of 0 or an unknown format
      // stays that way in changed_mode.
      changed_mode = _mode;
      changed = true;
      return gfx_result_e::ok;
    }
  return gfx_result_e::not_available;
}

gfx_result_e fake_adapter_c::RestoreDisplayMode()
{
  if (Query("RestoreDisplayMode") != gfx_result_e::ok)
    return gfx_result_e::fail;
  // Only the flag is cleared; changed_mode still holds the last accepted request. Restoring
  // without an earlier change succeeds too.
  changed = false;
  return gfx_result_e::ok;
}
