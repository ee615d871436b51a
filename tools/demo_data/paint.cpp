/*
 * Turns colour functions into images, PNG files and compressed textures, with noise and blending
 * helpers for writing such functions. All painting ends in PaintInto. PaintTexture goes through a
 * temporary PNG, because SaveTexture builds its result from a picture file.
 */
#include "tools/demo_data/paint.h"

#include <algorithm>

#include "foundation/noise.h"
#include "foundation/vector.h"
#include "image/texture_image.h"
#include "scene/texture_def.h"

#include <filesystem>
#include <stdexcept>

namespace demo {

uint8 Byte(float _value)
{
  // Adding a half makes the cast round: 0.5 gives 128, and 1.0 gives 255.5, cut to 255.
  return static_cast<uint8>(std::clamp(_value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// The image must have four bytes per pixel; the format is not checked here.
void PaintInto(image_c& _image, const pixel_function_t& _pixel)
{
  const int width = _image.GetWidth();
  const int height = _image.GetHeight();
  for (int y = 0; y < height; ++y) {
    // Rows are stepped by the pitch, which may exceed width times four.
    uint8* row = _image.GetData() + static_cast<size_t>(y) * static_cast<size_t>(_image.GetPitch());
    for (int x = 0; x < width; ++x) {
      // Samples at pixel centres: a width of 4 gives u 0.125, 0.375, 0.625 and 0.875, never 0 or
      // 1.
      const rgba_t colour = _pixel((static_cast<float>(x) + 0.5f) / static_cast<float>(width),
                                   (static_cast<float>(y) + 0.5f) / static_cast<float>(height));
      row[x * 4 + 0] = Byte(colour.b);
      row[x * 4 + 1] = Byte(colour.g);
      row[x * 4 + 2] = Byte(colour.r);
      row[x * 4 + 3] = Byte(colour.a);
    }
  }
}

image_c PaintImage(int _width, int _height, const pixel_function_t& _pixel)
{
  image_c image(_width, _height, format_e::bgra);
  PaintInto(image, _pixel);
  return image;
}

void Paint(const std::string& _path, int _width, int _height, const pixel_function_t& _pixel)
{
  PaintImage(_width, _height, _pixel).Save(_path.c_str(), image_c::type_e::png);
}

void SaveTexture(const std::string& _picture, const std::string& _path, bool _mipmapping)
{
  // Built from the file by the definition itself, so the blocks are those
  // the game would have made from that file.
  texture_def_c definition(_picture.c_str(), _mipmapping, false);
  definition.CreateImage();
  const texture_image_c* texture = definition.GetImage();
  // Throws before saving, so an uncompressed result is never written to _path.
  if (texture == nullptr || !texture->IsValid() || !IsCompressed(texture->GetFormat()))
    throw std::runtime_error("no compressed texture for " + _path);
  texture->Save(_path.c_str());
}

void PaintTexture(const std::string& _path, int _width, int _height, bool _mipmapping, const pixel_function_t& _pixel)
{
  // The suffix is appended, so "a.dds" is painted as "a.dds.png"; a file already there is
  // overwritten and then removed.
  const std::string picture = _path + ".png";
  Paint(picture, _width, _height, _pixel);
  SaveTexture(picture, _path, _mipmapping);
  std::filesystem::remove(picture);
}

float Fbm(float _x, float _y, int _octaves)
{
  return PerlinNoise2(vector2_c(_x, _y), _octaves);
}

rgba_t Mix(const rgba_t& _a, const rgba_t& _b, float _t)
{
  // Outside 0..1 the result stays at the nearer end colour; alpha is blended too.
  _t = std::clamp(_t, 0.0f, 1.0f);
  return {_a.r + (_b.r - _a.r) * _t, _a.g + (_b.g - _a.g) * _t, _a.b + (_b.b - _a.b) * _t,
          _a.a + (_b.a - _a.a) * _t};
}

float Smoothstep(float _edge0, float _edge1, float _x)
{
  // The edges must differ, as their difference is the divisor.
  const float t = std::clamp((_x - _edge0) / (_edge1 - _edge0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

} // namespace demo
