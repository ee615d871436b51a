/*
 * Makes movies and pictures for tests through FFmpeg: an MPEG-4 clip, a freely laid out MJPEG
 * file, a very large raw AVI and a single PNG. The movie writers follow one course: allocate the
 * container, add its tracks, write the header, send packets, and finish with the trailer. Tracks
 * must be complete before the header, and encoders drained before the trailer. A failed step gives
 * false, and what was allocated is released by destructors or at the function's end. Each writer
 * also silences FFmpeg's log for the whole process.
 */
#include "support/movie_clip.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace velmora_test {

// The old folder is read in the initializer list, before the body changes it. The working folder
// belongs to the whole process, so relative paths everywhere now resolve inside the temporary one.
movie_folder_c::movie_folder_c() : previous(std::filesystem::current_path())
{
  std::filesystem::current_path(folder.Path());
  std::filesystem::create_directory("movies");
}

// Members are destroyed after this body, so the temporary folder is no longer the working one when
// its own destructor runs.
movie_folder_c::~movie_folder_c()
{
  std::filesystem::current_path(previous);
}

namespace {

// Owns the FFmpeg objects of one clip, so that each early return in WriteMovieClip releases what
// was made by then. Streams belong to format.
struct writer_t {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVCodecContext* sound = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;

  ~writer_t()
  {
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    avcodec_free_context(&sound);
    if (format) {
      if (format->pb)
        avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }

  // Takes packets until the encoder wants another frame (EAGAIN) or, after the null frame, has no
  // more (EOF); both are success. One frame may give no packet or several.
  bool Drain(AVCodecContext* _codec, AVStream* _stream)
  {
    for (;;) {
      const int result = avcodec_receive_packet(_codec, packet);
      if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
        return true;
      if (result < 0)
        return false;
      // Writing the header may have given the stream another time base than the codec's. From 1/25
      // to 1/1000, for example, a time of 3 becomes 120.
      av_packet_rescale_ts(packet, _codec->time_base, _stream->time_base);
      packet->stream_index = _stream->index;
      if (av_interleaved_write_frame(format, packet) < 0)
        return false;
    }
  }
};

// One video frame's length of a rising tone.
bool WriteSoundFrame(writer_t& _writer, AVStream* _stream, int _index, int _samples)
{
  AVFrame* frame = av_frame_alloc();
  if (!frame)
    return false;
  frame->format = AV_SAMPLE_FMT_S16;
  frame->nb_samples = _samples;
  frame->sample_rate = _writer.sound->sample_rate;
  av_channel_layout_copy(&frame->ch_layout, &_writer.sound->ch_layout);
  bool written = av_frame_get_buffer(frame, 0) >= 0;
  if (written) {
    int16_t* samples = reinterpret_cast<int16_t*>(frame->data[0]);
    // A sawtooth that goes round (_index + 1) times in 64 samples: at 8 kHz 125 Hz for frame 0,
    // 250 Hz for frame 1. Values stay between -32 * 256 = -8192 and 31 * 256 = 7936.
    for (int i = 0; i < _samples; ++i)
      samples[i] = int16_t(((i * (_index + 1)) % 64 - 32) * 256);
    frame->pts = int64_t(_index) * _samples;
    written = avcodec_send_frame(_writer.sound, frame) >= 0 && _writer.Drain(_writer.sound, _stream);
  }
  av_frame_free(&frame);
  return written;
}

} // namespace

bool WriteMovieClip(const std::filesystem::path& _path, int _width, int _height, int _frames, bool _with_sound)
{
  av_log_set_level(AV_LOG_QUIET);
  writer_t writer;
  const std::string path = _path.string();
  if (avformat_alloc_output_context2(&writer.format, nullptr, "avi", path.c_str()) < 0 || !writer.format)
    return false;
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  if (!encoder)
    return false;
  AVStream* stream = avformat_new_stream(writer.format, nullptr);
  writer.codec = avcodec_alloc_context3(encoder);
  writer.frame = av_frame_alloc();
  writer.packet = av_packet_alloc();
  if (!stream || !writer.codec || !writer.frame || !writer.packet)
    return false;
  writer.codec->width = _width;
  writer.codec->height = _height;
  writer.codec->pix_fmt = AV_PIX_FMT_YUV420P;
  writer.codec->time_base = {1, 25};
  writer.codec->framerate = {25, 1};
  writer.codec->gop_size = 5;
  // Has to be set before the codec is opened. Such a container wants the codec's headers in the
  // stream parameters, which are copied from the opened codec just below.
  if (writer.format->oformat->flags & AVFMT_GLOBALHEADER)
    writer.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(writer.codec, encoder, nullptr) < 0 ||
      avcodec_parameters_from_context(stream->codecpar, writer.codec) < 0)
    return false;
  stream->time_base = writer.codec->time_base;

