#pragma once

#include "foundation/string.h"
#include "image/image.h"

#include <list>

// One layer of a layered document: an image with a name, the canvas
// position of its top-left pixel and an opacity. Its pixels come only from
// the operations of this class; creating or loading it through the image_c
// interface is refused with std::logic_error carrying the signature.
class image_layer_c : public image_c {
public:
  // Empty image, empty name, position 0, 0 and opacity 0.
  image_layer_c();
  // (_right - _left) x (_bottom - _top) pixels at (_left, _top), opacity 255.
  image_layer_c(const char* _name, int _left, int _top, int _right, int _bottom, format_e _format);
  // The pixels loaded by content (any supported file type), opacity 255.
  image_layer_c(const char* _name, int _x, int _y, ifs_file_c& _file);
  image_layer_c(const char* _name, int _x, int _y, const char* _path);
  image_layer_c(const image_layer_c& _layer);
  // A copy converted to another format.
  image_layer_c(const image_layer_c& _layer, format_e _format);
  // A copy resampled to (_right - _left) x (_bottom - _top) that keeps the
  // other layer's name, position and opacity.
  image_layer_c(const image_layer_c& _layer, int _left, int _top, int _right, int _bottom, resample_e _resample);
  ~image_layer_c() override;

  // The pixels, name, position and opacity.
  image_layer_c& operator=(const image_layer_c& _layer);
  using image_c::operator=;

  // Always throw std::logic_error: a layer gets pixels only through Set,
  // Place and the named Load.
  void Create(int _width, int _height, format_e _format) override;
  type_e Load(ifs_file_c& _file) override;
  type_e Load(const char* _path) override;
  // Frees the pixels and clears the name, the position and the opacity.
  void Release() override;

  // New pixels of the rectangle's size, named and placed at its top-left
  // corner, opacity 255. An empty or inverted rectangle gives no pixels.
  void Set(const char* _name, int _left, int _top, int _right, int _bottom, format_e _format);
  // Scales the pixels to the rectangle's size and moves the layer to its
  // top-left corner.
  void Place(int _left, int _top, int _right, int _bottom, resample_e _resample);
  void SetPosition(int _x, int _y);
  void SetOpacity(uint8 _opacity) { opacity = _opacity; }
  // Names and places the layer with opacity 255, then loads its pixels by
  // content; a failed load leaves the layer without pixels.
  type_e Load(const char* _name, int _x, int _y, ifs_file_c& _file);
  type_e Load(const char* _name, int _x, int _y, const char* _path);

  const string_c& GetName() const { return name; }
  int GetX() const { return x; }
  int GetY() const { return y; }
  uint8 GetOpacity() const { return opacity; }

private:
  // Takes the pixels of a loaded image without the virtual Create.
  void TakePixels(const image_c& _image);

  string_c name;
  int x = 0;
  int y = 0;
  uint8 opacity = 0;
};

// A layered image document: a canvas size and the layers in file order,
// read from the layer section of a PSD document. It has no writer.
class layered_image_c {
public:
  layered_image_c() = default;
  layered_image_c(int _width, int _height);
  explicit layered_image_c(ifs_file_c& _file);
  explicit layered_image_c(const char* _path);

  // Reads a PSD document from the read position: data not beginning with
  // "8BPS" raises file_error_c cause 11; shortages cause 10; bad channel
  // ids, blend signatures, compressions and channel lengths cause 12. A
  // failed load leaves the document empty.
  bool Load(ifs_file_c& _file);
  bool Load(const char* _path);

  // Removes every layer; the size becomes the given one when both sides are
  // at least 1, else 0 x 0.
  void SetSize(int _width, int _height);
  // Changes only the size, and only of a valid document to positive sides.
  void SetCanvasSize(int _width, int _height);
  // 0 x 0 and no layers.
  void Clear();

  // A positive canvas and every layer valid (no layers is valid).
  bool IsValid() const;
  // The pixel bytes of all layers together.
  int GetByteSize() const;
  int GetWidth() const { return width; }
  int GetHeight() const { return height; }
  int GetLayerCount() const { return static_cast<int>(layers.size()); }

  // The index-th layer from the first; an index outside the layers throws
  // std::out_of_range.
  image_layer_c& GetLayer(int _index);
  const image_layer_c& GetLayer(int _index) const;
  // A default layer before the index-th one; an index outside the layers
  // appends.
  image_layer_c& InsertLayer(int _index);
  // A layer inserted as InsertLayer does and Set to the rectangle.
  image_layer_c& AddLayer(const char* _name, int _left, int _top, int _right, int _bottom, format_e _format,
                          int _index);
  // A layer inserted as InsertLayer does and loaded by content. When the
  // load fails the inserted layer is removed again and the error passes on.
  image_layer_c& AddLayer(const char* _name, int _x, int _y, ifs_file_c& _file, int _index);
  image_layer_c& AddLayer(const char* _name, int _x, int _y, const char* _path, int _index);
  // Nothing for an index outside the layers.
  void RemoveLayer(int _index);

private:
  std::list<image_layer_c>::iterator FindLayer(int _index);
  void ReadLayerInformation(ifs_file_c& _file);

  int width = 0;
  int height = 0;
  std::list<image_layer_c> layers;
};
