#pragma once

// The frame every program of the device is built in: the vertex inputs at
// their attribute locations, the values passed from the vertex to the pixel
// stage, and the conventions applied after a vertex program (the device's
// pixel grid) and after a pixel program (fog blend, alpha test).
//
// Uniforms of the frame: u_pixel_offset (vec2, clip-space half pixel per
// unit w), u_fog_color (vec4), u_alpha_ref (int, 0..255).

#include "platform/graphics/shader_code.h"

#include <string>

// Declarations a vertex program's body is written against (shader_code.h).
std::string GlVertexPrelude();
// main(): defaults of the outputs, ShaderMain(), then the stage outputs.
std::string GlVertexEpilogue();
// Declarations a pixel program's body is written against.
std::string GlPixelPrelude();
// Statements turning `color` into the output: fog blend with v_fog when
// _fog, then the alpha test by _alpha_func (gfx_cmp_e, 0 for none).
std::string GlPixelTail(uint _alpha_func, bool _fog);

// Whole sources of hosted programs; the pixel one with its fixed tail.
std::string GlHostedVertexSource(std::string_view _body);
std::string GlHostedPixelSource(std::string_view _body, uint _alpha_func, bool _fog);

// Constant registers of the hosted programs.
inline constexpr const char* gl_vertex_constants_name = "vc";
inline constexpr const char* gl_pixel_constants_name = "pc";
