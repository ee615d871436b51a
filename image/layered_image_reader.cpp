#include "image/layered_image.h"

#include "foundation/file_error.h"
#include "foundation/ifs_file.h"
#include "image/psd_codec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

// Reading the layer section of a PSD document into layers.

namespace {

constexpr uint8 blend_signature[4] = {'8', 'B', 'I', 'M'};
constexpr int layer_mask_channel = -2;

struct rectangle_t {
  int32 top = 0;
  int32 left = 0;
  int32 bottom = 0;
  int32 right = 0;

  // Sides of an inverted rectangle count as 0.
  int GetWidth() const { return Side(left, right); }
  int GetHeight() const { return Side(top, bottom); }

  static int Side(int32 _from, int32 _to)
  {
    const int64 side = int64(_to) - _from;
    return side > 0 ? static_cast<int>(side > INT32_MAX ? INT32_MAX : side) : 0;
  }
};

struct channel_entry_t {
  int id = 0;
  uint32 length = 0;
};

struct layer_record_t {
  rectangle_t rectangle;
  std::vector<channel_entry_t> channels;
  uint8 opacity = 255;
  string_c name;
  // The user mask's own rectangle and the value outside it, when the layer
  // mask data holds them.
  bool has_mask_rectangle = false;
  rectangle_t mask_rectangle;
  uint8 mask_default = 0;
};

int32 ReadSigned(ifs_file_c& _file)
{
  return static_cast<int32>(ReadPsdDword(_file));
}

void SeekTo(ifs_file_c& _file, uint64 _position)
{
  _file.Seek(0, 0);
  while (_position > 0) {
    const int step = static_cast<int>(_position < uint64(INT32_MAX) ? _position : uint64(INT32_MAX));
    _file.Seek(step, 1);
    _position -= static_cast<uint64>(step);
  }
}

rectangle_t ReadRectangle(ifs_file_c& _file)
{
  rectangle_t rectangle;
  rectangle.top = ReadSigned(_file);
  rectangle.left = ReadSigned(_file);
  rectangle.bottom = ReadSigned(_file);
  rectangle.right = ReadSigned(_file);
  return rectangle;
}

// The layer mask data: a length, then (when present) the mask's rectangle
// and its default value.
void ReadLayerMaskData(ifs_file_c& _file, layer_record_t& _record)
{
  RequirePsdBytes(_file, 4);
  const uint32 length = ReadPsdDword(_file);
  RequirePsdBytes(_file, length);
  const uint64 end = uint64(_file.GetPosition()) + length;
  if (length >= 16) {
    _record.has_mask_rectangle = true;
    _record.mask_rectangle = ReadRectangle(_file);
    if (length >= 17)
      _record.mask_default = _file.ReadByte();
  }
  SeekTo(_file, end);
}

layer_record_t ReadLayerRecord(ifs_file_c& _file)
{
  layer_record_t record;
  RequirePsdBytes(_file, 18);
  record.rectangle = ReadRectangle(_file);
  const int channel_count = ReadPsdWord(_file);
  RequirePsdBytes(_file, uint64(6) * channel_count);
  record.channels.resize(static_cast<std::size_t>(channel_count));
  for (channel_entry_t& channel : record.channels) {
    channel.id = static_cast<int16>(ReadPsdWord(_file));
    channel.length = ReadPsdDword(_file);
    if (channel.id < layer_mask_channel || channel.id > 2)
      ThrowPsdError(_file, file_error_c::cause_invalid_data, "Invalid channel id");
  }

  RequirePsdBytes(_file, 16);
  if (std::memcmp(_file.GetCurrent(), blend_signature, 4) != 0)
    ThrowPsdError(_file, file_error_c::cause_invalid_data, "Invalid blend mode signature");
  _file.Seek(8, 1); // signature and blend mode key
  record.opacity = _file.ReadByte();
  _file.Seek(3, 1); // clipping, flags, filler

  const uint32 extra_length = ReadPsdDword(_file);
  RequirePsdBytes(_file, extra_length);
  const uint64 extra_end = uint64(_file.GetPosition()) + extra_length;
  if (extra_length >= 12) {
    ReadLayerMaskData(_file, record);
    SkipPsdSection(_file); // blending ranges
    RequirePsdBytes(_file, 1);
    const uint8 name_length = _file.ReadByte();
    RequirePsdBytes(_file, name_length);
    char name[256];
    _file.Read(name, name_length);
    name[name_length] = '\0';
    record.name = static_cast<const char*>(name);
  }
  SeekTo(_file, extra_end);
  return record;
}

// The rectangle a channel's rows cover: its layer's, except for a user mask
// that has a rectangle of its own.
const rectangle_t& GetChannelRectangle(const layer_record_t& _record, const channel_entry_t& _channel)
{
  if (_channel.id == layer_mask_channel && _record.has_mask_rectangle)
    return _record.mask_rectangle;
  return _record.rectangle;
}

// The fewest bytes a channel of that size can take, compression field
// included: raw rows, or PackBits row counts and rows of runs of 128.
uint64 GetMinimumChannelLength(int _width, int _height)
{
  if (_width == 0 || _height == 0)
    return 2;
  const uint64 raw = uint64(_width) * _height;
  const uint64 packed = uint64(_height) * 2 + uint64(_height) * 2 * ((uint64(_width) + 127) / 128);
  return 2 + (raw < packed ? raw : packed);
}

// Checks what can be checked before the layer's pixels are allocated: the
// size against the library's limit (also for all layers together), every
// channel's stated length against the least its rows can take, and the
// stated lengths against the bytes that remain. A layer with pixels needs
// a channel of its own rectangle: nothing else vouches for its size, and a
// few bytes of record must not allocate a gigabyte.
void CheckLayerData(const ifs_file_c& _file, const layer_record_t& _record, uint64& _total_pixel_bytes)
{
  const uint64 pixel_bytes = GetPixelDataSize(_record.rectangle.GetWidth(), _record.rectangle.GetHeight(),
                                              format_e::bgra);
  _total_pixel_bytes += pixel_bytes;
  if (_total_pixel_bytes > max_pixel_data_size)
    ThrowPsdError(_file, file_error_c::cause_invalid_data);
  uint64 stated = 0;
  bool covered = pixel_bytes == 0;
  for (const channel_entry_t& channel : _record.channels) {
    const rectangle_t& rectangle = GetChannelRectangle(_record, channel);
    if (channel.length < GetMinimumChannelLength(rectangle.GetWidth(), rectangle.GetHeight()))
      ThrowPsdError(_file, file_error_c::cause_invalid_data);
    stated += channel.length;
    covered = covered || &rectangle == &_record.rectangle;
  }
  if (!covered)
    ThrowPsdError(_file, file_error_c::cause_invalid_data);
  RequirePsdBytes(_file, stated);
}

// Stores one decoded row of a channel into the layer's 32-bit pixels.
void PlaceLayerRow(int _id, const uint8* _values, uint8* _pixels, int _count)
{
  if (_id >= 0) {
    const int offset = 2 - _id; // red, green, blue into bytes 2, 1, 0
    for (int x = 0; x < _count; ++x)
      _pixels[x * 4 + offset] = _values[x];
    return;
  }
  for (int x = 0; x < _count; ++x) {
    uint8& alpha = _pixels[x * 4 + 3];
    alpha = static_cast<uint8>(alpha * _values[x] / 255);
  }
}

// Multiplies the mask's default value into the alpha of the layer pixels
// that its rectangle leaves out.
void ApplyMaskDefault(image_layer_c& _layer, const rectangle_t& _layer_rectangle, const rectangle_t& _mask,
                      uint8 _default)
{
  if (_default == 255)
    return;
  const int width = _layer.GetWidth();
  for (int y = 0; y < _layer.GetHeight(); ++y) {
    uint8* row = _layer.GetData() + static_cast<std::size_t>(_layer.GetPitch()) * y;
    const int64 canvas_y = int64(_layer_rectangle.top) + y;
    for (int x = 0; x < width; ++x) {
      const int64 canvas_x = int64(_layer_rectangle.left) + x;
      if (canvas_y >= _mask.top && canvas_y < _mask.bottom && canvas_x >= _mask.left && canvas_x < _mask.right)
        continue;
      row[x * 4 + 3] = static_cast<uint8>(row[x * 4 + 3] * _default / 255);
    }
  }
}

// Reads one channel's data into the layer. Rows of a channel whose
// rectangle differs from the layer's (a user mask) land where the two
// rectangles overlap.
void ReadChannelData(ifs_file_c& _file, image_layer_c& _layer, const layer_record_t& _record,
                     const channel_entry_t& _channel)
{
  const uint start = _file.GetPosition();
  RequirePsdBytes(_file, 2);
  const int compression = ReadPsdWord(_file);
  if (compression >= 2)
    ThrowPsdError(_file, file_error_c::cause_invalid_data, "Unsupported compression method");

  const rectangle_t& rectangle = GetChannelRectangle(_record, _channel);
  const int width = rectangle.GetWidth();
  const int height = rectangle.GetHeight();
  // Where the channel's columns and rows meet the layer's pixels.
  const int64 offset_x = int64(rectangle.left) - _record.rectangle.left;
  const int64 offset_y = int64(rectangle.top) - _record.rectangle.top;
  const int64 first_x = offset_x < 0 ? -offset_x : 0;
  const int64 last_x = std::min<int64>(width, int64(_layer.GetWidth()) - offset_x);
  const bool has_pixels = _layer.IsValid() && width > 0 && height > 0;
  // The rows are decoded also where they land on no pixel, to check them.
  std::vector<uint8> row(height > 0 ? static_cast<std::size_t>(width) : 0);

  auto place = [&](int _y, const uint8* _values) {
    const int64 layer_y = offset_y + _y;
    if (!has_pixels || layer_y < 0 || layer_y >= _layer.GetHeight() || first_x >= last_x)
      return;
    uint8* pixels = _layer.GetData() + static_cast<std::size_t>(_layer.GetPitch()) * layer_y;
    PlaceLayerRow(_channel.id, _values + first_x, pixels + (offset_x + first_x) * 4,
                  static_cast<int>(last_x - first_x));
  };

  if (compression == 1) {
    RequirePsdBytes(_file, uint64(2) * height);
    std::vector<uint32> counts(static_cast<std::size_t>(height));
    uint64 total = 0;
    for (uint32& count : counts) {
      count = ReadPsdWord(_file);
      total += count;
    }
    RequirePsdBytes(_file, total);
    for (int y = 0; y < height; ++y) {
      if (!UnpackBits(_file.GetCurrent(), counts[y], row.data(), 1, width))
        ThrowPsdError(_file, file_error_c::cause_unexpected_end_of_file);
      place(y, row.data());
      _file.Seek(static_cast<int>(counts[y]), 1);
    }
  } else if (width > 0) {
    // Rows of no bytes need no walk: an empty rectangle may still claim
    // billions of them.
    RequirePsdBytes(_file, uint64(width) * height);
    for (int y = 0; y < height; ++y) {
      place(y, _file.GetCurrent());
      _file.Seek(width, 1);
    }
  }
  if (uint64(_file.GetPosition()) - start != _channel.length)
    ThrowPsdError(_file, file_error_c::cause_invalid_data);
}

} // namespace

