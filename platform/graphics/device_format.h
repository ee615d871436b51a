#pragma once

// Facts about device formats that every back end needs: pixel sizes, block
// compression, pitches and level sizes.

#include "platform/graphics/device_types.h"

#include <cstddef>
#include <vector>

// Bits per pixel of a colour, depth or index format; 0 for unknown.
// Compressed formats report the average (4 for DXT1, 8 for DXT3 and DXT5).
uint GfxFormatBitsPerPixel(gfx_format_e _format);
bool GfxFormatIsCompressed(gfx_format_e _format);
bool GfxFormatIsDepthStencil(gfx_format_e _format);

// Bytes per row of pixels, or of 4x4 blocks for compressed formats.
uint GfxFormatPitch(gfx_format_e _format, uint _width);
// Rows of the pitch a level of this height holds (blocks for compressed formats).
uint GfxFormatRows(gfx_format_e _format, uint _height);
// Bytes of one level.
uint GfxFormatLevelSize(gfx_format_e _format, uint _width, uint _height);

// Number of levels of a complete chain down to 1x1.
uint GfxFullLevelCount(uint _width, uint _height);
// Size of level _level of a texture (never below 1).
uint GfxLevelExtent(uint _extent, uint _level);
// Vertex count of a draw of _primitive_count primitives.
uint GfxPrimitiveVertexCount(gfx_primitive_e _type, uint _primitive_count);

// Byte offset of a locked rectangle inside a level of this size; false for
// a rectangle outside the level or, for compressed formats, off the 4x4
// block grid. A null rectangle is the whole level.
bool GfxLockOffset(gfx_format_e _format, uint _width, uint _height, const gfx_rect_t* _rect, size_t& _offset);

// The vertex elements (all in stream 0) and the vertex size a flexible
// vertex format stands for.
std::vector<gfx_vertex_element_t> GfxFvfElements(uint _fvf);
uint GfxFvfStride(uint _fvf);
