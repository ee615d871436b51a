/*
 * Holds the built-in shader programs as GLSL text with their register layouts, and hands them out
 * by entry number. The bodies read constants by fixed register, vc in vertex programs and pc in
 * the pixel program, so a register moved in a body must move in its constant table too. The first
 * vertex request joins the shared helpers to every body and stores the results in static tables;
 * later requests only look them up. Entry 0 stands for no program in both sets.
 */
#include "platform/graphics/builtin_shaders.h"

#include "platform/graphics/device_types.h"

#include <array>
#include <string>

namespace {

// Register helpers shared by every vertex program.
const char* const common = R"(
vec4 Transform(vec4 p, int r)
{
  return vec4(dot(p, vc[r]), dot(p, vc[r + 1]), dot(p, vc[r + 2]), dot(p, vc[r + 3]));
}

vec3 Rotate(vec3 v, int r)
{
  return vec3(dot(v, vc[r].xyz), dot(v, vc[r + 1].xyz), dot(v, vc[r + 2].xyz));
}

// The corner offset (x, y, 0) turned about the first axis by a1, then about
// the vertical axis by a2.
vec3 Spin(vec2 o, float a1, float a2)
{
  float s1 = sin(a1), c1 = cos(a1), s2 = sin(a2), c2 = cos(a2);
  return vec3(c2 * o.x + s2 * s1 * o.y, c1 * o.y, c2 * s1 * o.y - s2 * o.x);
}
)";

// Particle motion: position = start, normal = velocity, texture set 0 the
// quad corner, set 1 (birth time, lifetime), set 2 the spin rates. The
// registers of time, half gravity, scales and colours differ per entry.
const char* const particle_motion = R"(
struct particle_t {
  float t;
  vec3 centre;
  vec2 offset;
  vec4 color;
};

particle_t Particle(int time, int half_gravity, int start_scale, int end_scale, int start_color, int end_color, bool changes)
{
  particle_t p;
  float lifetime = in_texcoord1.y;
  p.t = min(vc[time].x - in_texcoord1.x, lifetime);
  p.centre = in_position.xyz + in_normal.xyz * p.t + vc[half_gravity].xyz * p.t * p.t;
  float s = lifetime != 0.0 ? p.t / lifetime : 0.0;
  vec2 scale_change = changes ? vc[end_scale].xy : vc[end_scale].xy - vc[start_scale].xy;
  vec4 color_change = changes ? vc[end_color] : vc[end_color] - vc[start_color];
  vec2 size = vc[start_scale].xy + scale_change * s;
  p.offset = size * (in_texcoord0.xy - 0.5);
  p.color = vc[start_color] + color_change * s;
  o_texcoord[0] = in_texcoord0;
  return p;
}
)";

// The corner offset is added after the projection, so the quad always lies parallel to the screen;
// the later division by w still shrinks it with distance. Passing true means registers 11 and 13
// hold the change over the lifetime, not the end value: start 2 with 3 in register 11 gives scale
// 3.5 at half life, where the other programs, given end 3, would give 2.5.
const char* const facing_particles = R"(
void ShaderMain()
{
  particle_t p = Particle(8, 9, 10, 11, 12, 13, true);
  o_position = Transform(vec4(p.centre, 1.0), 0);
  o_position.xy += p.offset;
  o_color0 = p.color;
}
)";

// The offset is added before the projection, in the x-y plane of the particle's own space, so
// these quads do not turn towards the viewer.
const char* const plane_particles = R"(
void ShaderMain()
{
  particle_t p = Particle(4, 5, 6, 7, 8, 9, false);
  o_position = Transform(vec4(p.centre + vec3(p.offset, 0.0), 1.0), 0);
  o_color0 = p.color;
}
)";

// Registers 4 to 6 hold the rotation, which is why the particle registers start at 7 here. Only
// the corner offset is turned; the path of the centre is not.
const char* const rotated_particles = R"(
void ShaderMain()
{
  particle_t p = Particle(7, 8, 9, 10, 11, 12, false);
  o_position = Transform(vec4(p.centre + Rotate(vec3(p.offset, 0.0), 4), 1.0), 0);
  o_color0 = p.color;
}
)";

// The angles are spin rate times age: rate 0.5 at age 2 gives 1 radian. The age is capped at the
// lifetime, so the spin stops together with the motion.
const char* const spinning_particles = R"(
void ShaderMain()
{
  particle_t p = Particle(4, 5, 6, 7, 8, 9, false);
  vec3 offset = Spin(p.offset, p.t * in_texcoord2.x, p.t * in_texcoord2.y);
  o_position = Transform(vec4(p.centre + offset, 1.0), 0);
  o_color0 = p.color;
}
)";

