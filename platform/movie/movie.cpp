#include "platform/movie/movie.h"

#include "platform/disk.h"
#include "platform/movie/ffmpeg_library.h"
#include "platform/movie/movie_container.h"

#include <SDL2/SDL.h>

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

// The game's movies are AVI files: FFmpeg's AVI reader is the only one
// given the file, and the only one FFmpeg may open for anything the file
// holds (a stream of subtitles in it is read by a reader of its own).
constexpr const char* movie_format = "avi";
// No protocol is opened: the file comes through the disk layer's handle,
// and no name the file gives opens another.
constexpr const char* movie_protocols = "none";
// Sound at a higher rate is not played: the sound held ahead is counted in
// samples, so a rate of billions a second would hold gigabytes.
constexpr int largest_sound_rate = 384000;
// How long a wait for a frame's time or for the sound to play lasts before
// the clock is read again.
constexpr double wait_step_seconds = 0.02;
// What FFmpeg reads from the file at once.
constexpr int read_block_bytes = 64 << 10;
// What FFmpeg's look at the streams may read, in the packets' bytes and in
// the time they cover, to learn the sound track's rate and channels: the
// first packets of an ordinary movie. It keeps what it reads, at some 500
// bytes a packet beside the packet's own: a megabyte of one-byte packets
// held half a gigabyte.
constexpr int64 stream_look_bytes = 128 << 10;
constexpr int64 stream_look_microseconds = 1000000;
// The look at the streams asks whether what FFmpeg holds is still under the
// bound once in this many packets (a read of the resident size costs about
// what FFmpeg's work on a few packets does).
constexpr unsigned stream_look_check_packets = 64;
// Among the blocks FFmpeg takes, the game's own time is looked at once
// the system's clock has moved on by this much since the last look, or
// after this many blocks: its work on a block is seldom long (a search of
// what it holds, a copy), a look at the game's own time costs as much as
// a few blocks, and it never grows faster than the system's.
constexpr double time_look_seconds = 0.01;
constexpr unsigned time_look_blocks = 1024;
// FFmpeg's index entry and what goes with each (a time of its own, a
// sample's size), for the memory asked for before the open.
constexpr size_t index_entry_bytes = sizeof(AVIndexEntry) + 16;

constexpr const char* refusal_memory = "it would take more memory than the game may hold";
constexpr const char* refusal_late = "its first picture is not shown within 5 s";

