// The fixed-function vertex stage as GLSL, generated from a key: blending
// or tweening, the object-to-camera transform, lighting, vertex fog,
// texture-coordinate generation and transforms, point size.
//
// Uniforms (set by gl_program_cache_c): u_projection, u_viewport (screen
// space), the palette block (camera-space matrices and their normal
// matrices), u_tween_factor, the u_light_* arrays in key order (camera
// space), the u_material_* colours and power, u_ambient, u_fog (start, end,
// density, 1 / (end - start)), u_texture_matrix[8], u_point (size, minimum,
// maximum, viewport height), u_point_scale (A, B, C).

#include "platform/graphics/ff_program_key.h"
#include "platform/graphics/gl_shader_host.h"
#include "platform/graphics/gl_program_cache.h"

#include <string>

namespace {

// The same declarations go into each generated program, used or not. PALETTE is a placeholder that
// GlFixedVertexSource replaces once per occurrence, so another array of that size needs another
// replacement there.
const char* const uniforms = R"(
uniform mat4 u_projection;
uniform vec4 u_viewport;
layout(std140, binding = 0) uniform palette_block {
  mat4 u_world_view[PALETTE];
  mat4 u_normal_matrix[PALETTE];
};
uniform float u_tween_factor;
uniform vec3 u_light_position[8];
uniform vec3 u_light_direction[8];
uniform vec4 u_light_diffuse[8];
uniform vec4 u_light_specular[8];
uniform vec4 u_light_ambient[8];
uniform float u_light_range[8];
uniform vec3 u_light_attenuation[8];
uniform vec3 u_light_spot[8];
uniform vec4 u_material_diffuse;
uniform vec4 u_material_ambient;
uniform vec4 u_material_specular;
uniform vec4 u_material_emissive;
uniform float u_material_power;
uniform vec4 u_ambient;
uniform vec4 u_fog;
uniform mat4 u_texture_matrix[8];
uniform vec4 u_point;
uniform vec3 u_point_scale;
)";

std::string Number(uint _value) { return std::to_string(_value); }

// A set of fewer than four coordinates goes into a transform with a 1 after
// its last coordinate, so a 2D set's translation sits in the third row.
std::string PaddedInput(uint _index, uint _size)
{
  const std::string input = "in_texcoord" + Number(_index);
  switch (_size) {
  case 1: return "vec4(" + input + ".x, 1.0, 0.0, 0.0)";
  case 2: return "vec4(" + input + ".xy, 1.0, 0.0)";
  case 3: return "vec4(" + input + ".xyz, 1.0)";
  // Four components need no padding; a set the vertex lacks, with size 0, also ends here.
  default: return input;
  }
}

// ColorSource chooses a vertex colour only when the vertex has one, so the attribute named here is
// fed; other values take the material uniform.
const char* SourceColor(uint8 _source, const char* _material)
{
  return _source == gl_source_color0 ? "in_color0" : _source == gl_source_color1 ? "in_color1" : _material;
}

// Emits the camera-space position P and normal N, which lighting, fog, coordinates and point size
// read afterwards. N is not brought to unit length here.
void Blend(const gl_ff_vertex_key_t& _key, std::string& _s)
{
  if (!_key.blend_matrices) {
    _s += "  vec3 P = (u_world_view[0] * vec4(position, 1.0)).xyz;\n";
    _s += "  vec3 N = mat3(u_normal_matrix[0]) * normal;\n";
    return;
  }
  // The last matrix takes what the other weights leave.
  _s += "  vec3 P = vec3(0.0);\n  vec3 N = vec3(0.0);\n  float rest = 1.0;\n";
  // With three matrices and weights 0.5 and 0.3 the last gets rest = 0.2, so the weights add up to
  // 1 without the vertex storing the last one. The key allows at most four matrices, which fits
  // the four components of the index attribute.
  for (uint k = 0; k < _key.blend_matrices; ++k) {
    const std::string matrix = _key.indexed ? "int(in_blend_indices[" + Number(k) + "])" : Number(k);
    const bool last = k + 1 == _key.blend_matrices;
    _s += "  {\n    float w = " + std::string(last ? "rest" : "in_blend_weight[" + Number(k) + "]") + ";\n";
    if (!last)
      _s += "    rest -= w;\n";
    // An index above the palette uses its last matrix instead of reading past the array.
    _s += "    int m = min(" + matrix + ", " + Number(gl_palette_size - 1) + ");\n";
    _s += "    P += w * (u_world_view[m] * vec4(position, 1.0)).xyz;\n";
    _s += "    N += w * (mat3(u_normal_matrix[m]) * normal);\n  }\n";
  }
}

