/*
 * Keeps a texture as up to six chains of images beside one width, height and format, and builds,
 * resizes, converts, loads and saves them. No flags record the shape: levels in face 1 make it a
 * cube map, a second level in face 0 means mip maps. The methods that alter pixels first ask
 * IsValid and do nothing when it says no. Create and the image path of Load fall back to Clear
 * when something throws.
 */
#include "image/texture_image.h"

#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "foundation/usage_record.h"

#include <cstring>
#include <stdexcept>

namespace {

constexpr const char* create_signature =
  "void texture_image_c::Create(int _width, int _height, format_e _format, bool _mipmaps, bool _cubic)";
constexpr const char* create_mipmaps_signature = "void texture_image_c::CreateMipmaps()";

// Resamples the level above into a level of its own format, both packed.
void ResampleLevel(image_c& _level, const image_c& _above, resample_e _resample)
{
  ResampleImage(_level.GetData(), _level.GetWidth(), _level.GetHeight(), 0, _above.GetData(), _above.GetWidth(),
                _above.GetHeight(), 0, _level.GetFormat(), _resample);
}

} // namespace

int GetMipmapChainLength(int _width, int _height)
{
  if (_width <= 0 || _height <= 0)
    return 0;
  int count = 1;
  // The longer side decides the count, as a side that has reached 1 stays there: 8 x 2 goes to 4 x
  // 1, 2 x 1 and 1 x 1, which makes 4 levels.
  while (_width > 1 || _height > 1) {
    _width = GetNextMipmapSide(_width);
    _height = GetNextMipmapSide(_height);
    ++count;
  }
  return count;
}

texture_image_c::texture_image_c()
{
  // With this one image GetImage(0) works on a default texture; after Clear there is no level and
  // the same call throws.
  faces[0].emplace_back();
}

texture_image_c::texture_image_c(int _width, int _height, format_e _format, bool _mipmaps, bool _cubic)
{
  Create(_width, _height, _format, _mipmaps, _cubic);
}

texture_image_c::texture_image_c(ifs_file_c& _file)
{
  Load(_file);
}

texture_image_c::texture_image_c(const char* _path)
{
  Load(_path);
}

void texture_image_c::Clear()
{
  width = 0;
  height = 0;
  format = format_e::unspecified;
  for (auto& face : faces)
    face.clear();
}

void texture_image_c::Create(int _width, int _height, format_e _format, bool _mipmaps, bool _cubic)
{
  // A match returns with the old pixels still in place, so asking for the same shape again
  // allocates nothing.
  if (_width == width && _height == height && _format == format && HasMipmaps() == _mipmaps &&
      IsCubic() == _cubic)
    return;
  // The old contents go before the arguments are checked, so a refused size or a throw leaves an
  // empty texture, not the previous one.
  Clear();
  if (_width <= 0 || _height <= 0 || ::GetBitsPerPixel(_format) == 0)
    return;
  const bool power_of_two = IsPowerOfTwo(_width) && IsPowerOfTwo(_height);
  if (((_mipmaps || ::IsCompressed(_format)) && !power_of_two) || (_cubic && _width != _height))
    throw std::invalid_argument(create_signature);

  width = _width;
  height = _height;
  format = _format;
  try {
    const int face_count = _cubic ? max_face_count : 1;
    const int level_count = _mipmaps ? GetMipmapChainLength(_width, _height) : 1;
    for (int face = 0; face < face_count; ++face) {
      int level_width = _width;
      int level_height = _height;
      for (int level = 0; level < level_count; ++level) {
        faces[face].emplace_back(level_width, level_height, _format);
        level_width = GetNextMipmapSide(level_width);
        level_height = GetNextMipmapSide(level_height);
      }
    }
  } catch (...) {
    // After a failed allocation the size fields would promise levels that do not exist, so the
    // whole texture is dropped before the exception goes on.
    Clear();
    throw;
  }
}

void texture_image_c::CreateMipmaps()
{
  if (!IsValid())
    return;
  // IsValid has just shown that the faces agree in length, so face 0 speaks for them. A 1 x 1
  // texture passes and stays at one level.
  if (faces[0].size() > 1 || !IsPowerOfTwo(width) || !IsPowerOfTwo(height))
    throw std::invalid_argument(create_mipmaps_signature);
  for (int face = 0; face < GetFaceCount(); ++face) {
    auto& levels = faces[face];
    int level_width = width;
    int level_height = height;
    while (level_width > 1 || level_height > 1) {
      level_width = GetNextMipmapSide(level_width);
      level_height = GetNextMipmapSide(level_height);
      levels.emplace_back(level_width, level_height, format);
      // The new level is the last, so size() - 2 is the one above it. Each round reads pixels the
      // round before made, hence the order from large to small.
      ResampleLevel(levels.back(), levels[levels.size() - 2], resample_e::bilinear);
    }
  }
}

void texture_image_c::Scale(int _width, int _height, resample_e _resample)
{
  // A side not above 0 is refused like image_c::Scale refuses it, instead
  // of being stored as the texture's size.
  if (!IsValid() || _width <= 0 || _height <= 0 || (_width == width && _height == height))
    return;
  width = _width;
  height = _height;
  for (int face = 0; face < GetFaceCount(); ++face) {
    auto& levels = faces[face];
    levels[0].Scale(_width, _height, _resample);
    if (levels.size() == 1)
      continue;
    int level_width = _width;
    int level_height = _height;
    std::size_t level = 1;
    // From 64 x 64 to 256 x 256 the chain grows from 7 to 9 levels: 1 to 6 are rescaled, then 2 x
    // 2 and 1 x 1 are added from the level above, which has its new size by then.
    while (level_width > 1 || level_height > 1) {
      level_width = GetNextMipmapSide(level_width);
      level_height = GetNextMipmapSide(level_height);
      if (level < levels.size()) {
        levels[level].Scale(level_width, level_height, _resample);
      } else {
        levels.emplace_back(level_width, level_height, format);
        ResampleLevel(levels.back(), levels[level - 1], _resample);
      }
      ++level;
    }
    // Only ever shortens, since the loop has filled each index below level: from 256 x 256 to 64 x
    // 64 level ends at 7 and the last two of 9 go.
    levels.resize(level);
  }
}

