#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "image/bgr_widen.h"
#include "image/codec_support.h"
#include "image/image.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace {

constexpr const char* unsupported_color_format = "Unsupported color format";
constexpr uint32 file_header_size = 14;
constexpr uint32 min_info_header_size = 40;
constexpr uint32 max_info_header_size = 108;
constexpr uint32 mask_info_header_size = 56;

enum compression_e : uint32 {
  compression_none = 0,
  compression_rle8 = 1,
  compression_rle4 = 2,
  compression_bit_fields = 3,
};

uint16 LoadWord(const uint8* _bytes)
{
  return uint16(_bytes[0] | _bytes[1] << 8);
}

uint32 LoadDword(const uint8* _bytes)
{
  return uint32(_bytes[0]) | uint32(_bytes[1]) << 8 | uint32(_bytes[2]) << 16 | uint32(_bytes[3]) << 24;
}

// Red, green, blue and alpha masks.
struct bmp_masks_t {
  uint32 mask[4] = {};
  bool operator==(const bmp_masks_t&) const = default;
};

constexpr bmp_masks_t masks_565{{0xF800, 0x07E0, 0x001F, 0}};
constexpr bmp_masks_t masks_555{{0x7C00, 0x03E0, 0x001F, 0}};
constexpr bmp_masks_t masks_5551{{0x7C00, 0x03E0, 0x001F, 0x8000}};
constexpr bmp_masks_t masks_444{{0x0F00, 0x00F0, 0x000F, 0}};
constexpr bmp_masks_t masks_4444{{0x0F00, 0x00F0, 0x000F, 0xF000}};
constexpr bmp_masks_t masks_888{{0xFF0000, 0xFF00, 0xFF, 0}};
constexpr bmp_masks_t masks_8888{{0xFF0000, 0xFF00, 0xFF, 0xFF000000}};

// One channel of bit-field decoding: the mask, the shift that brings its
// lowest bit to 0 with at most 8 bits left, and the largest value then.
struct bmp_channel_t {
  uint32 mask = 0;
  int shift = 0;
  uint32 max = 0;

  explicit bmp_channel_t(uint32 _mask) : mask(_mask)
  {
    if (mask == 0)
      return;
    while (((mask >> shift) & 1) == 0 || (mask >> shift) > 255)
      ++shift;
    max = mask >> shift;
  }

  uint8 Decode(uint32 _pixel) const
  {
    const uint32 value = (_pixel & mask) >> shift;
    if (max == 0 || max == 255)
      return uint8(value);
    return uint8(value * 255 / max);
  }
};

// Everything the headers say about the pixels.
struct bmp_layout_t {
  int width = 0;
  int height = 0; // absolute
  bool top_down = false;
  int bits = 0;
  uint32 compression = 0;
  bmp_masks_t masks;
  uint32 table[256] = {};
  bool gray_table = false;
  format_e format = format_e::unspecified;
};

// Target format for the compression and bit count; unspecified when the
// combination is not supported.
format_e ChooseFormat(const bmp_layout_t& _layout)
{
  const format_e indexed = _layout.gray_table ? format_e::grayscale : format_e::bgr;
  const bool alpha = _layout.masks.mask[3] != 0;
  switch (_layout.compression) {
    case compression_none:
      if (_layout.bits == 1 || _layout.bits == 4 || _layout.bits == 8)
        return indexed;
      if (_layout.bits == 16)
        return format_e::bgr_555;
      if (_layout.bits == 24 || _layout.bits == 32)
        return format_e::bgr;
      break;
    case compression_rle8:
      if (_layout.bits == 8)
        return indexed;
      break;
    case compression_rle4:
      if (_layout.bits == 4)
        return indexed;
      break;
    case compression_bit_fields:
      if (_layout.bits == 16) {
        if (_layout.masks == masks_565)
          return format_e::bgr_565;
        if (_layout.masks == masks_555)
          return format_e::bgr_555;
        if (_layout.masks == masks_5551)
          return format_e::bgra_5551;
        if (_layout.masks == masks_444)
          return format_e::bgr_444;
        if (_layout.masks == masks_4444)
          return format_e::bgra_4444;
        return alpha ? format_e::bgra : format_e::bgr;
      }
      if (_layout.bits == 32)
        return alpha ? format_e::bgra : format_e::bgr;
      break;
    default:
      break;
  }
  return format_e::unspecified;
}

