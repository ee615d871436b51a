#pragma once

#include "image/format.h"

// Block routines on raw pixel buffers. A block is {pixels, width, height,
// modulo, format}; rows are (width + modulo) pixels apart.

// Copies width x height pixels between two buffers of different row lengths.
// Nothing happens when either block is not valid or both are the same
// memory; blocks without modulo are moved in one overlapping-safe move.
void CopyPixelBlock(void* _destination, int _destination_modulo, const void* _source, int _source_modulo,
                    int _width, int _height, format_e _format);

// Write one value into the width pixels of each row; the modulo pixels keep
// their contents. Nothing happens for a null buffer or a side not above 0.
void FillPixelBlock8(void* _pixels, int _width, int _height, int _modulo, uint8 _value);
void FillPixelBlock16(void* _pixels, int _width, int _height, int _modulo, uint16 _value);
void FillPixelBlock32(void* _pixels, int _width, int _height, int _modulo, uint32 _value);