  static constexpr int sample_rate = 8000;
  AVStream* sound_stream = nullptr;
  if (_with_sound) {
    const AVCodec* pcm = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    sound_stream = pcm ? avformat_new_stream(writer.format, nullptr) : nullptr;
    writer.sound = pcm ? avcodec_alloc_context3(pcm) : nullptr;
    if (!sound_stream || !writer.sound)
      return false;
    writer.sound->sample_fmt = AV_SAMPLE_FMT_S16;
    writer.sound->sample_rate = sample_rate;
    writer.sound->time_base = {1, sample_rate};
    av_channel_layout_default(&writer.sound->ch_layout, 1);
    if (avcodec_open2(writer.sound, pcm, nullptr) < 0 ||
        avcodec_parameters_from_context(sound_stream->codecpar, writer.sound) < 0)
      return false;
    sound_stream->time_base = writer.sound->time_base;
  }
  if (avio_open(&writer.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 ||
      avformat_write_header(writer.format, nullptr) < 0)
    return false;

  writer.frame->format = AV_PIX_FMT_YUV420P;
  writer.frame->width = _width;
  writer.frame->height = _height;
  if (av_frame_get_buffer(writer.frame, 0) < 0)
    return false;
  for (int index = 0; index < _frames; ++index) {
    // The encoder may still hold the last picture's buffer. This gives the frame one of its own
    // before the pixels are overwritten.
    if (av_frame_make_writable(writer.frame) < 0)
      return false;
    // In 4:2:0 the two colour planes have half the rows and columns. The sum is cut to a byte and
    // wraps at 256: x 10, y 5 in plane 1 of picture 2 gives 40 + 10 + 32 + 64 = 146.
    for (int plane = 0; plane < 3; ++plane) {
      const int rows = plane == 0 ? _height : _height / 2;
      const int columns = plane == 0 ? _width : _width / 2;
      for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
          writer.frame->data[plane][y * writer.frame->linesize[plane] + x] = uint8_t(x * 4 + y * 2 + index * 16 + plane * 64);
    }
    writer.frame->pts = index;
    if (avcodec_send_frame(writer.codec, writer.frame) < 0 || !writer.Drain(writer.codec, stream))
      return false;
    if (sound_stream && !WriteSoundFrame(writer, sound_stream, index, sample_rate / 25))
      return false;
  }
  // The null frame ends the input, and Drain then collects the pictures the encoder still held.
  // PCM holds nothing back, so the sound track needs no such step.
  if (avcodec_send_frame(writer.codec, nullptr) < 0 || !writer.Drain(writer.codec, stream))
    return false;
  return av_write_trailer(writer.format) >= 0;
}

namespace {

// An encoder of one track and the packets it made.
struct track_writer_t {
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;

  track_writer_t() = default;
  ~track_writer_t() { avcodec_free_context(&codec); }
  // A copy would free the codec twice. WriteMovieLayout builds its vector at the final size, which
  // needs no copying.
  track_writer_t(const track_writer_t&) = delete;
  track_writer_t& operator=(const track_writer_t&) = delete;