// Reads the colour table of an indexed file, or makes the grey ramp when
// the header area has no room for it. The table has room for 2^bits
// entries of the indexed bit counts the reader accepts (at most 8 bits);
// the others are refused later as unsupported.
void ReadColorTable(bmp_layout_t& _layout, uint32 _colors_used, const uint8* _entries, uint64 _room)
{
  if (_layout.bits > 8) {
    _layout.gray_table = true;
    return;
  }
  const uint64 entry_count = uint64(1) << _layout.bits;
  const uint64 count = _colors_used != 0 ? _colors_used : entry_count;
  // 64 bits: a huge "colours used" cannot wrap the comparison.
  if (count * 4 <= _room) {
    _layout.gray_table = true;
    const uint64 received = std::min(entry_count, count);
    for (uint64 i = 0; i < received; ++i) {
      const uint8* entry = _entries + i * 4;
      _layout.table[i] = LoadDword(entry);
      if (entry[0] != entry[1] || entry[1] != entry[2])
        _layout.gray_table = false;
    }
    return;
  }
  for (uint64 i = 0; i < entry_count; ++i) {
    const uint32 value = entry_count == 256 ? uint32(i) : uint32(i * 255 / (entry_count - 1));
    _layout.table[i] = bgra_c(uint8(value)).GetValue();
  }
  _layout.gray_table = true;
}

// Writes one indexed pixel: the entry's first byte into a grayscale image,
// the whole entry into a bgr one.
struct bmp_palette_writer_t {
  const uint32* table;
  bool gray;

  void Put(uint8* _row, int _x, uint32 _index) const
  {
    if (gray)
      _row[_x] = uint8(table[_index]);
    else
      std::memcpy(_row + std::size_t(_x) * 4, &table[_index], 4);
  }
};

