/*
 * Runs the same bytes through the DDS codec twice, as an image_c and then as a texture_image_c.
 */
#include "image_codec_fuzz.h"
#include "image/texture_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, std::size_t _size)
{
  FuzzImageCodec(
    _data, _size, [](image_c& _image, ifs_file_c& _file) { _image.LoadDds(_file); },
    [](const image_c& _image, ofs_file_c& _file) { _image.SaveDds(_file); });

  // The whole texture: every level and face, then saved back.
  const velmora_test::exact_bytes_c input(_data, _size);
  ifs_file_c file = input.MakeInput();
  texture_image_c texture;
  try {
    texture.LoadDds(file);
  } catch (const file_error_c&) {
    // A rejected file must leave no mipmaps behind.
    if (texture.GetMipmapCount() != 0)
      __builtin_trap();
    return 0;
  }
  if (!texture.IsValid())
    __builtin_trap();
  ofs_file_c out;
  // Nothing is caught here, so even the std::invalid_argument that FuzzImageCodec tolerates when
  // saving counts as a finding.
  texture.SaveDds(out);
  return 0;
}
