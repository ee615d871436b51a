#pragma once

// Values and records of the graphics device: formats, states, flags,
// capabilities and the small records passed to and from the device.
// The conventions are those of the renderer above the device: row vectors,
// clip-space depth 0..1, clockwise front faces, top-left origin, pixel
// centres at integer coordinates and colours as 32-bit words holding
// alpha, red, green, blue from the high byte down (B,G,R,A in memory).

#include "foundation/types.h"

#include <array>
#include <cstring>

struct SDL_Window;

// The window a device presents into. It must have been created with
// SDL_WINDOW_OPENGL for the OpenGL back end.
using gfx_window_t = SDL_Window*;

enum class gfx_result_e : uint {
  ok,
  fail,
  invalid_call,
  not_available,
  out_of_memory,
  device_lost,       // the device is lost and cannot be reset yet
  device_not_reset,  // the device is lost and can be reset now
};

inline bool GfxSucceeded(gfx_result_e _result) { return _result == gfx_result_e::ok; }

// ---------------------------------------------------------------------------
// Formats

enum class gfx_format_e : uint {
  unknown,
  // colour formats, named from the most significant bit down
  r8g8b8,
  a8r8g8b8,
  x8r8g8b8,
  r5g6b5,
  x1r5g5b5,
  a1r5g5b5,
  a4r4g4b4,
  r3g3b2,
  a8,
  a8r3g3b2,
  x4r4g4b4,
  a2b10g10r10,
  x8b8g8r8,
  p8,
  l8,
  v8u8,
  dxt1,
  dxt3,
  dxt5,
  // depth-stencil formats
  d16_lockable,
  d32,
  d15s1,
  d24s8,
  d24x8,
  d24x4s4,
  d16,
  // index formats
  index16,
  index32,
  count
};

enum class gfx_pool_e : uint { default_pool, managed, system_memory, scratch };

enum class gfx_resource_type_e : uint { surface, texture, cube_texture, vertex_buffer, index_buffer };

// Usage bits of resources and of format checks.
enum gfx_usage_e : uint {
  gfx_usage_render_target = 0x1,
  gfx_usage_depth_stencil = 0x2,
  gfx_usage_write_only = 0x4,
  gfx_usage_software_processing = 0x8,
  gfx_usage_points = 0x10,
  gfx_usage_dynamic = 0x20,
};

// Lock bits of buffers and surfaces.
enum gfx_lock_e : uint {
  gfx_lock_read_only = 0x1,
  gfx_lock_discard = 0x2,
  gfx_lock_no_overwrite = 0x4,
};

enum class gfx_cube_face_e : uint { positive_x, negative_x, positive_y, negative_y, positive_z, negative_z };

// ---------------------------------------------------------------------------
// Primitives and vertex input

enum class gfx_primitive_e : uint { point_list = 1, line_list, line_strip, triangle_list, triangle_strip, triangle_fan };

// Flexible vertex format bits: the fixed-layout vertex used for screen-space
// drawing (position with reciprocal w, diffuse colour, texture coordinates).
enum gfx_fvf_e : uint {
  gfx_fvf_xyz = 0x01,
  gfx_fvf_xyzrhw = 0x02,
  gfx_fvf_normal = 0x04,
  gfx_fvf_diffuse = 0x08,
  gfx_fvf_specular = 0x10,
  gfx_fvf_tex_count_mask = 0xF00,
  gfx_fvf_tex_count_shift = 8,
};
inline constexpr uint GfxFvfTexCount(uint _count) { return _count << gfx_fvf_tex_count_shift; }
// Coordinate sizes per set: two bits per set from bit 16 on, 0 meaning 2D.
inline constexpr uint GfxFvfTexCoordSize1(uint _set) { return 3u << (_set * 2 + 16); }
inline constexpr uint GfxFvfTexCoordSize3(uint _set) { return 1u << (_set * 2 + 16); }
inline constexpr uint GfxFvfTexCoordSize4(uint _set) { return 2u << (_set * 2 + 16); }

// color: a 32-bit colour word read as B,G,R,A bytes; ubyte4: four unsigned
// bytes taken as they are (blend matrix indices).
enum class gfx_decl_type_e : uint8 { float1, float2, float3, float4, color, ubyte4 };
// position_t: a screen-space position with reciprocal w (pre-transformed).
enum class gfx_decl_usage_e : uint8 { position, position_t, blend_weight, blend_indices, normal, color, texcoord };

