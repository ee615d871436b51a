#pragma once

// Test images for the image benchmarks: deterministic noise, so the work
// does not depend on the run.

#include "image/image.h"

#include <cstring>
#include <random>

inline image_c MakeNoiseImage(int _width, int _height, format_e _format)
{
  image_c image(_width, _height, _format);
  std::mt19937 random(1234);
  uint8* data = image.GetData();
  for (uint i = 0; i < image.GetDataSize(); ++i)
    data[i] = static_cast<uint8>(random());
  return image;
}
