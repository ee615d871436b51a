/*
 * Keeps a stack of named, positioned images and the canvas they lie on. A layer takes its pixel
 * storage from image_c but throws from the inherited Create and Load, so its own operations reach
 * the base versions by qualified calls or through a plain image. The document holds its layers in
 * a std::list and finds them by index through one lookup, which the inserting, reading and
 * removing operations share. Each way of adding a layer puts it into the list first and fills it
 * there.
 */
#include "image/layered_image.h"

#include "foundation/ifs_file.h"

#include <cstdint>
#include <iterator>
#include <stdexcept>

namespace {

constexpr const char* layer_create_signature = "void image_layer_c::Create(int _width, int _height, format_e _format)";
constexpr const char* layer_load_file_signature = "image_base_c::type_e image_layer_c::Load(ifs_file_c& _file)";
constexpr const char* layer_load_path_signature = "image_base_c::type_e image_layer_c::Load(const char* _path)";

} // namespace

// ---------------------------------------------------------------------------
// image_layer_c

image_layer_c::image_layer_c() = default;

image_layer_c::image_layer_c(const char* _name, int _left, int _top, int _right, int _bottom, format_e _format)
{
  Set(_name, _left, _top, _right, _bottom, _format);
}

image_layer_c::image_layer_c(const char* _name, int _x, int _y, ifs_file_c& _file)
{
  Load(_name, _x, _y, _file);
}

image_layer_c::image_layer_c(const char* _name, int _x, int _y, const char* _path)
{
  Load(_name, _x, _y, _path);
}

image_layer_c::image_layer_c(const image_layer_c& _layer)
  : image_c(_layer), name(_layer.name), x(_layer.x), y(_layer.y), opacity(_layer.opacity)
{
}

image_layer_c::image_layer_c(const image_layer_c& _layer, format_e _format)
  : image_c(_layer, _format), name(_layer.name), x(_layer.x), y(_layer.y), opacity(_layer.opacity)
{
}

image_layer_c::image_layer_c(const image_layer_c& _layer, int _left, int _top, int _right, int _bottom,
                             resample_e _resample)
  : image_c(_layer, _right - _left, _bottom - _top, _resample), name(_layer.name), x(_layer.x), y(_layer.y),
    opacity(_layer.opacity)
{
}

image_layer_c::~image_layer_c() = default;

image_layer_c& image_layer_c::operator=(const image_layer_c& _layer)
{
  if (&_layer == this)
    return *this;
  // The base assignment covers the pixels only. A field added to the layer has to be copied here
  // and in the three copying constructors, and reset in Release.
  image_c::operator=(_layer);
  name = _layer.name;
  x = _layer.x;
  y = _layer.y;
  opacity = _layer.opacity;
  return *this;
}

void image_layer_c::Create(int, int, format_e)
{
  throw std::logic_error(layer_create_signature);
}

image_base_c::type_e image_layer_c::Load(ifs_file_c&)
{
  throw std::logic_error(layer_load_file_signature);
}

image_base_c::type_e image_layer_c::Load(const char*)
{
  throw std::logic_error(layer_load_path_signature);
}

void image_layer_c::Release()
{
  image_c::Release();
  name.Clear();
  x = 0;
  y = 0;
  opacity = 0;
}

void image_layer_c::Set(const char* _name, int _left, int _top, int _right, int _bottom, format_e _format)
{
  // An inverted rectangle must not wrap into a huge positive size.
  const int64 layer_width = int64(_right) - _left;
  // The sides are taken in 64 bits: from left 2000000000 to right -2000000000 the width is
  // -4000000000, which 32 bits would turn into 294967296.
  const int64 layer_height = int64(_bottom) - _top;
  // The qualified call is needed because this class's own Create throws. A refused size still
  // drops the old pixels, and the layer takes the new name and position all the same.
  if (layer_width > 0 && layer_height > 0 && layer_width <= INT32_MAX && layer_height <= INT32_MAX)
    image_c::Create(static_cast<int>(layer_width), static_cast<int>(layer_height), _format);
  else
    image_c::Release();
  name = _name;
  x = _left;
  y = _top;
  opacity = 255;
}

void image_layer_c::Place(int _left, int _top, int _right, int _bottom, resample_e _resample)
{
  Scale(_right - _left, _bottom - _top, _resample);
  // The position changes only after Scale returns, so an exception there leaves the layer where it
  // was.
  x = _left;
  y = _top;
}

void image_layer_c::SetPosition(int _x, int _y)
{
  x = _x;
  y = _y;
}

void image_layer_c::TakePixels(const image_c& _image)
{
  // The loaders create and release through the virtual operations, which a
  // layer refuses; they run on a plain image and the layer copies it.
  image_c::operator=(_image);
}

