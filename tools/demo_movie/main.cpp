// make_demo_movie <file>: writes the demo's intro movie, an AVI of MPEG-4
// video the game's movie player decodes: three seconds of a fighter
// crossing a dawn sky towards the sun, leaving a trail. The picture is
// drawn here, frame by frame, so the movie is ours and small.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

constexpr int movie_width = 320;
constexpr int movie_height = 240;
constexpr int frames_per_second = 25;
constexpr int movie_frames = 3 * frames_per_second;

struct rgb_t {
  float r, g, b;
};

// Does not clamp _f: callers keep it within 0 to 1.
rgb_t Mix(const rgb_t& _a, const rgb_t& _b, float _f)
{
  return {_a.r + (_b.r - _a.r) * _f, _a.g + (_b.g - _a.g) * _f, _a.b + (_b.b - _a.b) * _f};
}

// Whether (x, y) lies inside the triangle (a, b, c), in either winding.
bool InTriangle(float _x, float _y, const float (&_a)[2], const float (&_b)[2], const float (&_c)[2])
{
  // The sign tells which side of the line p–q the point lies on; zero, on the line itself, counts
  // as inside for both windings.
  const auto side = [&](const float (&_p)[2], const float (&_q)[2]) {
    return (_q[0] - _p[0]) * (_y - _p[1]) - (_q[1] - _p[1]) * (_x - _p[0]);
  };
  const float d0 = side(_a, _b), d1 = side(_b, _c), d2 = side(_c, _a);
  return (d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0);
}

// The picture at time _t (seconds), as RGB from 0 to 1.
rgb_t Pixel(float _x, float _y, float _t)
{
  // Dawn: deep blue above, orange at the horizon, the sun rising slowly.
  const float horizon = 0.72f * movie_height;
  const rgb_t high{0.08f, 0.12f, 0.35f}, low{0.95f, 0.55f, 0.25f}, ground{0.12f, 0.16f, 0.1f};
  // Squaring holds the blue high up and gathers the orange low: halfway down to the horizon only a
  // quarter of it is mixed in.
  rgb_t colour = _y < horizon ? Mix(high, low, std::pow(_y / horizon, 2.0f)) : ground;
  const float sun_x = 0.7f * movie_width, sun_y = horizon - 10.0f - 6.0f * _t;
  const float sun = std::hypot(_x - sun_x, _y - sun_y);
  if (sun < 18.0f)
    colour = {1.0f, 0.9f, 0.6f};
  else if (_y < horizon && sun < 60.0f)
    colour = Mix(colour, {1.0f, 0.85f, 0.55f}, 0.5f * (1.0f - (sun - 18.0f) / 42.0f));

  // The fighter: a dark delta crossing from the left, climbing gently, its
  // white trail behind it.
  const float fighter_x = -40.0f + 130.0f * _t, fighter_y = 150.0f - 18.0f * _t;
  // y grows downwards, so the falling fighter_y is a climb. The nose points right, the way it
  // flies.
  const float nose[2] = {fighter_x + 22.0f, fighter_y}, left[2] = {fighter_x - 10.0f, fighter_y - 9.0f},
              right[2] = {fighter_x - 10.0f, fighter_y + 9.0f};
  if (InTriangle(_x, _y, nose, left, right))
    return {0.1f, 0.1f, 0.12f};
  if (_x < fighter_x - 10.0f) {
    const float along = fighter_x - 10.0f - _x;
    // The fighter covers 130 pixels across and 18 up each second, so the trail follows the path
    // already flown: 65 pixels behind the tail is half a second ago, 9 pixels lower.
    const float trail_y = fighter_y + 18.0f * along / 130.0f;
    const float width = 1.5f + along * 0.02f;
    if (std::fabs(_y - trail_y) < width)
      colour = Mix(colour, {1.0f, 1.0f, 1.0f}, 0.7f * std::exp(-along / 200.0f));
  }
  // Fade in from black, and out again.
  const float fade = std::fmin(1.0f, std::fmin(_t / 0.5f, (float(movie_frames) / frames_per_second - _t) / 0.5f));
  return {colour.r * fade, colour.g * fade, colour.b * fade};
}

uint8_t Byte(float _value)
{
  // Clamped before the cast, because a value outside 0 to 255 would wrap to a wrong brightness.
  return uint8_t(std::lround(std::fmin(255.0f, std::fmax(0.0f, _value))));
}

// Owns the FFmpeg objects of one movie, so WriteMovie can return at any step and whatever exists
// by then is freed. The stream belongs to the format context and is not freed separately.
struct writer_t {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  AVStream* stream = nullptr;

