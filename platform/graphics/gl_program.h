#pragma once

// The program that draws with the device's states while no fixed-function
// emulation is in place: screen-space (pre-transformed) vertices, or
// positions through world 0, view and projection; the texture-stage
// combiners; the alpha test; flat or Gouraud colours; specular add.

#include "platform/graphics/device_state.h"
#include "platform/graphics/gl_api.h"

#include <string>

// Compiles and links a program of a vertex and a fragment shader; 0 with
// the compiler's messages added to _log when either fails.
GLuint GlBuildProgram(const char* _vertex_source, const char* _fragment_source, std::string& _log);

class gl_program_c {
public:
  gl_program_c() = default;
  ~gl_program_c();
  gl_program_c(const gl_program_c&) = delete;
  gl_program_c& operator=(const gl_program_c&) = delete;

  // Compiles and links; false (with the log in _log) on failure.
  bool Build(std::string& _log);

  // Binds the program and sets every uniform from the state. _screen_space
  // tells whether the vertices are pre-transformed; _kinds gives per stage
  // 0 for no texture, 1 for a 2D and 2 for a cube texture.
  void Use(const gfx_device_state_t& _state, bool _screen_space, const int _kinds[gfx_max_texture_stages]);

private:
  GLuint program = 0;
  struct locations_t {
    GLint screen_space, viewport, pixel_offset, world_view_projection, point_size;
    GLint color_op, color_arg0, color_arg1, color_arg2, alpha_op, alpha_arg0, alpha_arg1, alpha_arg2;
    GLint tex_coord_index, texture_kind, texture_factor, alpha_test, alpha_func, alpha_ref, flat, specular;
  } loc{};
};

// Texture units: stage i binds its 2D texture to unit i and its cube
// texture to unit 8 + i.
inline constexpr uint gl_cube_unit_base = 8;