void ConvertIndexedRow(const bmp_layout_t& _layout, const uint8* _source, uint8* _row)
{
  const bmp_palette_writer_t writer{_layout.table, _layout.format == format_e::grayscale};
  for (int x = 0; x < _layout.width; ++x) {
    uint32 index;
    if (_layout.bits == 8)
      index = _source[x];
    else if (_layout.bits == 4)
      index = (_source[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
    else
      index = (_source[x >> 3] >> (7 - (x & 7))) & 1;
    writer.Put(_row, x, index);
  }
}

void DecodeBitFieldRow(const bmp_layout_t& _layout, const uint8* _source, uint8* _row)
{
  const bmp_channel_t red(_layout.masks.mask[0]);
  const bmp_channel_t green(_layout.masks.mask[1]);
  const bmp_channel_t blue(_layout.masks.mask[2]);
  const bmp_channel_t alpha(_layout.masks.mask[3]);
  const bool with_alpha = _layout.format == format_e::bgra;
  const int bytes = _layout.bits / 8;
  for (int x = 0; x < _layout.width; ++x, _source += bytes, _row += 4) {
    const uint32 pixel = bytes == 2 ? LoadWord(_source) : LoadDword(_source);
    _row[0] = blue.Decode(pixel);
    _row[1] = green.Decode(pixel);
    _row[2] = red.Decode(pixel);
    _row[3] = with_alpha ? alpha.Decode(pixel) : 0;
  }
}

// Widened 24-bit images of this many bytes or more are written past the
// caches: far larger than they are, the pixels would not stay there anyway.
constexpr uint64 min_streamed_image_size = uint64(8) << 20;

void ConvertRow(const bmp_layout_t& _layout, const uint8* _source, uint8* _row, bool _stream)
{
  const std::size_t width = static_cast<std::size_t>(_layout.width);
  switch (_layout.bits) {
    case 1:
    case 4:
    case 8:
      ConvertIndexedRow(_layout, _source, _row);
      return;
    case 16:
      if (GetBitsPerPixel(_layout.format) == 16)
        std::memcpy(_row, _source, width * 2);
      else
        DecodeBitFieldRow(_layout, _source, _row);
      return;
    case 24:
      WidenBgrPixels(_row, _source, width, _stream);
      return;
    default:
      if ((_layout.format == format_e::bgr && _layout.masks == masks_888) ||
          (_layout.format == format_e::bgra && _layout.masks == masks_8888))
        std::memcpy(_row, _source, width * 4);
      else
        DecodeBitFieldRow(_layout, _source, _row);
      return;
  }
}

// Decodes RLE8 or RLE4 data over an image already filled with entry 0;
// returns the bytes consumed. Runs that do not fit and data that ends early
// leave pixels as they are.
uint64 DecodeRle(const bmp_layout_t& _layout, const uint8* _data, uint64 _size, image_c& _image)
{
  const bmp_palette_writer_t writer{_layout.table, _layout.format == format_e::grayscale};
  const bool rle4 = _layout.compression == compression_rle4;
  const int64 width = _layout.width;
  const int64 height = _layout.height;
  const std::size_t pitch = static_cast<std::size_t>(_image.GetPitch());
  const auto row_at = [&](int64 _y) { return _image.GetData() + static_cast<std::size_t>(height - 1 - _y) * pitch; };
  int64 x = 0;
  int64 y = 0;
  uint64 position = 0;
  while (_size - position >= 2) {
    const uint32 count = _data[position];
    const uint32 value = _data[position + 1];
    position += 2;
    if (count > 0) {
      if (x + count <= width && y < height) {
        uint8* row = row_at(y);
        for (uint32 i = 0; i < count; ++i) {
          const uint32 index = rle4 ? ((i & 1) ? value & 15 : value >> 4) : value;
          writer.Put(row, static_cast<int>(x + i), index);
        }
        x += count;
      }
      continue;
    }
    if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      break;
    } else if (value == 2) {
      if (_size - position < 2)
        break;
      x += _data[position];
      y += _data[position + 1];
      position += 2;
    } else {
      // An absolute run of value indices, its bytes padded to 16 bits.
      const uint64 bytes = rle4 ? (uint64(value) + 1) / 2 : value;
      if (x + value <= width && y < height) {
        uint8* row = row_at(y);
        for (uint32 i = 0; i < value; ++i) {
          const uint64 at = position + (rle4 ? i / 2 : i);
          const uint32 byte = at < _size ? _data[at] : 0;
          const uint32 index = rle4 ? ((i & 1) ? byte & 15 : byte >> 4) : byte;
          writer.Put(row, static_cast<int>(x + i), index);
        }
        x += value;
      }
      // A run that does not fit is skipped with its bytes.
      position = std::min(_size, position + bytes + (bytes & 1));
    }
  }
  return position;
}

// Every 2-byte RLE command covers at most 255 x 255 pixels; larger claims
// are refused before the image is allocated.
constexpr uint64 max_rle_pixels_per_command = 255 * 255;

} // namespace

