#include "support/ogg_builder.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velmora_test {

namespace {

void Append(std::vector<uint8>& _file, const ogg_page& _page) {
  _file.insert(_file.end(), _page.header, _page.header + _page.header_len);
  _file.insert(_file.end(), _page.body, _page.body + _page.body_len);
}

} // namespace

std::vector<uint8> MakeOggVorbis(int _channels, int _sample_rate, int _frames) {
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, _channels, _sample_rate, 0.2f) != 0) {
    vorbis_info_clear(&info);
    throw std::runtime_error("vorbisenc refused the format");
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 7);

  std::vector<uint8> file;
  ogg_packet header, header_comment, header_code;
  vorbis_analysis_headerout(&dsp, &comment, &header, &header_comment, &header_code);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &header_comment);
  ogg_stream_packetin(&stream, &header_code);
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) Append(file, page);

  const int chunk = 1024;
  for (int done = 0;;) {
    const int count = std::min(chunk, _frames - done);
    if (count > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp, count);
      for (int i = 0; i < count; ++i)
        for (int c = 0; c < _channels; ++c)
          buffer[c][i] = 0.25f * std::sin(float(done + i) * 0.05f * float(c + 1));
    }
    // A count of 0 marks the end of the data.
    vorbis_analysis_wrote(&dsp, std::max(count, 0));
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) Append(file, page);
      }
    }
    if (count <= 0) break;
    done += count;
  }
  while (ogg_stream_flush(&stream, &page) != 0) Append(file, page);

  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return file;
}

} // namespace velmora_test
