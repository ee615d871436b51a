/*
 * Keeps render settings as bits of one flag word and moves them to and from the current user's
 * registry. Two settings have three levels, held as a high and a low bit of which at most one
 * stays set; neither bit means medium. Load and Save go through the array GetStored makes, whose
 * order has to match render_config_values.
 */
#include "renderer/d3d_render_config.h"

#include "platform/registry_key.h"
#include "renderer/d3d_display_config.h"

namespace {

constexpr uint32 depth_test_bits = render_config_depth_test_high | render_config_depth_test_low;
constexpr uint32 antialiasing_bits = render_config_antialiasing_high | render_config_antialiasing_low;

// Returns 1 for the high bit alone, -1 for the low bit alone, and 0 for neither or both.
int GetQuality(uint32 _flags, uint32 _high, uint32 _low)
{
  const uint32 field = _flags & (_high | _low);
  if (field == _high)
    return 1;
  if (field == _low)
    return -1;
  return 0;
}

uint32 QualityBits(int _quality, uint32 _high, uint32 _low)
{
  return _quality > 0 ? _high : _quality < 0 ? _low : 0;
}

// The stored form of a quality: 0 low, 128 medium, 256 high.
int StoredQuality(int _quality)
{
  return _quality > 0 ? 256 : _quality < 0 ? 0 : 128;
}

// Values other than 0 and 256 read as medium, so a stored 200 gives 0 and would be saved as 128.
int QualityFromStored(int _stored)
{
  return _stored == 0 ? -1 : _stored == 256 ? 1 : 0;
}

} // namespace

// A pair with both bits set is cleared to medium. Adding the low bit while the high one is held
// therefore gives medium, not low; the quality setters replace the pair instead.
void d3d_render_config_c::SetFlags(uint32 _mask)
{
  flags |= _mask;
  if ((flags & depth_test_bits) == depth_test_bits)
    flags &= ~depth_test_bits;
  if ((flags & antialiasing_bits) == antialiasing_bits)
    flags &= ~antialiasing_bits;
}

void d3d_render_config_c::SetFlags(uint32 _mask, bool _set)
{
  if (_set)
    SetFlags(_mask);
  else
    ClearFlags(_mask);
}

int d3d_render_config_c::GetDepthTestQuality() const
{
  return GetQuality(flags, render_config_depth_test_high, render_config_depth_test_low);
}

void d3d_render_config_c::SetDepthTestQuality(int _quality)
{
  flags = (flags & ~depth_test_bits) | QualityBits(_quality, render_config_depth_test_high, render_config_depth_test_low);
}

int d3d_render_config_c::GetAntialiasingQuality() const
{
  return GetQuality(flags, render_config_antialiasing_high, render_config_antialiasing_low);
}

void d3d_render_config_c::SetAntialiasingQuality(int _quality)
{
  flags = (flags & ~antialiasing_bits) | QualityBits(_quality, render_config_antialiasing_high, render_config_antialiasing_low);
}

d3d_render_config_c::stored_t d3d_render_config_c::GetStored() const
{
  // The order is shared with the names in Load in this file; changing one means changing the
  // other.
  return {StoredQuality(GetDepthTestQuality()),     HasFlags(render_config_antialiasing),
          StoredQuality(GetAntialiasingQuality()),  HasFlags(render_config_vertical_sync),
          HasFlags(render_config_w_buffering),      HasFlags(render_config_stencil_buffer),
          HasFlags(render_config_glow_buffer)};
}

void d3d_render_config_c::Load(const char* _company, const char* _product)
{
  registry_key_c key;
  if (!key.Open(registry_store_c::CurrentUser(), GetRendererKeyPath(_company, _product).c_str()))
    return;
  // A missing value keeps the current setting.
  stored_t stored = GetStored();
  for (size_t i = 0; i < stored.size(); ++i) {
    int value = 0;
    if (key.ReadDword(render_config_values[i], value))
      stored[i] = value;
  }
  const auto [depth_test, antialiasing, antialiasing_quality, vertical_sync, w_buffering, stencil, glow] = stored;

  // Clears just the bits that are set again below, so other flags survive a load.
  ClearFlags(render_config_vertical_sync | render_config_stencil_buffer | render_config_glow_buffer |
             render_config_w_buffering | render_config_antialiasing | depth_test_bits | antialiasing_bits);
  SetDepthTestQuality(QualityFromStored(depth_test));
  SetAntialiasingQuality(QualityFromStored(antialiasing_quality));
  SetFlags(render_config_antialiasing, antialiasing != 0);
  SetFlags(render_config_vertical_sync, vertical_sync != 0);
  SetFlags(render_config_w_buffering, w_buffering != 0);
  SetFlags(render_config_stencil_buffer, stencil != 0);
  SetFlags(render_config_glow_buffer, glow != 0);
}

bool d3d_render_config_c::Save(const char* _company, const char* _product) const
{
  registry_store_c& store = registry_store_c::CurrentUser();
  registry_batch_c batch(store);
  registry_key_c key;
  const stored_t stored = GetStored();
  bool written = key.Create(store, GetRendererKeyPath(_company, _product).c_str());
  // Stops at the first value that cannot be written.
  for (size_t i = 0; written && i < stored.size(); ++i)
    written = key.WriteDword(render_config_values[i], stored[i]);
  // Commit stands first so that it runs even after a failed write; the result is true only when
  // both succeeded.
  return batch.Commit() && written;
}
