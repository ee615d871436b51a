#include "platform/movie/movie.h"

#include "platform/disk.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <SDL2/SDL.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// FFmpeg is opened when the first movie is, not linked: with the hundred
// and more libraries its codecs pull in, the dynamic linker's work at every
// start of the game doubled, for movies that most starts never play.
struct ffmpeg_api_t {
  decltype(&::av_find_best_stream) av_find_best_stream = nullptr;
  decltype(&::av_frame_alloc) av_frame_alloc = nullptr;
  decltype(&::av_frame_free) av_frame_free = nullptr;
  decltype(&::av_frame_unref) av_frame_unref = nullptr;
  decltype(&::av_get_packed_sample_fmt) av_get_packed_sample_fmt = nullptr;
  decltype(&::av_log_set_level) av_log_set_level = nullptr;
  decltype(&::av_packet_alloc) av_packet_alloc = nullptr;
  decltype(&::av_packet_free) av_packet_free = nullptr;
  decltype(&::av_packet_unref) av_packet_unref = nullptr;
  decltype(&::av_read_frame) av_read_frame = nullptr;
  decltype(&::av_sample_fmt_is_planar) av_sample_fmt_is_planar = nullptr;
  decltype(&::avcodec_alloc_context3) avcodec_alloc_context3 = nullptr;
  decltype(&::avcodec_free_context) avcodec_free_context = nullptr;
  decltype(&::avcodec_open2) avcodec_open2 = nullptr;
  decltype(&::avcodec_parameters_to_context) avcodec_parameters_to_context = nullptr;
  decltype(&::avcodec_receive_frame) avcodec_receive_frame = nullptr;
  decltype(&::avcodec_send_packet) avcodec_send_packet = nullptr;
  decltype(&::avformat_close_input) avformat_close_input = nullptr;
  decltype(&::avformat_find_stream_info) avformat_find_stream_info = nullptr;
  decltype(&::avformat_open_input) avformat_open_input = nullptr;
  decltype(&::sws_freeContext) sws_freeContext = nullptr;
  decltype(&::sws_getCachedContext) sws_getCachedContext = nullptr;
  decltype(&::sws_scale) sws_scale = nullptr;
};

void* OpenLibrary(const char* _name, int _major)
{
  const std::string file = "lib" + std::string(_name) + ".so." + std::to_string(_major);
  return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

template <typename function_t>
bool Bind(void* _library, const char* _name, function_t& _function)
{
  _function = reinterpret_cast<function_t>(dlsym(_library, _name));
  return _function != nullptr;
}

// Null when a library or a function is missing: then no movie opens. The
// libraries stay loaded for the rest of the run.
const ffmpeg_api_t* LoadFfmpeg()
{
  static const ffmpeg_api_t* const loaded = []() -> const ffmpeg_api_t* {
    static ffmpeg_api_t api;
    void* avutil = OpenLibrary("avutil", LIBAVUTIL_VERSION_MAJOR);
    void* avcodec = OpenLibrary("avcodec", LIBAVCODEC_VERSION_MAJOR);
    void* avformat = OpenLibrary("avformat", LIBAVFORMAT_VERSION_MAJOR);
    void* swscale = OpenLibrary("swscale", LIBSWSCALE_VERSION_MAJOR);
    if (!avutil || !avcodec || !avformat || !swscale)
      return nullptr;
    const bool bound =
      Bind(avutil, "av_frame_alloc", api.av_frame_alloc) &&
      Bind(avutil, "av_frame_free", api.av_frame_free) &&
      Bind(avutil, "av_frame_unref", api.av_frame_unref) &&
      Bind(avutil, "av_get_packed_sample_fmt", api.av_get_packed_sample_fmt) &&
      Bind(avutil, "av_log_set_level", api.av_log_set_level) &&
      Bind(avutil, "av_sample_fmt_is_planar", api.av_sample_fmt_is_planar) &&
      Bind(avcodec, "av_packet_alloc", api.av_packet_alloc) &&
      Bind(avcodec, "av_packet_free", api.av_packet_free) &&
      Bind(avcodec, "av_packet_unref", api.av_packet_unref) &&
      Bind(avcodec, "avcodec_alloc_context3", api.avcodec_alloc_context3) &&
      Bind(avcodec, "avcodec_free_context", api.avcodec_free_context) &&
      Bind(avcodec, "avcodec_open2", api.avcodec_open2) &&
      Bind(avcodec, "avcodec_parameters_to_context", api.avcodec_parameters_to_context) &&
      Bind(avcodec, "avcodec_receive_frame", api.avcodec_receive_frame) &&
      Bind(avcodec, "avcodec_send_packet", api.avcodec_send_packet) &&
      Bind(avformat, "av_find_best_stream", api.av_find_best_stream) &&
      Bind(avformat, "av_read_frame", api.av_read_frame) &&
      Bind(avformat, "avformat_close_input", api.avformat_close_input) &&
      Bind(avformat, "avformat_find_stream_info", api.avformat_find_stream_info) &&
      Bind(avformat, "avformat_open_input", api.avformat_open_input) &&
      Bind(swscale, "sws_freeContext", api.sws_freeContext) &&
      Bind(swscale, "sws_getCachedContext", api.sws_getCachedContext) &&
      Bind(swscale, "sws_scale", api.sws_scale) &&
      true;
    return bound ? &api : nullptr;
  }();
  return loaded;
}

// Only called once a movie was opened, so the libraries are there.
const ffmpeg_api_t& Ffmpeg()
{
  return *LoadFfmpeg();
}

} // namespace

