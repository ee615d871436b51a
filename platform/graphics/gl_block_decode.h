#pragma once

// Block-compressed levels decoded on the CPU, texel for texel as the
// rasteriser samples them: the OpenGL device holds compressed textures
// decoded (gl_resources.h), and frames must not change by it.

#include "platform/graphics/device_types.h"

// Whether GlDecodeBlocks decodes the format: DXT1 and DXT3. DXT5's
// interpolated alphas are left to GL itself.
bool GlDecodesBlocks(gfx_format_e _format);
// The _width x _height level of blocks in _blocks as 8-bit RGBA into
// _rgba (4 bytes a texel, rows top first, no padding).
void GlDecodeBlocks(gfx_format_e _format, uint _width, uint _height, const uint8* _blocks, uint8* _rgba);