struct gfx_vertex_element_t {
  uint16 stream;
  uint16 offset;
  gfx_decl_type_e type;
  gfx_decl_usage_e usage;
  uint8 usage_index;
};

// ---------------------------------------------------------------------------
// Render states. Values are 32-bit words; float states hold the float's bits
// (GfxFloatBits), colours a 32-bit colour, booleans 0 or 1.

enum class gfx_rs_e : uint {
  z_enable,            // gfx_zbuffer_e
  fill_mode,           // gfx_fill_e
  shade_mode,          // gfx_shade_e
  z_write_enable,
  alpha_test_enable,
  src_blend,           // gfx_blend_e
  dest_blend,          // gfx_blend_e
  cull_mode,           // gfx_cull_e
  z_func,              // gfx_cmp_e
  alpha_ref,           // 0..255
  alpha_func,          // gfx_cmp_e
  alpha_blend_enable,
  fog_enable,
  specular_enable,
  fog_color,
  fog_table_mode,      // gfx_fog_e
  fog_start,           // float
  fog_end,             // float
  fog_density,         // float
  range_fog_enable,
  stencil_enable,
  stencil_fail,        // gfx_stencil_op_e
  stencil_z_fail,
  stencil_pass,
  stencil_func,        // gfx_cmp_e
  stencil_ref,
  stencil_mask,
  stencil_write_mask,
  texture_factor,      // colour
  clipping,
  lighting,
  ambient,             // colour
  fog_vertex_mode,     // gfx_fog_e
  color_vertex,
  local_viewer,
  normalize_normals,
  diffuse_material_source,   // gfx_material_source_e
  specular_material_source,
  ambient_material_source,
  emissive_material_source,
  vertex_blend,        // gfx_vertex_blend_e
  point_size,          // float
  point_size_min,      // float
  point_sprite_enable,
  point_scale_enable,
  point_scale_a,       // float
  point_scale_b,       // float
  point_scale_c,       // float
  point_size_max,      // float
  indexed_vertex_blend_enable,
  color_write_enable,  // gfx_color_write_e bits, target 0
  tween_factor,        // float
  scissor_test_enable,
  two_sided_stencil_mode,
  ccw_stencil_fail,
  ccw_stencil_z_fail,
  ccw_stencil_pass,
  ccw_stencil_func,
  color_write_enable1,
  color_write_enable2,
  color_write_enable3,
  count
};

enum class gfx_zbuffer_e : uint { off, on, use_w };
enum class gfx_fill_e : uint { point = 1, wireframe, solid };
enum class gfx_shade_e : uint { flat = 1, gouraud };
enum class gfx_blend_e : uint {
  zero = 1, one, src_color, inv_src_color, src_alpha, inv_src_alpha, dest_alpha, inv_dest_alpha,
  dest_color, inv_dest_color, src_alpha_sat
};
enum class gfx_cull_e : uint { none = 1, cw, ccw };
enum class gfx_cmp_e : uint { never = 1, less, equal, less_equal, greater, not_equal, greater_equal, always };
enum class gfx_stencil_op_e : uint { keep = 1, zero, replace, incr_sat, decr_sat, invert, incr, decr };
enum class gfx_fog_e : uint { none, exp, exp2, linear };
enum class gfx_material_source_e : uint { material, color1, color2 };
enum class gfx_vertex_blend_e : uint { disable = 0, weights1 = 1, weights2 = 2, weights3 = 3, tweening = 255, weights0 = 256 };
enum gfx_color_write_e : uint { gfx_color_write_red = 1, gfx_color_write_green = 2, gfx_color_write_blue = 4, gfx_color_write_alpha = 8 };

// ---------------------------------------------------------------------------
// Texture stage states

enum class gfx_tss_e : uint {
  color_op,            // gfx_texture_op_e
  color_arg1,          // gfx_ta_e with modifiers
  color_arg2,
  alpha_op,
  alpha_arg1,
  alpha_arg2,
  bump_env_mat00,      // float
  bump_env_mat01,
  bump_env_mat10,
  bump_env_mat11,
  tex_coord_index,     // set index | gfx_tci_e
  bump_env_lscale,     // float
  bump_env_loffset,    // float
  texture_transform_flags,  // gfx_ttf_e
  color_arg0,
  alpha_arg0,
  result_arg,
  count
};