image_base_c::type_e image_layer_c::Load(const char* _name, int _x, int _y, ifs_file_c& _file)
{
  // Only the pixels go here; this class's Release would reset the other fields too. The new name
  // and position are already in place if the load below throws.
  image_c::Release();
  name = _name;
  x = _x;
  y = _y;
  opacity = 255;
  image_c loaded;
  const type_e type = loaded.Load(_file);
  TakePixels(loaded);
  return type;
}

image_base_c::type_e image_layer_c::Load(const char* _name, int _x, int _y, const char* _path)
{
  ifs_file_c file(_path);
  return Load(_name, _x, _y, file);
}

// ---------------------------------------------------------------------------
// layered_image_c

layered_image_c::layered_image_c(int _width, int _height)
{
  SetSize(_width, _height);
}

layered_image_c::layered_image_c(ifs_file_c& _file)
{
  // The result can be dropped because Load reports bad data by an exception, in which case no
  // object comes into being.
  Load(_file);
}

layered_image_c::layered_image_c(const char* _path)
{
  Load(_path);
}

bool layered_image_c::Load(const char* _path)
{
  ifs_file_c file(_path);
  return Load(file);
}

void layered_image_c::SetSize(int _width, int _height)
{
  layers.clear();
  if (_width >= 1 && _height >= 1) {
    width = _width;
    height = _height;
  } else {
    width = 0;
    height = 0;
  }
}

void layered_image_c::SetCanvasSize(int _width, int _height)
{
  // A 0 x 0 document cannot gain a size this way, and a single invalid layer blocks the change as
  // well; SetSize works in both cases but removes the layers.
  if (IsValid() && _width > 0 && _height > 0) {
    width = _width;
    height = _height;
  }
}

void layered_image_c::Clear()
{
  SetSize(0, 0);
}

bool layered_image_c::IsValid() const
{
  if (width <= 0 || height <= 0)
    return false;
  for (const image_layer_c& layer : layers)
    if (!layer.IsValid())
      return false;
  return true;
}

int layered_image_c::GetByteSize() const
{
  uint64 bytes = 0;
  for (const image_layer_c& layer : layers)
    bytes += layer.GetDataSize();
  return static_cast<int>(bytes);
}

// The end iterator means both "no such layer" and "append here": with three layers, -1 and 3 both
// give it. GetLayer throws on it, the inserting methods add at the back and RemoveLayer does
// nothing. The list is walked step by step, so the cost grows with the index.
std::list<image_layer_c>::iterator layered_image_c::FindLayer(int _index)
{
  if (_index < 0 || _index >= GetLayerCount())
    return layers.end();
  return std::next(layers.begin(), _index);
}

image_layer_c& layered_image_c::GetLayer(int _index)
{
  const auto layer = FindLayer(_index);
  if (layer == layers.end())
    throw std::out_of_range("image_layer_c& layered_image_c::GetLayer(int _index)");
  return *layer;
}

const image_layer_c& layered_image_c::GetLayer(int _index) const
{
  // The cast holds only as long as the other overload changes nothing in the document.
  return const_cast<layered_image_c*>(this)->GetLayer(_index);
}

image_layer_c& layered_image_c::InsertLayer(int _index)
{
  // List nodes do not move, so references to other layers stay valid after an insertion.
  return *layers.emplace(FindLayer(_index));
}

image_layer_c& layered_image_c::AddLayer(const char* _name, int _left, int _top, int _right, int _bottom,
                                         format_e _format, int _index)
{
  const auto layer = layers.emplace(FindLayer(_index));
  try {
    layer->Set(_name, _left, _top, _right, _bottom, _format);
  } catch (...) {
    // The iterator still points at the new layer, so the list returns to its former content before
    // the same exception goes on. An empty rectangle does not throw and leaves a layer without
    // pixels.
    layers.erase(layer);
    throw;
  }
  return *layer;
}

image_layer_c& layered_image_c::AddLayer(const char* _name, int _x, int _y, ifs_file_c& _file, int _index)
{
  const auto layer = layers.emplace(FindLayer(_index));
  try {
    // The returned type is ignored; only an exception takes the layer out again.
    layer->Load(_name, _x, _y, _file);
  } catch (...) {
    layers.erase(layer);
    throw;
  }
  return *layer;
}

image_layer_c& layered_image_c::AddLayer(const char* _name, int _x, int _y, const char* _path, int _index)
{
  // Opening comes before the insertion, so an exception from it leaves the list untouched.
  ifs_file_c file(_path);
  return AddLayer(_name, _x, _y, file, _index);
}

void layered_image_c::RemoveLayer(int _index)
{
  const auto layer = FindLayer(_index);
  // Erasing the end iterator is undefined, hence the test.
  if (layer != layers.end())
    layers.erase(layer);
}
