/*
 * Names the 16-bit ids that the reading functions compare chunk headers with, and the factor that
 * turns the file's degrees into radians. The ids are tested level by level: the main chunk holds
 * the editor chunk, which holds materials and named objects, and these hold the rest. An id no
 * case names at its level is passed over by its length, so a new id here has no effect until a
 * function tests it.
 */
#pragma once

#include "foundation/types.h"

// Chunk ids of the 3D Studio file format that the reader honours.
namespace three_ds_chunk {

// Pi / 180: an angle of 90 in the file becomes about 1.5708.
constexpr float radians_per_degree = 0.017453292519943295f;

// Values inside other chunks.
constexpr uint16 color_float = 0x0010;
constexpr uint16 color_24 = 0x0011;
// ReadColorChunk keeps a linear colour only until a plain one follows it in the same block.
constexpr uint16 linear_color_24 = 0x0012;
constexpr uint16 linear_color_float = 0x0013;
constexpr uint16 int_percentage = 0x0030;

// The file and its editor part.
constexpr uint16 main_chunk = 0x4D4D;
constexpr uint16 version_chunk = 0x0002;
constexpr uint16 editor_chunk = 0x3D3D;
constexpr uint16 mesh_version_chunk = 0x3D3E;
constexpr uint16 solid_background_chunk = 0x1200;
constexpr uint16 use_solid_background_chunk = 0x1201;
constexpr uint16 ambient_light_chunk = 0x2100;

// Named objects.
constexpr uint16 named_object_chunk = 0x4000;
constexpr uint16 triangle_mesh_chunk = 0x4100;
constexpr uint16 points_chunk = 0x4110;
constexpr uint16 faces_chunk = 0x4120;
constexpr uint16 face_material_chunk = 0x4130;
constexpr uint16 texture_vertices_chunk = 0x4140;
constexpr uint16 smoothing_groups_chunk = 0x4150;
constexpr uint16 light_chunk = 0x4600;
constexpr uint16 spot_light_chunk = 0x4610;
constexpr uint16 light_off_chunk = 0x4620;
constexpr uint16 spot_roll_chunk = 0x4656;
constexpr uint16 light_intensity_chunk = 0x465B;
constexpr uint16 camera_chunk = 0x4700;

// Materials and their maps.
constexpr uint16 material_chunk = 0xAFFF;
constexpr uint16 material_name = 0xA000;
constexpr uint16 material_diffuse = 0xA020;
constexpr uint16 material_specular = 0xA030;
constexpr uint16 material_shininess = 0xA040;
constexpr uint16 material_shine_strength = 0xA041;
constexpr uint16 material_transparency = 0xA050;
constexpr uint16 material_double_sided_chunk = 0xA081;
constexpr uint16 material_additive_chunk = 0xA083;
constexpr uint16 material_self_illumination = 0xA084;
constexpr uint16 material_shading = 0xA100;
constexpr uint16 material_texture_map = 0xA200;
// Read as the texture map when no texture map came before it in the material block.
constexpr uint16 material_second_texture_map = 0xA33A;
constexpr uint16 material_reflection_map = 0xA220;
constexpr uint16 material_auto_reflection = 0xA310;
constexpr uint16 material_bump_map = 0xA230;
constexpr uint16 map_percentage = 0xA252;
constexpr uint16 map_file_name = 0xA300;
constexpr uint16 map_u_scale = 0xA354;
constexpr uint16 map_v_scale = 0xA356;
constexpr uint16 map_u_offset = 0xA358;
constexpr uint16 map_v_offset = 0xA35A;
constexpr uint16 map_angle = 0xA35C;

} // namespace three_ds_chunk