bool layered_image_c::Load(ifs_file_c& _file)
{
  Clear();
  if (_file.GetRemaining() <= 3 || std::memcmp(_file.GetCurrent(), "8BPS", 4) != 0)
    ThrowPsdError(_file, file_error_c::cause_unknown_format);
  try {
    const psd_header_t header = ReadPsdHeader(_file);
    SkipPsdSection(_file); // colour mode data
    SkipPsdSection(_file); // image resources
    SetSize(header.width, header.height);

    RequirePsdBytes(_file, 4);
    const uint32 length = ReadPsdDword(_file);
    RequirePsdBytes(_file, length);
    const uint64 end = uint64(_file.GetPosition()) + length;
    if (length >= 8) {
      ReadLayerInformation(_file);
      SkipPsdSection(_file); // global layer mask information
    }
    SeekTo(_file, end);
  } catch (...) {
    Clear();
    throw;
  }
  return true;
}

void layered_image_c::ReadLayerInformation(ifs_file_c& _file)
{
  RequirePsdBytes(_file, 4);
  const uint32 length = ReadPsdDword(_file);
  RequirePsdBytes(_file, length);
  const uint64 end = uint64(_file.GetPosition()) + length;
  if (length < 4) {
    SeekTo(_file, end);
    return;
  }
  RequirePsdBytes(_file, 2);
  const int count = std::abs(static_cast<int>(static_cast<int16>(ReadPsdWord(_file))));
  std::vector<layer_record_t> records;
  records.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    records.push_back(ReadLayerRecord(_file));

  uint64 total_pixel_bytes = 0;
  for (const layer_record_t& record : records) {
    CheckLayerData(_file, record, total_pixel_bytes);
    bool has_alpha = false;
    for (const channel_entry_t& channel : record.channels)
      has_alpha = has_alpha || channel.id < 0;
    image_layer_c& layer = AddLayer(record.name.GetData(), record.rectangle.left, record.rectangle.top,
                                    record.rectangle.right, record.rectangle.bottom,
                                    has_alpha ? format_e::bgra : format_e::bgr, -1);
    layer.SetOpacity(record.opacity);
    layer.Fill(bgra_c(0xFFFFFFFFu));
    for (const channel_entry_t& channel : record.channels) {
      ReadChannelData(_file, layer, record, channel);
      if (channel.id == layer_mask_channel && record.has_mask_rectangle && layer.IsValid())
        ApplyMaskDefault(layer, record.rectangle, record.mask_rectangle, record.mask_default);
    }
  }
  SeekTo(_file, end);
}
