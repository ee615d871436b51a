#include "platform/movie/movie.h"

#include "platform/disk.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <SDL2/SDL.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The containers a movie may be: AVI, Matroska (and WebM, its subset), MP4
// and QuickTime, by their demuxers' names. Others (image files, playlists
// and lists of other files among them) are not read at all.
constexpr const char* movie_formats = "avi,matroska,mov";
// The largest block FFmpeg may take at once: a plane of the largest picture
// at 8 bytes a pixel (16-bit RGBA), with room for its decoder's padding.
// Counts and sizes the file gives beyond that are refused where FFmpeg
// allocates for them.
constexpr size_t largest_ffmpeg_block = size_t(largest_movie_side) * largest_movie_side * 8 + (size_t(16) << 20);
// Sound at a higher rate is not played: the sound held ahead is counted in
// samples, so a rate of billions a second would hold gigabytes.
constexpr int largest_sound_rate = 384000;
// How long a wait for a frame's time or for the sound to play lasts before
// the clock is read again.
constexpr double wait_step_seconds = 0.02;
// What FFmpeg reads from the file at once.
constexpr int read_block_bytes = 64 << 10;

constexpr const char* refusal_not_a_movie = "it is not a movie (an AVI, Matroska, WebM, MP4 or QuickTime file)";
constexpr const char* refusal_memory = "it would take more memory than the game may hold";

// FFmpeg is opened when the first movie is, not linked: with the hundred
// and more libraries its codecs pull in, the dynamic linker's work at every
// start of the game doubled, for movies that most starts never play.
struct ffmpeg_api_t {
  decltype(&::av_dict_free) av_dict_free = nullptr;
  decltype(&::av_dict_set) av_dict_set = nullptr;
  decltype(&::av_frame_alloc) av_frame_alloc = nullptr;
  decltype(&::av_frame_free) av_frame_free = nullptr;
  decltype(&::av_frame_unref) av_frame_unref = nullptr;
  decltype(&::av_free) av_free = nullptr;
  decltype(&::av_get_packed_sample_fmt) av_get_packed_sample_fmt = nullptr;
  decltype(&::av_image_get_buffer_size) av_image_get_buffer_size = nullptr;
  decltype(&::av_log_set_level) av_log_set_level = nullptr;
  decltype(&::av_malloc) av_malloc = nullptr;
  decltype(&::av_max_alloc) av_max_alloc = nullptr;
  decltype(&::av_opt_set) av_opt_set = nullptr;
  decltype(&::av_packet_alloc) av_packet_alloc = nullptr;
  decltype(&::av_packet_free) av_packet_free = nullptr;
  decltype(&::av_packet_unref) av_packet_unref = nullptr;
  decltype(&::av_read_frame) av_read_frame = nullptr;
  decltype(&::av_sample_fmt_is_planar) av_sample_fmt_is_planar = nullptr;
  decltype(&::avcodec_alloc_context3) avcodec_alloc_context3 = nullptr;
  decltype(&::avcodec_default_get_buffer2) avcodec_default_get_buffer2 = nullptr;
  decltype(&::avcodec_find_decoder) avcodec_find_decoder = nullptr;
  decltype(&::avcodec_free_context) avcodec_free_context = nullptr;
  decltype(&::avcodec_open2) avcodec_open2 = nullptr;
  decltype(&::avcodec_parameters_to_context) avcodec_parameters_to_context = nullptr;
  decltype(&::avcodec_receive_frame) avcodec_receive_frame = nullptr;
  decltype(&::avcodec_send_packet) avcodec_send_packet = nullptr;
  decltype(&::avformat_alloc_context) avformat_alloc_context = nullptr;
  decltype(&::avformat_close_input) avformat_close_input = nullptr;
  decltype(&::avformat_find_stream_info) avformat_find_stream_info = nullptr;
  decltype(&::avformat_open_input) avformat_open_input = nullptr;
  decltype(&::avio_alloc_context) avio_alloc_context = nullptr;
  decltype(&::avio_context_free) avio_context_free = nullptr;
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
      Bind(avformat, "av_read_frame", api.av_read_frame) &&
      Bind(avformat, "avformat_alloc_context", api.avformat_alloc_context) &&
      Bind(avformat, "avformat_close_input", api.avformat_close_input) &&
      Bind(avformat, "avformat_find_stream_info", api.avformat_find_stream_info) &&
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
    api.av_max_alloc(largest_ffmpeg_block);
    return &api;
  }();
  return loaded;
}