enum class gfx_texture_op_e : uint {
  disable = 1, select_arg1, select_arg2, modulate, modulate2x, modulate4x, add, add_signed, add_signed2x,
  subtract, add_smooth, blend_diffuse_alpha, blend_texture_alpha, blend_factor_alpha, blend_texture_alpha_pm,
  blend_current_alpha, premodulate, modulate_alpha_add_color, modulate_color_add_alpha,
  modulate_inv_alpha_add_color, modulate_inv_color_add_alpha, bump_env_map, bump_env_map_luminance,
  dot_product3, multiply_add, lerp
};

// Texture arguments; the low bits select the source, the high bits modify it.
enum gfx_ta_e : uint {
  gfx_ta_diffuse = 0,
  gfx_ta_current = 1,
  gfx_ta_texture = 2,
  gfx_ta_tfactor = 3,
  gfx_ta_specular = 4,
  gfx_ta_temp = 5,
  gfx_ta_select_mask = 0xFF,
  gfx_ta_complement = 0x100,
  gfx_ta_alpha_replicate = 0x200,
};

// Texture-coordinate generation, combined with the set index in the low bits.
enum gfx_tci_e : uint {
  gfx_tci_pass_through = 0,
  gfx_tci_camera_space_normal = 0x100,
  gfx_tci_camera_space_position = 0x200,
  gfx_tci_camera_space_reflection_vector = 0x300,
  gfx_tci_sphere_map = 0x400,
  gfx_tci_index_mask = 0xFF,
};

// Components of the transformed coordinates passed on, and whether they are
// divided by the last one.
enum gfx_ttf_e : uint { gfx_ttf_disable = 0, gfx_ttf_count1, gfx_ttf_count2, gfx_ttf_count3, gfx_ttf_count4, gfx_ttf_projected = 0x10 };

// ---------------------------------------------------------------------------
// Sampler states

enum class gfx_samp_e : uint {
  address_u,           // gfx_address_e
  address_v,
  address_w,
  border_color,
  mag_filter,          // gfx_filter_e
  min_filter,
  mip_filter,
  mip_map_lod_bias,    // float
  max_mip_level,       // the most detailed level sampled
  max_anisotropy,
  count
};

enum class gfx_address_e : uint { wrap = 1, mirror, clamp, border };
enum class gfx_filter_e : uint { none, point, linear, anisotropic };

// ---------------------------------------------------------------------------
// Transforms: view, projection, texture 0-7 and world 0-255.

enum class gfx_transform_e : uint { view = 0, projection = 1, texture0 = 2, world0 = 16 };
inline constexpr gfx_transform_e GfxWorldTransform(uint _index) { return gfx_transform_e(uint(gfx_transform_e::world0) + _index); }
inline constexpr gfx_transform_e GfxTextureTransform(uint _stage) { return gfx_transform_e(uint(gfx_transform_e::texture0) + _stage); }

inline constexpr uint gfx_max_texture_stages = 8;
inline constexpr uint gfx_max_samplers = 16;
inline constexpr uint gfx_max_world_matrices = 256;
inline constexpr uint gfx_max_streams = 2;
inline constexpr uint gfx_max_render_targets = 4;
inline constexpr uint gfx_max_lights = 8;
// Larger vertex or index buffers are refused as out of memory: a size read
// from a damaged file must not become an allocation of gigabytes.
inline constexpr uint gfx_max_buffer_size = 1u << 28;

// A 4x4 matrix, row-major, applied to row vectors (v * M).
struct gfx_matrix_t {
  float m[4][4];
  static gfx_matrix_t Identity()
  {
    gfx_matrix_t result{};
    for (int i = 0; i < 4; ++i)
      result.m[i][i] = 1.0f;
    return result;
  }
  bool operator==(const gfx_matrix_t& _other) const { return std::memcmp(m, _other.m, sizeof(m)) == 0; }
};

struct gfx_color_value_t {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
  bool operator==(const gfx_color_value_t&) const = default;
};

struct gfx_vector_t {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  bool operator==(const gfx_vector_t&) const = default;
};

enum class gfx_light_type_e : uint { point = 1, spot, directional };