  // Sends the frame (null: the end) and writes what comes out as it comes:
  // in the order the test lays the file out, not interleaved.
  bool Encode(AVFormatContext* _format, AVFrame* _frame)
  {
    if (avcodec_send_frame(codec, _frame) < 0)
      return false;
    AVPacket* packet = av_packet_alloc();
    if (!packet)
      return false;
    bool written = true;
    for (;;) {
      const int result = avcodec_receive_packet(codec, packet);
      if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
        break;
      if (result < 0) {
        written = false;
        break;
      }
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // Unlike the interleaving call, this leaves the packet's data with the caller; the next
      // receive or the free below drops it.
      if (av_write_frame(_format, packet) < 0) {
        written = false;
        break;
      }
    }
    av_packet_free(&packet);
    return written;
  }
};

// Adds a stream and opens its encoder, which has to happen before the header is written. An
// unknown encoder name leaves the stream, then the codec, null and ends in false.
bool OpenPictureTrack(AVFormatContext* _format, track_writer_t& _track, const char* _encoder, int _width, int _height)
{
  const AVCodec* encoder = avcodec_find_encoder_by_name(_encoder);
  _track.stream = encoder ? avformat_new_stream(_format, nullptr) : nullptr;
  _track.codec = _track.stream ? avcodec_alloc_context3(encoder) : nullptr;
  if (!_track.codec)
    return false;
  _track.codec->width = _width;
  _track.codec->height = _height;
  _track.codec->pix_fmt = encoder->id == AV_CODEC_ID_MJPEG ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
  _track.codec->time_base = {1, 1000};
  // Frame threading would hold pictures back until later ones arrive, and packets are written as
  // they come out.
  _track.codec->thread_count = 1;
  if (_format->oformat->flags & AVFMT_GLOBALHEADER)
    _track.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(_track.codec, encoder, nullptr) < 0 ||
      avcodec_parameters_from_context(_track.stream->codecpar, _track.codec) < 0)
    return false;
  _track.stream->time_base = _track.codec->time_base;
  return true;
}

// One flat picture with a bar that moves from frame to frame.
bool EncodePicture(AVFormatContext* _format, track_writer_t& _track, int _index, int64_t _milliseconds)
{
  AVFrame* frame = av_frame_alloc();
  if (!frame)
    return false;
  frame->format = _track.codec->pix_fmt;
  frame->width = _track.codec->width;
  frame->height = _track.codec->height;
  bool encoded = av_frame_get_buffer(frame, 0) >= 0;
  if (encoded) {
    // Luma lies in bands of eight rows that swap with each picture: in picture 0 rows 0 to 7 are
    // 60 and rows 8 to 15 are 200, in picture 1 the reverse. Chroma 128 is neutral grey.
    for (int plane = 0; plane < 3; ++plane) {
      const int rows = plane == 0 ? frame->height : (frame->height + 1) / 2;
      for (int y = 0; y < rows; ++y)
        std::memset(frame->data[plane] + size_t(y) * size_t(frame->linesize[plane]),
                    plane == 0 ? ((y / 8 + _index) % 2 ? 200 : 60) : 128, size_t(frame->linesize[plane]));
    }
    frame->pts = _milliseconds;
    encoded = _track.Encode(_format, frame);
  }
  av_frame_free(&frame);
  return encoded;
}

// Sends a tenth of a second, 800 samples, at a time: 0.25 seconds are 2000 samples, sent as 800,
// 800 and 400. The encoder is left open, so the caller has to send the null frame.
bool WriteSound(AVFormatContext* _format, track_writer_t& _track, double _seconds)
{
  constexpr int packet_samples = layout_sound_rate / 10;
  const int64_t total = int64_t(_seconds * layout_sound_rate);
  for (int64_t start = 0; start < total; start += packet_samples) {
    AVFrame* frame = av_frame_alloc();
    if (!frame)
      return false;
    frame->format = AV_SAMPLE_FMT_S16;
    frame->nb_samples = int(std::min<int64_t>(packet_samples, total - start));
    frame->sample_rate = layout_sound_rate;
    av_channel_layout_copy(&frame->ch_layout, &_track.codec->ch_layout);
    bool written = av_frame_get_buffer(frame, 0) >= 0;
    if (written) {
      int16_t* samples = reinterpret_cast<int16_t*>(frame->data[0]);
      for (int i = 0; i < frame->nb_samples; ++i)
        samples[i] = int16_t(((start + i) % 40 - 20) * 500);
      frame->pts = start;
      written = _track.Encode(_format, frame);
    }
    av_frame_free(&frame);
    if (!written)
      return false;
  }
  return true;
}

} // namespace

