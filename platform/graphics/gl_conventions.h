#pragma once

// The one place where the device's conventions meet OpenGL's.
//
// - Matrices are row-major and apply to row vectors (v * M). Uploaded without
//   transposing, GLSL sees the transpose, so programs write M * v.
// - Clip-space depth runs 0..1 and the origin is the top-left corner
//   (glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE)): row 0 of every colour
//   buffer and texture is the top row, viewport and scissor y count from the
//   top, and reading back gives rows top first. The window is reached only
//   through the final pass of Present, which turns the image upright.
// - Front faces are clockwise on the screen.
// - Pixel centres lie at integer coordinates: screen-space vertices move by
//   half a pixel right and down, transformed ones by the same amount in clip
//   space (GlPixelCentreOffset).
// - Vertex colours are 32-bit words read as B,G,R,A bytes.
// - Texture formats keep their memory layout; X8 and X1 and X4 formats sample
//   alpha 1, L8 samples (L,L,L,1), A8 (0,0,0,A), V8U8 the signed (U,V,1,1).
// - Stencil INCR and DECR wrap, INCRSAT and DECRSAT clamp.
// - Alpha test compares the alpha as a byte (0..255) with the reference.
// - A sampler's maximum mip level is the texture's base level.
// - Flat shading takes the first vertex's colours.
// - A stage without a texture samples opaque white.

#include "platform/graphics/device_types.h"
#include "platform/graphics/gl_api.h"

struct gl_texture_format_t {
  GLenum internal_format = 0;  // 0: the device cannot hold the format
  GLenum format = 0;           // pixel transfer format (uncompressed)
  GLenum type = 0;             // pixel transfer type (uncompressed)
  bool compressed = false;
  GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
};

gl_texture_format_t GlTextureFormat(gfx_format_e _format);
// Depth-stencil buffer format, 0 when not supported.
GLenum GlDepthStencilFormat(gfx_format_e _format);
// Colour buffer formats usable as back buffer or render target.
bool GlIsRenderTargetFormat(gfx_format_e _format);

GLenum GlCompareFunction(uint32 _cmp);
GLenum GlBlendFactor(uint32 _blend);
GLenum GlStencilOperation(uint32 _op);
GLenum GlPrimitiveMode(gfx_primitive_e _type);
GLenum GlAddressMode(uint32 _address);
GLenum GlCubeFaceTarget(gfx_cube_face_e _face);

// Origin, depth range and winding of every drawing context.
void GlApplyConventions();
// Cull state: whether to cull and which GL face, from a gfx_cull_e value.
bool GlCullFace(uint32 _cull, GLenum& _face);

// Vertex attribute locations by declaration usage and usage index; -1 when
// the element feeds nothing.
int GlAttributeLocation(gfx_decl_usage_e _usage, uint _usage_index);
inline constexpr int gl_location_position = 0;
inline constexpr int gl_location_blend_weight = 1;
inline constexpr int gl_location_blend_indices = 2;
inline constexpr int gl_location_normal = 3;
inline constexpr int gl_location_color0 = 4;
inline constexpr int gl_location_color1 = 5;
inline constexpr int gl_location_texcoord0 = 6;   // to 13
inline constexpr int gl_location_position1 = 14;
inline constexpr int gl_location_normal1 = 15;
inline constexpr int gl_attribute_count = 16;

struct gl_attribute_format_t {
  GLint size;
  GLenum type;
  GLboolean normalized;
  uint bytes;
};
gl_attribute_format_t GlAttributeFormat(gfx_decl_type_e _type);

// Clip-space offset (x, y, per unit w) that puts a transformed vertex on the
// device's pixel grid for a viewport of this size.
void GlPixelCentreOffset(uint _viewport_width, uint _viewport_height, float& _x, float& _y);

// Colour word to floats in 0..1.
void GlUnpackColor(uint32 _color, float _rgba[4]);