void image_c::LoadBmp(ifs_file_c& _file)
{
  // The old contents go only when the new ones need another buffer: Create
  // keeps the buffer of an image that already has the file's size and
  // format, which spares a fresh allocation (and its page faults) per load.
  // Any failure below still leaves the image empty.
  try {
    const uint64 left = _file.GetRemaining();
    if (left < file_header_size)
      ThrowFileError(_file, file_error_c::cause_unexpected_end_of_file);
    const uint8* bytes = _file.GetCurrent();
    if (LoadWord(bytes) != 0x4D42)
      ThrowFileError(_file, file_error_c::cause_unknown_format);
    const uint64 file_size = LoadDword(bytes + 2);
    const uint64 data_offset = LoadDword(bytes + 10);
    if (file_size > left)
      ThrowFileError(_file, file_error_c::cause_unexpected_end_of_file);
    if (data_offset < file_header_size)
      ThrowFileError(_file, file_error_c::cause_invalid_data);
    if (data_offset > left)
      ThrowFileError(_file, file_error_c::cause_unexpected_end_of_file);

    const uint64 header_area = data_offset - file_header_size;
    // The area is checked before its first word is read: it may be shorter
    // than that word.
    if (header_area < min_info_header_size)
      ThrowFileError(_file, file_error_c::cause_unexpected_end_of_file);
    const uint8* info_bytes = bytes + file_header_size;
    const uint32 info_size = LoadDword(info_bytes);
    if (info_size > header_area)
      ThrowFileError(_file, file_error_c::cause_unexpected_end_of_file);
    uint8 info[max_info_header_size] = {};
    std::memcpy(info, info_bytes, std::min(info_size, max_info_header_size));

    bmp_layout_t layout;
    const int32 width = static_cast<int32>(LoadDword(info + 4));
    const int32 height = static_cast<int32>(LoadDword(info + 8));
    layout.bits = LoadWord(info + 14);
    layout.compression = LoadDword(info + 16);
    const uint32 colors_used = LoadDword(info + 32);
    // INT_MIN has no positive counterpart for the row count.
    if (width <= 0 || height == 0 || height == INT_MIN)
      ThrowFileError(_file, file_error_c::cause_invalid_data);
    layout.width = width;
    layout.height = height < 0 ? -height : height;
    layout.top_down = height < 0;

    if (info_size <= min_info_header_size && layout.compression == compression_bit_fields &&
        (layout.bits == 16 || layout.bits == 32)) {
      if (header_area - info_size < 12)
        ThrowFileError(_file, file_error_c::cause_unexpected_end_of_file);
      for (int channel = 0; channel < 3; ++channel)
        layout.masks.mask[channel] = LoadDword(info_bytes + info_size + channel * 4);
    } else {
      for (int channel = 0; channel < 4; ++channel)
        layout.masks.mask[channel] = LoadDword(info + 40 + channel * 4);
    }
    if (layout.bits >= 1 && layout.bits <= 15)
      ReadColorTable(layout, colors_used, info_bytes + info_size, header_area - info_size);
    if (layout.compression == compression_none) {
      if (layout.bits == 16)
        layout.masks = masks_555;
      else if (layout.bits == 24 || layout.bits == 32)
        layout.masks = masks_888;
    }

    // The pixels run to the end of the data: files whose size field is 0
    // are common.
    const uint8* pixels = bytes + data_offset;
    const uint64 pixel_size = left - data_offset;

    layout.format = ChooseFormat(layout);
    if (layout.format == format_e::unspecified)
      ThrowFileError(_file, file_error_c::cause_invalid_data, unsupported_color_format);
    CheckImageSize(_file, layout.width, layout.height, layout.format);

    uint64 consumed;
    const bool rle = layout.compression == compression_rle8 || layout.compression == compression_rle4;
    if (rle) {
      if (layout.top_down)
        ThrowFileError(_file, file_error_c::cause_invalid_data);
      if (uint64(layout.width) * uint64(layout.height) > (pixel_size / 2 + 1) * max_rle_pixels_per_command)
        ThrowFileError(_file, file_error_c::cause_unexpected_end_of_file);
      Create(layout.width, layout.height, layout.format);
      Fill(bgra_c(layout.table[0]));
      consumed = DecodeRle(layout, pixels, pixel_size, *this);
    } else {
      const uint64 stride = ((uint64(layout.bits) * uint64(layout.width) + 31) & ~uint64(31)) / 8;
      consumed = stride * uint64(layout.height);
      if (consumed > pixel_size)
        ThrowFileError(_file, file_error_c::cause_unexpected_end_of_file);
      Create(layout.width, layout.height, layout.format);
      const std::size_t pitch = static_cast<std::size_t>(GetPitch());
      const bool stream = GetDataSize() >= min_streamed_image_size;
      for (int stored = 0; stored < layout.height; ++stored) {
        const int row = layout.top_down ? stored : layout.height - 1 - stored;
        ConvertRow(layout, pixels + stored * stride, data + static_cast<std::size_t>(row) * pitch, stream);
      }
    }
    // The file ends where its size field says, or after the pixels read when
    // that field is short or 0.
    _file.Seek(static_cast<int>(std::max(file_size, data_offset + consumed)), 1);
  } catch (...) {
    Release();
    throw;
  }
}

