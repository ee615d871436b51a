/*
 * Translates the device's formats, render states and vertex declarations into OpenGL's values,
 * mostly through switches whose default covers the values not listed. GlApplyConventions sets the
 * origin, depth range, winding and row packing on the current context. GlCullFace and
 * GlPixelCentreOffset are worked out for that winding and origin, so a change to one must be
 * carried to the others.
 */
#include "platform/graphics/gl_conventions.h"

// A format without a case keeps the initial internal_format, and CheckDeviceFormat takes 0 there
// as unsupported.
gl_texture_format_t GlTextureFormat(gfx_format_e _format)
{
  gl_texture_format_t f;
  // X formats share the storage of their A twins; reading alpha as one keeps their unused bits out
  // of the result.
  auto opaque = [&f] { f.swizzle[3] = GL_ONE; };
  switch (_format) {
  case gfx_format_e::a8r8g8b8:
  case gfx_format_e::x8r8g8b8:
    f.internal_format = GL_RGBA8;
    f.format = GL_BGRA;
    // Packed into 32 bits with alpha on top: 0x80FF0000 is full red with alpha 0x80.
    f.type = GL_UNSIGNED_INT_8_8_8_8_REV;
    if (_format == gfx_format_e::x8r8g8b8)
      opaque();
    break;
  case gfx_format_e::r5g6b5:
    // No swizzle is needed, since GL reads a missing alpha as one.
    f.internal_format = GL_RGB565;
    f.format = GL_RGB;
    f.type = GL_UNSIGNED_SHORT_5_6_5;
    break;
  case gfx_format_e::a1r5g5b5:
  case gfx_format_e::x1r5g5b5:
    f.internal_format = GL_RGB5_A1;
    f.format = GL_BGRA;
    // REV puts the first component, blue, in the lowest bits and the single alpha bit in bit 15.
    f.type = GL_UNSIGNED_SHORT_1_5_5_5_REV;
    if (_format == gfx_format_e::x1r5g5b5)
      opaque();
    break;
  case gfx_format_e::a4r4g4b4:
  case gfx_format_e::x4r4g4b4:
    f.internal_format = GL_RGBA4;
    f.format = GL_BGRA;
    f.type = GL_UNSIGNED_SHORT_4_4_4_4_REV;
    if (_format == gfx_format_e::x4r4g4b4)
      opaque();
    break;
  case gfx_format_e::l8:
    f.internal_format = GL_R8;
    f.format = GL_RED;
    f.type = GL_UNSIGNED_BYTE;
    // The one stored channel is repeated in red, green and blue, giving grey.
    f.swizzle[0] = f.swizzle[1] = f.swizzle[2] = GL_RED;
    f.swizzle[3] = GL_ONE;
    break;
  case gfx_format_e::a8:
    f.internal_format = GL_R8;
    f.format = GL_RED;
    f.type = GL_UNSIGNED_BYTE;
    // The stored byte goes to alpha, and the colour reads as black.
    f.swizzle[0] = f.swizzle[1] = f.swizzle[2] = GL_ZERO;
    f.swizzle[3] = GL_RED;
    break;
  case gfx_format_e::v8u8:
    // Signed bytes read as -1 to 1, so 127 gives 1 and both -127 and -128 give -1.
    f.internal_format = GL_RG8_SNORM;
    f.format = GL_RG;
    f.type = GL_BYTE;
    f.swizzle[2] = f.swizzle[3] = GL_ONE;
    break;
  // The DXT cases set no format or type, which describe uncompressed texels only.
  case gfx_format_e::dxt1:
    f.internal_format = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
    f.compressed = true;
    break;
  case gfx_format_e::dxt3:
    f.internal_format = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    f.compressed = true;
    break;
  case gfx_format_e::dxt5:
    f.internal_format = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    f.compressed = true;
    break;
  default:
    break;  // palettised and the rest: not held
  }
  return f;
}

// A result of 0 means the format is no depth-stencil one; the adapter's checks rely on that.
GLenum GlDepthStencilFormat(gfx_format_e _format)
{
  switch (_format) {
  case gfx_format_e::d16:
  case gfx_format_e::d16_lockable: return GL_DEPTH_COMPONENT16;
  case gfx_format_e::d24x8: return GL_DEPTH_COMPONENT24;
  case gfx_format_e::d24s8: return GL_DEPTH24_STENCIL8;
  case gfx_format_e::d32: return GL_DEPTH_COMPONENT32;
  default: return 0;
  }
}

