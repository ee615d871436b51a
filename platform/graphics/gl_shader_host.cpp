/*
 * Builds the GLSL text of a vertex or pixel stage around a body that defines ShaderMain(). A
 * vertex source is prelude, constant array, body and epilogue, whose main() calls ShaderMain() and
 * turns the o_ globals into stage outputs. A pixel source takes the colour its ShaderMain()
 * returns through the fog and alpha test of GlPixelTail. The v_ declarations of the two preludes
 * must agree in name, type and flat qualifier, or the stages do not link.
 */
#include "platform/graphics/gl_shader_host.h"

#include "platform/graphics/device_types.h"

#include <string>

namespace {

// GLSL wants #version ahead of all other code, so the prelude opens the source. The o_ variables
// are plain globals, not stage outputs, which leaves the epilogue the last word on what is passed
// on.
const char* const vertex_prelude = R"(#version 450 core
layout(location = 0) in vec4 in_position;
layout(location = 1) in vec4 in_blend_weight;
layout(location = 2) in vec4 in_blend_indices;
layout(location = 3) in vec4 in_normal;
layout(location = 4) in vec4 in_color0;
layout(location = 5) in vec4 in_color1;
layout(location = 6) in vec4 in_texcoord0;
layout(location = 7) in vec4 in_texcoord1;
layout(location = 8) in vec4 in_texcoord2;
layout(location = 9) in vec4 in_texcoord3;
layout(location = 10) in vec4 in_texcoord4;
layout(location = 11) in vec4 in_texcoord5;
layout(location = 12) in vec4 in_texcoord6;
layout(location = 13) in vec4 in_texcoord7;
layout(location = 14) in vec4 in_position1;
layout(location = 15) in vec4 in_normal1;

uniform vec2 u_pixel_offset;

out vec4 v_color0;
out vec4 v_color1;
flat out vec4 v_flat_color0;
flat out vec4 v_flat_color1;
out vec4 v_texcoord[8];
out float v_fog;

vec4 o_position;
vec4 o_color0;
vec4 o_color1;
vec4 o_texcoord[8];
float o_fog;
float o_point_size;
)";

// The defaults stand for whatever the body leaves unwritten. The pixel offset is scaled by w
// because GL divides by w afterwards: 0.001 at w = 4 adds 0.004 and comes out as 0.001 again.
const char* const vertex_epilogue = R"(
void main()
{
  o_position = vec4(0.0, 0.0, 0.0, 1.0);
  o_color0 = vec4(1.0);
  o_color1 = vec4(0.0);
  for (int i = 0; i < 8; ++i)
    o_texcoord[i] = vec4(0.0);
  o_fog = 1.0;
  o_point_size = 1.0;
  ShaderMain();
  // Device pixel centres lie on integers, GL's on halves.
  gl_Position = o_position;
  gl_Position.xy += u_pixel_offset * o_position.w;
  gl_PointSize = max(o_point_size, 1.0);
  v_color0 = clamp(o_color0, 0.0, 1.0);
  v_color1 = clamp(o_color1, 0.0, 1.0);
  v_flat_color0 = v_color0;
  v_flat_color1 = v_color1;
  v_texcoord = o_texcoord;
  v_fog = clamp(o_fog, 0.0, 1.0);
}
)";

const char* const pixel_prelude = R"(#version 450 core
in vec4 v_color0;
in vec4 v_color1;
flat in vec4 v_flat_color0;
flat in vec4 v_flat_color1;
in vec4 v_texcoord[8];
in float v_fog;

uniform vec4 u_fog_color;
uniform int u_alpha_ref;

layout(location = 0) out vec4 o_color;
// The same colour for a target drawn beside the back buffer.
layout(location = 1) out vec4 o_color_beside;
)";

// Gives the condition under which a pixel is kept. A value without a case, 0 included, gives null
// and so no test at all, while never gives "false", which discards each pixel.
const char* CompareExpression(uint _func)
{
  switch (gfx_cmp_e(_func)) {
  case gfx_cmp_e::never: return "false";
  case gfx_cmp_e::less: return "alpha < u_alpha_ref";
  case gfx_cmp_e::equal: return "alpha == u_alpha_ref";
  case gfx_cmp_e::less_equal: return "alpha <= u_alpha_ref";
  case gfx_cmp_e::greater: return "alpha > u_alpha_ref";
  case gfx_cmp_e::not_equal: return "alpha != u_alpha_ref";
  case gfx_cmp_e::greater_equal: return "alpha >= u_alpha_ref";
  default: return nullptr;
  }
}

} // namespace

std::string GlVertexPrelude() { return vertex_prelude; }
std::string GlVertexEpilogue() { return vertex_epilogue; }
std::string GlPixelPrelude() { return pixel_prelude; }

std::string GlPixelTail(uint _alpha_func, bool _fog)
{
  std::string tail;
  // A v_fog of 1 leaves the colour as it is, 0 gives the full fog colour. Alpha is untouched, so
  // the test below sees the program's own.
  if (_fog)
    tail += "  color.rgb = mix(u_fog_color.rgb, color.rgb, v_fog);\n";
  if (const char* compare = CompareExpression(_alpha_func)) {
    // The alpha is compared as a byte.
    tail += "  int alpha = int(clamp(color.a, 0.0, 1.0) * 255.0 + 0.5);\n";
    // The condition says what passes, hence the negation. An alpha of 0.5 becomes int(127.5 + 0.5)
    // = 128, which passes greater_equal against a reference of 128.
    tail += std::string("  if (!(") + compare + "))\n    discard;\n";
  }
  tail += "  o_color = color;\n  o_color_beside = color;\n";
  return tail;
}

std::string GlHostedVertexSource(std::string_view _body)
{
  std::string source = vertex_prelude;
  // Must stand before the body, which reads it, and carry the name in gl_vertex_constants_name.
  source += "uniform vec4 vc[" + std::to_string(gfx_max_vertex_shader_constants) + "];\n";
  source += _body;
  source += vertex_epilogue;
  return source;
}

// The compare function and fog switch are written into the text, so another choice needs another
// program; the reference and fog colour are uniforms and do not.
std::string GlHostedPixelSource(std::string_view _body, uint _alpha_func, bool _fog)
{
  std::string source = pixel_prelude;
  source += "uniform vec4 pc[" + std::to_string(gfx_max_pixel_shader_constants) + "];\n";
  source += _body;
  // The leading newline closes a body that ends in a line comment. The local must be called color,
  // the name the tail works on.
  source += "\nvoid main()\n{\n  vec4 color = ShaderMain();\n";
  source += GlPixelTail(_alpha_func, _fog);
  source += "}\n";
  return source;
}
