#pragma once

// Shared by the scaling operations of image_c: the refusals that must happen
// before a buffer is allocated for the new size.

#include "image/format.h"
#include "image/resample.h"

inline constexpr const char* scale_signature = "void image_c::Scale(int _width, int _height, resample_e _resample)";

// Throws std::invalid_argument for a mode outside the enumeration (the
// result would be an unwritten buffer) and, with the worker's text, for a
// format the workers do not resample.
void CheckResampleRequest(format_e _format, resample_e _resample);