// Back buffers, render-target textures and surfaces, and multisampling all go by this list.
bool GlIsRenderTargetFormat(gfx_format_e _format)
{
  return _format == gfx_format_e::x8r8g8b8 || _format == gfx_format_e::a8r8g8b8 || _format == gfx_format_e::r5g6b5;
}

GLenum GlCompareFunction(uint32 _cmp)
{
  switch (gfx_cmp_e(_cmp)) {
  case gfx_cmp_e::never: return GL_NEVER;
  case gfx_cmp_e::less: return GL_LESS;
  case gfx_cmp_e::equal: return GL_EQUAL;
  case gfx_cmp_e::less_equal: return GL_LEQUAL;
  case gfx_cmp_e::greater: return GL_GREATER;
  case gfx_cmp_e::not_equal: return GL_NOTEQUAL;
  case gfx_cmp_e::greater_equal: return GL_GEQUAL;
  // Takes in the "always" comparison along with values not listed.
  default: return GL_ALWAYS;
  }
}

GLenum GlBlendFactor(uint32 _blend)
{
  switch (gfx_blend_e(_blend)) {
  case gfx_blend_e::zero: return GL_ZERO;
  case gfx_blend_e::src_color: return GL_SRC_COLOR;
  case gfx_blend_e::inv_src_color: return GL_ONE_MINUS_SRC_COLOR;
  case gfx_blend_e::src_alpha: return GL_SRC_ALPHA;
  case gfx_blend_e::inv_src_alpha: return GL_ONE_MINUS_SRC_ALPHA;
  case gfx_blend_e::dest_alpha: return GL_DST_ALPHA;
  case gfx_blend_e::inv_dest_alpha: return GL_ONE_MINUS_DST_ALPHA;
  case gfx_blend_e::dest_color: return GL_DST_COLOR;
  case gfx_blend_e::inv_dest_color: return GL_ONE_MINUS_DST_COLOR;
  case gfx_blend_e::src_alpha_sat: return GL_SRC_ALPHA_SATURATE;
  default: return GL_ONE;
  }
}

GLenum GlStencilOperation(uint32 _op)
{
  switch (gfx_stencil_op_e(_op)) {
  case gfx_stencil_op_e::zero: return GL_ZERO;
  case gfx_stencil_op_e::replace: return GL_REPLACE;
  // The _sat operations stop at the ends of the range and the plain ones wrap: in 8 bits, 255
  // stays 255 with incr_sat and becomes 0 with incr.
  case gfx_stencil_op_e::incr_sat: return GL_INCR;
  case gfx_stencil_op_e::decr_sat: return GL_DECR;
  case gfx_stencil_op_e::invert: return GL_INVERT;
  case gfx_stencil_op_e::incr: return GL_INCR_WRAP;
  case gfx_stencil_op_e::decr: return GL_DECR_WRAP;
  default: return GL_KEEP;
  }
}

GLenum GlPrimitiveMode(gfx_primitive_e _type)
{
  switch (_type) {
  case gfx_primitive_e::point_list: return GL_POINTS;
  case gfx_primitive_e::line_list: return GL_LINES;
  case gfx_primitive_e::line_strip: return GL_LINE_STRIP;
  case gfx_primitive_e::triangle_list: return GL_TRIANGLES;
  case gfx_primitive_e::triangle_strip: return GL_TRIANGLE_STRIP;
  case gfx_primitive_e::triangle_fan: return GL_TRIANGLE_FAN;
  }
  // Reached only by a value outside the cases above.
  return GL_TRIANGLES;
}

GLenum GlAddressMode(uint32 _address)
{
  switch (gfx_address_e(_address)) {
  case gfx_address_e::mirror: return GL_MIRRORED_REPEAT;
  case gfx_address_e::clamp: return GL_CLAMP_TO_EDGE;
  case gfx_address_e::border: return GL_CLAMP_TO_BORDER;
  default: return GL_REPEAT;
  }
}

// The face is added as a number, so its values must run from 0 to 5: face 2 gives
// GL_TEXTURE_CUBE_MAP_POSITIVE_Y.
GLenum GlCubeFaceTarget(gfx_cube_face_e _face)
{
  // Both orders are +X, -X, +Y, -Y, +Z, -Z, and a face's row 0 is its top
  // row in both, so face images go up unchanged.
  return GL_TEXTURE_CUBE_MAP_POSITIVE_X + uint(_face);
}

