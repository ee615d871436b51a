// The fixed-function pixel stage as GLSL, generated from a key: the texture
// stages with their colour and alpha operations, bump-map perturbation of
// the next stage's coordinates, specular add, then the fog blend and the
// alpha test of every pixel program.
//
// Uniforms (set by gl_program_cache_c): u_texture_factor, u_bump[8] (the
// bump matrix 00, 01, 10, 11 of each stage), u_bump_luminance[8] (scale,
// offset). Stage i samples its 2D texture at unit i, a cube texture at unit
// gl_cube_unit_base + i.

#include "platform/graphics/ff_program_key.h"
#include "platform/graphics/gl_program_cache.h"
#include "platform/graphics/gl_shader_host.h"

#include <string>

namespace {

std::string Number(uint _value) { return std::to_string(_value); }

// Turns an argument word into a GLSL vec4 expression. The low selector bits pick the name, then
// the modifiers wrap it, alpha replication inside the complement: the texture with both becomes
// (1.0 - tex.aaaa).
std::string Argument(uint16 _argument)
{
  std::string value;
  switch (_argument & gfx_ta_select_mask) {
  case gfx_ta_diffuse: value = "diffuse"; break;
  case gfx_ta_current: value = "current"; break;
  case gfx_ta_texture: value = "tex"; break;
  case gfx_ta_tfactor: value = "u_texture_factor"; break;
  case gfx_ta_specular: value = "specular"; break;
  // Other selectors read temp, which main sets to zero and Stage does not write.
  default: value = "temp"; break;
  }
  if (_argument & gfx_ta_alpha_replicate)
    value += ".aaaa";
  if (_argument & gfx_ta_complement)
    value = "(1.0 - " + value + ")";
  return value;
}

// The operation on arguments a0, a1, a2 as a vec4 expression.
std::string Operation(uint16 _op, uint16 _arg0, uint16 _arg1, uint16 _arg2)
{
  // Arguments the operation does not read are spelled out too and then dropped. Each result is a
  // name, a swizzle or a bracketed expression, so a further .rgb or .a can be appended.
  const std::string a0 = Argument(_arg0), a1 = Argument(_arg1), a2 = Argument(_arg2);
  switch (gfx_texture_op_e(_op)) {
  case gfx_texture_op_e::select_arg1: return a1;
  case gfx_texture_op_e::select_arg2: return a2;
  // Sums and products are returned without outer brackets; Stage brackets the whole expression
  // before it takes .rgb or .a.
  case gfx_texture_op_e::modulate: return a1 + " * " + a2;
  case gfx_texture_op_e::modulate2x: return a1 + " * " + a2 + " * 2.0";
  case gfx_texture_op_e::modulate4x: return a1 + " * " + a2 + " * 4.0";
  case gfx_texture_op_e::add: return a1 + " + " + a2;
  case gfx_texture_op_e::add_signed: return a1 + " + " + a2 + " - 0.5";
  // The bias comes off before doubling: 0.75 and 0.5 give 0.75, doubled to 1.5, which Stage clamps
  // to 1.
  case gfx_texture_op_e::add_signed2x: return "(" + a1 + " + " + a2 + " - 0.5) * 2.0";
  case gfx_texture_op_e::subtract: return a1 + " - " + a2;
  // Two halves give 0.5 + 0.5 - 0.25 = 0.75, so inputs within 0 to 1 cannot exceed 1.
  case gfx_texture_op_e::add_smooth: return a1 + " + " + a2 + " - " + a1 + " * " + a2;
  // GLSL's mix weights its second operand by the third, so a1 is passed second to be the one that
  // alpha favours.
  case gfx_texture_op_e::blend_diffuse_alpha: return "mix(" + a2 + ", " + a1 + ", diffuse.a)";
  case gfx_texture_op_e::blend_texture_alpha: return "mix(" + a2 + ", " + a1 + ", tex.a)";
  case gfx_texture_op_e::blend_factor_alpha: return "mix(" + a2 + ", " + a1 + ", u_texture_factor.a)";
  // Only a2 is scaled; a1 is added whole, as suits a colour already multiplied by its alpha.
  case gfx_texture_op_e::blend_texture_alpha_pm: return a1 + " + " + a2 + " * (1.0 - tex.a)";
  case gfx_texture_op_e::blend_current_alpha: return "mix(" + a2 + ", " + a1 + ", current.a)";
  // This and the next three operations carry a1's alpha through as the result's alpha.
  case gfx_texture_op_e::modulate_alpha_add_color: return "vec4(" + a1 + ".rgb + " + a1 + ".a * " + a2 + ".rgb, " + a1 + ".a)";
  case gfx_texture_op_e::modulate_color_add_alpha: return "vec4(" + a1 + ".rgb * " + a2 + ".rgb + " + a1 + ".a, " + a1 + ".a)";
  case gfx_texture_op_e::modulate_inv_alpha_add_color:
    return "vec4((1.0 - " + a1 + ".a) * " + a2 + ".rgb + " + a1 + ".rgb, " + a1 + ".a)";
  case gfx_texture_op_e::modulate_inv_color_add_alpha:
    return "vec4((1.0 - " + a1 + ".rgb) * " + a2 + ".rgb + " + a1 + ".a, " + a1 + ".a)";
  // Subtracting 0.5 recentres the packed vectors and the factor 4 restores their length: (1.0,
  // 0.5, 0.5) with itself gives 4 * 0.25 = 1. The scalar fills all four components.
  case gfx_texture_op_e::dot_product3: return "vec4(clamp(4.0 * dot(" + a1 + ".rgb - 0.5, " + a2 + ".rgb - 0.5), 0.0, 1.0))";
  case gfx_texture_op_e::multiply_add: return a0 + " + " + a1 + " * " + a2;
  // a0 is the weight of a1: at 0 the result is a2, at 1 it is a1.
  case gfx_texture_op_e::lerp: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
  default: return "current";  // disabled alpha, bump stages and what is not offered keep the current value
  }
}

// Appends one stage as a GLSL block of its own, so coord, tex, c and a can be declared again by
// the next stage. What passes between stages is current, bump and bump_luminance, declared in
// main, so the blocks must follow stage order.
void Stage(const gl_ff_pixel_key_t& _key, uint _i, std::string& _s)
{
  const gl_ff_pixel_key_t::stage_t& stage = _key.stages[_i];
  const std::string i = Number(_i);
  _s += "  {\n";
  _s += _key.point_sprite ? "    vec4 coord = vec4(gl_PointCoord, 0.0, 1.0);\n" : "    vec4 coord = v_texcoord[" + i + "];\n";
  // projected is the index of the divisor: 2 divides by coord.z. The division precedes the bump
  // offset, which must not be scaled by it.
  if (stage.projected)
    _s += "    coord /= coord[" + Number(stage.projected) + "];\n";
  if (stage.bumped)
    _s += "    coord.xy += bump;\n";
  // These conditions must match the sampler declarations in GlFixedPixelSource. With no texture
  // tex is opaque white, so a modulate leaves the other argument unchanged.
  if (stage.texture == 1)
    _s += "    vec4 tex = texture(u_texture" + i + ", coord.xy);\n";
  else if (stage.texture == 2)
    _s += "    vec4 tex = texture(u_cube" + i + ", coord.xyz);\n";
  else
    _s += "    vec4 tex = vec4(1.0);\n";
  // The luminance is still the previous stage's here, because this stage's bump operation
  // overwrites it further down.
  if (stage.bumped)
    _s += "    tex.rgb *= bump_luminance;\n";
  if (stage.color_op == uint16(gfx_texture_op_e::bump_env_map) || stage.color_op == uint16(gfx_texture_op_e::bump_env_map_luminance)) {
    // (du, dv) through the stage's bump matrix moves the next stage's
    // coordinates; the colour passes on unchanged.
    _s += "    vec4 m = u_bump[" + i + "];\n";
    // With m = (0.1, 0, 0, 0.2) and tex.rg = (0.5, -0.5) the offset is (0.05, -0.1).
    _s += "    bump = vec2(m.x * tex.r + m.z * tex.g, m.y * tex.r + m.w * tex.g);\n";
    if (stage.color_op == uint16(gfx_texture_op_e::bump_env_map_luminance))
      _s += "    bump_luminance = clamp(tex.b * u_bump_luminance[" + i + "].x + u_bump_luminance[" + i + "].y, 0.0, 1.0);\n";
    else
      _s += "    bump_luminance = 1.0;\n";
  }
  // Colour and alpha are both worked out before current is assigned, so the alpha operation also
  // sees the previous stage's result. For a bump operation the expression is current itself.
  _s += "    vec3 c = (" + Operation(stage.color_op, stage.color_arg0, stage.color_arg1, stage.color_arg2) + ").rgb;\n";
  _s += "    float a = (" + Operation(stage.alpha_op, stage.alpha_arg0, stage.alpha_arg1, stage.alpha_arg2) + ").a;\n";
  _s += "    current = clamp(vec4(c, a), 0.0, 1.0);\n";
  _s += "  }\n";
}

} // namespace