// Each quad spins about its own axes first and is then turned by the shared rotation. Rotations do
// not commute, so swapping the two calls would give another orientation.
const char* const rotated_spinning_particles = R"(
void ShaderMain()
{
  particle_t p = Particle(7, 8, 9, 10, 11, 12, false);
  vec3 offset = Rotate(Spin(p.offset, p.t * in_texcoord2.x, p.t * in_texcoord2.y), 4);
  o_position = Transform(vec4(p.centre + offset, 1.0), 0);
  o_color0 = p.color;
}
)";

// Finds the pitch and yaw that turn the quad's z axis towards the target in register 10. The arc
// cosine covers only half a turn, so a negative d.x takes the other half: for d = (-1, 0, 0) pitch
// is 0, the ratio 0 and yaw a quarter turn, which becomes three quarters. A particle exactly on
// the target uses the z axis, avoiding the normalisation of a zero vector, and the test on ratio
// keeps acos within its domain.
const char* const targeting_particles = R"(
void ShaderMain()
{
  particle_t p = Particle(4, 5, 6, 7, 8, 9, false);
  vec3 to_target = vc[10].xyz - p.centre;
  vec3 d = length(to_target) > 0.0 ? normalize(to_target) : vec3(0.0, 0.0, 1.0);
  float pitch = -asin(clamp(d.y, -1.0, 1.0));
  float cos_pitch = cos(pitch);
  float ratio = cos_pitch != 0.0 ? d.z / cos_pitch : 1.0;
  float yaw = abs(ratio) < 1.0 ? acos(ratio) : 0.0;
  if (d.x < 0.0)
    yaw = 6.283185307 - yaw;
  o_position = Transform(vec4(p.centre + Spin(p.offset, pitch, yaw), 1.0), 0);
  o_color0 = p.color;
}
)";

// Normal as data: x time stamp, y head index, z alpha. c8 = (alpha scale,
// current time, maximum age, 1 / fade time); heads from c9 on.
const char* const trails = R"(
void ShaderMain()
{
  int head = int(in_normal.y + 0.5);
  vec4 point = head > 0 ? vec4(vc[8 + min(head, 2)].xyz, 1.0) : vec4(in_position.xyz, 1.0);
  o_position = Transform(point, 0);
  vec4 fade = vc[8];
  o_color0 = vec4(1.0, 1.0, 1.0, fade.x * (1.0 - min(fade.y - in_normal.x, fade.z) * fade.w) * in_normal.z);
  o_texcoord[0] = in_texcoord0;
}
)";

// Three waves are summed at once, one in each component of the direction, offset, amplitude and
// frequency vectors. Amplitude fades with distance from the camera: with 0.01 in register 15 it is
// three quarters at distance 25 and zero from 100 on. The normal comes from the waves' slopes,
// taking the faded amplitude as constant. The weight f is 1 at a grazing view and 1/256 from
// straight above; it goes into the first colour, and 1 - f scales the second. Texture set 0
// receives the view vector mirrored about the normal, set 1 the scaled horizontal position.
const char* const water = R"(
void ShaderMain()
{
  vec4 position = vec4(in_position.xyz, 1.0);
  vec3 p = vec3(dot(position, vc[4]), dot(position, vc[5]), dot(position, vc[6]));
  vec3 dir_x = vc[7].xyz, dir_z = vc[8].xyz, offset = vc[9].xyz, amp = vc[10].xyz, freq = vc[11].xyz;
  vec3 camera = vc[12].xyz;
  vec3 phase = freq * (dir_x * (p.x + offset) + dir_z * (p.z + offset));
  vec3 amplitude = amp * max(0.0, 1.0 - distance(camera, p) * vc[15].x);
  vec3 waved = vec3(p.x, p.y + dot(amplitude, sin(phase)), p.z);
  vec3 slope = amplitude * freq * cos(phase);
  vec3 n = normalize(vec3(-dot(slope, dir_x), 1.0, -dot(slope, dir_z)));
  vec3 v = normalize(camera - waved);
  float f = pow(1.0 / (1.0 + max(dot(v, n), 0.0)), 8.0);
  o_position = Transform(vec4(waved, 1.0), 0);
  o_color0 = vec4(f * in_color0.a);
  o_color1 = (1.0 - f) * vc[14].x * in_color0;
  o_texcoord[0] = vec4(2.0 * dot(v, n) * n - v, 1.0);
  o_texcoord[1] = vec4(p.x * vc[13].x, p.z * vc[13].x, 0.0, 1.0);
}
)";