struct movie_c::state_t {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwsContext* scaler = nullptr;
  int stream = -1;
  // The sound track, when the file has one a decoder exists for.
  AVCodecContext* sound_codec = nullptr;
  int sound_stream = -1;
  SDL_AudioDeviceID sound_device = 0;
  std::vector<float> samples;
  int width = 0;
  int height = 0;

  std::thread thread;
  std::mutex lock;
  std::condition_variable wake;
  bool stopping = false;
  bool started = false;
  std::atomic<bool> ended{false};
  std::atomic<int> decoded{0};
  std::atomic<int> shown{0};

  window_t owner = nullptr;
  uint notify_message = 0;
  bool showing = false;
  // Without a display the picture is drawn in software and nothing is heard.
  bool headless = false;
  // The newest frame as RGBA, shared with the painter under the lock.
  std::vector<uint8> picture;
  bool picture_new = false;
  std::atomic<bool> paint_pending{false};
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;

  ~state_t()
  {
    Ffmpeg().sws_freeContext(scaler);
    Ffmpeg().avcodec_free_context(&sound_codec);
    Ffmpeg().avcodec_free_context(&codec);
    Ffmpeg().avformat_close_input(&format);
  }

  void OpenSound();
  void StartSound();
  void StopSound();
  void QueueSound(const AVFrame* _frame);
  void WaitForSound();
  void Decode();
  bool DeliverFrame(AVFrame* _frame, std::chrono::steady_clock::time_point _start);
  void Paint();
  // The renderer and the texture of the owner window, once; false without.
  bool MakePainter();
};

movie_c::movie_c(std::unique_ptr<state_t> _state) : state(std::move(_state)) {}

