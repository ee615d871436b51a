/*
 * Fills one capabilities record for a device limited only by the texture size, anisotropy and
 * point size passed in. The other values are fixed here, some taken from the renderer's own limits
 * on stages, lights, matrices and streams. Nothing is queried from a driver, so a caller with less
 * to offer has to lower the returned copy itself.
 */
#include "platform/graphics/device_caps.h"

gfx_caps_t GfxStandardCaps(uint _max_texture_size, uint _max_anisotropy, float _max_point_size)
{
  // The members start at zero, so a capability not named below, such as the W-buffer bit, is
  // reported as absent.
  gfx_caps_t c;
  c.presentation_intervals = gfx_present_interval_one | gfx_present_interval_immediate;
  c.primitive_misc_caps = gfx_pmisc_mask_z | gfx_pmisc_cull_none | gfx_pmisc_cull_cw | gfx_pmisc_cull_ccw | gfx_pmisc_color_write_enable;
  c.raster_caps = gfx_raster_fog_vertex | gfx_raster_mip_map_lod_bias | gfx_raster_anisotropy | gfx_raster_scissor_test;
  // Eight low bits, one for each comparison from never (0x1) to always (0x80).
  c.z_cmp_caps = c.alpha_cmp_caps = 0xFF;
  // Factor n owns bit n - 1, so shifting by the last factor and subtracting one sets the bits of
  // that factor and all below it.
  c.src_blend_caps = c.dest_blend_caps = (1u << uint(gfx_blend_e::src_alpha_sat)) - 1;
  c.shade_caps = gfx_shade_color_gouraud_rgb | gfx_shade_specular_gouraud_rgb | gfx_shade_alpha_gouraud_blend | gfx_shade_fog_gouraud;
  c.texture_caps = gfx_ptex_perspective | gfx_ptex_alpha | gfx_ptex_nonpow2_conditional | gfx_ptex_projected |
                   gfx_ptex_cube_map | gfx_ptex_mip_map | gfx_ptex_mip_cube_map;
  c.texture_filter_caps = c.cube_texture_filter_caps =
    gfx_ptfilter_min_point | gfx_ptfilter_min_linear | gfx_ptfilter_min_anisotropic | gfx_ptfilter_mip_point |
    gfx_ptfilter_mip_linear | gfx_ptfilter_mag_point | gfx_ptfilter_mag_linear | gfx_ptfilter_mag_anisotropic;
  c.texture_address_caps = gfx_ptaddress_wrap | gfx_ptaddress_mirror | gfx_ptaddress_clamp | gfx_ptaddress_border | gfx_ptaddress_independent_uv;
  c.line_caps = gfx_line_texture | gfx_line_z_test | gfx_line_blend | gfx_line_alpha_cmp | gfx_line_fog;
  c.max_texture_width = c.max_texture_height = c.max_texture_aspect_ratio = _max_texture_size;
  c.max_anisotropy = _max_anisotropy;
  // The two-sided flag is no operation, so the mask cannot produce it and it is added separately.
  c.stencil_caps = ((1u << uint(gfx_stencil_op_e::decr)) - 1) | gfx_stencil_caps_two_sided;
  // The low byte is a count, eight coordinate sets, not a set of flags.
  c.fvf_caps = 8 | gfx_fvfcaps_psize;
  c.texture_op_caps = (1u << uint(gfx_texture_op_e::lerp)) - 1;
  c.max_texture_blend_stages = c.max_simultaneous_textures = gfx_max_texture_stages;
  c.vertex_processing_caps = gfx_vtxpcaps_tex_gen | gfx_vtxpcaps_material_source | gfx_vtxpcaps_directional_lights |
                             gfx_vtxpcaps_positional_lights | gfx_vtxpcaps_local_viewer | gfx_vtxpcaps_tweening |
                             gfx_vtxpcaps_tex_gen_sphere_map;
  c.max_active_lights = gfx_max_lights;
  c.max_vertex_blend_matrices = 4;
  // This is the highest usable index, hence one less than the number of matrices.
  c.max_vertex_blend_matrix_index = gfx_max_world_matrices - 1;
  c.max_point_size = _max_point_size;
  c.max_primitive_count = 0xFFFFFF;
  // Beyond the reach of 16-bit indices, which stop at 65535.
  c.max_vertex_index = 0xFFFFFF;
  c.max_streams = gfx_max_streams;
  c.max_stream_stride = 2048;
  c.vertex_shader_version = GfxShaderVersion(2, 0);
  c.max_vertex_shader_const = 256;
  c.pixel_shader_version = GfxShaderVersion(2, 0);
  c.decl_types = gfx_dtcaps_ubyte4;
  c.num_simultaneous_rts = 1;
  return c;
}