// Only called once a movie was opened, so the libraries are there.
const ffmpeg_api_t& Ffmpeg()
{
  return *LoadFfmpeg();
}

// What every decoder opens with: no frame larger than the largest picture,
// and no threads of its own (each would hold frames of its own).
AVDictionary* DecoderOptions()
{
  AVDictionary* options = nullptr;
  Ffmpeg().av_dict_set(&options, "threads", "1", 0);
  Ffmpeg().av_dict_set(&options, "max_pixels", std::to_string(int64(largest_movie_side) * largest_movie_side).c_str(), 0);
  return options;
}

// The demuxers open no other file than the movie: no playlist, reference
// or sequence reaches past it.
int RefuseOtherFile(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
  return AVERROR(EPERM);
}

// The default device, through SDL's queue.
class sdl_movie_sound_c : public movie_sound_c {
public:
  ~sdl_movie_sound_c() override { Close(); }

  bool Open(int _rate, int _channels) override
  {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
      return false;
    SDL_AudioSpec wanted{};
    wanted.freq = _rate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = Uint8(_channels);
    wanted.samples = 4096;
    // SDL converts to whatever the device plays.
    device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device == 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    SDL_PauseAudioDevice(device, 0);
    return true;
  }

  void Queue(const float* _samples, size_t _count) override
  {
    SDL_QueueAudio(device, _samples, Uint32(_count * sizeof(float)));
  }

  size_t GetQueued() override { return device != 0 ? SDL_GetQueuedAudioSize(device) : 0; }

  void Close() override
  {
    if (device == 0)
      return;
    SDL_CloseAudioDevice(device);
    device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

private:
  SDL_AudioDeviceID device = 0;
};

} // namespace

struct movie_c::state_t {
  movie_options_t options;
  // The movie file, read by FFmpeg through io.
  int file = -1;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwsContext* scaler = nullptr;
  int stream = -1;
  // The sound track, when the file has one a decoder exists for.
  AVCodecContext* sound_codec = nullptr;
  int sound_stream = -1;
  int sound_channels = 0;
  // Where the sound goes while the movie runs; null for no sound.
  movie_sound_c* sound = nullptr;
  std::unique_ptr<sdl_movie_sound_c> own_sound;
  std::vector<float> samples;
  int width = 0;
  int height = 0;

  std::thread thread;
  mutable std::mutex lock;
  std::condition_variable wake;
  bool stopping = false;
  bool started = false;
  std::atomic<bool> ended{false};
  std::atomic<int> decoded{0};
  std::atomic<int> shown{0};
  // Memory was refused while FFmpeg read or decoded (its callbacks).
  std::atomic<bool> memory_refused{false};
  // Why the movie was cut short, under the lock.
  std::string refusal;

  window_t owner = nullptr;
  uint notify_message = 0;
  bool showing = false;
  // Without a display the picture is drawn in software and nothing is heard.
  bool headless = false;
  // The frame being converted, and the newest one as RGBA, shared with the
  // painter under the lock: both made once, at the picture's size, and
  // swapped.
  std::vector<uint8> converted;
  std::vector<uint8> picture;
  bool picture_new = false;
  std::atomic<bool> paint_pending{false};
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;

