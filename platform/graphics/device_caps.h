#pragma once

// The capabilities record of a graphics device: what the renderer reads to
// choose its options and to lower what the device cannot honour. Each word
// is a set of the bits listed with it.

#include "platform/graphics/device_types.h"

enum gfx_primitive_misc_caps_e : uint {
  gfx_pmisc_mask_z = 0x1,
  gfx_pmisc_cull_none = 0x2,
  gfx_pmisc_cull_cw = 0x4,
  gfx_pmisc_cull_ccw = 0x8,
  gfx_pmisc_color_write_enable = 0x10,
};

enum gfx_raster_caps_e : uint {
  gfx_raster_fog_vertex = 0x1,
  gfx_raster_mip_map_lod_bias = 0x2,
  gfx_raster_anisotropy = 0x4,
  gfx_raster_w_buffer = 0x8,
  gfx_raster_scissor_test = 0x10,
};

// Comparison functions, one bit per gfx_cmp_e.
enum gfx_cmp_caps_e : uint {
  gfx_cmp_caps_never = 0x1, gfx_cmp_caps_less = 0x2, gfx_cmp_caps_equal = 0x4, gfx_cmp_caps_less_equal = 0x8,
  gfx_cmp_caps_greater = 0x10, gfx_cmp_caps_not_equal = 0x20, gfx_cmp_caps_greater_equal = 0x40, gfx_cmp_caps_always = 0x80,
};

// Blend factors, one bit per gfx_blend_e: bit (factor - 1).
inline constexpr uint GfxBlendCap(gfx_blend_e _blend) { return 1u << (uint(_blend) - 1); }

enum gfx_shade_caps_e : uint {
  gfx_shade_color_gouraud_rgb = 0x1,
  gfx_shade_specular_gouraud_rgb = 0x2,
  gfx_shade_alpha_gouraud_blend = 0x4,
  gfx_shade_fog_gouraud = 0x8,
};

enum gfx_texture_caps_e : uint {
  gfx_ptex_perspective = 0x1,
  gfx_ptex_pow2 = 0x2,                   // sizes must be powers of two...
  gfx_ptex_nonpow2_conditional = 0x4,    // ...unless these conditions hold
  gfx_ptex_alpha = 0x8,
  gfx_ptex_square_only = 0x10,
  gfx_ptex_alpha_palette = 0x20,
  gfx_ptex_projected = 0x40,
  gfx_ptex_cube_map = 0x80,
  gfx_ptex_cube_map_pow2 = 0x100,
  gfx_ptex_mip_map = 0x200,
  gfx_ptex_mip_cube_map = 0x400,
};

enum gfx_texture_filter_caps_e : uint {
  gfx_ptfilter_min_point = 0x1,
  gfx_ptfilter_min_linear = 0x2,
  gfx_ptfilter_min_anisotropic = 0x4,
  gfx_ptfilter_mag_point = 0x8,
  gfx_ptfilter_mag_linear = 0x10,
  gfx_ptfilter_mag_anisotropic = 0x20,
  gfx_ptfilter_mip_point = 0x40,
  gfx_ptfilter_mip_linear = 0x80,
};

enum gfx_texture_address_caps_e : uint {
  gfx_ptaddress_wrap = 0x1, gfx_ptaddress_mirror = 0x2, gfx_ptaddress_clamp = 0x4, gfx_ptaddress_border = 0x8,
  gfx_ptaddress_independent_uv = 0x10,
};

enum gfx_line_caps_e : uint {
  gfx_line_texture = 0x1, gfx_line_z_test = 0x2, gfx_line_blend = 0x4, gfx_line_alpha_cmp = 0x8, gfx_line_fog = 0x10,
};

// Stencil operations, one bit per gfx_stencil_op_e: bit (op - 1); plus two-sided.
inline constexpr uint GfxStencilCap(gfx_stencil_op_e _op) { return 1u << (uint(_op) - 1); }
inline constexpr uint gfx_stencil_caps_two_sided = 0x100;

// The number of texture-coordinate sets in the low bits.
enum gfx_fvf_caps_e : uint { gfx_fvfcaps_texcoord_count_mask = 0xFF, gfx_fvfcaps_psize = 0x100 };

// Texture operations, one bit per gfx_texture_op_e: bit (op - 1).
inline constexpr uint GfxTextureOpCap(gfx_texture_op_e _op) { return 1u << (uint(_op) - 1); }

enum gfx_vertex_processing_caps_e : uint {
  gfx_vtxpcaps_tex_gen = 0x1,
  gfx_vtxpcaps_tex_gen_sphere_map = 0x2,
  gfx_vtxpcaps_material_source = 0x4,
  gfx_vtxpcaps_directional_lights = 0x8,
  gfx_vtxpcaps_positional_lights = 0x10,
  gfx_vtxpcaps_local_viewer = 0x20,
  gfx_vtxpcaps_tweening = 0x40,
};

enum gfx_decl_type_caps_e : uint { gfx_dtcaps_ubyte4 = 0x1 };

struct gfx_caps_t {
  uint presentation_intervals = 0;   // gfx_present_interval_e bits
  uint primitive_misc_caps = 0;
  uint raster_caps = 0;
  uint z_cmp_caps = 0;
  uint src_blend_caps = 0;
  uint dest_blend_caps = 0;
  uint alpha_cmp_caps = 0;
  uint shade_caps = 0;
  uint texture_caps = 0;
  uint texture_filter_caps = 0;
  uint cube_texture_filter_caps = 0;
  uint texture_address_caps = 0;
  uint line_caps = 0;
  uint max_texture_width = 0;
  uint max_texture_height = 0;
  uint max_texture_aspect_ratio = 0;
  uint max_anisotropy = 0;
  uint stencil_caps = 0;
  uint fvf_caps = 0;
  uint texture_op_caps = 0;
  uint max_texture_blend_stages = 0;
  uint max_simultaneous_textures = 0;
  uint vertex_processing_caps = 0;
  uint max_active_lights = 0;
  uint max_vertex_blend_matrices = 0;
  uint max_vertex_blend_matrix_index = 0;
  float max_point_size = 0.0f;
  uint max_primitive_count = 0;
  uint max_vertex_index = 0;
  uint max_streams = 0;
  uint max_stream_stride = 0;
  uint vertex_shader_version = 0;    // GfxShaderVersion
  uint max_vertex_shader_const = 0;
  uint pixel_shader_version = 0;     // GfxShaderVersion
  uint decl_types = 0;
  uint num_simultaneous_rts = 0;
};

// A device with everything the renderer asks for, within the given limits:
// both presentation intervals, every stencil operation and two-sided
// stencil, eight texture stages with every operation, cube and
// non-power-of-two textures, anisotropy, vertex and pixel shaders 2.0,
// four blend matrices indexed up to 255, two streams, one render target;
// no W-buffer and no palettes.
gfx_caps_t GfxStandardCaps(uint _max_texture_size, uint _max_anisotropy, float _max_point_size);
