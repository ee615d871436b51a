#include "audio/mpeg_layer3_decode.h"
#include "audio/mpeg_layer3_tables.h"
#include "audio/mpeg_synthesis_kernels.h"

#include <algorithm>
#include <cstring>

namespace mpeg_layer3 {

namespace {

constexpr int subband_count = 32;

// Three short blocks, each 12 windowed outputs, placed 6 apart from
// output 6 on; the input of window w is line 3 k + w.
inline void ShortImdct(const float* _in, const float (*_matrix)[12], float* _out)
{
  float sums[36] = {};
  for (int window = 0; window < 3; ++window) {
    float part[12] = {};
    for (int k = 0; k < 6; ++k) {
      float value = _in[3 * k + window];
      for (int i = 0; i < 12; ++i)
        part[i] += _matrix[k][i] * value;
    }
    for (int i = 0; i < 12; ++i)
      sums[6 + 6 * window + i] += part[i];
  }
  std::memcpy(_out, sums, sizeof sums);
}

// The first half overlapped with the last block's second half goes out,
// odd time samples of odd subbands negated; the second half is kept.
inline void OverlapAdd(const float* _result, float* _overlap, float* _out, bool _odd)
{
  float sign = _odd ? -1.0f : 1.0f;
  for (int t = 0; t < 18; t += 2) {
    _out[t * subband_count] = _result[t] + _overlap[t];
    _out[(t + 1) * subband_count] = (_result[t + 1] + _overlap[t + 1]) * sign;
  }
  std::memcpy(_overlap, _result + 18, 18 * sizeof(float));
}

inline void FlushOverlap(float* _overlap, float* _out, bool _odd)
{
  float sign = _odd ? -1.0f : 1.0f;
  for (int t = 0; t < 18; t += 2) {
    _out[t * subband_count] = _overlap[t];
    _out[(t + 1) * subband_count] = _overlap[t + 1] * sign;
  }
  std::memset(_overlap, 0, 18 * sizeof(float));
}

} // namespace

void SynthesizeHybrid(mpeg_layer3_state_t& _state, int _channel, const mpeg_granule_t& _granule, int _shift,
                      float* _subbands, int _first_slot)
{
  const mpeg_layer3_tables::scalar_t& scalars = mpeg_layer3_tables::Scalars();
  const mpeg_layer3_tables::imdct_t& imdct = mpeg_layer3_tables::Imdct();
  float* lines = _state.lines[_channel];
  float* overlap = _state.overlap[_channel];
  int used = subband_count >> _shift;
  int long_subbands = _granule.block_type != 2 ? subband_count : _granule.mixed ? 2 : 0;
  int alias_subbands = std::min(long_subbands, used);
  // Subbands from here on hold only zero lines.
  int silent = std::min((_state.nonzero_lines[_channel] + 17) / 18, used);

  const mpeg_synthesis::kernels_t& kernels = mpeg_synthesis::BestKernels();
  kernels.alias(lines, std::min(alias_subbands, silent + 1), scalars.alias_cs, scalars.alias_ca);
  if (silent < alias_subbands)
    ++silent; // alias reduction spread the last band into the next subband

  if (_state.line_equalizer_enabled) {
    for (int line = 0; line < 18 * alias_subbands; ++line)
      lines[line] *= _state.line_equalizer_triples[line / 3];
    for (int line = 18 * alias_subbands; line < 18 * used; ++line)
      lines[line] *= _state.line_equalizer[line];
  }

  // The first two subbands of a block with the mixed flag take the normal
  // window, whatever the block type (the flag also reaches start and stop
  // blocks).
  const float* long_window = imdct.window[_granule.block_type & 3];
  int normal_window_subbands = _granule.mixed ? 2 : 0;
  float* out = _subbands + _first_slot * subband_count;
  // The inverse MDCTs of all long blocks at once, then their outputs.
  int long_count = std::min(long_subbands, silent);
  if (long_count > 0) {
    alignas(32) float distinct[subband_count][20];
    kernels.long_imdct(lines, long_count, imdct.long_matrix, distinct);
    int normal = std::min(normal_window_subbands, long_count);
    if (normal > 0)
      kernels.long_output(distinct, 0, normal, imdct.window[0], overlap, out);
    if (long_count > normal)
      kernels.long_output(distinct + normal, normal, long_count - normal, long_window, overlap, out);
  }
  alignas(16) float result[36];
  for (int subband = long_count; subband < used; ++subband) {
    bool odd = (subband & 1) != 0;
    if (subband >= silent) {
      FlushOverlap(overlap + 18 * subband, out + subband, odd);
      continue;
    }
    ShortImdct(lines + 18 * subband, imdct.short_matrix, result);
    OverlapAdd(result, overlap + 18 * subband, out + subband, odd);
  }
}

void WriteTail(mpeg_layer3_state_t& _state, int _channel, int _shift, float* _subbands, int _first_slot)
{
  float* out = _subbands + _first_slot * subband_count;
  for (int subband = 0; subband < (subband_count >> _shift); ++subband)
    FlushOverlap(_state.overlap[_channel] + 18 * subband, out + subband, (subband & 1) != 0);
  std::memset(_state.overlap[_channel], 0, sizeof _state.overlap[_channel]);
}

} // namespace mpeg_layer3
