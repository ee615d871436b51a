#include "platform/graphics/gl_program.h"

#include "platform/graphics/gl_conventions.h"

#include <algorithm>
#include <string>

namespace {

const char* const vertex_source = R"(#version 450 core
layout(location = 0) in vec4 a_position;
layout(location = 4) in vec4 a_color0;
layout(location = 5) in vec4 a_color1;
layout(location = 6) in vec4 a_texcoord0;
layout(location = 7) in vec4 a_texcoord1;
layout(location = 8) in vec4 a_texcoord2;
layout(location = 9) in vec4 a_texcoord3;
layout(location = 10) in vec4 a_texcoord4;
layout(location = 11) in vec4 a_texcoord5;
layout(location = 12) in vec4 a_texcoord6;
layout(location = 13) in vec4 a_texcoord7;

uniform bool u_screen_space;
uniform vec4 u_viewport;        // x, y, width, height in pixels
uniform vec2 u_pixel_offset;    // clip-space half-pixel shift per unit w
uniform mat4 u_world_view_projection;
uniform float u_point_size;

out vec4 v_color0;
out vec4 v_color1;
flat out vec4 v_flat_color0;
flat out vec4 v_flat_color1;
out vec4 v_texcoord[8];

void main()
{
  if (u_screen_space) {
    // Device pixel centres lie on integers, GL's on halves.
    float w = a_position.w > 0.0 ? 1.0 / a_position.w : 1.0;
    vec2 ndc = vec2((a_position.x + 0.5 - u_viewport.x) * 2.0 / u_viewport.z - 1.0,
                    1.0 - (a_position.y + 0.5 - u_viewport.y) * 2.0 / u_viewport.w);
    gl_Position = vec4(ndc, a_position.z, 1.0) * w;
  } else {
    gl_Position = u_world_view_projection * vec4(a_position.xyz, 1.0);
    gl_Position.xy += u_pixel_offset * gl_Position.w;
  }
  gl_PointSize = u_point_size;
  v_color0 = a_color0;
  v_color1 = a_color1;
  v_flat_color0 = a_color0;
  v_flat_color1 = a_color1;
  v_texcoord[0] = a_texcoord0;
  v_texcoord[1] = a_texcoord1;
  v_texcoord[2] = a_texcoord2;
  v_texcoord[3] = a_texcoord3;
  v_texcoord[4] = a_texcoord4;
  v_texcoord[5] = a_texcoord5;
  v_texcoord[6] = a_texcoord6;
  v_texcoord[7] = a_texcoord7;
}
)";

// Operation and argument numbers are those of gfx_texture_op_e and gfx_ta_e:
// an argument selects by its low byte, 256 complements, 512 takes the alpha.
const char* const fragment_source = R"(#version 450 core
in vec4 v_color0;
in vec4 v_color1;
flat in vec4 v_flat_color0;
flat in vec4 v_flat_color1;
in vec4 v_texcoord[8];

uniform int u_color_op[8], u_color_arg0[8], u_color_arg1[8], u_color_arg2[8];
uniform int u_alpha_op[8], u_alpha_arg0[8], u_alpha_arg1[8], u_alpha_arg2[8];
uniform int u_tex_coord_index[8];
uniform int u_texture_kind[8];
uniform sampler2D u_texture[8];
uniform samplerCube u_cube[8];
uniform vec4 u_texture_factor;
uniform bool u_alpha_test;
uniform int u_alpha_func;
uniform int u_alpha_ref;
uniform bool u_flat;
uniform bool u_specular;

layout(location = 0) out vec4 o_color;

vec4 Arg(int a, vec4 current, vec4 diffuse, vec4 specular, vec4 tex, vec4 temp)
{
  int s = a & 255;
  vec4 v = s == 0 ? diffuse : s == 1 ? current : s == 2 ? tex : s == 3 ? u_texture_factor : s == 4 ? specular : temp;
  if ((a & 512) != 0)
    v = v.aaaa;
  if ((a & 256) != 0)
    v = 1.0 - v;
  return v;
}

vec4 Op(int op, vec4 a0, vec4 a1, vec4 a2, vec4 diffuse, vec4 tex, vec4 current)
{
  switch (op) {
  case 2: return a1;
  case 3: return a2;
  case 4: return a1 * a2;
  case 5: return a1 * a2 * 2.0;
  case 6: return a1 * a2 * 4.0;
  case 7: return a1 + a2;
  case 8: return a1 + a2 - 0.5;
  case 9: return (a1 + a2 - 0.5) * 2.0;
  case 10: return a1 - a2;
  case 11: return a1 + a2 - a1 * a2;
  case 12: return mix(a2, a1, diffuse.a);
  case 13: return mix(a2, a1, tex.a);
  case 14: return mix(a2, a1, u_texture_factor.a);
  case 15: return a1 + a2 * (1.0 - tex.a);
  case 16: return mix(a2, a1, current.a);
  case 18: return vec4(a1.rgb + a1.a * a2.rgb, a1.a);
  case 19: return vec4(a1.rgb * a2.rgb, a1.a + a2.a);
  case 20: return vec4(a1.rgb + (1.0 - a1.a) * a2.rgb, a1.a);
  case 21: return vec4((1.0 - a1.rgb) * a2.rgb + a1.a, a1.a);
  case 24: return vec4(clamp(4.0 * dot(a1.rgb - 0.5, a2.rgb - 0.5), 0.0, 1.0));
  case 25: return a0 + a1 * a2;
  case 26: return mix(a2, a1, a0);
  default: return a1;
  }
}

