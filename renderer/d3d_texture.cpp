#include "renderer/d3d_texture.h"

#include <cstring>

#include "foundation/memory_ceiling.h"
#include "image/texture_image.h"
#include "renderer/d3d_error.h"

bool IsUploadableFormat(int _image_format, gfx_format_e _device_format)
{
  using enum gfx_format_e;
  switch (format_e(_image_format)) {
  case format_e::grayscale: return _device_format == l8 || _device_format == p8;
  case format_e::alpha: return _device_format == a8 || _device_format == p8;
  // Lighting maps are grey bgr images, so either channel order holds them.
  case format_e::bgr: return _device_format == x8r8g8b8 || _device_format == x8b8g8r8;
  case format_e::bgra: return _device_format == a8r8g8b8;
  case format_e::bgr_565: return _device_format == r5g6b5;
  case format_e::bgr_555: return _device_format == x1r5g5b5;
  case format_e::bgra_5551: return _device_format == a1r5g5b5;
  case format_e::bgr_444: return _device_format == x4r4g4b4;
  case format_e::bgra_4444: return _device_format == a4r4g4b4;
  case format_e::dxt1: return _device_format == dxt1;
  case format_e::dxt3: return _device_format == dxt3;
  case format_e::dxt5: return _device_format == dxt5;
  case format_e::uv: return _device_format == v8u8;
  default: return false;
  }
}

namespace {

bool UploadSurface(const image_c& _image, gfx_surface_c& _surface)
{
  if (_image.GetModulo() != 0)
    return false;
  gfx_locked_rect_t locked;
  if (!GfxSucceeded(_surface.LockRect(locked, nullptr, 0)))
    return false;
  uint size = _image.GetDataSize();
  int pitch = _image.GetPitch();
  const uint8* source = _image.GetData();
  uint8* destination = static_cast<uint8*>(locked.bits);
  if (pitch > 0 && pitch == locked.pitch)
    std::memcpy(destination, source, size);
  else if (pitch > 0)
    for (uint row = 0; row < size / uint(pitch); ++row)
      std::memcpy(destination + size_t(row) * locked.pitch, source + size_t(row) * pitch, pitch);
  return GfxSucceeded(_surface.UnlockRect());
}

bool UploadImage(const image_c& _image, gfx_format_e _format, gfx_surface_c* _surface)
{
  return _surface && IsUploadableFormat(int(_image.GetFormat()), _format) && UploadSurface(_image, *_surface);
}

// The most a device holds for a texture, its levels and faces: each level
// at four bytes a texel, whatever its format (a driver that cannot sample
// blocks holds them decoded), and the copy of the largest level it decodes
// them through. The memory is the driver's, which the ceiling sees only in
// the resident size, after the driver took it: asked before.
void AskForDevice(const texture_image_c* _image, int _width, int _height)
{
  const uint64 largest = uint64(_width) * uint64(_height);
  uint64 texels = largest;
  if (_image != nullptr && _image->IsValid()) {
    texels = 0;
    for (int level = 0; level < _image->GetMipmapCount(); ++level) {
      const image_c& image = _image->GetImage(level);
      texels += uint64(image.GetWidth()) * uint64(image.GetHeight());
    }
    if (_image->IsCubic())
      texels *= 6;
  }
  memory_ceiling_c::AskFor(size_t(texels + largest), 4);
}

} // namespace

d3d_texture_c::d3d_texture_c(gfx_device_c* _device, const string_c& _key, const texture_def_c& _definition,
                             bool _render_target, gfx_format_e _format, const texture_image_c* _image)
    : key(_key), device(_device), definition(_definition), format(_format)
{
  const texture_image_c* image = _image ? _image : definition.GetImage();
  bool valid = image && image->IsValid();
  if (valid) {
    level_count = image->GetMipmapCount();
    data_size = int(image->GetDataSize());
    definition.width = image->GetImage(0).GetWidth();
    definition.height = image->GetImage(0).GetHeight();
  }
  if (definition.width <= 0 || definition.height <= 0)
    throw d3d_error_c(d3d_error_c::create_texture);
  if (format != gfx_format_e::unknown && device) {
    AskForDevice(valid ? image : nullptr, definition.width, definition.height);
    uint levels = level_count > 1 ? 0 : 1;
    uint usage = _render_target ? uint(gfx_usage_render_target) : 0u;
    gfx_pool_e pool = _render_target ? gfx_pool_e::default_pool : gfx_pool_e::managed;
    if (valid && image->IsCubic()) {
      if (!GfxSucceeded(device->CreateCubeTexture(definition.height, levels, usage, format, pool, cube_texture)))
        throw d3d_error_c(d3d_error_c::create_texture);
      for (int face = 0; face < 6; ++face)
        for (int level = 0; level < image->GetMipmapCount(); ++level) {
          auto destination = cube_texture->GetCubeMapSurface(gfx_cube_face_e(face), level);
          if (!UploadImage(image->GetImage(level, face), format, destination.get())) {
            cube_texture.reset();
            throw d3d_error_c(d3d_error_c::upload_texture);
          }
        }
    } else {
      if (!GfxSucceeded(device->CreateTexture(definition.width, definition.height, levels, usage, format, pool, texture)))
        throw d3d_error_c(d3d_error_c::create_texture);
      if (_render_target) {
        surface = texture->GetSurfaceLevel(0);
        if (!surface) {
          texture.reset();
          throw d3d_error_c(d3d_error_c::create_texture);
        }
      }
      if (valid)
        for (int level = 0; level < image->GetMipmapCount(); ++level) {
          auto destination = texture->GetSurfaceLevel(level);
          if (!UploadImage(image->GetImage(level), format, destination.get())) {
            surface.reset();
            texture.reset();
            throw d3d_error_c(d3d_error_c::upload_texture);
          }
        }
    }
    // What the driver took shows now.
    memory_ceiling_c::CheckResident();
  }
  definition.ReleaseImage();
}

d3d_texture_c::~d3d_texture_c()
{
  surface.reset();
  cube_texture.reset();
  texture.reset();
}

std::shared_ptr<gfx_base_texture_c> d3d_texture_c::GetBaseTexture() const
{
  if (cube_texture)
    return cube_texture;
  return texture;
}
