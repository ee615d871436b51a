#pragma once

// Programs for the device's programmable stages and the tables that find
// their constants and samplers by name.
//
// A program is GLSL text hosted by the device. A vertex program defines
// `void ShaderMain()`; it reads the vertex inputs `in_position`,
// `in_blend_weight`, `in_blend_indices`, `in_normal`, `in_color0`,
// `in_color1`, `in_texcoord0` .. `in_texcoord7`, `in_position1`,
// `in_normal1` (missing elements read (0, 0, 0, 1), a missing colour 0 reads
// white) and the constant registers `vc[]`, and writes `o_position` (clip
// space of the device: row vectors, depth 0..1), and when it likes
// `o_color0` (white unless written), `o_color1` (black), `o_texcoord[8]`
// (zero), `o_fog` (1: no fog) and `o_point_size`. A pixel program defines
// `vec4 ShaderMain()`, reads `v_color0`, `v_color1`, `v_texcoord[8]` and
// the registers `pc[]`, and declares its samplers itself with
// `layout(binding = s)` where s is the sampler register.
//
// Matrices sit in four registers as the columns of the row-vector matrix
// (the transposed matrix), so dot(vec4(p, 1), vc[i]) is component i.

#include "foundation/types.h"

#include <span>
#include <string_view>

enum class gfx_shader_kind_e : uint { vertex, pixel };

struct gfx_shader_constant_t {
  std::string_view name;
  uint register_index = 0;
  uint register_count = 1;
};

struct gfx_shader_sampler_t {
  std::string_view name;
  uint register_index = 0;
};

struct gfx_shader_code_t {
  gfx_shader_kind_e kind = gfx_shader_kind_e::vertex;
  uint version = 0;  // GfxShaderVersion: the shader model the program needs
  std::string_view source;
  std::span<const gfx_shader_constant_t> constants;
  std::span<const gfx_shader_sampler_t> samplers;
};

inline constexpr uint gfx_max_vertex_shader_constants = 256;
inline constexpr uint gfx_max_pixel_shader_constants = 32;

// Shader objects made by a device from a program; the device keeps what it
// needs of the program, the code record may go.
class gfx_vertex_shader_c {
public:
  virtual ~gfx_vertex_shader_c() = default;
};

class gfx_pixel_shader_c {
public:
  virtual ~gfx_pixel_shader_c() = default;
};
