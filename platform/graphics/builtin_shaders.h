#pragma once

// The renderer's built-in programs: thirteen vertex entries, each a
// version 1.1 program and for some a version 2.0 twin that computes the
// same with the same registers, and two pixel entries. Entry 0 of both is
// empty: fixed-function drawing.
//
// Vertex entries: 1 camera-facing particles, 2 particles in the view plane,
// 3 particles under a fixed rotation, 4 spinning particles, 5 spinning
// particles under a fixed rotation, 6 particles turned towards a target,
// 7 trails, 8 water waves, 9-12 shadow volumes (directional or point light,
// finite depth or to infinity). Pixel entry 1: the glow blur. Entries 1 and
// 7 have no named constants and are fed by register.

#include "platform/graphics/shader_code.h"

inline constexpr uint gfx_builtin_vertex_entry_count = 13;
inline constexpr uint gfx_builtin_pixel_entry_count = 2;

// The program of a vertex entry in version 1.1 (_version20 false) or 2.0;
// null where the entry has no such program.
const gfx_shader_code_t* GfxBuiltinVertexShader(uint _entry, bool _version20);
// The program of a pixel entry; null for entry 0 and beyond the table.
const gfx_shader_code_t* GfxBuiltinPixelShader(uint _entry);
