#pragma once

#include <memory>

#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "foundation/string.h"
#include "foundation/types.h"
#include "image/flare.h"

class texture_image_c;

enum texture_type_e : int32 {
  texture_type_image = 0,
  texture_type_alpha = 1,
  texture_type_bump = 2,
  texture_type_flare = 3,
};

// A texture described completely and cheaply. The renderer shares one device
// texture among all definitions whose keys are equal without regard to case,
// and asks the definition to build its pixels (CreateImage) only when it
// uploads a new texture.
//
// The built image is shared by every definition copied from one another;
// the last of them frees it, and building a new one first lets go of the
// shared one.
class texture_def_c {
public:
  // Image type, empty path, default flare, no flare size, both switches off.
  texture_def_c() = default;
  // An image texture of the file; the path is made full.
  texture_def_c(const char* _image_path, bool _mipmapping, bool _high_quality);
  // Image, alpha or bump texture of the file; any other type throws
  // std::invalid_argument.
  texture_def_c(texture_type_e _type, const char* _image_path, bool _mipmapping, bool _high_quality);
  // A flare texture of _size × _size pixels, mipmapped, high quality.
  texture_def_c(const flare_def_c& _flare_def, int _size);

  // "Image={\"path\" mipmapping high_quality}", likewise "Alpha=" and
  // "Bump=" ("(Unnamed)" for an empty path), or "Flare={…}" with the size
  // and the flare's values; empty for an unknown type.
  string_c GetKey() const;

  // Builds the shared image: the file loaded (a DDS file as it is; other
  // files converted for the type, raised to power-of-two sides of at most
  // 2048, mipmapped when asked, then compressed or turned into slopes), or
  // the flare painted. Nothing for an image type without a path, a flare
  // without size or an unknown type. Loading failures are the image
  // library's exceptions; the definition then holds no image.
  void CreateImage();
  // The built image, or null.
  texture_image_c* GetImage() const { return image.get(); }
  // Lets go of the shared image (the renderer drops what it built only for
  // an upload).
  void ReleaseImage() { image.reset(); }

  // The texture-definition part of a chunk: one block with the type (one
  // byte), the path, the flare, width, height and three bytes (mipmapping,
  // high quality, reserved). Reading a block that ends early keeps the
  // values it no longer holds.
  void Write(ofs_file_c& _file) const;
  void Read(ifs_file_c& _file);

  texture_type_e type = texture_type_image;
  string_c image_path;
  flare_def_c flare_def;
  int32 width = 0;
  int32 height = 0;
  bool mipmapping = false;
  bool high_quality = false;
  // Stored and loaded, read by nothing.
  uint8 reserved = 0;

private:
  std::shared_ptr<texture_image_c> image;
};

// The smallest power of two not below the side, at most 2048 (sides not
// above 1 give 1).
int GetTextureSide(int _side);
