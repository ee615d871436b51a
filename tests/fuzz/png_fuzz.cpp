/*
 * Feeds arbitrary bytes to the shared image codec check, with PNG load and save supplied as
 * callbacks.
 */
#include "image_codec_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, std::size_t _size)
{
  FuzzImageCodec(
    _data, _size, [](image_c& _image, ifs_file_c& _file) { _image.LoadPng(_file); },
    [](const image_c& _image, ofs_file_c& _file) { _image.SavePng(_file); });
  return 0;
}