// Emits a block that adds one light to the ambient, diffuse and specular sums declared by
// Lighting. It reads P, N and E, so these must be emitted earlier. _i counts lights in key order,
// not device slots.
void Light(const gl_ff_vertex_key_t& _key, uint _i, std::string& _s)
{
  const std::string i = Number(_i);
  const gfx_light_type_e type = gfx_light_type_e(_key.light_type[_i]);
  _s += "  {\n    float atten = 1.0;\n    float spot = 1.0;\n";
  // A directional light has no distance or cone, so atten and spot stay 1. L points from the
  // vertex towards the light, hence the minus.
  if (type == gfx_light_type_e::directional) {
    _s += "    vec3 L = -u_light_direction[" + i + "];\n";
  } else {
    _s += "    vec3 D = u_light_position[" + i + "] - P;\n";
    _s += "    float d = length(D);\n";
    // A vertex exactly at the light has no direction to it; a fixed one avoids dividing by zero.
    _s += "    vec3 L = d > 0.0 ? D / d : vec3(0.0, 0.0, -1.0);\n";
    _s += "    vec3 a = u_light_attenuation[" + i + "];\n";
    // Beyond its range a light gives nothing; a zero sum gives no light
    // rather than an infinite one.
    _s += "    float sum = a.x + a.y * d + a.z * d * d;\n";
    // Attenuation (1, 0, 0.25) at distance 2 sums to 1 + 0 + 1 = 2 and halves the light.
    _s += "    atten = d > u_light_range[" + i + "] || sum <= 0.0 ? 0.0 : 1.0 / sum;\n";
    if (type == gfx_light_type_e::spot) {
      // x: cosine of half the inner cone, y: of half the outer, z: falloff.
      _s += "    vec3 cone = u_light_spot[" + i + "];\n";
      // The cosine of the angle between the spot's axis and the ray to the vertex: the larger, the
      // nearer the axis.
      _s += "    float rho = dot(-L, u_light_direction[" + i + "]);\n";
      _s += "    spot = rho > cone.x ? 1.0 : rho <= cone.y ? 0.0\n";
      // Between the cones the light falls off: cosines 0.9 and 0.5 with rho 0.7 give 0.2 / 0.4 =
      // 0.5, raised to the falloff power. The floor of 1e-6 keeps the divisor above zero when the
      // cones nearly coincide.
      _s += "         : pow(clamp((rho - cone.y) / max(cone.x - cone.y, 1e-6), 0.0, 1.0), cone.z);\n";
    }
  }
  _s += "    float k = atten * spot;\n";
  // Ambient is added outside the NdotL test, so it also reaches surfaces turned away from the
  // light.
  _s += "    ambient += k * u_light_ambient[" + i + "].rgb;\n";
  _s += "    float NdotL = dot(N, L);\n";
  _s += "    if (NdotL > 0.0) {\n";
  _s += "      diffuse += k * NdotL * u_light_diffuse[" + i + "].rgb;\n";
  if (_key.specular) {
    // Specular uses the half vector between eye and light. The test below keeps pow away from a
    // negative base, for which GLSL defines no result.
    _s += "      float NdotH = dot(N, normalize(E + L));\n";
    _s += "      if (NdotH > 0.0)\n";
    _s += "        specular += k * pow(NdotH, u_material_power) * u_light_specular[" + i + "].rgb;\n";
  }
  _s += "    }\n  }\n";
}

