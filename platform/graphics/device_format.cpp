/*
 * Does the layout arithmetic for pixel formats, mip chains, primitives and vertex format codes,
 * without keeping any state. Block-compressed formats are measured in 4x4 blocks, and the pitch
 * and row functions hide that from the level size. Lock offsets use the same pitch, so they agree
 * with the sizes. The vertex stride is read off the expanded element list, which keeps the two
 * consistent.
 */
#include "platform/graphics/device_format.h"

#include <algorithm>

uint GfxFormatBitsPerPixel(gfx_format_e _format)
{
  switch (_format) {
  case gfx_format_e::r8g8b8: return 24;
  case gfx_format_e::a8r8g8b8:
  case gfx_format_e::x8r8g8b8:
  case gfx_format_e::a2b10g10r10:
  case gfx_format_e::x8b8g8r8:
  case gfx_format_e::d32:
  case gfx_format_e::d24s8:
  case gfx_format_e::d24x8:
  case gfx_format_e::d24x4s4:
  case gfx_format_e::index32: return 32;
  case gfx_format_e::r5g6b5:
  case gfx_format_e::x1r5g5b5:
  case gfx_format_e::a1r5g5b5:
  case gfx_format_e::a4r4g4b4:
  case gfx_format_e::a8r3g3b2:
  case gfx_format_e::x4r4g4b4:
  case gfx_format_e::v8u8:
  case gfx_format_e::d16_lockable:
  case gfx_format_e::d15s1:
  case gfx_format_e::d16:
  case gfx_format_e::index16: return 16;
  case gfx_format_e::r3g3b2:
  case gfx_format_e::a8:
  case gfx_format_e::p8:
  case gfx_format_e::l8: return 8;
  // A 4x4 block of 8 bytes spreads 64 bits over 16 pixels. Dividing this 4 by 8 would give zero
  // bytes, so the pitch is worked out from blocks instead.
  case gfx_format_e::dxt1: return 4;
  case gfx_format_e::dxt3:
  case gfx_format_e::dxt5: return 8;
  // An unlisted format yields 0, which makes its pitch and level size 0 as well.
  default: return 0;
  }
}

bool GfxFormatIsCompressed(gfx_format_e _format)
{
  return _format == gfx_format_e::dxt1 || _format == gfx_format_e::dxt3 || _format == gfx_format_e::dxt5;
}

bool GfxFormatIsDepthStencil(gfx_format_e _format)
{
  // Relies on the enumerators' order: the depth formats must stay contiguous, from d16_lockable to
  // d16.
  return _format >= gfx_format_e::d16_lockable && _format <= gfx_format_e::d16;
}

uint GfxFormatPitch(gfx_format_e _format, uint _width)
{
  // A partial block still takes a whole one: a dxt1 row 5 pixels wide has 2 blocks and 16 bytes.
  if (GfxFormatIsCompressed(_format))
    return ((_width + 3) / 4) * (_format == gfx_format_e::dxt1 ? 8 : 16);
  return _width * (GfxFormatBitsPerPixel(_format) / 8);
}

uint GfxFormatRows(gfx_format_e _format, uint _height)
{
  return GfxFormatIsCompressed(_format) ? (_height + 3) / 4 : _height;
}

uint GfxFormatLevelSize(gfx_format_e _format, uint _width, uint _height)
{
  return GfxFormatPitch(_format, _width) * GfxFormatRows(_format, _height);
}

uint GfxFullLevelCount(uint _width, uint _height)
{
  uint levels = 1;
  // Halves the larger side until it reaches 1: 256x64 gives 9 levels, 5x3 gives 3 (5, 2, 1).
  for (uint extent = std::max(_width, _height); extent > 1; extent >>= 1)
    ++levels;
  return levels;
}

uint GfxLevelExtent(uint _extent, uint _level)
{
  // Shifting a 32-bit value by 32 or more is undefined, so such levels skip the shift. The smaller
  // side of a long texture stays at 1 once it gets there.
  return std::max(1u, _level < 32 ? _extent >> _level : 0u);
}

uint GfxPrimitiveVertexCount(gfx_primitive_e _type, uint _primitive_count)
{
  // Without this, strips and fans would report 1 or 2 vertices for nothing drawn.
  if (_primitive_count == 0)
    return 0;
  switch (_type) {
  case gfx_primitive_e::point_list: return _primitive_count;
  case gfx_primitive_e::line_list: return _primitive_count * 2;
  case gfx_primitive_e::line_strip: return _primitive_count + 1;
  case gfx_primitive_e::triangle_list: return _primitive_count * 3;
  case gfx_primitive_e::triangle_strip:
  case gfx_primitive_e::triangle_fan: return _primitive_count + 2;
  }
  return 0;
}

