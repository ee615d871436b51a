/*
 * Turns a texture description into a text key, finished pixels or a stored block. A definition is
 * filled by a constructor or by Read, and GetKey works from the description alone, without
 * building pixels. CreateImage either loads the file and passes it through PrepareLoadedImage or
 * paints the flare, then keeps the result in the shared image pointer. Write and Read have to
 * handle the fields in the same order.
 */
#include "scene/texture_def.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

#include "foundation/file_name.h"
#include "foundation/path.h"
#include "image/texture_image.h"

namespace {

constexpr int max_texture_side = 2048;
constexpr double degrees_per_radian = 57.29577951308232;

// A colour as 0xRRGGBB, each component × 255 clamped to 0 … 255.
uint PackColor(const vector3_c& _color)
{
  const auto byte = [](float _component) {
    // Clamped before the cast, because converting a negative or too large float to an unsigned
    // integer is undefined. The cast truncates: (1, 0.5, 0) packs to 0xFF7F00, since 127.5 becomes
    // 127.
    return static_cast<uint>(std::clamp(_component * 255.0f, 0.0f, 255.0f));
  };
  return byte(_color.x) << 16 | byte(_color.y) << 8 | byte(_color.z);
}

string_c FlareKey(const texture_def_c& _definition)
{
  const flare_def_c& f = _definition.flare_def;
  // Colours enter the key with 8 bits a component and %g prints six significant digits, so flares
  // that differ by less share a key. The arguments must keep the order and types of the format.
  return Format("Flare={%d %d {0x%06X %g %g 0x%06X %g %g 0x%06X %g %g 0x%06X %g %g 0x%06X %g %g %g "
                "%d %g %g %g %d %g %g %g %d %g %g %g}}",
                _definition.width, _definition.height, PackColor(f.color), f.brightness, f.size,
                PackColor(f.glow_color), f.glow_size, f.glow_power, PackColor(f.dot_color), f.dot_size,
                f.dot_power, PackColor(f.disc_color), f.disc_size, f.disc_rim, PackColor(f.ring_color),
                f.ring_size, f.ring_thickness, f.rotation * degrees_per_radian, f.primary_rays,
                f.primary_ray_size, f.primary_ray_thickness, f.primary_ray_brightness, f.secondary_rays,
                f.secondary_ray_size, f.secondary_ray_thickness, f.secondary_ray_brightness, f.streaks,
                f.streak_size, f.streak_thickness, f.streak_brightness);
}

// Brings a loaded picture into the shape the renderer uploads.
void PrepareLoadedImage(texture_image_c& _image, texture_type_e _type, bool _mipmapping, bool _high_quality)
{
  // Alpha and bump maps both start as grayscale. Only the alpha map is converted further at once;
  // a bump map keeps its heights until its mipmaps exist.
  if (_type == texture_type_alpha || _type == texture_type_bump) {
    _image.ChangeFormat(format_e::grayscale);
    if (_type == texture_type_alpha) _image.ChangeFormat(format_e::alpha);
  } else if (_image.GetFormat() != format_e::bgr && _image.GetFormat() != format_e::bgra) {
    _image.ChangeFormat(_image.HasAlphaChannel() ? format_e::bgra : format_e::bgr);
  }

  // A 300 × 200 picture is scaled to 512 × 256, and a side of 3000 comes down to 2048.
  const int width = GetTextureSide(_image.GetWidth());
  const int height = GetTextureSide(_image.GetHeight());
  if (width != _image.GetWidth() || height != _image.GetHeight())
    _image.Scale(width, height, resample_e::bicubic);

  // Made after scaling and before the last conversion, so the levels come from plain pixels of the
  // final size.
  if (_mipmapping) _image.CreateMipmaps();

  if (_type == texture_type_bump) {
    _image.ChangeFormat(format_e::uv);
  } else if (_type == texture_type_image && !_high_quality) {
    // DXT3 holds four bits of alpha per pixel and DXT1 at most one. The error is diffused first,
    // while the pixels are still uncompressed.
    const format_e compressed = _image.HasAlphaChannel() ? format_e::dxt3 : format_e::dxt1;
    _image.DiffuseError(compressed);
    _image.ChangeFormat(compressed);
  }
}

} // namespace