// Writes both output colours in either branch, so the pixel stage finds them set with or without
// lighting.
void Lighting(const gl_ff_vertex_key_t& _key, std::string& _s)
{
  if (!_key.lighting) {
    _s += "  o_color0 = in_color0;\n  o_color1 = in_color1;\n";
    return;
  }
  // The sums must be declared ahead of the light blocks that add to them; with no lights they stay
  // zero and only emissive and the global ambient remain.
  _s += "  vec3 ambient = vec3(0.0);\n  vec3 diffuse = vec3(0.0);\n  vec3 specular = vec3(0.0);\n";
  for (uint i = 0; i < _key.light_count; ++i)
    Light(_key, i, _s);
  _s += std::string("  vec4 Cd = ") + SourceColor(_key.diffuse_source, "u_material_diffuse") + ";\n";
  _s += std::string("  vec4 Ca = ") + SourceColor(_key.ambient_source, "u_material_ambient") + ";\n";
  _s += std::string("  vec4 Ce = ") + SourceColor(_key.emissive_source, "u_material_emissive") + ";\n";
  // The lights' ambient joins the global ambient before the material scales it. Alpha comes from
  // the diffuse source alone and is not affected by light.
  _s += "  o_color0 = vec4(Ce.rgb + Ca.rgb * (u_ambient.rgb + ambient) + Cd.rgb * diffuse, Cd.a);\n";
  if (_key.specular) {
    _s += std::string("  vec4 Cs = ") + SourceColor(_key.specular_source, "u_material_specular") + ";\n";
    _s += "  o_color1 = vec4(Cs.rgb * specular, Cs.a);\n";
  } else {
    _s += "  o_color1 = vec4(0.0);\n";
  }
}

// Emits the fog factor, 1 for no fog and falling with distance. It needs P, so it follows Blend.
void Fog(const gl_ff_vertex_key_t& _key, std::string& _s)
{
  if (!_key.fog_mode)
    return;
  // Range fog measures the true distance to the eye, the other form only the depth along the view
  // axis.
  _s += _key.range_fog ? "  float fog_distance = length(P);\n" : "  float fog_distance = abs(P.z);\n";
  switch (gfx_fog_e(_key.fog_mode)) {
  // With start 10 and end 50, w is 1 / 40, so distance 20 gives 30 / 40 = 0.75. The factor is not
  // limited here: closer than the start it exceeds 1.
  case gfx_fog_e::linear: _s += "  o_fog = (u_fog.y - fog_distance) * u_fog.w;\n"; break;
  case gfx_fog_e::exp: _s += "  o_fog = exp(-fog_distance * u_fog.z);\n"; break;
  case gfx_fog_e::exp2: _s += "  o_fog = exp(-(fog_distance * u_fog.z) * (fog_distance * u_fog.z));\n"; break;
  default: break;
  }
}

// Writes one output per stage, indexed by stage and not by input set, so two stages can share a
// set and transform it differently.
void Coordinates(const gl_ff_vertex_key_t& _key, std::string& _s)
{
  for (uint i = 0; i < gfx_max_texture_stages; ++i) {
    const gl_ff_vertex_key_t::coord_t& c = _key.coords[i];
    const std::string out = "o_texcoord[" + Number(i) + "]";
    switch (c.source) {
    case gl_coord_camera_normal: _s += "  " + out + " = vec4(N, 1.0);\n"; break;
    case gl_coord_camera_position: _s += "  " + out + " = vec4(P, 1.0);\n"; break;
    // Mirrors the eye direction E about the normal.
    case gl_coord_camera_reflection: _s += "  " + out + " = vec4(2.0 * dot(E, N) * N - E, 1.0);\n"; break;
    case gl_coord_sphere_map:
      _s += "  {\n    vec3 R = 2.0 * dot(E, N) * N - E;\n";
      // A normal facing the viewer gives R = (0, 0, -1), so m = 2 * sqrt(4) = 4 and the
      // coordinates land at the map's centre, (0.5, 0.5).
      _s += "    float m = 2.0 * sqrt(R.x * R.x + R.y * R.y + (R.z - 1.0) * (R.z - 1.0));\n";
      _s += "    " + out + " = vec4(R.x / m + 0.5, -R.y / m + 0.5, 0.0, 1.0);\n  }\n";
      break;
    default:
      // Neither a set nor a transform: the continue goes to the next stage and emits nothing for
      // this one.
      if (c.input_size == 0 && c.transform == 0)
        continue;
      _s += "  " + out + " = " + (c.transform ? PaddedInput(c.index, c.input_size) : "in_texcoord" + Number(c.index)) + ";\n";
      break;
    }
    // The component count only switches the multiplication on; the whole vector is transformed,
    // and any projective division is left to the pixel stage.
    if (c.transform)
      _s += "  " + out + " = u_texture_matrix[" + Number(i) + "] * " + out + ";\n";
  }
}