std::unique_ptr<movie_c> movie_c::Open(const char* _path)
{
  if (!_path || !*_path)
    return nullptr;
  // The game asks for its intro movies at every start; where they are
  // missing, FFmpeg is not even opened.
  const std::string path = DiskResolvePath(_path);
  if (access(path.c_str(), R_OK) != 0 || !LoadFfmpeg())
    return nullptr;
  Ffmpeg().av_log_set_level(AV_LOG_QUIET);
  auto state = std::make_unique<state_t>();
  if (Ffmpeg().avformat_open_input(&state->format, path.c_str(), nullptr, nullptr) < 0)
    return nullptr;
  if (Ffmpeg().avformat_find_stream_info(state->format, nullptr) < 0)
    return nullptr;
  const AVCodec* decoder = nullptr;
  state->stream = Ffmpeg().av_find_best_stream(state->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (state->stream < 0 || !decoder)
    return nullptr;
  state->codec = Ffmpeg().avcodec_alloc_context3(decoder);
  if (!state->codec ||
      Ffmpeg().avcodec_parameters_to_context(state->codec, state->format->streams[state->stream]->codecpar) < 0 ||
      Ffmpeg().avcodec_open2(state->codec, decoder, nullptr) < 0)
    return nullptr;
  state->width = state->codec->width;
  state->height = state->codec->height;
  // A movie larger than any screen is not a movie this player shows.
  if (state->width <= 0 || state->height <= 0 || state->width > 8192 || state->height > 8192)
    return nullptr;
  state->OpenSound();
  return std::unique_ptr<movie_c>(new movie_c(std::move(state)));
}

movie_c::~movie_c()
{
  Stop();
}

bool movie_c::Run(window_t _owner, uint _notify_message)
{
  if (state->started || !IsWindow(_owner))
    return false;
  state->started = true;
  state->owner = _owner;
  state->notify_message = _notify_message;
  state->showing = true;
  state->headless = IsHeadlessVideo();
  state_t* shown = state.get();
  SetWindowPainter(_owner, [shown] { shown->Paint(); });
  SetWindowFullScreen(_owner, true);
  ShowWindow(_owner, true);
  // Making the renderer can take longer than many frames last: it is made
  // before the movie's clock starts, not at the first frame.
  state->MakePainter();
  if (!state->headless)
    state->StartSound();
  state->thread = std::thread([this] { state->Decode(); });
  return true;
}

void movie_c::Stop()
{
  {
    std::lock_guard<std::mutex> guard(state->lock);
    state->stopping = true;
  }
  state->wake.notify_all();
  if (state->thread.joinable())
    state->thread.join();
  state->StopSound();
  if (state->texture)
    SDL_DestroyTexture(state->texture);
  state->texture = nullptr;
  if (state->renderer)
    SDL_DestroyRenderer(state->renderer);
  state->renderer = nullptr;
  if (state->showing && IsWindow(state->owner)) {
    SetWindowPainter(state->owner, nullptr);
    SetWindowFullScreen(state->owner, false);
    ShowWindow(state->owner, false);
  }
  state->owner = nullptr;
}

bool movie_c::HasEnded() const { return state->ended; }
int movie_c::GetWidth() const { return state->width; }
int movie_c::GetHeight() const { return state->height; }
int movie_c::GetDecodedFrames() const { return state->decoded; }
int movie_c::GetShownFrames() const { return state->shown; }

void movie_c::state_t::Decode()
{
  AVPacket* packet = Ffmpeg().av_packet_alloc();
  AVFrame* frame = Ffmpeg().av_frame_alloc();
  const auto start = std::chrono::steady_clock::now();
  bool running = packet && frame;
  bool input_done = false;
  while (running) {
    if (!input_done) {
      const int read = Ffmpeg().av_read_frame(format, packet);
      if (read < 0) {
        input_done = true;
        Ffmpeg().avcodec_send_packet(codec, nullptr);
      } else {
        const bool ours = packet->stream_index == stream;
        // A damaged packet is refused by the decoder; the frames around it
        // still play.
        if (ours)
          Ffmpeg().avcodec_send_packet(codec, packet);
        else if (packet->stream_index == sound_stream && sound_device != 0 &&
                 Ffmpeg().avcodec_send_packet(sound_codec, packet) == 0) {
          while (Ffmpeg().avcodec_receive_frame(sound_codec, frame) == 0) {
            QueueSound(frame);
            Ffmpeg().av_frame_unref(frame);
          }
        }
        Ffmpeg().av_packet_unref(packet);
        if (!ours)
          continue;
      }
    }
    int received;
    while ((received = Ffmpeg().avcodec_receive_frame(codec, frame)) == 0) {
      running = DeliverFrame(frame, start);
      Ffmpeg().av_frame_unref(frame);
      if (!running)
        break;
    }
    if (received == AVERROR_EOF || (input_done && received != 0))
      break;
  }
  Ffmpeg().av_frame_free(&frame);
  Ffmpeg().av_packet_free(&packet);
  WaitForSound();
  std::lock_guard<std::mutex> guard(lock);
  if (!stopping) {
    ended = true;
    PostMessage(owner, notify_message, 0, 0);
  }
}

bool movie_c::state_t::DeliverFrame(AVFrame* _frame, std::chrono::steady_clock::time_point _start)
{
  if (_frame->width != width || _frame->height != height)
    return true;
  scaler = Ffmpeg().sws_getCachedContext(scaler, width, height, AVPixelFormat(_frame->format), width, height,
                                AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!scaler)
    return true;
  std::vector<uint8> converted(size_t(width) * size_t(height) * 4);
  uint8* planes[4] = {converted.data(), nullptr, nullptr, nullptr};
  int pitches[4] = {width * 4, 0, 0, 0};
  Ffmpeg().sws_scale(scaler, _frame->data, _frame->linesize, 0, height, planes, pitches);
  ++decoded;

  std::unique_lock<std::mutex> guard(lock);
  if (showing) {
    const AVRational time_base = format->streams[stream]->time_base;
    const int64_t stamp = _frame->best_effort_timestamp;
    if (stamp != AV_NOPTS_VALUE) {
      const auto due = _start + std::chrono::duration<double>(double(stamp) * av_q2d(time_base));
      wake.wait_until(guard, due, [this] { return stopping; });
    }
  }
  if (stopping)
    return false;
  if (showing) {
    picture.swap(converted);
    picture_new = true;
    if (!paint_pending.exchange(true))
      PostMessage(owner, wm_paint, 0, 0);
  }
  return true;
}

bool movie_c::state_t::MakePainter()
{
  SDL_Window* window = GetSdlWindow(owner);
  if (!window)
    return false;
  if (!renderer)
    renderer = SDL_CreateRenderer(window, -1, headless ? SDL_RENDERER_SOFTWARE : 0);
  if (!renderer)
    return false;
  if (!texture)
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, width, height);
  return true;
}