texture_def_c::texture_def_c(const char* _image_path, bool _mipmapping, bool _high_quality)
    : mipmapping(_mipmapping), high_quality(_high_quality)
{
  // No file stays no file, whatever the current directory: the key then
  // reads "(Unnamed)" and nothing is loaded.
  if (_image_path != nullptr && *_image_path != '\0') image_path = MakeFullPath(_image_path);
}

texture_def_c::texture_def_c(texture_type_e _type, const char* _image_path, bool _mipmapping,
                             bool _high_quality)
    : texture_def_c(_image_path, _mipmapping, _high_quality)
{
  // A flare is refused because its pixels come from a flare_def_c, not from a file.
  if (_type != texture_type_image && _type != texture_type_alpha && _type != texture_type_bump)
    throw std::invalid_argument("texture_def_c::texture_def_c(texture_type_e _type, const char* _image_path, "
                                "bool _mipmapping, bool _high_quality)");
  type = _type;
}

texture_def_c::texture_def_c(const flare_def_c& _flare_def, int _size)
    : type(texture_type_flare), flare_def(_flare_def), width(_size), height(_size), mipmapping(true),
      high_quality(true)
{
}

string_c texture_def_c::GetKey() const
{
  // Both switches are part of the key, so one file asked for with and without mipmaps gives two
  // textures. Path P, mipmapped but not high quality, reads Image={"P" 1 0}.
  const char* format = nullptr;
  switch (type) {
  case texture_type_image: format = "Image={\"%s\" %d %d}"; break;
  case texture_type_alpha: format = "Alpha={\"%s\" %d %d}"; break;
  case texture_type_bump: format = "Bump={\"%s\" %d %d}"; break;
  case texture_type_flare: return FlareKey(*this);
  // Reachable after Read, which casts whatever type byte was stored.
  default: return string_c();
  }
  const char* path = image_path.GetLength() > 0 ? image_path.GetData() : "(Unnamed)";
  return Format(format, path, mipmapping ? 1 : 0, high_quality ? 1 : 0);
}

void texture_def_c::CreateImage()
{
  const bool from_file = type == texture_type_image || type == texture_type_alpha || type == texture_type_bump;
  // An image type with an empty path enters neither branch, so an image built earlier stays.
  if (from_file && image_path.GetLength() > 0) {
    image.reset();
    // Built in a local pointer: if loading or converting throws, the member is still null and no
    // half-prepared image is seen.
    auto built = std::make_shared<texture_image_c>();
    if (built->Load(image_path.GetData()) != image_base_c::type_e::dds)
      PrepareLoadedImage(*built, type, mipmapping, high_quality);
    image = std::move(built);
  } else if (type == texture_type_flare && width > 0 && height > 0) {
    image.reset();
    auto built = std::make_shared<texture_image_c>(width, height, format_e::bgr, false, false);
    // Only level 0 is painted; the smaller levels are derived from it below.
    built->GetImage(0).MakeFlare(flare_def);
    if (mipmapping) built->CreateMipmaps();
    image = std::move(built);
  }
}

void texture_def_c::Write(ofs_file_c& _file) const
{
  ofs_file_c block;
  block << static_cast<uchar>(type) << image_path;
  flare_def.Write(block);
  block << width << height << static_cast<uchar>(mipmapping) << static_cast<uchar>(high_quality) << reserved;
  _file << block;
}

void texture_def_c::Read(ifs_file_c& _file)
{
  ifs_file_c block;
  _file >> block;
  // The bytes start from the current values, so a block that ends early leaves those settings
  // unchanged.
  uchar type_byte = static_cast<uchar>(type);
  uchar mipmapping_byte = mipmapping;
  uchar high_quality_byte = high_quality;
  block >> type_byte;
  std::string_view stored_path;
  if (block.ExtractStoredText(stored_path)) {
    CheckTerminatedFileName(stored_path, block.GetPath());
    // Cuts the path at its first NUL; without one, find returns npos and the whole text is taken.
    image_path = std::string(stored_path.substr(0, stored_path.find('\0')));
  }
  flare_def.Read(block);
  block >> width >> height >> mipmapping_byte >> high_quality_byte >> reserved;
  type = static_cast<texture_type_e>(type_byte);
  mipmapping = mipmapping_byte != 0;
  high_quality = high_quality_byte != 0;
}

int GetTextureSide(int _side)
{
  // Doubles until the side is reached or the limit stops it: 300 gives 512, 256 stays 256, 5000
  // gives 2048, 0 gives 1.
  int side = 1;
  while (side < _side && side < max_texture_side) side *= 2;
  return side;
}