// Maps vertices already in viewport pixels back to clip space, since the hardware will divide by w
// again.
std::string ScreenSpaceBody(const gl_ff_vertex_key_t& _key)
{
  std::string s = "void ShaderMain()\n{\n";
  // The position's w holds the reciprocal: 0.5 gives w = 2. Zero or less falls back to 1.
  s += "  float w = in_position.w > 0.0 ? 1.0 / in_position.w : 1.0;\n";
  // In a viewport 800 wide starting at 0, x = 400 maps to 0. The y line is mirrored because pixels
  // count downwards: the top row maps to +1.
  s += "  vec2 ndc = vec2((in_position.x - u_viewport.x) * 2.0 / u_viewport.z - 1.0,\n";
  s += "                  1.0 - (in_position.y - u_viewport.y) * 2.0 / u_viewport.w);\n";
  // Multiplying by w cancels the later division, so the position is kept while w still gives
  // perspective-correct interpolation.
  s += "  o_position = vec4(ndc, in_position.z, 1.0) * w;\n";
  s += "  o_color0 = in_color0;\n  o_color1 = in_color1;\n";
  // Transformed vertices carry their fog factor in the specular alpha.
  if (_key.color1)
    s += "  o_fog = in_color1.a;\n";
  for (uint i = 0; i < gfx_max_texture_stages; ++i)
    if (_key.coords[i].input_size)
      s += "  o_texcoord[" + Number(i) + "] = in_texcoord" + Number(_key.coords[i].index) + ";\n";
  s += "  o_point_size = clamp(u_point.x, u_point.y, u_point.z);\n";
  s += "}\n";
  return s;
}

} // namespace

// Joins prelude, declarations, the body of ShaderMain and the epilogue. Inside the body the order
// is fixed: tweening in object space, blending to camera space, normalizing, the eye direction,
// then the parts that read P, N and E.
std::string GlFixedVertexSource(const gl_ff_vertex_key_t& _key)
{
  std::string s = GlVertexPrelude();
  std::string declarations = uniforms;
  // Each find returns the first PALETTE still left, so the same statement twice fills in both
  // arrays; 7 is the length of the word.
  declarations.replace(declarations.find("PALETTE"), 7, Number(gl_palette_size));
  declarations.replace(declarations.find("PALETTE"), 7, Number(gl_palette_size));
  s += declarations;
  if (_key.screen_space)
    return s + ScreenSpaceBody(_key) + GlVertexEpilogue();

  s += "void ShaderMain()\n{\n";
  s += "  vec3 position = in_position.xyz;\n";
  // A missing normal becomes zero, so NdotL is never positive and a lit vertex gets only ambient
  // and emissive light.
  s += _key.normal ? "  vec3 normal = in_normal.xyz;\n" : "  vec3 normal = vec3(0.0);\n";
  if (_key.tween_position)
    s += "  position = mix(position, in_position1.xyz, u_tween_factor);\n";
  if (_key.tween_normal)
    s += "  normal = mix(normal, in_normal1.xyz, u_tween_factor);\n";
  Blend(_key, s);
  // A zero normal is left as it is, since normalizing it would divide by zero.
  if (_key.normalize)
    s += "  N = length(N) > 0.0 ? normalize(N) : N;\n";
  // Direction from the vertex to the eye at the camera-space origin, or
  // down the view axis for a distant viewer.
  s += _key.local_viewer ? "  vec3 E = length(P) > 0.0 ? -normalize(P) : vec3(0.0, 0.0, -1.0);\n"
                         : "  vec3 E = vec3(0.0, 0.0, -1.0);\n";
  s += "  o_position = u_projection * vec4(P, 1.0);\n";
  Lighting(_key, s);
  Fog(_key, s);
  Coordinates(_key, s);
  if (_key.point_scale) {
    s += "  float De = length(P);\n";
    s += "  float scale_sum = u_point_scale.x + u_point_scale.y * De + u_point_scale.z * De * De;\n";
    // With size 0.1, a viewport height of 600, factors (0, 0, 1) and distance 4 the sum is 16, so
    // the size is 600 * 0.1 * 0.25 = 15 pixels. A sum of zero or less takes the maximum size.
    s += "  float size = scale_sum > 0.0 ? u_point.w * u_point.x * sqrt(1.0 / scale_sum) : u_point.z;\n";
    s += "  o_point_size = clamp(size, u_point.y, u_point.z);\n";
  } else {
    s += "  o_point_size = clamp(u_point.x, u_point.y, u_point.z);\n";
  }
  s += "}\n";
  return s + GlVertexEpilogue();
}
