#pragma once

#include "foundation/types.h"
#include "image/format.h"
#include "image/resample.h"

class flare_def_c;
class ifs_file_c;
class ofs_file_c;

// Carries the file types that loading reports and saving takes.
class image_base_c {
public:
  enum class type_e : int {
    bmp = 0,
    psd = 1,
    png = 2,
    jpeg = 3,
    dds = 4,
  };
};

// One rectangular block of pixels in one format, with the buffer that holds
// them. An image is either empty (every field 0 or null) or holds a buffer
// for its width, height and format. Misuse throws std::invalid_argument whose
// text is the signature of the throwing operation; an operation on an image
// that is not valid does nothing.
class image_c : public image_base_c {
public:
  // Makes an empty image.
  image_c();
  // An image of that size and format (Create).
  image_c(int _width, int _height, format_e _format);
  // Loads the file at the path, or the data of a whole-file image from its
  // read position (Load).
  explicit image_c(const char* _path);
  explicit image_c(ifs_file_c& _file);
  // Same size and format, modulo 0, the pixels copied; no buffer for a source
  // that is not a valid block.
  image_c(const image_c& _image);
  // A copy in another format (format_e::unspecified keeps the source's).
  // Formats that differ only in name copy the bytes unchanged.
  image_c(const image_c& _image, format_e _format);
  // A copy resampled to _width x _height (a side not above 0 keeps the
  // source's).
  image_c(const image_c& _image, int _width, int _height, resample_e _resample);
  virtual ~image_c();

  // Copies size, format and pixels; the copy has modulo 0. The buffer is
  // reused when size and format already match.
  virtual image_c& operator=(const image_c& _image);
  // Allocates a buffer for the size and format; nothing changes when they
  // are the ones the image already has. A side not above 0 or the format
  // unspecified leave the image empty; a compressed format needs
  // power-of-two sides.
  virtual void Create(int _width, int _height, format_e _format);
  // Frees the buffer and makes the image empty.
  virtual void Release();
  // Converts the pixels to the format, in place when both formats have the
  // same bits per pixel and neither is compressed. An unsupported pair, or a
  // target the image's size cannot hold, throws and keeps the image.
  virtual void ChangeFormat(format_e _format);
  // Resamples to the new size; nothing for a side not above 0 or the same
  // size. The modulo becomes 0.
  virtual void Scale(int _width, int _height, resample_e _resample);
  // Applies a 3x3 integer mask (row 0 above the pixel, column 0 left of it)
  // as a correlation, divided by the mask's sum when that is above 1.
  virtual void Filter(const int _mask[3][3]);
  // Loads by content: BMP, PSD, PNG, DDS, else JPEG. A failed load leaves
  // the image empty.
  virtual type_e Load(const char* _path);
  virtual type_e Load(ifs_file_c& _file);

  // Writes the image as a file of the type at the writer's position; a type
  // outside the enumeration or an image that is not valid writes nothing.
  void Save(ofs_file_c& _file, type_e _type) const;
  // Always creates the file, empty when nothing was written.
  void Save(const char* _path, type_e _type) const;

  // The codecs behind Load and Save.
  void LoadBmp(ifs_file_c& _file);
  void LoadPsd(ifs_file_c& _file);
  void LoadPng(ifs_file_c& _file);
  void LoadJpeg(ifs_file_c& _file);
  void LoadDds(ifs_file_c& _file);
  void SaveBmp(ofs_file_c& _file) const;
  void SavePsd(ofs_file_c& _file) const;
  void SavePng(ofs_file_c& _file) const;
  void SaveJpeg(ofs_file_c& _file) const;
  void SaveDds(ofs_file_c& _file) const;

  // Fills every pixel with the colour in the image's format (channels
  // truncated); compressed and uv images throw.
  void Fill(bgra_c _bgra);
  // Fills the image black (alpha 0), then paints the lens flare into a
  // grayscale, bgr or bgra image (other formats throw after the fill).
  void MakeFlare(const flare_def_c& _flare_def);
  // Quantises the pixels to the precision of the format with Floyd-Steinberg
  // error diffusion; the image keeps its format.
  void DiffuseError(format_e _format);
  // A separable Gaussian blur with integer weights; _wrap wraps around the
  // edges instead of repeating them.
  void GaussianBlur(float _sigma, bool _wrap);

  bool IsValid() const;
  // Bytes from one row to the next; for compressed formats one row of
  // blocks (0 with a modulo).
  int GetPitch() const;
  // Bytes of the pixels without the modulo.
  uint GetDataSize() const;
  int GetBitsPerPixel() const;
  int GetColorChannels() const;
  bool HasAlphaChannel() const;
  bool IsCompressed() const;

  int GetWidth() const { return width; }
  int GetHeight() const { return height; }
  // Pixels that follow each row before the next; 0 unless the image is a
  // view into a wider buffer.
  int GetModulo() const { return modulo; }
  format_e GetFormat() const { return format; }
  uint8* GetData() { return data; }
  const uint8* GetData() const { return data; }

  // Resampling workers from a source block into a destination block of one
  // format (grayscale, alpha, bgr or bgra; other formats throw). Nothing is
  // written when a block is not valid or the sizes are equal.
  static void PointScale(void* _destination, int _destination_width, int _destination_height,
                         int _destination_modulo, const void* _source, int _source_width, int _source_height,
                         int _source_modulo, format_e _format);
  static void BilinearScale(void* _destination, int _destination_width, int _destination_height,
                            int _destination_modulo, const void* _source, int _source_width, int _source_height,
                            int _source_modulo, format_e _format);
  static void BicubicScale(void* _destination, int _destination_width, int _destination_height,
                           int _destination_modulo, const void* _source, int _source_width, int _source_height,
                           int _source_modulo, format_e _format);

protected:
  // Allocates a buffer for the size and format, rounded up to 4 bytes;
  // throws std::invalid_argument with _signature beyond max_pixel_data_size.
  static uint8* AllocatePixels(int _width, int _height, format_e _format, const char* _signature);
  static void FreePixels(uint8* _pixels);
  // Forgets the fields without freeing (the buffer has been handed on).
  void MakeEmpty();

  int width = 0;
  int height = 0;
  int modulo = 0;
  format_e format = format_e::unspecified;
  uint8* data = nullptr;
};