vec4 Combine(int i, vec4 current, vec4 diffuse, vec4 specular, vec4 tex, vec4 temp)
{
  vec4 c = Op(u_color_op[i], Arg(u_color_arg0[i], current, diffuse, specular, tex, temp),
              Arg(u_color_arg1[i], current, diffuse, specular, tex, temp),
              Arg(u_color_arg2[i], current, diffuse, specular, tex, temp), diffuse, tex, current);
  float a = u_alpha_op[i] == 1 ? current.a
          : Op(u_alpha_op[i], Arg(u_alpha_arg0[i], current, diffuse, specular, tex, temp),
               Arg(u_alpha_arg1[i], current, diffuse, specular, tex, temp),
               Arg(u_alpha_arg2[i], current, diffuse, specular, tex, temp), diffuse, tex, current).a;
  return clamp(vec4(c.rgb, a), 0.0, 1.0);
}

bool Compare(int func, int value, int ref)
{
  switch (func) {
  case 1: return false;
  case 2: return value < ref;
  case 3: return value == ref;
  case 4: return value <= ref;
  case 5: return value > ref;
  case 6: return value != ref;
  case 7: return value >= ref;
  default: return true;
  }
}

void main()
{
  vec4 diffuse = u_flat ? v_flat_color0 : v_color0;
  vec4 specular = u_flat ? v_flat_color1 : v_color1;
  vec4 current = diffuse;
  vec4 temp = vec4(0.0);
  bool stage_on = true;
STAGES
  if (u_specular)
    current.rgb = min(current.rgb + specular.rgb, vec3(1.0));
  if (u_alpha_test && !Compare(u_alpha_func, int(current.a * 255.0 + 0.5), u_alpha_ref))
    discard;
  o_color = current;
}
)";

// One block per stage with constant indices: sampler arrays are indexed
// by constants only.
const char* const stage_source = R"(
  stage_on = stage_on && u_color_op[N] != 1;
  if (stage_on) {
    vec4 coord = v_texcoord[u_tex_coord_index[N]];
    vec4 tex = u_texture_kind[N] == 1 ? texture(u_texture[N], coord.xy)
             : u_texture_kind[N] == 2 ? texture(u_cube[N], coord.xyz)
             : vec4(1.0);
    current = Combine(N, current, diffuse, specular, tex, temp);
  }
)";

std::string FragmentSource()
{
  std::string stages;
  for (int i = 0; i < 8; ++i) {
    std::string block = stage_source;
    for (size_t at = block.find('N'); at != std::string::npos; at = block.find('N', at))
      block[at] = char('0' + i);
    stages += block;
  }
  std::string source = fragment_source;
  source.replace(source.find("STAGES"), 6, stages);
  return source;
}

void Multiply(const gfx_matrix_t& _a, const gfx_matrix_t& _b, gfx_matrix_t& _result)
{
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k)
        sum += _a.m[r][k] * _b.m[k][c];
      _result.m[r][c] = sum;
    }
}

GLuint CompileShader(GLenum _type, const char* _source, std::string& _log)
{
  GLuint shader = glCreateShader(_type);
  glShaderSource(shader, 1, &_source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char text[4096] = {};
    glGetShaderInfoLog(shader, sizeof(text) - 1, nullptr, text);
    _log += text;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

} // namespace

GLuint GlBuildProgram(const char* _vertex_source, const char* _fragment_source, std::string& _log)
{
  GLuint vertex = CompileShader(GL_VERTEX_SHADER, _vertex_source, _log);
  GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, _fragment_source, _log);
  GLuint program = 0;
  if (vertex && fragment) {
    program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
      char text[4096] = {};
      glGetProgramInfoLog(program, sizeof(text) - 1, nullptr, text);
      _log += text;
      glDeleteProgram(program);
      program = 0;
    }
  }
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  return program;
}

gl_program_c::~gl_program_c()
{
  if (program)
    glDeleteProgram(program);
}