// Acts on the current context, so one must be current when it is called.
void GlApplyConventions()
{
  // Under GL's defaults row 0 would be at the bottom, and clip depths from 0 to w would fill only
  // the upper half of the depth range.
  glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  // GL decides the winding as seen on the screen under either origin.
  glFrontFace(GL_CW);
  // Flat-shaded primitives take their values from the first vertex; GL's default is the last.
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  // Point sizes come from the vertex program rather than from glPointSize.
  glEnable(GL_PROGRAM_POINT_SIZE);
  // Rows are taken as tightly packed. With GL's default of 4, a row of three 16-bit texels would
  // be stepped over as 8 bytes instead of 6.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Lets filtering blend across the edges between cube faces.
  glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
}

// False means that nothing is culled, and _face is then left untouched.
bool GlCullFace(uint32 _cull, GLenum& _face)
{
  // Front faces are the clockwise ones.
  switch (gfx_cull_e(_cull)) {
  case gfx_cull_e::cw: _face = GL_FRONT; return true;
  case gfx_cull_e::ccw: _face = GL_BACK; return true;
  default: return false;
  }
}

// Returns -1 for a usage or index without a location. Plain and transformed positions share one
// location.
int GlAttributeLocation(gfx_decl_usage_e _usage, uint _usage_index)
{
  switch (_usage) {
  case gfx_decl_usage_e::position:
    return _usage_index == 0 ? gl_location_position : _usage_index == 1 ? gl_location_position1 : -1;
  case gfx_decl_usage_e::position_t: return _usage_index == 0 ? gl_location_position : -1;
  case gfx_decl_usage_e::blend_weight: return _usage_index == 0 ? gl_location_blend_weight : -1;
  case gfx_decl_usage_e::blend_indices: return _usage_index == 0 ? gl_location_blend_indices : -1;
  case gfx_decl_usage_e::normal:
    return _usage_index == 0 ? gl_location_normal : _usage_index == 1 ? gl_location_normal1 : -1;
  // Relies on the colour locations being consecutive, as the next case does for the eight texture
  // coordinates.
  case gfx_decl_usage_e::color: return _usage_index < 2 ? gl_location_color0 + int(_usage_index) : -1;
  case gfx_decl_usage_e::texcoord: return _usage_index < 8 ? gl_location_texcoord0 + int(_usage_index) : -1;
  default: return -1;
  }
}

// Each entry holds component count, type, normalising flag and size in bytes; a count of 0 marks a
// type that is not handled.
gl_attribute_format_t GlAttributeFormat(gfx_decl_type_e _type)
{
  switch (_type) {
  case gfx_decl_type_e::float1: return {1, GL_FLOAT, GL_FALSE, 4};
  case gfx_decl_type_e::float2: return {2, GL_FLOAT, GL_FALSE, 8};
  case gfx_decl_type_e::float3: return {3, GL_FLOAT, GL_FALSE, 12};
  case gfx_decl_type_e::float4: return {4, GL_FLOAT, GL_FALSE, 16};
  // GL_BGRA in place of a count swaps red and blue on fetch; GL accepts it only with normalising
  // on.
  case gfx_decl_type_e::color: return {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4};
  // Not normalised, so a byte of 3 arrives as 3 and not as 3/255.
  case gfx_decl_type_e::ubyte4: return {4, GL_UNSIGNED_BYTE, GL_FALSE, 4};
  default: return {0, 0, GL_FALSE, 0};
  }
}

// Clip space is 2 wide, so half a pixel is 1 / size: a 640x480 viewport gives x = 0.0015625 and y
// = about -0.00208. An empty side gives 0 instead of a division by zero.
void GlPixelCentreOffset(uint _viewport_width, uint _viewport_height, float& _x, float& _y)
{
  // Window x = device x + 0.5; the top-left origin makes +y in clip space
  // point up the screen, so the half pixel down is a negative offset.
  _x = _viewport_width ? 1.0f / float(_viewport_width) : 0.0f;
  _y = _viewport_height ? -1.0f / float(_viewport_height) : 0.0f;
}

// Unpacks 0xAARRGGBB into red, green, blue, alpha order: 0x80FF0000 gives 1, 0, 0 and about 0.502.
void GlUnpackColor(uint32 _color, float _rgba[4])
{
  _rgba[0] = float((_color >> 16) & 0xFF) / 255.0f;
  _rgba[1] = float((_color >> 8) & 0xFF) / 255.0f;
  _rgba[2] = float(_color & 0xFF) / 255.0f;
  _rgba[3] = float(_color >> 24) / 255.0f;
}