// Packets go out in the order of the calls: all the sound, the first picture, one picture of each
// extra track, then the other pictures. After a failure written stays false and the later steps
// are skipped, so the clean-up at the end is still reached.
bool WriteMovieLayout(const std::filesystem::path& _path, const movie_layout_t& _layout)
{
  av_log_set_level(AV_LOG_QUIET);
  const std::string path = _path.string();
  AVFormatContext* format = nullptr;
  if (avformat_alloc_output_context2(&format, nullptr, _layout.container, path.c_str()) < 0 || !format)
    return false;
  // The picture track, when there is one, is tracks[0] and the extra ones follow it; without it
  // they begin at 0.
  std::vector<track_writer_t> tracks(size_t(_layout.pictures ? 1 : 0) + size_t(_layout.extra_tracks));
  track_writer_t sound;
  bool written = true;
  for (size_t index = 0; index < tracks.size() && written; ++index) {
    const bool first = _layout.pictures && index == 0;
    written = OpenPictureTrack(format, tracks[index], first ? "mjpeg" : _layout.extra_encoder,
                               first ? _layout.width : _layout.extra_side, first ? _layout.height : _layout.extra_side);
    // Changes only what the container will say, since the encoder is already open with the real
    // size. The declared height is used only when the declared width is above 0.
    if (written && first && _layout.declared_width > 0) {
      tracks[index].stream->codecpar->width = _layout.declared_width;
      tracks[index].stream->codecpar->height = _layout.declared_height;
    }
  }
  if (written && _layout.sound_seconds > 0.0) {
    const AVCodec* pcm = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    sound.stream = pcm ? avformat_new_stream(format, nullptr) : nullptr;
    sound.codec = sound.stream ? avcodec_alloc_context3(pcm) : nullptr;
    written = sound.codec != nullptr;
    if (written) {
      sound.codec->sample_fmt = AV_SAMPLE_FMT_S16;
      sound.codec->sample_rate = layout_sound_rate;
      sound.codec->time_base = {1, layout_sound_rate};
      av_channel_layout_default(&sound.codec->ch_layout, 1);
      written = avcodec_open2(sound.codec, pcm, nullptr) >= 0 &&
                avcodec_parameters_from_context(sound.stream->codecpar, sound.codec) >= 0;
      sound.stream->time_base = sound.codec->time_base;
    }
  }
  written = written && avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
            avformat_write_header(format, nullptr) >= 0;
  if (written && sound.codec)
    written = WriteSound(format, sound, _layout.sound_seconds) && sound.Encode(format, nullptr);
  for (size_t index = 0; index < _layout.frame_times.size() && written && _layout.pictures; ++index) {
    written = EncodePicture(format, tracks[0], int(index), std::llround(_layout.frame_times[index] * 1000.0));
    for (size_t extra = 1; index == 0 && extra < tracks.size() && written; ++extra)
      written = EncodePicture(format, tracks[extra], 0, 0);
  }
  // Without a picture track the loop above does not run, so the extra tracks get their one picture
  // here.
  for (size_t extra = _layout.pictures ? 1 : 0; !_layout.pictures && extra < tracks.size() && written; ++extra)
    written = EncodePicture(format, tracks[extra], 0, 0);
  for (track_writer_t& track : tracks)
    written = written && track.Encode(format, nullptr);
  written = written && av_write_trailer(format) >= 0;
  // pb is null when the file was never opened. The codecs are freed afterwards by the tracks'
  // destructors, which do not touch format.
  if (format->pb)
    avio_closep(&format->pb);
  avformat_free_context(format);
  return written;
}