  ~state_t()
  {
    if (LoadFfmpeg()) {
      Ffmpeg().sws_freeContext(scaler);
      Ffmpeg().avcodec_free_context(&sound_codec);
      Ffmpeg().avcodec_free_context(&codec);
      Ffmpeg().avformat_close_input(&format);
      if (io) {
        // FFmpeg may have replaced the buffer it was given.
        Ffmpeg().av_free(io->buffer);
        Ffmpeg().avio_context_free(&io);
      }
    }
    if (file >= 0)
      DiskClose(file);
  }

  bool Admit(size_t _bytes);
  // "" once the streams are open, else why the movie cannot be played.
  std::string OpenStreams();
  void ChooseStreams();
  void LearnSound();
  void OpenSound();
  void StartSound();
  void StopSound();
  void QueueSound(const AVFrame* _frame);
  void WaitForSound();
  void Decode();
  bool DeliverFrame(AVFrame* _frame, double _start, double& _last_time);
  void WaitUntil(std::unique_lock<std::mutex>& _guard, double _due);
  void Paint();
  // The renderer and the texture of the owner window, once; false without.
  bool MakePainter();

  static int ReadFile(void* _state, uint8_t* _buffer, int _size);
  static int64_t SeekFile(void* _state, int64_t _offset, int _whence);
  static int TakePicture(AVCodecContext* _codec, AVFrame* _frame, int _flags);
};

bool movie_c::state_t::Admit(size_t _bytes)
{
  if (!options.admit || options.admit(_bytes))
    return true;
  memory_refused = true;
  return false;
}

// FFmpeg reads the file through here, so the memory it holds is looked at
// as often as it reads, before it builds more of what the file describes.
int movie_c::state_t::ReadFile(void* _state, uint8_t* _buffer, int _size)
{
  state_t* state = static_cast<state_t*>(_state);
  if (!state->Admit(0))
    return AVERROR(ENOMEM);
  const int64 read = DiskRead(state->file, _buffer, uint(std::max(_size, 0)));
  if (read < 0)
    return AVERROR(int(-read));
  return read == 0 ? AVERROR_EOF : int(read);
}

int64_t movie_c::state_t::SeekFile(void* _state, int64_t _offset, int _whence)
{
  state_t* state = static_cast<state_t*>(_state);
  if (_whence & AVSEEK_SIZE) {
    disk_facts_t facts;
    const int measured = DiskMeasure(state->file, facts);
    return measured < 0 ? AVERROR(-measured) : facts.size;
  }
  const int64 position = DiskSeek(state->file, _offset, _whence & ~AVSEEK_FORCE);
  return position < 0 ? AVERROR(int(-position)) : position;
}

// Each picture the decoder makes is asked for first.
int movie_c::state_t::TakePicture(AVCodecContext* _codec, AVFrame* _frame, int _flags)
{
  state_t* state = static_cast<state_t*>(_codec->opaque);
  const int bytes =
    Ffmpeg().av_image_get_buffer_size(AVPixelFormat(_frame->format), _frame->width, _frame->height, 1);
  if (bytes < 0 || !state->Admit(size_t(bytes)))
    return AVERROR(ENOMEM);
  return Ffmpeg().avcodec_default_get_buffer2(_codec, _frame, _flags);
}

movie_c::movie_c(std::unique_ptr<state_t> _state) : state(std::move(_state)) {}

std::unique_ptr<movie_c> movie_c::Open(const char* _folder, const char* _path, const movie_options_t& _options,
                                       std::string* _refusal)
{
  std::string unused;
  std::string& refusal = _refusal ? *_refusal : unused;
  refusal.clear();
  if (!_folder || !_path || !*_path)
    return nullptr;
  // The game asks for its intro movies at every start; where they are
  // missing, FFmpeg is not even opened.
  auto state = std::make_unique<state_t>();
  state->file = DiskOpenForReadingWithin(_folder, _path);
  if (state->file < 0) {
    if (state->file != -ENOENT)
      refusal = std::string("the file cannot be read (") + std::strerror(-state->file) + ")";
    return nullptr;
  }
  if (!LoadFfmpeg())
    return nullptr;
  state->options = _options;
  refusal = state->OpenStreams();
  if (!refusal.empty())
    return nullptr;
  return std::unique_ptr<movie_c>(new movie_c(std::move(state)));
}

