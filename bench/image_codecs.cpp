// PNG and JPEG decoding of a 2048 x 2048 image through the image library's
// codecs against libpng and libjpeg-turbo called directly with the same
// transformations into a buffer of the same size: the ratio of each pair
// (Library... / Direct...) is the glue's overhead (memory source, row
// table, error trapping, clearing the fourth byte of JPEG's BGRX rows).
// The direct JPEG decode runs twice: into its natural RGB rows and into the
// BGRX rows the library asks for. Goal: the library's decode at least as
// fast as either direct one (the table printed at the end).

#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "image/image.h"
#include "bench/support/peer_summary.h"

#include <benchmark/benchmark.h>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using peer_summary::loop_timer_c;
using peer_summary::side_e;

#include <jpeglib.h>

namespace {

constexpr int side = 2048;

const std::string png_row = "PNG decode, 2048 x 2048 (libpng)";
const std::string jpeg_rgb_row = "JPEG decode, 2048 x 2048 (libjpeg-turbo into RGB)";
const std::string jpeg_bgrx_row = "JPEG decode, 2048 x 2048 (libjpeg-turbo into BGRX)";
const bool described = [] {
  peer_summary::Table().Describe(png_row, "ms", 0.0);
  peer_summary::Table().Describe(jpeg_rgb_row, "ms", 1.0);
  peer_summary::Table().Describe(jpeg_bgrx_row, "ms", 1.0);
  return true;
}();

// Smooth gradients with a little noise: compresses like a photograph or a
// painted texture, not like pure noise or a flat colour.
image_c MakeTextureLikeImage()
{
  image_c image(side, side, format_e::bgr);
  std::mt19937 random(42);
  for (int y = 0; y < side; ++y) {
    uint8* row = image.GetData() + static_cast<std::size_t>(y) * image.GetPitch();
    for (int x = 0; x < side; ++x) {
      const int noise = static_cast<int>(random() % 9) - 4;
      row[x * 4 + 0] = static_cast<uint8>(std::clamp(x / 8 + noise, 0, 255));
      row[x * 4 + 1] = static_cast<uint8>(std::clamp(y / 8 + noise, 0, 255));
      row[x * 4 + 2] = static_cast<uint8>(std::clamp((x + y) / 16 + noise, 0, 255));
      row[x * 4 + 3] = 0;
    }
  }
  return image;
}

const std::string& GetEncoded(image_base_c::type_e _type)
{
  static const image_c image = MakeTextureLikeImage();
  static std::string encoded[5];
  std::string& bytes = encoded[static_cast<int>(_type)];
  if (bytes.empty()) {
    ofs_file_c out;
    image.Save(out, _type);
    bytes.assign(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
  }
  return bytes;
}

void LibraryDecode(benchmark::State& _state, image_base_c::type_e _type)
{
  const std::string& bytes = GetEncoded(_type);
  const loop_timer_c timer(_state,
                           _type == image_base_c::type_e::png ? std::vector<std::string>{png_row}
                                                              : std::vector<std::string>{jpeg_rgb_row, jpeg_bgrx_row},
                           side_e::ours);
  for (auto _ : _state) {
    ifs_file_c file(bytes.data(), static_cast<uint>(bytes.size()));
    image_c image;
    image.Load(file);
    benchmark::DoNotOptimize(image.GetData());
  }
  _state.SetBytesProcessed(int64_t(_state.iterations()) * int64_t(bytes.size()));
}

struct png_source_t {
  const uint8* data;
  std::size_t size;
  std::size_t position;
};

void ReadFromMemory(png_structp _png, png_bytep _data, size_t _length)
{
  auto* source = static_cast<png_source_t*>(png_get_io_ptr(_png));
  if (_length > source->size - source->position)
    png_error(_png, "short");
  std::memcpy(_data, source->data + source->position, _length);
  source->position += _length;
}

void DirectPngDecode(benchmark::State& _state)
{
  const std::string& bytes = GetEncoded(image_base_c::type_e::png);
  const loop_timer_c timer(_state, {png_row}, side_e::peer);
  for (auto _ : _state) {
    png_source_t source{reinterpret_cast<const uint8*>(bytes.data()), bytes.size(), 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::unique_ptr<uint8[]> pixels;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
      png_destroy_read_struct(&png, &info, nullptr);
      _state.SkipWithError("libpng failed");
      break;
    }
    png_set_read_fn(png, &source, ReadFromMemory);
    png_read_info(png, info);
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    const uint32 width = png_get_image_width(png, info);
    const uint32 height = png_get_image_height(png, info);
    pixels.reset(new uint8[std::size_t(width) * height * 4]);
    rows.resize(height);
    for (uint32 y = 0; y < height; ++y)
      rows[y] = pixels.get() + std::size_t(y) * width * 4;
    png_read_image(png, rows.data());
    png_read_end(png, info);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(pixels.get());
  }
  _state.SetBytesProcessed(int64_t(_state.iterations()) * int64_t(bytes.size()));
}

// JCS_UNKNOWN keeps libjpeg's default output colour space.
void DirectJpegDecode(benchmark::State& _state, J_COLOR_SPACE _color_space)
{
  const std::string& bytes = GetEncoded(image_base_c::type_e::jpeg);
  const loop_timer_c timer(_state, {_color_space == JCS_EXT_BGRX ? jpeg_bgrx_row : jpeg_rgb_row}, side_e::peer);
  for (auto _ : _state) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    if (_color_space != JCS_UNKNOWN)
      cinfo.out_color_space = _color_space;
    jpeg_start_decompress(&cinfo);
    const std::size_t row_bytes = std::size_t(cinfo.output_width) * cinfo.output_components;
    std::unique_ptr<uint8[]> pixels(new uint8[row_bytes * cinfo.output_height]);
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = pixels.get() + cinfo.output_scanline * row_bytes;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(pixels.get());
  }
  _state.SetBytesProcessed(int64_t(_state.iterations()) * int64_t(bytes.size()));
}

} // namespace

BENCHMARK_CAPTURE(LibraryDecode, png, image_base_c::type_e::png)->Unit(benchmark::kMillisecond);
BENCHMARK(DirectPngDecode)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LibraryDecode, jpeg, image_base_c::type_e::jpeg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DirectJpegDecode, rgb, JCS_UNKNOWN)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DirectJpegDecode, bgrx, JCS_EXT_BGRX)->Unit(benchmark::kMillisecond);