void movie_c::state_t::Paint()
{
  paint_pending = false;
  if (!MakePainter())
    return;
  SDL_Window* window = GetSdlWindow(owner);
  bool fresh = false;
  {
    std::lock_guard<std::mutex> guard(lock);
    fresh = texture && picture_new && SDL_UpdateTexture(texture, nullptr, picture.data(), width * 4) == 0;
    picture_new = false;
  }
  int window_width = 0, window_height = 0;
  SDL_GetWindowSize(window, &window_width, &window_height);
  // The picture keeps its proportions, centred on black.
  SDL_Rect target{0, 0, window_width, window_height};
  if (int64(window_width) * height > int64(window_height) * width) {
    target.w = int(int64(window_height) * width / height);
    target.x = (window_width - target.w) / 2;
  } else {
    target.h = int(int64(window_width) * height / width);
    target.y = (window_height - target.h) / 2;
  }
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  if (texture)
    SDL_RenderCopy(renderer, texture, nullptr, &target);
  SDL_RenderPresent(renderer);
  if (fresh)
    ++shown;
}

void movie_c::state_t::OpenSound()
{
  const AVCodec* decoder = nullptr;
  const int found = Ffmpeg().av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, stream, &decoder, 0);
  if (found < 0 || !decoder)
    return;
  sound_codec = Ffmpeg().avcodec_alloc_context3(decoder);
  if (!sound_codec || Ffmpeg().avcodec_parameters_to_context(sound_codec, format->streams[found]->codecpar) < 0 ||
      Ffmpeg().avcodec_open2(sound_codec, decoder, nullptr) < 0 || sound_codec->sample_rate <= 0 ||
      sound_codec->ch_layout.nb_channels <= 0) {
    // The picture plays without its sound.
    Ffmpeg().avcodec_free_context(&sound_codec);
    return;
  }
  sound_stream = found;
}

void movie_c::state_t::StartSound()
{
  if (!sound_codec || SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    return;
  SDL_AudioSpec wanted{};
  wanted.freq = sound_codec->sample_rate;
  wanted.format = AUDIO_F32SYS;
  wanted.channels = Uint8(std::min(sound_codec->ch_layout.nb_channels, 2));
  wanted.samples = 4096;
  // SDL converts to whatever the device plays.
  sound_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
  if (sound_device == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  SDL_PauseAudioDevice(sound_device, 0);
}

void movie_c::state_t::StopSound()
{
  if (sound_device == 0)
    return;
  SDL_CloseAudioDevice(sound_device);
  sound_device = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Interleaves the frame's first two channels as floats and queues them.
void movie_c::state_t::QueueSound(const AVFrame* _frame)
{
  const int channels = std::min(sound_codec->ch_layout.nb_channels, 2);
  const AVSampleFormat sample_format = AVSampleFormat(_frame->format);
  const bool planar = Ffmpeg().av_sample_fmt_is_planar(sample_format) != 0;
  const int source_channels = _frame->ch_layout.nb_channels;
  if (source_channels < channels || _frame->nb_samples <= 0)
    return;
  samples.resize(size_t(_frame->nb_samples) * size_t(channels));
  for (int index = 0; index < _frame->nb_samples; ++index) {
    for (int channel = 0; channel < channels; ++channel) {
      const uint8* plane = _frame->extended_data[planar ? channel : 0];
      const int position = planar ? index : index * source_channels + channel;
      float value;
      switch (Ffmpeg().av_get_packed_sample_fmt(sample_format)) {
      case AV_SAMPLE_FMT_U8: value = (float(plane[position]) - 128.0f) / 128.0f; break;
      case AV_SAMPLE_FMT_S16: value = float(reinterpret_cast<const int16*>(plane)[position]) / 32768.0f; break;
      case AV_SAMPLE_FMT_S32: value = float(reinterpret_cast<const int32*>(plane)[position]) / 2147483648.0f; break;
      case AV_SAMPLE_FMT_FLT: value = reinterpret_cast<const float*>(plane)[position]; break;
      case AV_SAMPLE_FMT_DBL: value = float(reinterpret_cast<const double*>(plane)[position]); break;
      default: return;
      }
      samples[size_t(index) * size_t(channels) + size_t(channel)] = value;
    }
  }
  SDL_QueueAudio(sound_device, samples.data(), Uint32(samples.size() * sizeof(float)));
}

// The movie ends when its sound has played out too.
void movie_c::state_t::WaitForSound()
{
  if (sound_device == 0)
    return;
  std::unique_lock<std::mutex> guard(lock);
  while (!stopping && SDL_GetQueuedAudioSize(sound_device) > 0)
    wake.wait_for(guard, std::chrono::milliseconds(20));
}