std::string movie_c::state_t::OpenStreams()
{
  uint8_t* buffer = static_cast<uint8_t*>(Ffmpeg().av_malloc(read_block_bytes));
  if (buffer)
    io = Ffmpeg().avio_alloc_context(buffer, read_block_bytes, 0, this, ReadFile, nullptr, SeekFile);
  if (!io) {
    Ffmpeg().av_free(buffer);
    return refusal_memory;
  }
  format = Ffmpeg().avformat_alloc_context();
  if (!format)
    return refusal_memory;
  format->pb = io;
  format->flags |= AVFMT_FLAG_CUSTOM_IO;
  format->io_open = RefuseOtherFile;
  AVDictionary* format_options = nullptr;
  Ffmpeg().av_dict_set(&format_options, "format_whitelist", movie_formats, 0);
  // A context it fails to open FFmpeg frees itself.
  const int opened = Ffmpeg().avformat_open_input(&format, nullptr, nullptr, &format_options);
  Ffmpeg().av_dict_free(&format_options);
  if (memory_refused)
    return refusal_memory;
  if (opened < 0)
    return refusal_not_a_movie;

  ChooseStreams();
  if (stream < 0)
    return "it holds no picture";
  const AVCodecParameters* parameters = format->streams[stream]->codecpar;
  // What would be decoded is known before anything is: a picture whose size
  // the file does not give would have to be decoded to learn it.
  if (parameters->width <= 0 || parameters->height <= 0)
    return "the file does not give its picture's size";
  if (parameters->width > largest_movie_side || parameters->height > largest_movie_side)
    return "its picture is " + std::to_string(parameters->width) + " x " + std::to_string(parameters->height) +
           ", larger than " + std::to_string(largest_movie_side) + " x " + std::to_string(largest_movie_side);
  const AVCodec* decoder = Ffmpeg().avcodec_find_decoder(parameters->codec_id);
  if (!decoder)
    return "its picture is of a kind no decoder here reads";
  LearnSound();
  if (memory_refused)
    return refusal_memory;

  codec = Ffmpeg().avcodec_alloc_context3(decoder);
  if (!codec || Ffmpeg().avcodec_parameters_to_context(codec, parameters) < 0)
    return refusal_memory;
  codec->opaque = this;
  codec->get_buffer2 = TakePicture;
  AVDictionary* decoder_options = DecoderOptions();
  const int decoder_opened = Ffmpeg().avcodec_open2(codec, decoder, &decoder_options);
  Ffmpeg().av_dict_free(&decoder_options);
  if (decoder_opened < 0)
    return "its picture's decoder does not open";
  width = codec->width;
  height = codec->height;
  if (width <= 0 || height <= 0 || width > largest_movie_side || height > largest_movie_side)
    return "its picture's decoder does not open";
  OpenSound();

  // The copies the player makes of the picture: the frame converted, the
  // picture the painter shows and the painter's texture.
  const size_t picture_bytes = size_t(width) * size_t(height) * 4;
  if (!Admit(3 * picture_bytes))
    return refusal_memory;
  converted.resize(picture_bytes);
  picture.resize(picture_bytes);
  return "";
}

// The first video stream and the first sound track; FFmpeg leaves the
// others alone. (A cover picture is no video.)
void movie_c::state_t::ChooseStreams()
{
  for (unsigned index = 0; index < format->nb_streams; ++index) {
    AVStream* candidate = format->streams[index];
    const AVMediaType type = candidate->codecpar->codec_type;
    if (type == AVMEDIA_TYPE_VIDEO && stream < 0 && !(candidate->disposition & AV_DISPOSITION_ATTACHED_PIC))
      stream = int(index);
    else if (type == AVMEDIA_TYPE_AUDIO && sound_stream < 0)
      sound_stream = int(index);
    else
      candidate->discard = AVDISCARD_ALL;
  }
}