// Declares samplers only for stages that read a texture, then writes main. With no stages the
// result is the diffuse colour, before specular, fog and alpha test.
std::string GlFixedPixelSource(const gl_ff_pixel_key_t& _key)
{
  std::string s = GlPixelPrelude();
  s += "uniform vec4 u_texture_factor;\nuniform vec4 u_bump[8];\nuniform vec2 u_bump_luminance[8];\n";
  for (uint i = 0; i < _key.stage_count; ++i) {
    if (_key.stages[i].texture == 1)
      s += "layout(binding = " + Number(i) + ") uniform sampler2D u_texture" + Number(i) + ";\n";
    else if (_key.stages[i].texture == 2)
      s += "layout(binding = " + Number(gl_cube_unit_base + i) + ") uniform samplerCube u_cube" + Number(i) + ";\n";
  }
  s += "\nvoid main()\n{\n";
  s += _key.flat ? "  vec4 diffuse = v_flat_color0;\n  vec4 specular = v_flat_color1;\n"
                 : "  vec4 diffuse = v_color0;\n  vec4 specular = v_color1;\n";
  // These hold the state the stage blocks hand on; zero bump and luminance 1 leave the first stage
  // unperturbed.
  s += "  vec4 current = diffuse;\n  vec4 temp = vec4(0.0);\n  vec2 bump = vec2(0.0);\n  float bump_luminance = 1.0;\n";
  for (uint i = 0; i < _key.stage_count; ++i)
    Stage(_key, i, s);
  // Specular is added once, after the last stage and ahead of the tail's fog, and leaves alpha
  // alone.
  if (_key.specular)
    s += "  current.rgb = min(current.rgb + specular.rgb, vec3(1.0));\n";
  s += "  vec4 color = current;\n";
  s += GlPixelTail(_key.alpha_func, _key.fog);
  s += "}\n";
  return s;
}
