/*
 * Reports as plain text what the renderer's caches hold and what the device can do. GetStatistics
 * walks the geometry, texture and font lists, heads each with its sum from the memory getters,
 * then adds the adapter's strings and ends with the lines of PrintDeviceCaps. The lists are only
 * read: nothing is loaded, purged or recounted on the way.
 */
#include "renderer/d3d_renderer.h"

#include "renderer/d3d_geometry.h"

#include <algorithm>

#include "renderer/d3d_font.h"
#include "renderer/d3d_texture.h"

int d3d_renderer_c::GetGeometryMemory() const
{
  int total = 0;
  for (const d3d_geometry_c* geometry : geometries)
    total += geometry->GetMemorySize();
  return total;
}

int d3d_renderer_c::GetTextureMemory() const
{
  int total = 0;
  for (const d3d_texture_c* texture : textures)
    total += texture->data_size;
  return total;
}

int d3d_renderer_c::GetFontMemory() const
{
  int total = 0;
  // A font may have no charset texture; it then adds nothing to the sum.
  for (const d3d_font_c* font : fonts)
    if (font->charset)
      total += font->charset->data_size;
  return total;
}

void d3d_renderer_c::GetStatistics(std::ostream& _stream) const
{
  // The sum is taken in bytes and the shift by 10 drops the remainder, so rows need not add up to
  // the heading: two entries of 1536 bytes print 1 KB each under a total of 3 KB.
  _stream << "Geometry Cache: " << (GetGeometryMemory() >> 10) << " KB, " << geometries.size() << " element(s)\n";
  for (const d3d_geometry_c* geometry : geometries)
    _stream << geometry->key.GetData() << ", " << (geometry->GetMemorySize() >> 10) << " KB, " << geometry->count
            << " hit(s)\n";
  _stream << "\nTexture Cache: " << (GetTextureMemory() >> 10) << " KB, " << textures.size() << " element(s)\n";
  for (const d3d_texture_c* texture : textures) {
    _stream << texture->key.GetData() << ", " << texture->definition.width << "x" << texture->definition.height << ", "
            << texture->level_count << " level(s), ";
    if (texture->cube_texture)
      _stream << "cubic, ";
    // ReleaseTexture lowers this count, so it is no running total of lookups.
    _stream << (texture->data_size >> 10) << " KB, " << texture->count << " hit(s)\n";
  }
  _stream << "\nFont Cache: " << (GetFontMemory() >> 10) << " KB, " << fonts.size() << " element(s)\n";
  for (const d3d_font_c* font : fonts)
    _stream << font->key.GetData() << ", " << ((font->charset ? font->charset->data_size : 0) >> 10) << " KB, " << font->count
            << " hit(s)\n";
  string_c driver, description, version;
  GetAdapterInfo(driver, description, version);
  _stream << "\nAdapter Driver: \"" << driver.GetData() << "\"\nAdapter Description: " << description.GetData()
          << "\nAdapter Version: " << version.GetData() << "\n";
  PrintDeviceCaps(_stream);
}

// Without the leading :: the name would find this one-parameter member and the call would not
// compile.
void d3d_info_c::PrintDeviceCaps(std::ostream& _stream) const { ::PrintDeviceCaps(_stream, *this); }

std::ostream& PrintDeviceCaps(std::ostream& _stream, const d3d_info_c& _info)
{
  const gfx_caps_t& caps = _info.GetCaps();
  // Square-only devices keep 1. Otherwise a reported limit of 0 means that only the texture size
  // bounds the ratio, so 4096x2048 prints 4096.
  uint aspect = 1;
  if (!(caps.texture_caps & gfx_ptex_square_only))
    aspect = caps.max_texture_aspect_ratio != 0 ? caps.max_texture_aspect_ratio
                                                : std::max(caps.max_texture_width, caps.max_texture_height);
  _stream << "Maximum Point Size: " << int(caps.max_point_size);
  _stream << "\nMaximum Texture Size: " << caps.max_texture_width << "x" << caps.max_texture_height;
  _stream << "\nMaximum Texture Aspect Ratio: " << aspect;
  _stream << "\nMaximum Blending Stages: " << caps.max_texture_blend_stages;
  _stream << "\nMaximum Active Textures: " << caps.max_simultaneous_textures;
  _stream << "\nMaximum Texture Filtering Degree: " << ((caps.raster_caps & gfx_raster_anisotropy) ? caps.max_anisotropy : 1u)
          << "\n";
  switch (_info.GetVertexProcessing()) {
  case d3d_info_c::software_processing: _stream << "Software Vertex Processing\n"; break;
  case d3d_info_c::mixed_processing: _stream << "Mixed Vertex Processing\n"; break;
  case d3d_info_c::hardware_processing: _stream << "Hardware Vertex Processing\n"; break;
  default: break;
  }
  return _stream;
}