void texture_image_c::ChangeFormat(format_e _format)
{
  if (!IsValid() || _format == format)
    return;
  format = _format;
  for (int face = 0; face < GetFaceCount(); ++face)
    for (image_c& level : faces[face])
      level.ChangeFormat(_format);
}

void texture_image_c::DiffuseError(format_e _format)
{
  if (!IsValid() || _format == format)
    return;
  for (int face = 0; face < GetFaceCount(); ++face)
    for (image_c& level : faces[face])
      level.DiffuseError(_format);
}

void texture_image_c::Fill(bgra_c _bgra)
{
  if (!IsValid())
    return;
  for (int face = 0; face < GetFaceCount(); ++face)
    for (image_c& level : faces[face])
      level.Fill(_bgra);
}

image_base_c::type_e texture_image_c::Load(ifs_file_c& _file)
{
  // A DDS file starts with 128 bytes of magic and header. The length is tested first so that
  // memcmp does not read past the end, and a shorter file goes to the image loader.
  if (_file.GetRemaining() >= 128 && std::memcmp(_file.GetCurrent(), "DDS ", 4) == 0) {
    LoadDds(_file);
    // Textures take this path, not the image's: the record sees DDS here.
    usage_record_c::Count("image", "dds");
    return image_base_c::type_e::dds;
  }
  Clear();
  try {
    image_c& image = faces[0].emplace_back();
    const image_base_c::type_e type = image.Load(_file);
    width = image.GetWidth();
    height = image.GetHeight();
    format = image.GetFormat();
    return type;
  } catch (...) {
    Clear();
    throw;
  }
}

image_base_c::type_e texture_image_c::Load(const char* _path)
{
  ifs_file_c file(_path);
  return Load(file);
}

void texture_image_c::Save(ofs_file_c& _file) const
{
  SaveDds(_file);
}

void texture_image_c::Save(const char* _path) const
{
  // The file reaches the writer stack when it goes out of scope, also empty.
  ofs_file_c file(_path);
  SaveDds(file);
}

bool texture_image_c::IsValid() const
{
  const auto& first = faces[0];
  if (first.empty())
    return false;
  const bool cubic = IsCubic();
  if (cubic && width != height)
    return false;
  if ((first.size() > 1 || ::IsCompressed(format)) && (!IsPowerOfTwo(width) || !IsPowerOfTwo(height)))
    return false;
  for (int face = 0; face < GetFaceCount(); ++face) {
    const auto& levels = faces[face];
    // Every face has as many levels as face 0: the renderer uploads that
    // many of each.
    if (levels.size() != first.size())
      return false;
    int level_width = width;
    int level_height = height;
    for (std::size_t level = 0; level < levels.size(); ++level) {
      const image_c& image = levels[level];
      if (!image.IsValid() || image.GetWidth() != level_width || image.GetHeight() != level_height ||
          image.GetModulo() != 0 || image.GetFormat() != format)
        return false;
      // GetNextMipmapSide keeps answering 1, so a surplus 1 x 1 level would pass the size test
      // above; this refuses a chain that goes on after the first one.
      if (level_width == 1 && level_height == 1 && level + 1 != levels.size())
        return false;
      level_width = GetNextMipmapSide(level_width);
      level_height = GetNextMipmapSide(level_height);
    }
    if (levels.size() > 1 && (level_width != 1 || level_height != 1))
      return false;
  }
  return true;
}

int texture_image_c::GetMipmapCount() const
{
  return static_cast<int>(faces[0].size());
}

bool texture_image_c::HasMipmaps() const
{
  return faces[0].size() >= 2;
}

bool texture_image_c::IsCubic() const
{
  return !faces[1].empty();
}

int texture_image_c::GetFaceCount() const
{
  return IsCubic() ? max_face_count : 1;
}

image_c& texture_image_c::GetImage(int _level, int _face)
{
  // A negative index becomes a huge std::size_t, so at() throws std::out_of_range for it just as
  // for one past the end.
  return faces.at(static_cast<std::size_t>(_face)).at(static_cast<std::size_t>(_level));
}

const image_c& texture_image_c::GetImage(int _level, int _face) const
{
  return faces.at(static_cast<std::size_t>(_face)).at(static_cast<std::size_t>(_level));
}

uint64 texture_image_c::GetDataSize() const
{
  uint64 size = 0;
  for (const auto& face : faces)
    for (const image_c& level : face)
      size += level.GetDataSize();
  return size;
}

int texture_image_c::GetBitsPerPixel() const
{
  // The :: reaches the free function; without it the name would find this member, which takes no
  // argument. The three methods below do the same.
  return ::GetBitsPerPixel(format);
}

int texture_image_c::GetColorChannels() const
{
  return ::GetColorChannels(format);
}

bool texture_image_c::HasAlphaChannel() const
{
  return ::HasAlphaChannel(format);
}

bool texture_image_c::IsCompressed() const
{
  return ::IsCompressed(format);
}
