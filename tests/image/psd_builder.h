#pragma once

// Builders of PSD documents for the codec tests: big-endian fields, a
// PackBits encoder, composite images and layer records.

#include "foundation/types.h"

#include <string>
#include <vector>

namespace psd_test {

using plane_t = std::vector<uint8>;

// A big-endian byte writer.
struct bytes_t {
  std::string data;

  bytes_t& U8(uint _value)
  {
    data.push_back(static_cast<char>(_value));
    return *this;
  }
  bytes_t& U16(uint _value) { return U8(_value >> 8 & 0xFF).U8(_value & 0xFF); }
  bytes_t& U32(uint32 _value) { return U16(_value >> 16).U16(_value & 0xFFFF); }
  bytes_t& Text(const std::string& _text)
  {
    data += _text;
    return *this;
  }
  bytes_t& Block(const std::string& _bytes) // 32-bit length, then the bytes
  {
    return U32(static_cast<uint32>(_bytes.size())).Text(_bytes);
  }
  bytes_t& Plane(const plane_t& _plane)
  {
    data.append(_plane.begin(), _plane.end());
    return *this;
  }
};

// PackBits: runs of three or more equal bytes as repeats, the rest as
// literals of up to 128 bytes.
inline std::string PackBits(const plane_t& _row)
{
  std::string out;
  std::size_t i = 0;
  while (i < _row.size()) {
    std::size_t run = 1;
    while (i + run < _row.size() && run < 128 && _row[i + run] == _row[i])
      ++run;
    if (run >= 3) {
      out.push_back(static_cast<char>(1 - static_cast<int>(run)));
      out.push_back(static_cast<char>(_row[i]));
      i += run;
      continue;
    }
    std::size_t literal = 0;
    while (i + literal < _row.size() && literal < 128) {
      const std::size_t at = i + literal;
      if (at + 2 < _row.size() && _row[at] == _row[at + 1] && _row[at] == _row[at + 2])
        break;
      ++literal;
    }
    out.push_back(static_cast<char>(literal - 1));
    out.append(_row.begin() + static_cast<std::ptrdiff_t>(i), _row.begin() + static_cast<std::ptrdiff_t>(i + literal));
    i += literal;
  }
  return out;
}

// The PackBits form of the planes' rows: every row's byte count, then
// the rows, in plane order.
inline bytes_t& AppendPackedRows(bytes_t& _out, const std::vector<plane_t>& _planes, std::size_t _row_bytes,
                                 int _height)
{
  std::vector<std::string> rows;
  for (const plane_t& plane : _planes)
    for (int y = 0; y < _height; ++y)
      rows.push_back(PackBits(plane_t(plane.begin() + static_cast<std::ptrdiff_t>(y * _row_bytes),
                                      plane.begin() + static_cast<std::ptrdiff_t>((y + 1) * _row_bytes))));
  for (const std::string& row : rows)
    _out.U16(static_cast<uint>(row.size()));
  for (const std::string& row : rows)
    _out.Text(row);
  return _out;
}

// A composite document: the header, the colour mode data, empty resources,
// the layer section as given, and the channel planes raw (compression 0) or
// PackBits (1). Bitmap planes are given as packed bits.
struct composite_t {
  int channels = 3;
  int width = 2;
  int height = 2;
  int depth = 8;
  int mode = 3;
  std::string color_mode_data;
  std::string layer_section;
  int compression = 0;
  std::vector<plane_t> planes; // one per channel, width x height bytes
};

inline bytes_t& Header(bytes_t& _out, int _channels, int _width, int _height, int _depth, int _mode)
{
  return _out.Text("8BPS").U16(1).U16(0).U16(0).U16(0).U16(_channels).U32(_height).U32(_width).U16(_depth).U16(_mode);
}

inline std::string Build(const composite_t& _document)
{
  bytes_t out;
  Header(out, _document.channels, _document.width, _document.height, _document.depth, _document.mode);
  out.Block(_document.color_mode_data).Block("").Block(_document.layer_section).U16(_document.compression);
  if (_document.compression == 0) {
    for (const plane_t& plane : _document.planes)
      out.Plane(plane);
    return out.data;
  }
  const std::size_t row_bytes = _document.depth == 1 ? (_document.width + 7) / 8 : _document.width;
  return AppendPackedRows(out, _document.planes, row_bytes, _document.height).data;
}

// One channel of a layer: its id and its data (compression field included).
struct layer_channel_t {
  int id = 0;
  std::string data;
};

// Channel data of rows of width bytes: raw or PackBits.
inline std::string ChannelData(const plane_t& _plane, int _width, int _height, bool _packbits)
{
  bytes_t out;
  out.U16(_packbits ? 1 : 0);
  if (!_packbits)
    return out.Plane(_plane).data;
  return AppendPackedRows(out, {_plane}, static_cast<std::size_t>(_width), _height).data;
}

struct layer_t {
  int top = 0, left = 0, bottom = 0, right = 0;
  std::vector<layer_channel_t> channels;
  std::string blend_signature = "8BIM";
  int opacity = 255;
  std::string mask_data; // the layer mask data block's bytes
  std::string name;
  bool extra = true; // false: no extra data at all
};

// The name as a length byte and characters, padded to a multiple of 4.
inline std::string PascalName(const std::string& _name)
{
  std::string out(1, static_cast<char>(_name.size()));
  out += _name;
  while (out.size() % 4 != 0)
    out.push_back('\0');
  return out;
}

inline std::string LayerRecord(const layer_t& _layer)
{
  bytes_t out;
  out.U32(static_cast<uint32>(_layer.top)).U32(static_cast<uint32>(_layer.left));
  out.U32(static_cast<uint32>(_layer.bottom)).U32(static_cast<uint32>(_layer.right));
  out.U16(static_cast<uint>(_layer.channels.size()));
  for (const layer_channel_t& channel : _layer.channels)
    out.U16(static_cast<uint>(channel.id & 0xFFFF)).U32(static_cast<uint32>(channel.data.size()));
  out.Text(_layer.blend_signature).Text("norm").U8(_layer.opacity).U8(0).U8(0).U8(0);
  if (!_layer.extra)
    return out.U32(0).data;
  bytes_t extra;
  extra.Block(_layer.mask_data).Block("").Text(PascalName(_layer.name));
  return out.Block(extra.data).data;
}

// The layer and mask section's content: layer information (count, records,
// channel data) and an empty global mask.
inline std::string LayerSection(const std::vector<layer_t>& _layers, int _count)
{
  bytes_t info;
  info.U16(static_cast<uint>(_count & 0xFFFF));
  for (const layer_t& layer : _layers)
    info.Text(LayerRecord(layer));
  for (const layer_t& layer : _layers)
    for (const layer_channel_t& channel : layer.channels)
      info.Text(channel.data);
  bytes_t section;
  section.Block(info.data).Block("");
  return section.data;
}

// A whole layered document: an 8-bit RGB header of the canvas, the layer
// section, and an empty raw composite.
inline std::string LayeredDocument(int _width, int _height, const std::string& _layer_section)
{
  composite_t document;
  document.width = _width;
  document.height = _height;
  document.layer_section = _layer_section;
  document.planes.assign(3, plane_t(static_cast<std::size_t>(_width) * _height, 0));
  return Build(document);
}

} // namespace psd_test