void image_c::SaveBmp(ofs_file_c& _file) const
{
  if (!IsValid())
    return;
  const bool stored = format >= format_e::grayscale && format <= format_e::bgra_4444 && format != format_e::alpha;
  const written_image_c converted(*this, stored, ::HasAlphaChannel(format) ? format_e::bgra : format_e::bgr);
  const image_c& written = converted.Get();

  uint32 bits = 16;
  uint32 compression = compression_bit_fields;
  const bmp_masks_t* masks = nullptr;
  uint32 table_entries = 0;
  switch (written.format) {
    case format_e::grayscale:
      bits = 8;
      compression = compression_none;
      table_entries = 256;
      break;
    case format_e::bgr:
      bits = 24;
      compression = compression_none;
      break;
    case format_e::bgr_555:
      compression = compression_none;
      break;
    case format_e::bgra:
      bits = 32;
      masks = &masks_8888;
      break;
    case format_e::bgr_565:
      masks = &masks_565;
      break;
    case format_e::bgra_5551:
      masks = &masks_5551;
      break;
    case format_e::bgr_444:
      masks = &masks_444;
      break;
    default:
      masks = &masks_4444;
      break;
  }
  const uint32 info_size = masks ? mask_info_header_size : min_info_header_size;
  const uint32 after_info = masks ? 3 : table_entries;
  const int width = written.width;
  const int height = written.height;
  const uint64 stride = ((uint64(bits) * uint64(width) + 31) & ~uint64(31)) / 8;
  const uint64 image_size = stride * uint64(height);
  const uint32 data_offset = file_header_size + info_size + 4 * after_info;
  const uint64 file_size = image_size + data_offset;

  // Grown once to the final size; the headers and rows are then written in
  // place.
  const uint start = _file.GetPosition();
  _file.Seek(static_cast<int>(file_size), 1);
  _file.Seek(static_cast<int>(start), 0);
  _file.WriteWord(0x4D42);
  _file.WriteDword(static_cast<uint32>(file_size));
  _file.WriteWord(0);
  _file.WriteWord(0);
  _file.WriteDword(data_offset);
  _file.WriteDword(info_size);
  _file.WriteDword(static_cast<uint32>(width));
  _file.WriteDword(static_cast<uint32>(height));
  _file.WriteWord(1);
  _file.WriteWord(static_cast<uint16>(bits));
  _file.WriteDword(compression);
  _file.WriteDword(static_cast<uint32>(image_size));
  _file.WriteDword(0);
  _file.WriteDword(0);
  _file.WriteDword(table_entries);
  _file.WriteDword(0);
  if (masks) {
    for (uint32 mask : masks->mask)
      _file.WriteDword(mask);
    for (int channel = 0; channel < 3; ++channel)
      _file.WriteDword(masks->mask[channel]);
  }
  for (uint32 i = 0; i < table_entries; ++i)
    _file.WriteDword(bgra_c(uint8(i)).GetValue());

  uint8* out = _file.GetCurrent();
  const std::size_t pitch = static_cast<std::size_t>(written.GetPitch());
  const std::size_t pixel_bytes = static_cast<std::size_t>(width) * (bits / 8);
  for (int stored = 0; stored < height; ++stored, out += stride) {
    const uint8* row = written.data + static_cast<std::size_t>(height - 1 - stored) * pitch;
    if (written.format == format_e::bgr) {
      uint8* target = out;
      for (int x = 0; x < width; ++x, row += 4, target += 3)
        std::memcpy(target, row, 3);
    } else {
      std::memcpy(out, row, pixel_bytes);
    }
    std::memset(out + pixel_bytes, 0, static_cast<std::size_t>(stride) - pixel_bytes);
  }
  _file.Seek(static_cast<int>(start + file_size), 0);
}