bool gl_program_c::Build(std::string& _log)
{
  program = GlBuildProgram(vertex_source, FragmentSource().c_str(), _log);
  if (!program)
    return false;
  auto at = [this](const char* _name) { return glGetUniformLocation(program, _name); };
  loc.screen_space = at("u_screen_space");
  loc.viewport = at("u_viewport");
  loc.pixel_offset = at("u_pixel_offset");
  loc.world_view_projection = at("u_world_view_projection");
  loc.point_size = at("u_point_size");
  loc.color_op = at("u_color_op");
  loc.color_arg0 = at("u_color_arg0");
  loc.color_arg1 = at("u_color_arg1");
  loc.color_arg2 = at("u_color_arg2");
  loc.alpha_op = at("u_alpha_op");
  loc.alpha_arg0 = at("u_alpha_arg0");
  loc.alpha_arg1 = at("u_alpha_arg1");
  loc.alpha_arg2 = at("u_alpha_arg2");
  loc.tex_coord_index = at("u_tex_coord_index");
  loc.texture_kind = at("u_texture_kind");
  loc.texture_factor = at("u_texture_factor");
  loc.alpha_test = at("u_alpha_test");
  loc.alpha_func = at("u_alpha_func");
  loc.alpha_ref = at("u_alpha_ref");
  loc.flat = at("u_flat");
  loc.specular = at("u_specular");
  GLint units[gfx_max_texture_stages], cube_units[gfx_max_texture_stages];
  for (uint i = 0; i < gfx_max_texture_stages; ++i) {
    units[i] = GLint(i);
    cube_units[i] = GLint(gl_cube_unit_base + i);
  }
  glProgramUniform1iv(program, at("u_texture"), gfx_max_texture_stages, units);
  glProgramUniform1iv(program, at("u_cube"), gfx_max_texture_stages, cube_units);
  return true;
}

void gl_program_c::Use(const gfx_device_state_t& _state, bool _screen_space, const int _kinds[gfx_max_texture_stages])
{
  glUseProgram(program);
  const gfx_viewport_t& v = _state.viewport;
  glUniform1i(loc.screen_space, _screen_space);
  glUniform4f(loc.viewport, float(v.x), float(v.y), float(v.width), float(v.height));
  float offset_x, offset_y;
  GlPixelCentreOffset(v.width, v.height, offset_x, offset_y);
  glUniform2f(loc.pixel_offset, offset_x, offset_y);
  gfx_matrix_t world_view, world_view_projection;
  Multiply(_state.world[0], _state.view, world_view);
  Multiply(world_view, _state.projection, world_view_projection);
  glUniformMatrix4fv(loc.world_view_projection, 1, GL_FALSE, &world_view_projection.m[0][0]);
  const float point_size = std::clamp(_state.RenderFloat(gfx_rs_e::point_size), _state.RenderFloat(gfx_rs_e::point_size_min),
                                      std::max(1.0f, _state.RenderFloat(gfx_rs_e::point_size_max)));
  glUniform1f(loc.point_size, point_size);

  GLint color_op[8], color_arg0[8], color_arg1[8], color_arg2[8];
  GLint alpha_op[8], alpha_arg0[8], alpha_arg1[8], alpha_arg2[8], coord[8], kind[8];
  for (uint i = 0; i < gfx_max_texture_stages; ++i) {
    color_op[i] = GLint(_state.Stage(i, gfx_tss_e::color_op));
    color_arg0[i] = GLint(_state.Stage(i, gfx_tss_e::color_arg0));
    color_arg1[i] = GLint(_state.Stage(i, gfx_tss_e::color_arg1));
    color_arg2[i] = GLint(_state.Stage(i, gfx_tss_e::color_arg2));
    alpha_op[i] = GLint(_state.Stage(i, gfx_tss_e::alpha_op));
    alpha_arg0[i] = GLint(_state.Stage(i, gfx_tss_e::alpha_arg0));
    alpha_arg1[i] = GLint(_state.Stage(i, gfx_tss_e::alpha_arg1));
    alpha_arg2[i] = GLint(_state.Stage(i, gfx_tss_e::alpha_arg2));
    coord[i] = GLint(std::min<uint32>(_state.Stage(i, gfx_tss_e::tex_coord_index) & gfx_tci_index_mask, 7));
    kind[i] = _kinds[i];
  }
  glUniform1iv(loc.color_op, 8, color_op);
  glUniform1iv(loc.color_arg0, 8, color_arg0);
  glUniform1iv(loc.color_arg1, 8, color_arg1);
  glUniform1iv(loc.color_arg2, 8, color_arg2);
  glUniform1iv(loc.alpha_op, 8, alpha_op);
  glUniform1iv(loc.alpha_arg0, 8, alpha_arg0);
  glUniform1iv(loc.alpha_arg1, 8, alpha_arg1);
  glUniform1iv(loc.alpha_arg2, 8, alpha_arg2);
  glUniform1iv(loc.tex_coord_index, 8, coord);
  glUniform1iv(loc.texture_kind, 8, kind);
  float factor[4];
  GlUnpackColor(_state.Render(gfx_rs_e::texture_factor), factor);
  glUniform4fv(loc.texture_factor, 1, factor);
  glUniform1i(loc.alpha_test, _state.Render(gfx_rs_e::alpha_test_enable) != 0);
  glUniform1i(loc.alpha_func, GLint(_state.Render(gfx_rs_e::alpha_func)));
  glUniform1i(loc.alpha_ref, GLint(_state.Render(gfx_rs_e::alpha_ref) & 0xFF));
  glUniform1i(loc.flat, _state.Render(gfx_rs_e::shade_mode) == uint32(gfx_shade_e::flat));
  glUniform1i(loc.specular, _state.Render(gfx_rs_e::specular_enable) != 0);
}
