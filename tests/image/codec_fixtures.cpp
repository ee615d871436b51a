/*
 * Encodes small PNG and JPEG files in memory with libpng and libjpeg. Both writers set up the
 * library, feed it the caller's rows and return the encoded bytes as a string. Settings go in a
 * fixed order, because the libraries derive later state from earlier calls. Neither writer
 * validates the rows or samples, so they must be as large as the dimensions imply.
 */
#include "codec_fixtures.h"

#include <png.h>

#include <cstdio>
#include <stdexcept>

#include <jpeglib.h>

namespace codec_test {

namespace {

// libpng may call this many times per file, so it appends to the string that WritePng registered
// as the io pointer.
void AppendPng(png_structp _png, png_bytep _data, size_t _length)
{
  static_cast<std::string*>(png_get_io_ptr(_png))->append(reinterpret_cast<const char*>(_data), _length);
}

} // namespace

std::string WritePng(const png_fixture_t& _fixture)
{
  std::string bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("fixture PNG not written");
  }
  png_set_write_fn(png, &bytes, AppendPng, nullptr);
  png_set_IHDR(png, info, _fixture.width, _fixture.height, _fixture.bit_depth, _fixture.color_type,
               _fixture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  // An incomplete last triple is dropped: 7 bytes give entries at 0 and 3, then 6 + 2 < 7 fails.
  for (std::size_t i = 0; i + 2 < _fixture.palette.size(); i += 3)
    palette.push_back({_fixture.palette[i], _fixture.palette[i + 1], _fixture.palette[i + 2]});
  if (!palette.empty())
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  png_color_16 gray{};
  if (!_fixture.transparency.empty())
    png_set_tRNS(png, info, _fixture.transparency.data(), static_cast<int>(_fixture.transparency.size()), nullptr);
  else if (_fixture.transparent_gray >= 0) {
    gray.gray = static_cast<png_uint_16>(_fixture.transparent_gray);
    png_set_tRNS(png, info, nullptr, 0, &gray);
  }
  png_write_info(png, info);
  // Yields 7 passes for Adam7 and 1 otherwise; libpng wants the full rows again in each pass and
  // picks out the pixels itself.
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass)
    for (const std::string& row : _fixture.rows)
      png_write_row(png, reinterpret_cast<png_const_bytep>(row.data()));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

std::string WriteJpeg(int _width, int _height, int _components, int _color_space, const std::vector<uint8>& _samples,
                      bool _progressive, int _luma_columns, int _luma_rows, bool _store_rgb)
{
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(_width);
  cinfo.image_height = static_cast<JDIMENSION>(_height);
  cinfo.input_components = _components;
  cinfo.in_color_space = static_cast<J_COLOR_SPACE>(_color_space);
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  // This resets the sampling factors, so it has to come before they are set below.
  if (_store_rgb)
    jpeg_set_colorspace(&cinfo, JCS_RGB);
  if (_components == 3) {
    cinfo.comp_info[0].h_samp_factor = _luma_columns;
    cinfo.comp_info[0].v_samp_factor = _luma_rows;
  }
  if (_progressive)
    jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(_samples.data() + std::size_t(cinfo.next_scanline) * _width * _components);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // libjpeg allocated the buffer, since it started null, and leaves it to the caller, so copy
  // before freeing.
  std::string bytes(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return bytes;
}

} // namespace codec_test
