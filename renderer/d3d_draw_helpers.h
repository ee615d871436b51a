#pragma once

#include "foundation/matrix.h"
#include "renderer/d3d_setup.h"

// Shorthands of the draw code: texture-stage programs and the 4x4 form of
// a 3x4 transformation.
namespace d3d_draw {

using stage_op_t = d3d_setup_c::stage_op_t;
using op_e = gfx_texture_op_e;

// The operation on arguments 1 and 2 (argument 0 unused).
constexpr stage_op_t Op(op_e _op, uint _arg1, uint _arg2 = gfx_ta_current) { return {_op, gfx_ta_current, _arg1, _arg2}; }
// Operations of three arguments (multiply-add, lerp).
constexpr stage_op_t Op3(op_e _op, uint _arg0, uint _arg1, uint _arg2) { return {_op, _arg0, _arg1, _arg2}; }
inline constexpr stage_op_t select_texture = Op(op_e::select_arg1, gfx_ta_texture);

// The transformation with (0, 0, 0, 1) as its fourth column.
inline matrix44_c Extend(const matrix34_c& _matrix)
{
  matrix44_c result;
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 3; ++column)
      result.m[row][column] = _matrix.m[row][column];
  result.m[3][3] = 1.0f;
  return result;
}

} // namespace d3d_draw