struct gfx_light_t {
  gfx_light_type_e type = gfx_light_type_e::directional;
  gfx_color_value_t diffuse, specular, ambient;
  gfx_vector_t position, direction;
  float range = 0.0f;
  float falloff = 0.0f;
  float attenuation0 = 0.0f, attenuation1 = 0.0f, attenuation2 = 0.0f;
  float theta = 0.0f, phi = 0.0f;
  bool operator==(const gfx_light_t&) const = default;
};

struct gfx_material_t {
  gfx_color_value_t diffuse, ambient, specular, emissive;
  float power = 0.0f;
  bool operator==(const gfx_material_t&) const = default;
};

struct gfx_viewport_t {
  uint x = 0, y = 0, width = 0, height = 0;
  float min_z = 0.0f, max_z = 1.0f;
  bool operator==(const gfx_viewport_t&) const = default;
};

struct gfx_rect_t {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const gfx_rect_t&) const = default;
};

// Clear flags.
enum gfx_clear_e : uint { gfx_clear_target = 1, gfx_clear_zbuffer = 2, gfx_clear_stencil = 4 };

// 256 entries per channel, 0..65535.
struct gfx_gamma_ramp_t {
  std::array<uint16, 256> red{}, green{}, blue{};
};

struct gfx_palette_entry_t {
  uint8 red, green, blue, flags;
};

struct gfx_display_mode_t {
  uint width = 0, height = 0, refresh_rate = 0;
  gfx_format_e format = gfx_format_e::unknown;
  bool operator==(const gfx_display_mode_t&) const = default;
};

enum class gfx_swap_effect_e : uint { discard = 1, flip, copy };
// Presentation waits for one vertical retrace by default.
enum gfx_present_interval_e : uint { gfx_present_interval_default = 0, gfx_present_interval_one = 1, gfx_present_interval_immediate = 2 };
enum gfx_present_flag_e : uint { gfx_present_flag_discard_depth_stencil = 1 };

struct gfx_present_parameters_t {
  uint back_buffer_width = 0;
  uint back_buffer_height = 0;
  gfx_format_e back_buffer_format = gfx_format_e::unknown;
  uint back_buffer_count = 1;
  uint multisample_type = 0;   // samples per pixel, 0 for none
  uint multisample_quality = 0;
  gfx_swap_effect_e swap_effect = gfx_swap_effect_e::discard;
  gfx_window_t device_window = nullptr;
  bool windowed = true;
  bool enable_auto_depth_stencil = false;
  gfx_format_e auto_depth_stencil_format = gfx_format_e::unknown;
  uint flags = 0;
  uint full_screen_refresh_rate = 0;
  uint presentation_interval = gfx_present_interval_default;
};

// Device-creation behaviour.
enum gfx_create_e : uint {
  gfx_create_software_vertex_processing = 0x1,
  gfx_create_hardware_vertex_processing = 0x2,
  gfx_create_mixed_vertex_processing = 0x4,
};

struct gfx_adapter_identifier_t {
  char driver[512] = {};
  char description[512] = {};
  uint64 driver_version = 0;  // four 16-bit parts, the highest first
};

struct gfx_surface_desc_t {
  gfx_format_e format = gfx_format_e::unknown;
  gfx_resource_type_e type = gfx_resource_type_e::surface;
  uint usage = 0;
  gfx_pool_e pool = gfx_pool_e::default_pool;
  uint width = 0, height = 0;
};

struct gfx_locked_rect_t {
  int pitch = 0;   // bytes per row, per row of 4x4 blocks for compressed formats
  void* bits = nullptr;
};

// Word of a float state.
inline uint32 GfxFloatBits(float _value)
{
  uint32 bits;
  std::memcpy(&bits, &_value, sizeof(bits));
  return bits;
}

inline float GfxBitsFloat(uint32 _bits)
{
  float value;
  std::memcpy(&value, &_bits, sizeof(value));
  return value;
}

inline constexpr uint32 GfxColorArgb(uint _a, uint _r, uint _g, uint _b)
{
  return ((_a & 0xFF) << 24) | ((_r & 0xFF) << 16) | ((_g & 0xFF) << 8) | (_b & 0xFF);
}

inline constexpr uint GfxShaderVersion(uint _major, uint _minor) { return (_major << 8) | _minor; }
