#pragma once

// Keys of the generated fixed-function programs: everything in the device
// state that changes a program's text. Values that only feed uniforms
// (colours, matrices, light positions, fog distances) stay out, so a
// program serves every draw with the same shape of state. Each key is made
// of fields of one size, without padding, so it hashes as plain memory.

#include "platform/graphics/device_state.h"
#include "platform/graphics/gl_conventions.h"

#include <string>

// What the bound vertex input supplies: components per attribute location
// (0 where nothing feeds it).
struct gl_vertex_inputs_t {
  bool screen_space = false;
  // The draw is a point list: point sprites replace texture coordinates
  // only then, as they do on Direct3D, whatever other primitives the
  // render state is left set for.
  bool points = false;
  uint8 size[gl_attribute_count] = {};
};

// Where a stage's texture coordinates come from.
enum gl_coord_source_e : uint8 {
  gl_coord_input,
  gl_coord_camera_normal,
  gl_coord_camera_position,
  gl_coord_camera_reflection,
  gl_coord_sphere_map,
};

// Colour sources of lighting: the material or a vertex colour.
enum gl_color_source_e : uint8 { gl_source_material, gl_source_color0, gl_source_color1 };

struct gl_ff_vertex_key_t {
  uint8 screen_space = 0;
  uint8 normal = 0;
  uint8 color1 = 0;           // screen space: the fog factor is in the specular alpha
  uint8 lighting = 0, specular = 0;
  uint8 local_viewer = 0;     // only where specular light or a reflection reads the eye direction
  uint8 normalize = 0;        // only where lighting or a coordinate set reads the normal
  uint8 diffuse_source = 0, specular_source = 0, ambient_source = 0, emissive_source = 0;
  uint8 blend_matrices = 0;   // world matrices blended, 0 for plain world 0
  uint8 indexed = 0;          // matrices picked by the blend indices
  uint8 tween_position = 0, tween_normal = 0;
  uint8 light_count = 0;
  uint8 light_type[gfx_max_lights] = {};  // gfx_light_type_e of the enabled lights in index order
  uint8 fog_mode = 0;         // gfx_fog_e, none without fog
  uint8 range_fog = 0;
  uint8 point_scale = 0;
  struct coord_t {
    uint8 source = 0;         // gl_coord_source_e
    uint8 index = 0;          // input set for gl_coord_input
    uint8 input_size = 0;     // components of that set in the vertex
    uint8 transform = 0;      // output components of the texture transform, 0 for none
    bool operator==(const coord_t&) const = default;
  } coords[gfx_max_texture_stages];
  bool operator==(const gl_ff_vertex_key_t&) const = default;
};

// Words only: arguments carry their modifier bits above the low byte.
struct gl_ff_pixel_key_t {
  struct stage_t {
    uint16 color_op = 0, color_arg0 = 0, color_arg1 = 0, color_arg2 = 0;
    uint16 alpha_op = 0, alpha_arg0 = 0, alpha_arg1 = 0, alpha_arg2 = 0;
    uint16 texture = 0;       // 0 none, 1 2D, 2 cube
    uint16 projected = 0;     // coordinates divided by this component, 0 for none
    uint16 bumped = 0;        // the previous stage perturbs the coordinates
    bool operator==(const stage_t&) const = default;
  } stages[gfx_max_texture_stages];
  uint16 stage_count = 0;     // stages before the first disabled one
  uint16 specular = 0;
  uint16 fog = 0;
  uint16 alpha_func = 0;      // gfx_cmp_e, 0 without alpha test
  uint16 flat = 0;
  uint16 point_sprite = 0;
  bool operator==(const gl_ff_pixel_key_t&) const = default;
};

// _kinds gives per stage 0 for no texture, 1 for a 2D and 2 for a cube
// texture.
gl_ff_pixel_key_t GlPixelKey(const gfx_device_state_t& _state, const gl_vertex_inputs_t& _inputs, const int _kinds[gfx_max_texture_stages]);
// The vertex key computes the coordinates of the first _coordinate_sets
// stages: those the fixed-function pixel stage uses, or all for a pixel
// program.
gl_ff_vertex_key_t GlVertexKey(const gfx_device_state_t& _state, const gl_vertex_inputs_t& _inputs, uint _coordinate_sets);

// GLSL of the generated programs.
std::string GlFixedVertexSource(const gl_ff_vertex_key_t& _key);
std::string GlFixedPixelSource(const gl_ff_pixel_key_t& _key);