namespace {

// A file written through FFmpeg's muxer where runs of zeros are skipped
// rather than written: holes the file system keeps no blocks for.
struct sparse_file_t {
  static constexpr int piece_bytes = 4096;

  int handle = -1;
  int64_t position = 0;
  int64_t end = 0;

  // The muxer's write callback. It compares pieces of up to 4096 bytes with zeros: 10000 bytes
  // make 4096, 4096 and 1808. An all-zero piece only moves position on; any other is written whole
  // at its offset. The full count is returned, as skipped bytes must not look like a short write.
  static int Write(void* _file, uint8_t* _bytes, int _count)
  {
    static const uint8_t zeros[piece_bytes] = {};
    sparse_file_t& file = *static_cast<sparse_file_t*>(_file);
    for (int done = 0; done < _count;) {
      const int piece = std::min(piece_bytes, _count - done);
      if (std::memcmp(_bytes + done, zeros, size_t(piece)) != 0 &&
          pwrite(file.handle, _bytes + done, size_t(piece), file.position) != piece)
        return AVERROR(EIO);
      done += piece;
      file.position += piece;
    }
    file.end = std::max(file.end, file.position);
    return _count;
  }

  // AVSEEK_SIZE asks for the size and must leave position alone. AVSEEK_FORCE is a mere flag,
  // masked off before the choice.
  static int64_t Seek(void* _file, int64_t _offset, int _whence)
  {
    sparse_file_t& file = *static_cast<sparse_file_t*>(_file);
    if (_whence & AVSEEK_SIZE)
      return file.end;
    switch (_whence & ~AVSEEK_FORCE) {
      case SEEK_SET: file.position = _offset; break;
      case SEEK_CUR: file.position += _offset; break;
      case SEEK_END: file.position = file.end + _offset; break;
      default: return AVERROR(EINVAL);
    }
    return file.position;
  }
};

} // namespace

