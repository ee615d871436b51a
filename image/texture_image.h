#pragma once

#include "image/image.h"

#include <array>
#include <deque>

class ifs_file_c;
class ofs_file_c;

// What the renderer makes its textures from: one face, or six for a cube
// map, each a chain of images (level 0 first) in one common format. Level
// i + 1 has half the width and half the height of level i (integer
// division, never below 1); the chains this class builds end at 1 x 1.
class texture_image_c {
public:
  // Face 0 holds one empty image: not valid, one level.
  texture_image_c();
  // Create.
  texture_image_c(int _width, int _height, format_e _format, bool _mipmaps, bool _cubic);
  // Load.
  explicit texture_image_c(ifs_file_c& _file);
  explicit texture_image_c(const char* _path);

  // Levels of _width x _height in the format, with a full mip chain when
  // _mipmaps, six faces when _cubic; the pixels are undefined. Nothing
  // happens when the texture already has exactly that shape; a side not
  // above 0 or no format leave it cleared. Mip maps and compressed formats
  // need power-of-two sides and a cube map square ones, else
  // std::invalid_argument and the texture stays cleared.
  void Create(int _width, int _height, format_e _format, bool _mipmaps, bool _cubic);
  // Adds the chain below level 0 to every face, each level resampled
  // bilinearly from the one above it. Throws std::invalid_argument when a
  // chain exists already or a side is not a power of two; formats other than
  // grayscale, alpha, bgr and bgra throw from the resampler, keeping the
  // levels made so far.
  void CreateMipmaps();
  // Rescales level 0 of every face and rebuilds existing chains for the new
  // size (kept levels rescaled from their own contents, new ones resampled
  // from the level above, levels past 1 x 1 removed). Nothing for a side
  // not above 0 or the same size.
  void Scale(int _width, int _height, resample_e _resample);
  // Converts every level; the format field changes first.
  void ChangeFormat(format_e _format);
  // Reduces every level to the precision of the format; the format stays.
  void DiffuseError(format_e _format);
  void Fill(bgra_c _bgra);

  // A DDS file brings all its levels and faces (type dds); any other image
  // file one level. A failed load leaves the texture cleared.
  image_base_c::type_e Load(ifs_file_c& _file);
  image_base_c::type_e Load(const char* _path);
  // Always DDS; nothing for a texture that is not valid (a path still gets
  // its empty file).
  void Save(ofs_file_c& _file) const;
  void Save(const char* _path) const;

  // The DDS halves of Load and Save.
  void LoadDds(ifs_file_c& _file);
  void SaveDds(ofs_file_c& _file) const;

  // Every face holds the same number of levels, each valid, of its
  // expected size, without modulo, in the texture's format; a 1 x 1 level is
  // the last and a chain of more than one level ends at 1 x 1; mip maps and
  // compressed formats have power-of-two sides, cube maps square ones.
  bool IsValid() const;
  // Levels of face 0.
  int GetMipmapCount() const;
  bool HasMipmaps() const;
  // A cube map exactly when face 1 holds levels.
  bool IsCubic() const;
  int GetFaceCount() const;
  // Level _level of face _face; both must exist.
  image_c& GetImage(int _level, int _face = 0);
  const image_c& GetImage(int _level, int _face = 0) const;
  // Bytes of all levels of all faces.
  uint64 GetDataSize() const;

  int GetWidth() const { return width; }
  int GetHeight() const { return height; }
  format_e GetFormat() const { return format; }
  int GetBitsPerPixel() const;
  int GetColorChannels() const;
  bool HasAlphaChannel() const;
  bool IsCompressed() const;

  static constexpr int max_face_count = 6;

private:
  // Width, height and format 0, every face without levels.
  void Clear();

  int width = 0;
  int height = 0;
  format_e format = format_e::unspecified;
  // A deque keeps every level where it is while the chain grows.
  std::array<std::deque<image_c>, max_face_count> faces;
};

// The size of the mip level below a level of this size: each side halved,
// never below 1.
inline int GetNextMipmapSide(int _side)
{
  return _side > 1 ? _side / 2 : 1;
}

// Levels of a full chain from _width x _height down to 1 x 1.
int GetMipmapChainLength(int _width, int _height);