// Shadow volumes: a vertex whose face looks away from the light moves away
// from it, by "depth" or to infinity. The volume's caps and sides lie on the
// caster's own faces, drawn before through another transformation: rounded
// the other way, a lit face's cap would pass the depth test against the face
// it lies on, stay uncounted, and stripe the lit face with shadow. Pushed
// away from the eye along the line of sight by about a ten-thousandth of its
// distance, every part of the volume stays behind the faces it lies on.
const char* const behind_caster = R"(
vec4 BehindCaster(vec4 p)
{
  p.z += 1.0e-4 * (p.w - p.z);
  return p;
}
)";

// Register 4 points the way the light travels, so a positive dot product marks a face turned away
// from it. The vector is used as given: the distance moved is the depth times its length.
const char* const shadow_directional = R"(
void ShaderMain()
{
  vec3 p = in_position.xyz;
  if (dot(in_normal.xyz, vc[4].xyz) > 0.0)
    p += vc[4].xyz * vc[5].x;
  o_position = BehindCaster(Transform(vec4(p, 1.0), 0));
}
)";

// The direction is worked out per vertex, from the light's position outwards. A vertex exactly at
// the light gets a zero direction, fails the test and stays where it is.
const char* const shadow_point = R"(
void ShaderMain()
{
  vec3 p = in_position.xyz;
  vec3 away = p - vc[4].xyz;
  vec3 direction = length(away) > 0.0 ? normalize(away) : vec3(0.0);
  if (dot(in_normal.xyz, direction) > 0.0)
    p += direction * vc[5].x;
  o_position = BehindCaster(Transform(vec4(p, 1.0), 0));
}
)";

// With w = 0 the vertex becomes a point at infinity: the last component of each matrix row drops
// out, and only the direction counts.
const char* const shadow_directional_infinite = R"(
void ShaderMain()
{
  vec4 p = vec4(in_position.xyz, 1.0);
  if (dot(in_normal.xyz, vc[4].xyz) > 0.0)
    p = vec4(vc[4].xyz, 0.0);
  o_position = BehindCaster(Transform(p, 0));
}
)";

// The length is tested first because a vertex at the light has no direction to normalise. The
// extruded position keeps the unnormalised vector, as its length does not change which point at
// infinity it names.
const char* const shadow_point_infinite = R"(
void ShaderMain()
{
  vec4 p = vec4(in_position.xyz, 1.0);
  vec3 away = in_position.xyz - vc[4].xyz;
  if (length(away) > 0.0 && dot(in_normal.xyz, normalize(away)) > 0.0)
    p = vec4(away, 0.0);
  o_position = BehindCaster(Transform(p, 0));
}
)";

// Takes 15 samples: the centre and seven pairs mirrored about it, each pair sharing a weight.
// Weights are in registers 0 to 7 and offsets in 8 to 14, so pair 1 reads register 8 and pair 7
// register 14. Overall brightness is kept when the first weight plus twice the sum of the others
// is 1.
const char* const glow = R"(
layout(binding = 0) uniform sampler2D image;

vec4 ShaderMain()
{
  vec2 uv = v_texcoord[0].xy;
  vec4 sum = pc[0] * texture(image, uv);
  for (int i = 1; i < 8; ++i) {
    vec2 delta = pc[7 + i].xy;
    sum += pc[i] * (texture(image, uv + delta) + texture(image, uv - delta));
  }
  return sum;
}
)";

using c = gfx_shader_constant_t;

// Each item gives a name, its first register and its register count. The numbers mirror the
// arguments that the plane and spinning programs pass to Particle.
const c plane_constants[] = {{"projection", 0, 4}, {"cur_time", 4, 1},    {"half_gravity", 5, 1}, {"start_scale", 6, 1},
                             {"end_scale", 7, 1},  {"start_color", 8, 1}, {"end_color", 9, 1}};
// The three rotation rows push everything after them up by three registers compared with the plane
// layout.
const c rotated_constants[] = {{"projection", 0, 4},   {"rotation", 4, 3},  {"cur_time", 7, 1},     {"half_gravity", 8, 1},
                               {"start_scale", 9, 1}, {"end_scale", 10, 1}, {"start_color", 11, 1}, {"end_color", 12, 1}};
const c targeting_constants[] = {{"projection", 0, 4}, {"cur_time", 4, 1},    {"half_gravity", 5, 1}, {"start_scale", 6, 1},
                                 {"end_scale", 7, 1},  {"start_color", 8, 1}, {"end_color", 9, 1},    {"target", 10, 1}};
// The world transformation takes three registers, not four, because the program computes only x, y
// and z from it.
const c water_constants[] = {{"proj_transformation", 0, 4}, {"world_transformation", 4, 3}, {"waves_dir_x", 7, 1},
                             {"waves_dir_z", 8, 1},         {"waves_offset", 9, 1},         {"waves_amp", 10, 1},
                             {"waves_freq", 11, 1},         {"camera_pos", 12, 1},          {"inv_caustic_scale", 13, 1},
                             {"caustic_intensity", 14, 1},  {"inv_visibility_range", 15, 1}};
