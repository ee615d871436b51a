#pragma once

// The adapter over SDL2 and OpenGL: display modes of the first display,
// the capabilities the OpenGL device offers, format checks and device
// creation. Display modes are offered for 32-bit (X8R8G8B8) and 16-bit
// (R5G6B5) back buffers alike, since the back buffer is the device's own;
// multisampling up to what the GL offers. Modes are listed by width, then
// height, then refresh rate, ascending.

#include "platform/graphics/device.h"
#include "platform/graphics/gl_context.h"

#include <memory>
#include <string>
#include <vector>

class gl_adapter_c final : public gfx_adapter_c {
public:
  // Starts SDL's video subsystem for the rest of the program
  // (HoldVideoSystem) and probes OpenGL with a hidden window, whose context
  // the first device then takes over (a context costs as much to make as
  // the rest of the start-up).
  gl_adapter_c();
  ~gl_adapter_c() override;
  gl_adapter_c(const gl_adapter_c&) = delete;
  gl_adapter_c& operator=(const gl_adapter_c&) = delete;

  // False when there is no video subsystem or no OpenGL 4.5; every device
  // creation then fails.
  bool IsAvailable() const { return available; }
  // The probe's window and context are still held (no device took them).
  bool HoldsProbe() const { return probe_window != nullptr; }

  gfx_result_e GetAdapterIdentifier(gfx_adapter_identifier_t& _identifier) const override;
  uint GetAdapterModeCount(gfx_format_e _format) const override;
  gfx_result_e EnumAdapterModes(gfx_format_e _format, uint _index, gfx_display_mode_t& _mode) const override;
  gfx_result_e GetAdapterDisplayMode(gfx_display_mode_t& _mode) const override;
  gfx_result_e GetDeviceCaps(gfx_caps_t& _caps) const override;

  gfx_result_e CheckDeviceType(gfx_format_e _display_format, gfx_format_e _back_buffer_format, bool _windowed) const override;
  gfx_result_e CheckDeviceFormat(gfx_format_e _adapter_format, uint _usage, gfx_resource_type_e _type, gfx_format_e _format) const override;
  gfx_result_e CheckDepthStencilMatch(gfx_format_e _adapter_format, gfx_format_e _render_target_format, gfx_format_e _depth_stencil_format) const override;
  gfx_result_e CheckDeviceMultiSampleType(gfx_format_e _format, bool _windowed, uint _samples) const override;

  gfx_result_e CreateDevice(gfx_window_t _window, uint _behaviour, gfx_present_parameters_t& _parameters, std::unique_ptr<gfx_device_c>& _device) override;
  gfx_result_e ChangeDisplayMode(gfx_window_t _window, const gfx_display_mode_t& _mode) override;
  gfx_result_e RestoreDisplayMode() override;

private:
  void Probe();
  void DropProbe();

  bool video = false;
  bool available = false;
  bool compressed_textures = false;
  uint max_samples = 0;
  gfx_caps_t caps;
  gfx_adapter_identifier_t identifier;
  gfx_display_mode_t desktop;
  std::vector<gfx_display_mode_t> modes;  // sizes and rates, format unset
  gfx_window_t full_screen_window = nullptr;
  // The probe's hidden window and context, until a device takes the context.
  gfx_window_t probe_window = nullptr;
  std::shared_ptr<gl_context_c> probe_context;
};
