#pragma once

#include "image/image.h"

// An image that views a rectangle of another image's pixels, or of foreign
// memory, without owning them. Operations that work on pixels in place
// (Fill, DiffuseError, GaussianBlur, MakeFlare, the queries, the savers)
// work on the rectangle; every operation that would reallocate or reshape
// the pixels throws std::logic_error carrying its signature. A view must
// not outlive the memory it views.
class sub_image_c : public image_c {
public:
  // An empty view.
  sub_image_c();
  // The same rectangle of the same memory.
  sub_image_c(const sub_image_c& _sub_image);
  // A view of the rectangle, clipped to the image: a corner beyond the last
  // column or row moves onto it, a part before the first column or row is
  // cut off, and the sides shrink to end inside the image. An image that is
  // not valid, or a rectangle left without pixels, gives an empty view; a
  // compressed image throws std::invalid_argument.
  sub_image_c(const image_c& _image, int _x, int _y, int _width, int _height);
  // A view of foreign memory; a block that is not valid gives an empty view.
  // A compressed format needs positive power-of-two sides and no modulo,
  // else std::invalid_argument.
  sub_image_c(void* _data, format_e _format, int _width, int _height, int _modulo);
  // Leaves the viewed memory alone.
  ~sub_image_c() override;

  // Copy the source's pixels into the viewed memory; a source of another
  // size or format, or a view without memory, throws std::logic_error.
  sub_image_c& operator=(const sub_image_c& _sub_image);
  image_c& operator=(const image_c& _image) override;

  void Create(int _width, int _height, format_e _format) override;
  void Release() override;
  void ChangeFormat(format_e _format) override;
  void Scale(int _width, int _height, resample_e _resample) override;
  void Filter(const int _mask[3][3]) override;
  type_e Load(ifs_file_c& _file) override;
  type_e Load(const char* _path) override;

private:
  // Copies the pixels of a source of the view's size and format; false
  // when they do not fit.
  bool CopyPixelsFrom(const image_c& _image);
};