bool WriteLargeRawAvi(const std::filesystem::path& _path, int64_t _least_bytes, int _width, int _height,
                      int& _frames)
{
  av_log_set_level(AV_LOG_QUIET);
  _frames = 0;
  sparse_file_t file;
  file.handle = open(_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file.handle < 0)
    return false;
  constexpr int io_bytes = 1 << 16;
  uint8_t* io_buffer = static_cast<uint8_t*>(av_malloc(io_bytes));
  // The 1 opens the context for writing, so there is no read callback. It keeps a pointer to file,
  // which has to outlive it.
  AVIOContext* io =
    io_buffer ? avio_alloc_context(io_buffer, io_bytes, 1, &file, nullptr, sparse_file_t::Write, sparse_file_t::Seek)
              : nullptr;
  AVFormatContext* format = nullptr;
  const int picture_bytes = _width * _height * 3;
  // One zeroed buffer serves all the pictures, as each packet only takes a reference to it. A 640
  // x 480 picture is 921600 bytes.
  AVBufferRef* picture = av_buffer_allocz(size_t(picture_bytes) + AV_INPUT_BUFFER_PADDING_SIZE);
  // A 25th of a second of silence, 16-bit mono at 8 kHz, beside each.
  constexpr int sound_bytes = 8000 / 25 * 2;
  AVBufferRef* sound = av_buffer_allocz(size_t(sound_bytes) + AV_INPUT_BUFFER_PADDING_SIZE);
  AVPacket* packet = av_packet_alloc();
  AVStream* stream = nullptr;
  AVStream* sound_stream = nullptr;
  bool written = io && picture && sound && packet &&
                 avformat_alloc_output_context2(&format, nullptr, "avi", nullptr) >= 0 && format &&
                 (stream = avformat_new_stream(format, nullptr)) != nullptr &&
                 (sound_stream = avformat_new_stream(format, nullptr)) != nullptr;
  if (written) {
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    stream->codecpar->codec_id = AV_CODEC_ID_RAWVIDEO;
    stream->codecpar->format = AV_PIX_FMT_BGR24;
    stream->codecpar->bits_per_coded_sample = 24;
    stream->codecpar->width = _width;
    stream->codecpar->height = _height;
    stream->time_base = {1, 25};
    sound_stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    sound_stream->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
    sound_stream->codecpar->sample_rate = 8000;
    sound_stream->codecpar->bits_per_coded_sample = 16;
    sound_stream->codecpar->block_align = 2;
    av_channel_layout_default(&sound_stream->codecpar->ch_layout, 1);
    sound_stream->time_base = {1, 8000};
    written = avformat_write_header(format, nullptr) >= 0;
  }
  // One packet of each track in turn, in the order of their times.
  const auto write_packet = [&](AVBufferRef* _bytes, int _size, const AVStream* _stream, int64_t _time,
                                int64_t _duration) {
    packet->buf = av_buffer_ref(_bytes);
    packet->data = _bytes->data;
    packet->size = _size;
    // Times come in 25ths of a second for both tracks: a _time of 3 stays 3 in 1/25 and becomes
    // 960 in 1/8000.
    packet->pts = packet->dts = av_rescale_q(_time, {1, 25}, _stream->time_base);
    packet->duration = _duration;
    packet->flags = AV_PKT_FLAG_KEY;
    packet->stream_index = _stream->index;
    const bool packet_written = packet->buf && av_write_frame(format, packet) >= 0;
    av_packet_unref(packet);
    return packet_written;
  };
  while (written && avio_tell(io) < _least_bytes) {
    written = write_packet(picture, picture_bytes, stream, _frames, 1) &&
              write_packet(sound, sound_bytes, sound_stream, _frames, sound_bytes / 2);
    _frames += written ? 1 : 0;
  }
  written = written && av_write_trailer(format) >= 0;
  // Bytes still in the io buffer must reach Write before file.end is read below.
  if (io)
    avio_flush(io);
  // When the last pieces were skipped, the file on disk is shorter than end; this extends it to
  // the full length.
  written = written && ftruncate(file.handle, file.end) == 0;
  av_packet_free(&packet);
  av_buffer_unref(&sound);
  av_buffer_unref(&picture);
  avformat_free_context(format);
  if (io) {
    // FFmpeg may have replaced the buffer, so the one io holds now is freed, not io_buffer.
    av_free(io->buffer);
    avio_context_free(&io);
  } else {
    av_free(io_buffer);
  }
  // close comes first in the condition so that it runs after a failure too.
  return close(file.handle) == 0 && written;
}

bool WritePngPicture(const std::filesystem::path& _path, int _width, int _height)
{
  av_log_set_level(AV_LOG_QUIET);
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_PNG);
  AVCodecContext* codec = encoder ? avcodec_alloc_context3(encoder) : nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  bool written = codec && frame && packet;
  if (written) {
    codec->width = _width;
    codec->height = _height;
    codec->pix_fmt = AV_PIX_FMT_RGBA;
    codec->time_base = {1, 25};
    frame->format = AV_PIX_FMT_RGBA;
    frame->width = _width;
    frame->height = _height;
    written = avcodec_open2(codec, encoder, nullptr) >= 0 && av_frame_get_buffer(frame, 0) >= 0;
  }
  if (written) {
    // A row has one value in all four channels, alpha included: y * 7 cut to a byte, so row 10
    // holds 70 and row 40 holds 280 - 256 = 24.
    for (int y = 0; y < _height; ++y)
      std::memset(frame->data[0] + size_t(y) * size_t(frame->linesize[0]), y * 7, size_t(_width) * 4);
    // A PNG packet is a whole image made from one frame, so no null frame is needed to get it.
    written = avcodec_send_frame(codec, frame) >= 0 && avcodec_receive_packet(codec, packet) >= 0;
  }
  if (written) {
    std::ofstream file(_path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(packet->data), packet->size);
    written = bool(file);
  }
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&codec);
  return written;
}

} // namespace velmora_test
