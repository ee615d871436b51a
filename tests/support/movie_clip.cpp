#include "support/movie_clip.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace velmora_test {

namespace {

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

  bool Drain(AVCodecContext* _codec, AVStream* _stream)
  {
    for (;;) {
      const int result = avcodec_receive_packet(_codec, packet);
      if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
        return true;
      if (result < 0)
        return false;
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
    if (av_frame_make_writable(writer.frame) < 0)
      return false;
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
  if (avcodec_send_frame(writer.codec, nullptr) < 0 || !writer.Drain(writer.codec, stream))
    return false;
  return av_write_trailer(writer.format) >= 0;
}

} // namespace velmora_test