bool GfxLockOffset(gfx_format_e _format, uint _width, uint _height, const gfx_rect_t* _rect, size_t& _offset)
{
  _offset = 0;
  if (!_rect)
    return true;
  const gfx_rect_t& r = *_rect;
  // Right and bottom are exclusive and may equal the surface size; empty rectangles are refused.
  // Negative left and top are rejected first, so the casts to unsigned see positive values.
  if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom || uint(r.right) > _width || uint(r.bottom) > _height)
    return false;
  const size_t pitch = GfxFormatPitch(_format, _width);
  if (GfxFormatIsCompressed(_format)) {
    // Only a block's corner has an address. In a dxt1 surface 16 wide, left 4 and top 8 give 2 *
    // 32 + 1 * 8 = 72.
    if (r.left % 4 || r.top % 4)
      return false;
    _offset = size_t(r.top / 4) * pitch + size_t(r.left / 4) * (_format == gfx_format_e::dxt1 ? 8 : 16);
    return true;
  }
  _offset = size_t(r.top) * pitch + size_t(r.left) * (GfxFormatBitsPerPixel(_format) / 8);
  return true;
}

std::vector<gfx_vertex_element_t> GfxFvfElements(uint _fvf)
{
  std::vector<gfx_vertex_element_t> elements;
  uint16 offset = 0;
  // Places each element at the running offset, then advances it, so the order of the calls below
  // is the order in vertex memory.
  auto add = [&](gfx_decl_type_e _type, gfx_decl_usage_e _usage, uint8 _index, uint16 _bytes) {
    elements.push_back({0, offset, _type, _usage, _index});
    offset = uint16(offset + _bytes);
  };
  // The transformed position is tested first and excludes the plain one, so a vertex gets at most
  // one position.
  if (_fvf & gfx_fvf_xyzrhw)
    add(gfx_decl_type_e::float4, gfx_decl_usage_e::position_t, 0, 16);
  else if (_fvf & gfx_fvf_xyz)
    add(gfx_decl_type_e::float3, gfx_decl_usage_e::position, 0, 12);
  if (_fvf & gfx_fvf_normal)
    add(gfx_decl_type_e::float3, gfx_decl_usage_e::normal, 0, 12);
  if (_fvf & gfx_fvf_diffuse)
    add(gfx_decl_type_e::color, gfx_decl_usage_e::color, 0, 4);
  if (_fvf & gfx_fvf_specular)
    add(gfx_decl_type_e::color, gfx_decl_usage_e::color, 1, 4);
  // Eight sets at two bits each fill bits 16 to 31, so a larger count would shift past the code.
  const uint sets = std::min<uint>((_fvf & gfx_fvf_tex_count_mask) >> gfx_fvf_tex_count_shift, 8);
  for (uint i = 0; i < sets; ++i) {
    // The size codes do not follow the float count: 0 means two floats, 1 three, 2 four and 3 one.
    switch ((_fvf >> (16 + i * 2)) & 3) {
    case 0: add(gfx_decl_type_e::float2, gfx_decl_usage_e::texcoord, uint8(i), 8); break;
    case 1: add(gfx_decl_type_e::float3, gfx_decl_usage_e::texcoord, uint8(i), 12); break;
    case 2: add(gfx_decl_type_e::float4, gfx_decl_usage_e::texcoord, uint8(i), 16); break;
    default: add(gfx_decl_type_e::float1, gfx_decl_usage_e::texcoord, uint8(i), 4); break;
    }
  }
  return elements;
}

uint GfxFvfStride(uint _fvf)
{
  uint stride = 0;
  for (const gfx_vertex_element_t& element : GfxFvfElements(_fvf)) {
    // Indexed by the numeric value of the element type, so it must follow that enumeration's
    // order.
    static const uint sizes[] = {4, 8, 12, 16, 4, 4};
    // The last element decides: position, normal and one two-float set end at 24 + 8 = 32. A code
    // with no elements leaves 0.
    stride = element.offset + (uint(element.type) < 6 ? sizes[uint(element.type)] : 0);
  }
  return stride;
}