// The sound track's rate and channels as its decoder finds them (a
// container may tell them wrong): FFmpeg's look at the streams decodes its
// first frames. No other decoder opens there, not even at FFmpeg's later
// tries: the picture's is ours alone, and opens with its bounds.
void movie_c::state_t::LearnSound()
{
  const AVCodec* decoder =
    sound_stream >= 0 ? Ffmpeg().avcodec_find_decoder(format->streams[sound_stream]->codecpar->codec_id) : nullptr;
  if (!decoder || Ffmpeg().av_opt_set(format, "codec_whitelist", decoder->name, 0) < 0)
    return;
  std::vector<AVDictionary*> stream_options(format->nb_streams, nullptr);
  stream_options[size_t(sound_stream)] = DecoderOptions();
  // A sound track whose decoder learns nothing plays as the container says.
  Ffmpeg().avformat_find_stream_info(format, stream_options.data());
  for (AVDictionary*& entry : stream_options)
    Ffmpeg().av_dict_free(&entry);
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

std::string movie_c::GetRefusal() const
{
  std::lock_guard<std::mutex> guard(state->lock);
  return state->refusal;
}

void movie_c::state_t::Decode()
{
  AVPacket* packet = Ffmpeg().av_packet_alloc();
  AVFrame* frame = Ffmpeg().av_frame_alloc();
  clock_c& clock = options.clock ? *options.clock : clock_c::System();
  const double start = clock.ReadSeconds();
  // The movie's start counts as a frame at 0 for the first frame's gap.
  double last_time = 0.0;
  bool running = packet && frame;
  bool input_done = false;
  while (running && !memory_refused) {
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
        else if (packet->stream_index == sound_stream && sound &&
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
      running = DeliverFrame(frame, start, last_time);
      Ffmpeg().av_frame_unref(frame);
      if (!running)
        break;
    }
    if (received == AVERROR_EOF || (input_done && received != 0))
      break;
  }
  Ffmpeg().av_frame_free(&frame);
  Ffmpeg().av_packet_free(&packet);
  if (!memory_refused)
    WaitForSound();
  std::lock_guard<std::mutex> guard(lock);
  if (memory_refused)
    refusal = refusal_memory;
  if (!stopping) {
    ended = true;
    PostMessage(owner, notify_message, 0, 0);
  }
}

// Waits, under the lock, until the clock reaches _due or the movie stops.
void movie_c::state_t::WaitUntil(std::unique_lock<std::mutex>& _guard, double _due)
{
  clock_c& clock = options.clock ? *options.clock : clock_c::System();
  while (!stopping) {
    const double left = _due - clock.ReadSeconds();
    if (!(left > 0.0))
      return;
    wake.wait_for(_guard, std::chrono::duration<double>(std::min(left, wait_step_seconds)));
  }
}

bool movie_c::state_t::DeliverFrame(AVFrame* _frame, double _start, double& _last_time)
{
  if (_frame->width != width || _frame->height != height)
    return true;
  // A frame due long after the one before (or after the start) ends the
  // movie as played out: its picture would stand still until a key.
  const int64_t stamp = _frame->best_effort_timestamp;
  double time = _last_time;
  if (stamp != AV_NOPTS_VALUE) {
    time = double(stamp) * av_q2d(format->streams[stream]->time_base);
    if (!(time - _last_time <= largest_frame_gap))
      return false;
  }
  scaler = Ffmpeg().sws_getCachedContext(scaler, width, height, AVPixelFormat(_frame->format), width, height,
                                         AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!scaler)
    return true;
  uint8* planes[4] = {converted.data(), nullptr, nullptr, nullptr};
  int pitches[4] = {width * 4, 0, 0, 0};
  Ffmpeg().sws_scale(scaler, _frame->data, _frame->linesize, 0, height, planes, pitches);
  ++decoded;
  _last_time = time;

  std::unique_lock<std::mutex> guard(lock);
  if (showing && stamp != AV_NOPTS_VALUE)
    WaitUntil(guard, _start + time);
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
  if (!renderer) {
    // SDL's OpenGL renderer makes the window anew unless the context its
    // window would be made for is the one the renderer draws with (OpenGL
    // 2.1, not ES), and the game's device asked for another before the
    // outro: a window replaced under the movie loses what other programs
    // sent to the first.
    int major = 0, minor = 0, profile = 0;
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &major);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &minor);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
    renderer = SDL_CreateRenderer(window, -1, headless ? SDL_RENDERER_SOFTWARE : 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, profile);
  }
  if (!renderer)
    return false;
  // Updated whole from the picture, so SDL keeps no copy of its own.
  if (!texture)
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, width, height);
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
  if (sound_stream < 0)
    return;
  const AVCodecParameters* parameters = format->streams[sound_stream]->codecpar;
  const AVCodec* decoder = Ffmpeg().avcodec_find_decoder(parameters->codec_id);
  sound_codec = decoder ? Ffmpeg().avcodec_alloc_context3(decoder) : nullptr;
  AVDictionary* decoder_options = DecoderOptions();
  const bool opened = sound_codec && Ffmpeg().avcodec_parameters_to_context(sound_codec, parameters) >= 0 &&
                      Ffmpeg().avcodec_open2(sound_codec, decoder, &decoder_options) >= 0;
  Ffmpeg().av_dict_free(&decoder_options);
  if (!opened || sound_codec->sample_rate <= 0 || sound_codec->sample_rate > largest_sound_rate ||
      sound_codec->ch_layout.nb_channels <= 0) {
    // The picture plays without its sound.
    Ffmpeg().avcodec_free_context(&sound_codec);
    sound_stream = -1;
    return;
  }
  sound_channels = std::min(sound_codec->ch_layout.nb_channels, 2);
}

