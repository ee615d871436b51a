#pragma once

#include <functional>
#include <string>

#include "foundation/types.h"
#include "image/image.h"

// Painting images from code: every generator that makes a picture gives a
// function of the pixel's centre (u, v in 0..1, v downward) and gets the
// image or its PNG file.
namespace demo {

struct rgba_t {
  float r = 0, g = 0, b = 0, a = 1;
};

using pixel_function_t = std::function<rgba_t(float _u, float _v)>;

// A colour channel in 0..1 as a byte, rounded and clamped.
uint8 Byte(float _value);
// Paints every pixel of a bgra image (a cube map's face, say).
void PaintInto(image_c& _image, const pixel_function_t& _pixel);
// A bgra image of the size.
image_c PaintImage(int _width, int _height, const pixel_function_t& _pixel);
// The same, saved as a PNG file.
void Paint(const std::string& _path, int _width, int _height, const pixel_function_t& _pixel);
// The texture that a definition of the picture file (mipmapped or not, not
// high quality) builds on loading, saved as a DDS file at _path:
// compressed, with its mip levels when asked. The game loads such a file as
// it stands, so the textures it would otherwise compress at every start
// come ready; _mipmapping must be what the definitions that name the file
// ask for.
void SaveTexture(const std::string& _picture, const std::string& _path, bool _mipmapping);
// The same from a painted picture that is not kept.
void PaintTexture(const std::string& _path, int _width, int _height, bool _mipmapping, const pixel_function_t& _pixel);
// Perlin noise summed over the octaves, about within -1..1.
float Fbm(float _x, float _y, int _octaves);
rgba_t Mix(const rgba_t& _a, const rgba_t& _b, float _t);
// 0 below _edge0, 1 above _edge1, a smooth cubic step between.
float Smoothstep(float _edge0, float _edge1, float _x);

} // namespace demo
