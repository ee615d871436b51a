/*
 * Lists the display modes the adapter offers in a 32-bit and a 16-bit colour format, sorted into
 * one list.
 */
#include "renderer/d3d_renderer.h"

#include <algorithm>

namespace {

// Bits per pixel of the colour formats a display mode may report.
int DisplayFormatBits(gfx_format_e _format)
{
  switch (_format) {
  case gfx_format_e::r8g8b8: return 24;
  case gfx_format_e::a8r8g8b8:
  case gfx_format_e::x8r8g8b8:
  case gfx_format_e::a2b10g10r10: return 32;
  case gfx_format_e::r5g6b5:
  case gfx_format_e::x1r5g5b5:
  case gfx_format_e::a1r5g5b5:
  case gfx_format_e::a4r4g4b4:
  case gfx_format_e::x4r4g4b4:
  case gfx_format_e::a8r3g3b2: return 16;
  case gfx_format_e::r3g3b2:
  case gfx_format_e::a8: return 8;
  default: return 0;
  }
}

} // namespace

bool d3d_renderer_c::EnumerateDisplayModes(std::vector<d3d_display_config_c>& _modes)
{
  _modes.clear();
  // An adapter the renderer already holds is reused; otherwise one is created, so modes can be
  // listed before direct3d is set.
  std::shared_ptr<gfx_adapter_c> adapter_object = direct3d ? direct3d : CreateAdapter();
  if (!adapter_object)
    return false;
  // A mode that can't be read is skipped and the result is still true; false means there was no
  // adapter, with the list left empty.
  for (gfx_format_e format : {gfx_format_e::x8r8g8b8, gfx_format_e::r5g6b5}) {
    uint count = adapter_object->GetAdapterModeCount(format);
    for (uint index = 0; index < count; ++index) {
      gfx_display_mode_t mode;
      if (!GfxSucceeded(adapter_object->EnumAdapterModes(format, index, mode)))
        continue;
      _modes.emplace_back(int(mode.width), int(mode.height), DisplayFormatBits(mode.format), int(mode.refresh_rate));
    }
  }
  std::sort(_modes.begin(), _modes.end());
  return true;
}
