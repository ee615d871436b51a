#pragma once

#include "image/format.h"

// How an image is resampled to another size.
enum class resample_e : int {
  point = 0,
  bilinear = 1,
  bicubic = 2,
};

// Resamples a source block into a destination block of the same format with
// the worker of the mode (image_c::PointScale, BilinearScale, BicubicScale);
// a value outside the enumeration does nothing.
void ResampleImage(void* _destination, int _destination_width, int _destination_height, int _destination_modulo,
                   const void* _source, int _source_width, int _source_height, int _source_modulo,
                   format_e _format, resample_e _resample);