void movie_c::state_t::StartSound()
{
  if (!sound_codec)
    return;
  sound = options.sound;
  if (!sound && !headless) {
    own_sound = std::make_unique<sdl_movie_sound_c>();
    sound = own_sound.get();
  }
  if (sound && !sound->Open(sound_codec->sample_rate, sound_channels))
    sound = nullptr;
}

void movie_c::state_t::StopSound()
{
  if (sound)
    sound->Close();
  sound = nullptr;
  own_sound.reset();
}

// Interleaves the frame's first two channels as floats and queues them,
// once the sound queued before is within sound_ahead_seconds of its end:
// a sound track laid out ahead of its pictures is held back as pictures
// are, not taken whole.
void movie_c::state_t::QueueSound(const AVFrame* _frame)
{
  const AVSampleFormat sample_format = AVSampleFormat(_frame->format);
  const bool planar = Ffmpeg().av_sample_fmt_is_planar(sample_format) != 0;
  const int source_channels = _frame->ch_layout.nb_channels;
  if (source_channels < sound_channels || _frame->nb_samples <= 0)
    return;
  samples.resize(size_t(_frame->nb_samples) * size_t(sound_channels));
  for (int index = 0; index < _frame->nb_samples; ++index) {
    for (int channel = 0; channel < sound_channels; ++channel) {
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
      samples[size_t(index) * size_t(sound_channels) + size_t(channel)] = value;
    }
  }
  const size_t ahead_bytes =
    size_t(sound_ahead_seconds * double(sound_codec->sample_rate)) * size_t(sound_channels) * sizeof(float);
  {
    std::unique_lock<std::mutex> guard(lock);
    while (!stopping && sound->GetQueued() > ahead_bytes)
      wake.wait_for(guard, std::chrono::duration<double>(wait_step_seconds));
    if (stopping)
      return;
  }
  sound->Queue(samples.data(), samples.size());
}

// The movie ends when its sound has played out too.
void movie_c::state_t::WaitForSound()
{
  if (!sound)
    return;
  std::unique_lock<std::mutex> guard(lock);
  while (!stopping && sound->GetQueued() > 0)
    wake.wait_for(guard, std::chrono::duration<double>(wait_step_seconds));
}
