#pragma once

#include "foundation/types.h"

// The inner loops of the MPEG audio synthesis: the Layer III alias
// reduction, inverse MDCT and windowed overlap of long blocks, the
// polyphase filter bank and its sample output, in a portable form and, on
// x86-64, in SSE2 (every such CPU) and AVX2 (chosen at run time) forms.
// Every form does the same float operations in the same order, so all of
// them give the same bits.
namespace mpeg_synthesis {

constexpr int subbands = 32;

struct tables_t {
  // For each shift, age k (0 newest to 15) and output sample j, the window
  // entry that weighs the stored value: w(32 k + 2^shift j), negated for
  // ages 2, 3, 6, 7, ... (the sign pattern of the standard's window).
  alignas(32) float windows[3][16][subbands];
  // Butterfly factors 0.5 / cos((2k + 1) pi / (2 size)) of the fast
  // transforms, by size.
  alignas(16) float factors32[16];
  alignas(16) float factors16[8];
  alignas(16) float factors8[4];
  alignas(16) float factors4[2];
  float factors2[1];

  tables_t();
};

const tables_t& Tables();

// One channel's stored matrixed values: per parity of the age a bank of
// 32 rows, each slot at its ring position and 16 places on, so that the 16
// rows an output needs follow one another.
using bank_t = float[32][subbands];

// One slot of one channel with n = _count subbands (32, 16 or 8): the
// samples are matrixed into row _position (and _position + 16) of the two
// banks, _newer taking the values of even ages; then, when _out is set,
// the n output samples are the 16-term window sums over rows _position to
// _position + 15 of _newer.
using slot_f = void (*)(int _count, const float* _samples, bank_t& _newer, bank_t& _older, int _position,
                        const float (*_window)[subbands], float* _out);

// One channel's part in a slot of two channels.
struct slot_channel_t {
  const float* samples;
  bank_t* newer;
  bank_t* older;
  float* out; // null: no output
};

// Both channels of one slot, each as slot_f does it; the two channels'
// window sums share the loads of the window.
using stereo_slot_f = void (*)(int _count, const slot_channel_t& _left, const slot_channel_t& _right, int _position,
                               const float (*_window)[subbands]);

// 16-bit samples: truncation toward zero, saturated, NaN to -32768; _out
// needs no alignment. _stereo16 interleaves _count samples of two channels.
using samples16_f = void (*)(const float* _values, int _count, void* _out);
using stereo16_f = void (*)(const float* _left, const float* _right, int _count, void* _out);

// The 18 distinct values of the inverse MDCT of each of _count long blocks
// (18 lines each, one after another): _distinct[b][m] is the sum over k of
// _matrix[k][m] x line k of block b, added in the order of k (the last two
// of the 20 columns are padding).
using long_imdct_f = void (*)(const float* _lines, int _count, const float (*_matrix)[20], float (*_distinct)[20]);

// The subband samples of _count long blocks, subbands _first on, from the
// 18 distinct values of each one's inverse MDCT (_distinct, a row per
// block): its 36 outputs are the distinct values mirrored (outputs 9 to 17
// negated) times _window (36 values, padded to 40); the first 18 are added
// to the block's overlap (18 values per subband from _overlap on), which
// the last 18 then replace; odd outputs of odd subbands are negated, and
// output t of subband s goes to _out[32 t + s].
using long_output_f = void (*)(const float (*_distinct)[20], int _first, int _count, const float* _window,
                               float* _overlap, float* _out);

// Alias reduction across the boundaries between the subbands 0 to
// _subbands - 1 of _lines (18 lines each): the eight lines on either side
// of each boundary, i from the boundary outward, a below and b above, become
// a cs[i] - b ca[i] and b cs[i] + a ca[i].
using alias_f = void (*)(float* _lines, int _subbands, const float* _cs, const float* _ca);

struct kernels_t {
  const char* name;
  alias_f alias;
  long_imdct_f long_imdct;
  long_output_f long_output;
  slot_f slot;
  stereo_slot_f stereo_slot;
  samples16_f samples16;
  stereo16_f stereo16;
};

const kernels_t& PortableKernels();
// Null where the build or the processor lacks the instructions.
const kernels_t* Sse2Kernels();
const kernels_t* Avx2Kernels();
// The widest the processor runs, picked once, unless narrowed.
const kernels_t& BestKernels();
// Tests and benchmarks narrow the choice to check or time another form on
// this processor (null goes back to the widest). Streams take the choice
// when they open.
void NarrowKernels(const kernels_t* _kernels);

} // namespace mpeg_synthesis