  ~writer_t()
  {
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    if (format) {
      // The file is closed first, while the context that holds its handle still exists.
      if (format->pb)
        avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }

  // Moves the finished packets from the encoder to the file. Running out of packets is success,
  // whether the encoder wants another frame (EAGAIN) or has been flushed (EOF).
  bool Drain()
  {
    for (;;) {
      const int result = avcodec_receive_packet(codec, packet);
      if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
        return true;
      if (result < 0)
        return false;
      // The encoder counts in its own time base, but writing the header may have changed the
      // stream's, so timestamps are converted here.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // This call takes over the packet's data and leaves the packet blank, ready for the next
      // round.
      if (av_interleaved_write_frame(format, packet) < 0)
        return false;
    }
  }
};

// The frame's picture into its planes (4:2:0, BT.601 studio range).
void Paint(AVFrame& _frame, int _index)
{
  const float t = float(_index) / frames_per_second;
  // The whole picture is computed first, because the colour planes below average pixels from two
  // rows.
  std::vector<rgb_t> picture(size_t(movie_width) * movie_height);
  for (int y = 0; y < movie_height; ++y)
    for (int x = 0; x < movie_width; ++x)
      picture[size_t(y) * movie_width + size_t(x)] = Pixel(float(x) + 0.5f, float(y) + 0.5f, t);
  for (int y = 0; y < movie_height; ++y)
    for (int x = 0; x < movie_width; ++x) {
      const rgb_t& c = picture[size_t(y) * movie_width + size_t(x)];
      // Rows are found through linesize, which may be wider than the picture. Black gives 16 and
      // white 16 + 219 = 235.
      _frame.data[0][y * _frame.linesize[0] + x] = Byte(16.0f + 65.481f * c.r + 128.553f * c.g + 24.966f * c.b);
    }
  for (int y = 0; y < movie_height / 2; ++y)
    for (int x = 0; x < movie_width / 2; ++x) {
      // One colour sample covers 2 × 2 pixels, so the movie's width and height must stay even.
      rgb_t c{0, 0, 0};
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const rgb_t& p = picture[size_t(2 * y + dy) * movie_width + size_t(2 * x + dx)];
          c = {c.r + p.r / 4, c.g + p.g / 4, c.b + p.b / 4};
        }
      // The factors of each colour plane add up to zero, so any grey lands on 128.
      _frame.data[1][y * _frame.linesize[1] + x] = Byte(128.0f - 37.797f * c.r - 74.203f * c.g + 112.0f * c.b);
      _frame.data[2][y * _frame.linesize[2] + x] = Byte(128.0f + 112.0f * c.r - 93.786f * c.g - 18.214f * c.b);
    }
}

bool WriteMovie(const std::string& _path)
{
  av_log_set_level(AV_LOG_ERROR);
  writer_t writer;
  if (avformat_alloc_output_context2(&writer.format, nullptr, "avi", _path.c_str()) < 0 || !writer.format)
    return false;
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  if (!encoder)
    return false;
  writer.stream = avformat_new_stream(writer.format, nullptr);
  writer.codec = avcodec_alloc_context3(encoder);
  writer.frame = av_frame_alloc();
  writer.packet = av_packet_alloc();
  if (!writer.stream || !writer.codec || !writer.frame || !writer.packet)
    return false;
  writer.codec->width = movie_width;
  writer.codec->height = movie_height;
  writer.codec->pix_fmt = AV_PIX_FMT_YUV420P;
  writer.codec->time_base = {1, frames_per_second};
  writer.codec->framerate = {frames_per_second, 1};
  writer.codec->gop_size = frames_per_second;
  writer.codec->bit_rate = 300000;
  // The same bytes from the same code: no encoder threads.
  writer.codec->thread_count = 1;
  // Must be set before the encoder opens, since that is when it produces the global header.
  if (writer.format->oformat->flags & AVFMT_GLOBALHEADER)
    writer.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // Both bit-exact flags keep library version strings out of the output, for repeatable bytes.
  writer.codec->flags |= AV_CODEC_FLAG_BITEXACT;
  writer.format->flags |= AVFMT_FLAG_BITEXACT;
  // The parameters are copied after opening, so they include what the encoder filled in.
  if (avcodec_open2(writer.codec, encoder, nullptr) < 0 ||
      avcodec_parameters_from_context(writer.stream->codecpar, writer.codec) < 0)
    return false;
  writer.stream->time_base = writer.codec->time_base;
  if (avio_open(&writer.format->pb, _path.c_str(), AVIO_FLAG_WRITE) < 0 ||
      avformat_write_header(writer.format, nullptr) < 0)
    return false;

  writer.frame->format = AV_PIX_FMT_YUV420P;
  writer.frame->width = movie_width;
  writer.frame->height = movie_height;
  // Allocates the planes from the format and size set just above, so those come first.
  if (av_frame_get_buffer(writer.frame, 0) < 0)
    return false;
  for (int index = 0; index < movie_frames; ++index) {
    // The encoder may still hold the last picture's buffer; this gives the frame its own copy
    // then, so painting cannot alter a picture in use.
    if (av_frame_make_writable(writer.frame) < 0)
      return false;
    Paint(*writer.frame, index);
    // Counted in the codec's time base of 1/25 s: frame 50 shows at 2 s.
    writer.frame->pts = index;
    if (avcodec_send_frame(writer.codec, writer.frame) < 0 || !writer.Drain())
      return false;
  }
  // A null frame ends the input, and Drain then collects the packets the encoder was still
  // holding.
  if (avcodec_send_frame(writer.codec, nullptr) < 0 || !writer.Drain())
    return false;
  // The trailer completes the file and needs it still open, so it comes before the writer's
  // destructor.
  return av_write_trailer(writer.format) >= 0;
}

} // namespace

int main(int _argc, char** _argv)
{
  if (_argc != 2) {
    std::fprintf(stderr, "usage: make_demo_movie <file>\n");
    return 2;
  }
  const std::string path = _argv[1];
  if (!WriteMovie(path)) {
    // WriteMovie has closed the file by now, so a partial movie can be removed; the error code
    // keeps a failed removal from throwing.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    std::fprintf(stderr, "make_demo_movie: this FFmpeg cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