const c shadow_directional_constants[] = {{"transform", 0, 4}, {"lt_dir", 4, 1}, {"depth", 5, 1}};
const c shadow_point_constants[] = {{"transform", 0, 4}, {"lt_pos", 4, 1}, {"depth", 5, 1}};
// The infinite variants have no depth, since their vertices move all the way out.
const c shadow_directional_infinite_constants[] = {{"transform", 0, 4}, {"lt_dir", 4, 1}};
const c shadow_point_infinite_constants[] = {{"transform", 0, 4}, {"lt_pos", 4, 1}};
const c glow_constants[] = {{"weight", 0, 8}, {"delta", 8, 7}};
const gfx_shader_sampler_t glow_samplers[] = {{"image", 0}};

constexpr uint v11 = GfxShaderVersion(1, 1);
constexpr uint v20 = GfxShaderVersion(2, 0);

struct entry_t {
  gfx_shader_code_t version11;
  gfx_shader_code_t version20;  // source empty where the entry has none
};

// A particle or trail program with the helpers it is written against.
struct vertex_source_t {
  // Null for entry 0, which the joining loop must therefore skip.
  const char* body;
  bool particle;
  // Empty until VertexTable joins the helpers and the body into it.
  std::string text;
  bool shadow = false;
};

// Builds the table on the first call; the language makes the initialisation of a local static run
// once, even with several threads calling.
const std::array<entry_t, gfx_builtin_vertex_entry_count>& VertexTable()
{
  // The position in this list is the entry number, and the shapes list below must keep the same
  // order. Entry 5, for example, pairs the rotated spinning body with rotated_constants and a 2.0
  // version.
  static std::array<vertex_source_t, gfx_builtin_vertex_entry_count> sources = {{
    {nullptr, false, {}},
    {facing_particles, true, {}},
    {plane_particles, true, {}},
    {rotated_particles, true, {}},
    {spinning_particles, true, {}},
    {rotated_spinning_particles, true, {}},
    {targeting_particles, true, {}},
    {trails, false, {}},
    {water, false, {}},
    {shadow_directional, false, {}, true},
    {shadow_point, false, {}, true},
    {shadow_directional_infinite, false, {}, true},
    {shadow_point_infinite, false, {}, true},
  }};
  struct shape_t {
    std::span<const c> constants;
    bool version20;
  };
  // Entries 1 and 7, the facing particles and the trails, list no constant names although their
  // bodies read registers.
  static const shape_t shapes[gfx_builtin_vertex_entry_count] = {
    {{}, false},
    {{}, false},
    {plane_constants, false},
    {rotated_constants, false},
    {plane_constants, true},
    {rotated_constants, true},
    {targeting_constants, true},
    {{}, false},
    {water_constants, true},
    {shadow_directional_constants, false},
    {shadow_point_constants, false},
    {shadow_directional_infinite_constants, false},
    {shadow_point_infinite_constants, false},
  };
  static const std::array<entry_t, gfx_builtin_vertex_entry_count> table = [] {
    std::array<entry_t, gfx_builtin_vertex_entry_count> entries{};
    for (uint i = 1; i < gfx_builtin_vertex_entry_count; ++i) {
      vertex_source_t& source = sources[i];
      // GLSL needs a function declared before its use, so the helpers go ahead of the body.
      source.text = std::string(common) + (source.particle ? particle_motion : "") + (source.shadow ? behind_caster : "") +
                    source.body;
      entries[i].version11 = {gfx_shader_kind_e::vertex, v11, source.text, shapes[i].constants, {}};
      // Both versions carry the same text and constants; only the version number differs.
      if (shapes[i].version20)
        entries[i].version20 = {gfx_shader_kind_e::vertex, v20, source.text, shapes[i].constants, {}};
    }
    return entries;
  }();
  return table;
}

} // namespace

const gfx_shader_code_t* GfxBuiltinVertexShader(uint _entry, bool _version20)
{
  if (_entry >= gfx_builtin_vertex_entry_count)
    return nullptr;
  const entry_t& entry = VertexTable()[_entry];
  const gfx_shader_code_t& code = _version20 ? entry.version20 : entry.version11;
  // An empty source marks a missing program: entry 0 gives null for either version, and entry 2
  // gives null only when 2.0 is asked for.
  return code.source.empty() ? nullptr : &code;
}

// Entry 1 is the sole pixel program and exists only as version 2.0, so there is no version to
// choose.
const gfx_shader_code_t* GfxBuiltinPixelShader(uint _entry)
{
  static const gfx_shader_code_t glow_blur = {gfx_shader_kind_e::pixel, v20, glow, glow_constants, glow_samplers};
  return _entry == 1 ? &glow_blur : nullptr;
}
