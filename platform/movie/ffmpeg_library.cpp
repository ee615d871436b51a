/*
 * Loads FFmpeg at run time, so the program starts without it and can tell that movies are
 * unavailable. LoadFfmpeg opens four shared libraries, fills one table of function pointers and
 * sets two process-wide options. The outcome is kept for the rest of the run, and Ffmpeg hands out
 * the same table to code that already knows loading worked.
 */
#include "platform/movie/ffmpeg_library.h"

#include "platform/movie/movie.h"

#include <dlfcn.h>

#include <string>

namespace {

// The largest block FFmpeg may take at once: a plane of the largest picture
// at 8 bytes a pixel (16-bit RGBA), with room for its decoder's padding.
// Counts and sizes the file gives beyond that are refused where FFmpeg
// allocates for them.
constexpr size_t largest_ffmpeg_block = size_t(largest_movie_side) * largest_movie_side * 8 + (size_t(16) << 20);

// Asks for the exact major version the headers were compiled for, such as "libavutil.so.58" for
// major 58, because structure layouts may differ between majors. RTLD_NOW makes unresolved symbols
// fail here instead of at a later call.
void* OpenLibrary(const char* _name, int _major)
{
  const std::string file = "lib" + std::string(_name) + ".so." + std::to_string(_major);
  return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

// The pointer type comes from the table's field, so the field must be declared with the function's
// true signature; dlsym cannot check it.
template <typename function_t>
bool Bind(void* _library, const char* _name, function_t& _function)
{
  _function = reinterpret_cast<function_t>(dlsym(_library, _name));
  return _function != nullptr;
}

} // namespace

const ffmpeg_api_t* LoadFfmpeg()
{
  // The static runs the loader once, even with several threads calling, and keeps a failure too: a
  // library installed later is not noticed until the program restarts.
  static const ffmpeg_api_t* const loaded = []() -> const ffmpeg_api_t* {
    static ffmpeg_api_t api;
    void* avutil = OpenLibrary("avutil", LIBAVUTIL_VERSION_MAJOR);
    void* avcodec = OpenLibrary("avcodec", LIBAVCODEC_VERSION_MAJOR);
    void* avformat = OpenLibrary("avformat", LIBAVFORMAT_VERSION_MAJOR);
    void* swscale = OpenLibrary("swscale", LIBSWSCALE_VERSION_MAJOR);
    if (!avutil || !avcodec || !avformat || !swscale)
      return nullptr;
    // One missing function fails the whole load, so callers never have to test single pointers.
    // The chain stops at the first that is missing.
    const bool bound =
      Bind(avutil, "av_dict_free", api.av_dict_free) &&
      Bind(avutil, "av_dict_set", api.av_dict_set) &&
      Bind(avutil, "av_frame_alloc", api.av_frame_alloc) &&
      Bind(avutil, "av_frame_free", api.av_frame_free) &&
      Bind(avutil, "av_frame_unref", api.av_frame_unref) &&
      Bind(avutil, "av_free", api.av_free) &&
      Bind(avutil, "av_get_packed_sample_fmt", api.av_get_packed_sample_fmt) &&
      Bind(avutil, "av_image_get_buffer_size", api.av_image_get_buffer_size) &&
      Bind(avutil, "av_log_set_level", api.av_log_set_level) &&
      Bind(avutil, "av_malloc", api.av_malloc) &&
      Bind(avutil, "av_max_alloc", api.av_max_alloc) &&
      Bind(avutil, "av_opt_set", api.av_opt_set) &&
      Bind(avutil, "av_sample_fmt_is_planar", api.av_sample_fmt_is_planar) &&
      Bind(avutil, "av_samples_get_buffer_size", api.av_samples_get_buffer_size) &&
      Bind(avcodec, "av_packet_alloc", api.av_packet_alloc) &&
      Bind(avcodec, "av_packet_free", api.av_packet_free) &&
      Bind(avcodec, "av_packet_unref", api.av_packet_unref) &&
      Bind(avcodec, "avcodec_alloc_context3", api.avcodec_alloc_context3) &&
      Bind(avcodec, "avcodec_default_get_buffer2", api.avcodec_default_get_buffer2) &&
      Bind(avcodec, "avcodec_find_decoder", api.avcodec_find_decoder) &&
      Bind(avcodec, "avcodec_free_context", api.avcodec_free_context) &&
      Bind(avcodec, "avcodec_open2", api.avcodec_open2) &&
      Bind(avcodec, "avcodec_parameters_to_context", api.avcodec_parameters_to_context) &&
      Bind(avcodec, "avcodec_receive_frame", api.avcodec_receive_frame) &&
      Bind(avcodec, "avcodec_send_packet", api.avcodec_send_packet) &&
      Bind(avformat, "av_find_input_format", api.av_find_input_format) &&
      Bind(avformat, "av_read_frame", api.av_read_frame) &&
      Bind(avformat, "avformat_alloc_context", api.avformat_alloc_context) &&
      Bind(avformat, "avformat_close_input", api.avformat_close_input) &&
      Bind(avformat, "avformat_find_stream_info", api.avformat_find_stream_info) &&
      Bind(avformat, "avformat_index_get_entries_count", api.avformat_index_get_entries_count) &&
      Bind(avformat, "avformat_open_input", api.avformat_open_input) &&
      Bind(avformat, "avio_alloc_context", api.avio_alloc_context) &&
      Bind(avformat, "avio_context_free", api.avio_context_free) &&
      Bind(swscale, "sws_freeContext", api.sws_freeContext) &&
      Bind(swscale, "sws_getCachedContext", api.sws_getCachedContext) &&
      Bind(swscale, "sws_scale", api.sws_scale) &&
      true;
    if (!bound)
      return nullptr;
    api.av_log_set_level(AV_LOG_QUIET);
    // Set before the table is handed out, so the limit holds for every FFmpeg allocation made
    // through it.
    api.av_max_alloc(largest_ffmpeg_block);
    return &api;
  }();
  return loaded;
}

// Call this only after LoadFfmpeg has returned a table; the pointer is not tested here.
const ffmpeg_api_t& Ffmpeg()
{
  return *LoadFfmpeg();
}
