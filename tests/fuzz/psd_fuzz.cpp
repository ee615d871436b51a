// Feeds arbitrary bytes to the PSD readers: the composite image (and, when
// it loads, a save and a second load that must give the same pixels) and
// the layered document.
#include "foundation/file_error.h"
#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "image/image.h"
#include "image/layered_image.h"
#include "support/exact_bytes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void LoadComposite(const uint8* _data, uint _size)
{
  ifs_file_c file(_data, _size);
  image_c image;
  try {
    image.LoadPsd(file);
  } catch (const file_error_c&) {
    if (image.IsValid())
      std::abort(); // a failed load must leave the image empty
    return;
  }
  ofs_file_c out;
  image.SavePsd(out);
  const velmora_test::exact_bytes_c saved_bytes(out.GetData(), out.GetSize());
  ifs_file_c saved = saved_bytes.MakeInput();
  image_c again;
  again.LoadPsd(saved);
  if (again.GetWidth() != image.GetWidth() || again.GetHeight() != image.GetHeight() ||
      again.GetFormat() != image.GetFormat() ||
      std::memcmp(again.GetData(), image.GetData(), image.GetDataSize()) != 0)
    std::abort();
}

void LoadLayers(const uint8* _data, uint _size)
{
  ifs_file_c file(_data, _size);
  layered_image_c document;
  try {
    document.Load(file);
  } catch (const file_error_c&) {
    if (document.GetLayerCount() != 0 || document.GetWidth() != 0)
      std::abort(); // a failed load must leave the document empty
    return;
  }
  for (int i = 0; i < document.GetLayerCount(); ++i) {
    const image_layer_c& layer = document.GetLayer(i);
    volatile uint8 sink = 0;
    if (layer.IsValid())
      for (uint byte = 0; byte < layer.GetDataSize(); ++byte)
        sink = sink + layer.GetData()[byte];
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size)
{
  if (_size > 1u << 20)
    return 0;
  // Exactly the input, in a block of its size, whatever the driver hands over.
  const velmora_test::exact_bytes_c input(_data, _size);
  LoadComposite(input.GetData(), static_cast<uint>(_size));
  LoadLayers(input.GetData(), static_cast<uint>(_size));
  return 0;
}