// Why FFmpeg reads a movie no further: a system's error by its name, any
// other as a damage of the file.
std::string ReadFailure(int _error)
{
  if (_error < 0 && _error > -4096)
    return RefusalUnreadable(-_error);
  return "the file is damaged";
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

// FFmpeg opens no other file than the movie: nothing the file names
// reaches past it.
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
  // Every block FFmpeg takes from the C allocator on the threads that work
  // on the movie is asked for here (options.admit_block); made as the
  // movie begins to open, so what the process's C blocks grow by is
  // counted from then on, and kept until FFmpeg has given back what it
  // held. Made without admit_block too: the time is looked at among the
  // blocks (TimeHasRunOut).
  std::unique_ptr<c_heap_bound_c> heap;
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
  // Stop was called: seen without the lock by FFmpeg's reads and seeks and
  // by the blocks it takes, which end its work at once.
  std::atomic<bool> stop_asked{false};
  bool started = false;
  std::atomic<bool> ended{false};
  std::atomic<int> decoded{0};
  std::atomic<int> shown{0};
  // Memory was refused while FFmpeg read or decoded (its callbacks).
  std::atomic<bool> memory_refused{false};
  // Why FFmpeg could read the file no further before its end; empty when
  // it read to the end. The first read of the file that fails is named
  // here as it fails: FFmpeg may read on past it, as if the file held no
  // more than it read, and the movie is played no further.
  std::string read_failure;
  // Packets FFmpeg's look at the streams has read so far.
  unsigned looked_packets = 0;
  // The game's own time of the thread that works on the movie (the one
  // that opens it, then the decoding one), or the caller's clock, and when
  // by it the first picture is due at the latest: from the open on, every
  // step is bounded, whatever the file. Past that, FFmpeg's work and its
  // reads are ended, and the movie is not played.
  clock_c* deadline_clock = nullptr;
  std::unique_ptr<own_time_clock_c> own_time;
  double picture_due = 0.0;
  // The part of the bound the opening thread took.
  double open_seconds = 0.0;
  std::atomic<bool> first_shown{false};
  std::atomic<bool> late{false};
  bool picture_overdue = false;
  // The decoding thread is inside FFmpeg's reading of the next packet,
  // since reading_since by deadline_clock; once a picture was shown,
  // reading past largest_read_seconds ends the movie as played out.
  bool reading = false;
  double reading_since = 0.0;
  std::atomic<bool> reading_overdue{false};
  // The deadline clock is being read by the thread that works on the
  // movie: a block it takes meanwhile does not read it again.
  bool reading_clock = false;
  // When, by the system's clock, the time is next looked at among the
  // blocks, and the blocks taken since the last look.
  double next_time_look = 0.0;
  unsigned blocks_unlooked = 0;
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
    // Nothing of FFmpeg's was made where no movie file was there to open:
    // its libraries stay unloaded then.
    if (scaler || sound_codec || codec || format || io) {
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
  // False when FFmpeg's _result says it failed for memory (its own bound on
  // a block, av_max_alloc, refuses without asking Admit): noted as Admit's
  // refusals are.
  bool Succeeded(int _result);
  void StartDeadline();
  double ReadDeadlineClock();
  // Whether the first picture is overdue (and nothing was shown yet).
  bool IsLate();
  // Whether FFmpeg has read for the next packet past largest_read_seconds
  // since a picture was shown.
  bool IsReadingOverdue();
  // Whether FFmpeg's work is to end at its next read or seek: a stop, or a
  // bound of time passed.
  bool MustEndWork();
  // The same among the blocks FFmpeg takes, looking at the clock once in
  // time_look_seconds or time_look_blocks.
  bool TimeHasRunOut();
  bool AdmitBlock(int64 _grown, size_t _bytes);
  // "" once the streams are open, else why the movie cannot be played.
  std::string OpenStreams();
  void ChooseStreams();
  // False when FFmpeg ran out of memory.
  bool LearnSound();
  void OpenSound();
  void StartSound();
  void StopSound();
  bool QueueSound(const AVFrame* _frame);
  bool WaitForSoundRoom(size_t _ahead_bytes);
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
  static int TakeSound(AVCodecContext* _codec, AVFrame* _frame, int _flags);
  static int CheckHeld(void* _state);
};

bool movie_c::state_t::Admit(size_t _bytes)
{
  if (!options.admit || options.admit(_bytes))
    return true;
  memory_refused = true;
  return false;
}

bool movie_c::state_t::Succeeded(int _result)
{
  if (_result != AVERROR(ENOMEM))
    return true;
  // Blocks refused for a stop or for the time say nothing of the memory.
  if (!stop_asked && !late && !reading_overdue)
    memory_refused = true;
  return false;
}

// On the thread that works on the movie from now on, with what is left of
// the bound.
void movie_c::state_t::StartDeadline()
{
  if (!options.clock) {
    own_time = own_time_clock_c::OfThisThread();
    deadline_clock = own_time.get();
  } else {
    deadline_clock = options.clock;
  }
  picture_due = ReadDeadlineClock() + first_picture_seconds - open_seconds;
}

double movie_c::state_t::ReadDeadlineClock()
{
  reading_clock = true;
  const double now = deadline_clock->ReadSeconds();
  reading_clock = false;
  return now;
}

bool movie_c::state_t::IsLate()
{
  if (first_shown)
    return false;
  if (!late && deadline_clock && ReadDeadlineClock() > picture_due)
    late = true;
  return late;
}

bool movie_c::state_t::IsReadingOverdue()
{
  if (!reading_overdue && reading && first_shown && ReadDeadlineClock() - reading_since > largest_read_seconds)
    reading_overdue = true;
  return reading_overdue;
}

bool movie_c::state_t::MustEndWork()
{
  return stop_asked || IsLate() || IsReadingOverdue();
}

bool movie_c::state_t::TimeHasRunOut()
{
  if (stop_asked || late || reading_overdue)
    return true;
  // Once a picture is shown, only FFmpeg's reading has a bound to pass.
  if (reading_clock || (first_shown && !reading))
    return false;
  const double now = clock_c::System().ReadSeconds();
  if (now < next_time_look && ++blocks_unlooked < time_look_blocks)
    return false;
  next_time_look = now + time_look_seconds;
  blocks_unlooked = 0;
  return IsLate() || IsReadingOverdue();
}

// Every block FFmpeg takes on the movie's threads. A refused block is the
// movie's refusal, whatever FFmpeg makes of it (some of its copies go on
// without the block, and an index goes on growing entry by entry): from
// then on FFmpeg gets no more, and ends its work the sooner. So it does
// once the movie is stopped or past a bound of time: FFmpeg may work long
// between two reads of the file (its metadata is a list searched at each
// insert, so thousands of tiny tags take it seconds), and a block refused
// ends that work too.
bool movie_c::state_t::AdmitBlock(int64 _grown, size_t _bytes)
{
  if (TimeHasRunOut())
    return false;
  if (!options.admit_block)
    return true;
  if (!memory_refused && options.admit_block(_grown, _bytes))
    return true;
  memory_refused = true;
  return false;
}

// FFmpeg reads the file through here, so the memory it holds is looked at
// as often as it reads, before it builds more of what the file describes:
// what is resident already, and the bytes the read brings in (a packet
// read whole goes straight into memory FFmpeg took for it untouched).
int movie_c::state_t::ReadFile(void* _state, uint8_t* _buffer, int _size)
{
  state_t* state = static_cast<state_t*>(_state);
  // A reader that skips what it cannot read (a file of nothing but bytes
  // it looks past) reads on until the file ends: not past the bounds, nor
  // once the movie is stopped.
  if (state->MustEndWork())
    return AVERROR_EXIT;
  if (!state->Admit(size_t(std::max(_size, 0))))
    return AVERROR(ENOMEM);
  const int64 read = DiskRead(state->file, _buffer, uint(std::max(_size, 0)));
  if (read < 0) {
    if (state->read_failure.empty())
      state->read_failure = RefusalUnreadable(int(-read));
    return AVERROR(int(-read));
  }
  return read == 0 ? AVERROR_EOF : int(read);
}

int64_t movie_c::state_t::SeekFile(void* _state, int64_t _offset, int _whence)
{
  state_t* state = static_cast<state_t*>(_state);
  // A seek that succeeds clears FFmpeg's end of the file: after a read
  // ended its work, it must not read on from another place.
  if (state->MustEndWork())
    return AVERROR_EXIT;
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

// And each frame of sound: a sound chunk of any length is one packet, and
// its frame as long.
int movie_c::state_t::TakeSound(AVCodecContext* _codec, AVFrame* _frame, int _flags)
{
  state_t* state = static_cast<state_t*>(_codec->opaque);
  const int bytes = Ffmpeg().av_samples_get_buffer_size(nullptr, _frame->ch_layout.nb_channels, _frame->nb_samples,
                                                        AVSampleFormat(_frame->format), 1);
  if (bytes < 0 || !state->Admit(size_t(bytes)))
    return AVERROR(ENOMEM);
  return Ffmpeg().avcodec_default_get_buffer2(_codec, _frame, _flags);
}

// FFmpeg asks whether to go on as it works: not past the first picture's
// bound. Its look at the streams keeps every packet it reads, many of them
// from one read of the file: it is asked now and then whether that is
// still under the memory's bound.
int movie_c::state_t::CheckHeld(void* _state)
{
  state_t* state = static_cast<state_t*>(_state);
  if (state->MustEndWork())
    return 1;
  if (++state->looked_packets % stream_look_check_packets != 0)
    return 0;
  return state->Admit(0) ? 0 : 1;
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
      refusal = RefusalUnreadable(-state->file);
    // What stands in the movie's place is not read, and is named as every
    // file that is not played is: only a name with nothing there is missing.
    else if (DiskLookUp(_path) != disk_entry_e::none)
      refusal = std::string("it is not a file inside the folder \"") + _folder +
                "\" (a link, a folder, a FIFO or a device stands in its place)";
    return nullptr;
  }
  if (!LoadFfmpeg())
    return nullptr;
  state->options = _options;
  state->StartDeadline();
  if (IsCHeapCounted()) {
    state_t* bound = state.get();
    state->heap =
      std::make_unique<c_heap_bound_c>([bound](int64 _grown, size_t _bytes) { return bound->AdmitBlock(_grown, _bytes); });
  }
  {
    const c_heap_bound_c::scope_c held(state->heap.get());
    refusal = state->OpenStreams();
  }
  if (state->late)
    refusal = refusal_late;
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
  format->interrupt_callback = {CheckHeld, this};
  format->max_streams = largest_movie_tracks;
  format->probesize = stream_look_bytes;
  format->max_analyze_duration = stream_look_microseconds;

  // The file is an AVI, and what FFmpeg's AVI reader would build of it
  // inside the open is looked at first, and asked for. No other reader is
  // tried: whatever the file is, it is read as an AVI or not at all.
  const AVInputFormat* demuxer = Ffmpeg().av_find_input_format(movie_format);
  if (!demuxer)
    return "FFmpeg here has no reader of AVI files";
  disk_facts_t facts;
  if (const int measured = DiskMeasure(file, facts); measured < 0)
    return RefusalUnreadable(-measured);
  const movie_container_t declared =
    CheckAviContainer(file, facts.size, [this] { return !IsLate(); }, refusal_late);
  if (!declared.refusal.empty())
    return declared.refusal;
  if (!Admit(size_t(declared.index_entries) * index_entry_bytes))
    return refusal_memory;

  AVDictionary* format_options = nullptr;
  Ffmpeg().av_dict_set(&format_options, "format_whitelist", movie_format, 0);
  Ffmpeg().av_dict_set(&format_options, "protocol_whitelist", movie_protocols, 0);
  // A context it fails to open FFmpeg frees itself.
  const int opened = Ffmpeg().avformat_open_input(&format, nullptr, demuxer, &format_options);
  Ffmpeg().av_dict_free(&format_options);
  // An open that ended for want of memory (a block refused, or one past
  // FFmpeg's own bound on a block) says nothing of the file.
  if (!Succeeded(opened) || memory_refused)
    return refusal_memory;
  if (!read_failure.empty())
    return read_failure;
  if (opened < 0)
    return refusal_not_avi;
  // The indexes FFmpeg built, as it counts them: the walk before counted
  // them as it stepped through the file, but where its steps and FFmpeg's
  // part (at a chunk of odd size FFmpeg steps over without its pad byte)
  // it reads other chunks than FFmpeg does.
  uint64 index_entries = 0;
  for (unsigned index = 0; index < format->nb_streams; ++index)
    index_entries += uint64(std::max(Ffmpeg().avformat_index_get_entries_count(format->streams[index]), 0));
  if (index_entries > largest_movie_index)
    return refusal_index;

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
  if (!LearnSound() || memory_refused)
    return refusal_memory;
  if (!read_failure.empty())
    return read_failure;

  codec = Ffmpeg().avcodec_alloc_context3(decoder);
  if (!codec || Ffmpeg().avcodec_parameters_to_context(codec, parameters) < 0)
    return refusal_memory;
  codec->opaque = this;
  codec->get_buffer2 = TakePicture;
  AVDictionary* decoder_options = DecoderOptions();
  const int decoder_opened = Ffmpeg().avcodec_open2(codec, decoder, &decoder_options);
  Ffmpeg().av_dict_free(&decoder_options);
  if (!Succeeded(decoder_opened) || memory_refused)
    return refusal_memory;
  if (decoder_opened < 0)
    return "its picture's decoder does not open";
  width = codec->width;
  height = codec->height;
  if (width <= 0 || height <= 0 || width > largest_movie_side || height > largest_movie_side)
    return "its picture's decoder does not open";
  OpenSound();
  if (memory_refused)
    return refusal_memory;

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
bool movie_c::state_t::LearnSound()
{
  const AVCodec* decoder =
    sound_stream >= 0 ? Ffmpeg().avcodec_find_decoder(format->streams[sound_stream]->codecpar->codec_id) : nullptr;
  if (!decoder)
    return true;
  if (const int set = Ffmpeg().av_opt_set(format, "codec_whitelist", decoder->name, 0); set < 0)
    return Succeeded(set);
  std::vector<AVDictionary*> stream_options(format->nb_streams, nullptr);
  stream_options[size_t(sound_stream)] = DecoderOptions();
  // A sound track whose decoder learns nothing plays as the container
  // says; one that ran out of memory does not play.
  const int looked = Ffmpeg().avformat_find_stream_info(format, stream_options.data());
  for (AVDictionary*& entry : stream_options)
    Ffmpeg().av_dict_free(&entry);
  return Succeeded(looked);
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
  // The decoding thread goes on with what is left of the first picture's
  // bound, by its own time.
  state->open_seconds = state->deadline_clock->ReadSeconds() - (state->picture_due - first_picture_seconds);
  state->thread = std::thread([this] {
    state->StartDeadline();
    const c_heap_bound_c::scope_c held(state->heap.get());
    state->Decode();
  });
  return true;
}

void movie_c::Stop()
{
  state->stop_asked = true;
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
  // The first frame must be shown within the first picture's bound: a
  // movie whose sound, laid out ahead of its first picture, would be
  // waited for past that is not played (WaitForSoundRoom), or it would
  // hold a black window for as long as the sound lasts.
  double last_time = 0.0;
  bool running = packet && frame;
  bool input_done = false;
  while (running && !memory_refused && read_failure.empty()) {
    if (!input_done) {
      int read = AVERROR_EOF;
      if (!reading_overdue) {
        // Before the first picture, the first picture's bound holds.
        if (first_shown)
          reading_since = ReadDeadlineClock();
        reading = true;
        read = Ffmpeg().av_read_frame(format, packet);
        reading = false;
      }
      if (stop_asked)
        break;
      // Only the file's end, or reading that brings nothing for longer
      // than a frame may stand, ends the movie as played out: a packet
      // refused for its memory, a failed read or a reader that cannot go
      // on cut it short, and are named. (Past the first picture's bound
      // the reads end with AVERROR_EXIT, named as late.)
      if (read < 0 && read != AVERROR_EOF && !reading_overdue) {
        if (Succeeded(read) && read != AVERROR_EXIT && read_failure.empty())
          read_failure = ReadFailure(read);
        break;
      }
      if (read < 0) {
        input_done = true;
        Ffmpeg().avcodec_send_packet(codec, nullptr);
      } else {
        const bool ours = packet->stream_index == stream;
        // A damaged packet is refused by the decoder; the frames around it
        // still play. A packet it has no memory for ends the movie.
        int sent = 0;
        if (ours) {
          sent = Ffmpeg().avcodec_send_packet(codec, packet);
        } else if (packet->stream_index == sound_stream && sound &&
                   (sent = Ffmpeg().avcodec_send_packet(sound_codec, packet)) == 0) {
          while (running) {
            const int received_sound = Ffmpeg().avcodec_receive_frame(sound_codec, frame);
            if (received_sound != 0) {
              Succeeded(received_sound);
              break;
            }
            running = QueueSound(frame);
            Ffmpeg().av_frame_unref(frame);
          }
        }
        Succeeded(sent);
        Ffmpeg().av_packet_unref(packet);
        if (!ours)
          continue;
      }
    }
    int received;
    while (Succeeded(received = Ffmpeg().avcodec_receive_frame(codec, frame)) && received == 0) {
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
  // What was queued of the sound plays out, unless nothing was shown.
  if (!memory_refused && !picture_overdue && read_failure.empty())
    WaitForSound();
  // Blocks are refused from a refusal or a bound on: the owner hears of the
  // end all the same.
  const c_heap_bound_c::scope_c unbound(nullptr);
  std::lock_guard<std::mutex> guard(lock);
  if (memory_refused)
    refusal = refusal_memory;
  else if (!first_shown && (picture_overdue || late))
    refusal = refusal_late;
  else if (!read_failure.empty())
    refusal = read_failure;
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
  clock_c& clock = options.clock ? *options.clock : clock_c::System();
  if (stamp != AV_NOPTS_VALUE) {
    time = double(stamp) * av_q2d(format->streams[stream]->time_base);
    // The first is due within the bound, the others within a gap of the
    // one before.
    if (!first_shown && !(ReadDeadlineClock() + std::max(_start + time - clock.ReadSeconds(), 0.0) <=
                          picture_due)) {
      picture_overdue = true;
      return false;
    }
    if (first_shown && !(time - _last_time <= largest_frame_gap))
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
    first_shown = true;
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
  if (sound_codec) {
    sound_codec->opaque = this;
    sound_codec->get_buffer2 = TakeSound;
  }
  AVDictionary* decoder_options = DecoderOptions();
  // A decoder that cannot open for want of memory is the movie's refusal
  // (OpenStreams), not a sound track left out.
  const auto worked = [this](int _result) { return Succeeded(_result) && _result >= 0; };
  const bool opened = sound_codec && worked(Ffmpeg().avcodec_parameters_to_context(sound_codec, parameters)) &&
                      worked(Ffmpeg().avcodec_open2(sound_codec, decoder, &decoder_options)) && !memory_refused;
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

// Interleaves the frame's first two channels as floats and queues them a
// piece of at most sound_ahead_seconds at a time, each once the sound
// queued before is within sound_ahead_seconds of its end: a sound track
// laid out ahead of its pictures is held back as pictures are, and a frame
// of any length (a sound chunk of an AVI file is one packet, decoded whole)
// is never converted or queued whole. Each piece's two copies, this
// layer's and the device's, are asked for first. False when the movie
// ends meanwhile.
bool movie_c::state_t::QueueSound(const AVFrame* _frame)
{
  const AVSampleFormat sample_format = AVSampleFormat(_frame->format);
  const AVSampleFormat packed = Ffmpeg().av_get_packed_sample_fmt(sample_format);
  const bool planar = Ffmpeg().av_sample_fmt_is_planar(sample_format) != 0;
  const int source_channels = _frame->ch_layout.nb_channels;
  if (source_channels < sound_channels || _frame->nb_samples <= 0 ||
      (packed != AV_SAMPLE_FMT_U8 && packed != AV_SAMPLE_FMT_S16 && packed != AV_SAMPLE_FMT_S32 &&
       packed != AV_SAMPLE_FMT_FLT && packed != AV_SAMPLE_FMT_DBL))
    return true;
  const size_t piece_samples = std::max<size_t>(1, size_t(sound_ahead_seconds * double(sound_codec->sample_rate)));
  const size_t ahead_bytes = piece_samples * size_t(sound_channels) * sizeof(float);
  for (size_t first = 0; first < size_t(_frame->nb_samples); first += piece_samples) {
    const size_t count = std::min(piece_samples, size_t(_frame->nb_samples) - first);
    if (!WaitForSoundRoom(ahead_bytes) || !Admit(2 * count * size_t(sound_channels) * sizeof(float)))
      return false;
    samples.resize(count * size_t(sound_channels));
    for (size_t index = 0; index < count; ++index) {
      for (int channel = 0; channel < sound_channels; ++channel) {
        const uint8* plane = _frame->extended_data[planar ? channel : 0];
        const size_t position = planar ? first + index : (first + index) * size_t(source_channels) + size_t(channel);
        float value = 0.0f;
        switch (packed) {
        case AV_SAMPLE_FMT_U8: value = (float(plane[position]) - 128.0f) / 128.0f; break;
        case AV_SAMPLE_FMT_S16: value = float(reinterpret_cast<const int16*>(plane)[position]) / 32768.0f; break;
        case AV_SAMPLE_FMT_S32: value = float(reinterpret_cast<const int32*>(plane)[position]) / 2147483648.0f; break;
        case AV_SAMPLE_FMT_FLT: value = reinterpret_cast<const float*>(plane)[position]; break;
        default: value = float(reinterpret_cast<const double*>(plane)[position]); break;
        }
        samples[index * size_t(sound_channels) + size_t(channel)] = value;
      }
    }
    sound->Queue(samples.data(), samples.size());
  }
  return true;
}

// Waits until the sound queued is within _ahead_bytes of its end; false
// when the movie stops meanwhile, or its first picture is overdue.
bool movie_c::state_t::WaitForSoundRoom(size_t _ahead_bytes)
{
  std::unique_lock<std::mutex> guard(lock);
  while (!stopping && sound->GetQueued() > _ahead_bytes) {
    if (IsLate()) {
      picture_overdue = true;
      return false;
    }
    wake.wait_for(guard, std::chrono::duration<double>(wait_step_seconds));
  }
  return !stopping;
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
