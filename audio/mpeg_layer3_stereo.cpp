#include "audio/mpeg_layer3_decode.h"
#include "audio/mpeg_layer3_tables.h"

#include <algorithm>

namespace mpeg_layer3 {

namespace {

constexpr float inverse_root2 = 0.70710678f;

// Joint stereo over one stretch of lines: each line is either middle/side
// (when that is on), intensity with the left/right factors of its band's
// position, or left as coded.
class stereo_c {
public:
  stereo_c(mpeg_layer3_state_t& _state, const mpeg_granule_t& _right, const frame_info_t& _frame)
      : left(_state.lines[0]), right(_state.lines[1]), factors(_state.scalefactors[1]),
        limits(_state.intensity_limits), bands(mpeg_layer3_tables::Bands(_frame.version, _frame.rate_index)),
        scalars(mpeg_layer3_tables::Scalars()), limit(576 >> _frame.shift),
        middle_side((_frame.mode_extension & 2) != 0), mpeg1(_frame.version == 0),
        scale(_right.intensity_scale & 1)
  {
  }

  // The scalefactor slot that holds the intensity position of a band. The
  // last band carries no scalefactor of its own: it continues the position
  // of the band below when that band is intensity coded too, else it has
  // the position 0 of its empty slot.
  static int LastBandSlot(int _band, int _last, int _bound, int _window, int _stride)
  {
    if (_band == _last && _bound < _last)
      return (_band - 1) * _stride + _window;
    return _band * _stride + _window;
  }

  void MiddleSide(int _line)
  {
    float middle = left[_line], side = right[_line];
    left[_line] = (middle + side) * inverse_root2;
    right[_line] = (middle - side) * inverse_root2;
  }

  // Lines _first, _first + _step, ... below _end, intensity position from
  // scalefactor slot _slot, or middle/side (when on) below the intensity
  // bound or for an illegal position.
  void Stretch(int _first, int _end, int _step, bool _intensity, int _slot)
  {
    _end = std::min(_end, limit);
    if (_intensity) {
      int position = factors[_slot];
      bool illegal = mpeg1 ? position >= 7 : position >= limits[_slot];
      if (!illegal) {
        const float* weights = mpeg1 ? scalars.intensity1[position] : scalars.intensity2[scale][position & 31];
        for (int line = _first; line < _end; line += _step) {
          float value = left[line];
          left[line] = value * weights[0];
          right[line] = value * weights[1];
        }
        return;
      }
    }
    if (middle_side)
      for (int line = _first; line < _end; line += _step)
        MiddleSide(line);
  }

  // Long bands from _first_band below _band_count (the whole spectrum, or
  // the long part of a mixed block).
  void LongBands(int _band_count, bool _right_silent_above_long)
  {
    int bound = 0; // first band of the intensity part
    if (_right_silent_above_long) {
      for (int line = bands.long_bands[_band_count] - 1; line >= 0; --line)
        if (right[line] != 0.0f) {
          while (bands.long_bands[bound + 1] <= line)
            ++bound;
          ++bound;
          break;
        }
    } else {
      bound = _band_count;
    }
    for (int band = 0; band < _band_count; ++band)
      Stretch(bands.long_bands[band], bands.long_bands[band + 1], 1, band >= bound, LastBandSlot(band, 21, bound, 0, 1));
  }

  void ShortBands(int _first_band, bool _mixed, int _mixed_long_bands)
  {
    int bound[3];
    bool short_part_silent = true;
    for (int window = 0; window < 3; ++window) {
      bound[window] = _first_band;
      for (int band = 12; band >= _first_band && bound[window] == _first_band; --band) {
        int start = bands.short_bands[band] * 3;
        int width = bands.short_bands[band + 1] - bands.short_bands[band];
        for (int k = 0; k < width; ++k)
          if (right[start + 3 * k + window] != 0.0f) {
            bound[window] = band + 1;
            short_part_silent = false;
            break;
          }
      }
    }
    if (_mixed)
      LongBands(_mixed_long_bands, short_part_silent);
    for (int band = _first_band; band < 13; ++band) {
      int start = bands.short_bands[band] * 3;
      int width = bands.short_bands[band + 1] - bands.short_bands[band];
      for (int window = 0; window < 3; ++window)
        Stretch(start + window, start + 3 * width, 3, band >= bound[window],
                mpeg_layer3_state_t::short_scalefactors + LastBandSlot(band, 12, bound[window], window, 3));
    }
  }

private:
  float* left;
  float* right;
  const int* factors;
  const int* limits;
  const mpeg_layer3_tables::bands_t& bands;
  const mpeg_layer3_tables::scalar_t& scalars;
  int limit;
  bool middle_side;
  bool mpeg1;
  int scale;
};

} // namespace

void ProcessStereo(mpeg_layer3_state_t& _state, const mpeg_granule_t& _right, const frame_info_t& _frame)
{
  int limit = 576 >> _frame.shift;
  int extent = std::max(_state.nonzero_lines[0], _state.nonzero_lines[1]);
  stereo_c stereo(_state, _right, _frame);
  if (!(_frame.mode_extension & 1)) {
    if (_frame.mode_extension & 2)
      for (int line = 0; line < std::min(extent, limit); ++line)
        stereo.MiddleSide(line);
  } else if (_right.block_type != 2) {
    stereo.LongBands(22, true);
  } else if (_right.mixed) {
    stereo.ShortBands(3, true, _state.mixed_long_bands);
  } else {
    stereo.ShortBands(0, false, 0);
  }
  // Intensity copies the left lines, so neither channel reaches past the
  // longer of the two.
  _state.nonzero_lines[0] = _state.nonzero_lines[1] = extent;
}

} // namespace mpeg_layer3
