/*
 * Loads the flattened picture of a PSD file into an image_c and saves an image_c as an
 * uncompressed PSD. Loading checks the header, picks a pixel format, passes over unused sections
 * and proves that the pixel bytes exist before it allocates an image. The file keeps its channels
 * one after another, so each is given a place in the pixel and its rows are put there, raw or
 * decoded from PackBits. Channels must be handled in file order, because later ones multiply into
 * the alpha byte an earlier one stored.
 */
#include "image/psd_codec.h"

#include "foundation/file_error.h"
#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "image/image.h"

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint8 psd_signature[4] = {'8', 'B', 'P', 'S'};
constexpr int psd_header_size = 26;
constexpr int palette_data_size = 768;

// Where one channel of the file lands in the image's pixels.
enum class placement_e {
  plane,    // the one channel of an 8-bit image
  byte,     // one byte of each 32-bit pixel
  gray,     // blue, then copied into green and red
  palette,  // an index looked up in the palette
  multiply, // multiplied into the alpha byte
};

struct channel_target_t {
  placement_e placement;
  int offset; // byte within a 32-bit pixel
};

// An RGB file of five channels sends 0, 1 and 2 to bytes 2, 1 and 0, channel 3 to the alpha byte,
// and channel 4 is multiplied into that byte. Grayscale and indexed files have one colour channel,
// so their alpha is channel 1. Bitmap mode must not come here, since it would be taken for RGB;
// LoadPsd finishes it earlier.
channel_target_t GetChannelTarget(int _mode, int _channels, int _index)
{
  switch (_mode) {
    case psd_mode_grayscale:
      if (_channels == 1)
        return {placement_e::plane, 0};
      if (_index == 0)
        return {placement_e::gray, 0};
      break;
    case psd_mode_indexed:
      if (_index == 0)
        return {placement_e::palette, 0};
      break;
    default: // RGB: red, green, blue into bytes 2, 1, 0
      if (_index < 3)
        return {placement_e::byte, 2 - _index};
      break;
  }
  const int alpha_index = _mode == psd_mode_rgb ? 3 : 1;
  if (_index == alpha_index)
    return {placement_e::byte, 3};
  return {placement_e::multiply, 3};
}

// Places one row of channel values into a row of the image.
void PlaceRow(const channel_target_t& _target, const uint8* _values, uint8* _row, int _width,
              const uint32* _palette)
{
  switch (_target.placement) {
    case placement_e::plane:
      std::memcpy(_row, _values, static_cast<std::size_t>(_width));
      return;
    case placement_e::byte:
      for (int x = 0; x < _width; ++x)
        _row[x * 4 + _target.offset] = _values[x];
      return;
    case placement_e::gray:
      for (int x = 0; x < _width; ++x)
        _row[x * 4] = _row[x * 4 + 1] = _row[x * 4 + 2] = _values[x];
      return;
    // A palette entry covers all four bytes of the pixel, so this has to run before a separate
    // alpha channel is placed.
    case placement_e::palette:
      for (int x = 0; x < _width; ++x)
        std::memcpy(_row + x * 4, &_palette[_values[x]], 4);
      return;
    case placement_e::multiply:
      for (int x = 0; x < _width; ++x) {
        // Needs the alpha byte already in place. The quotient is truncated: alpha 200 with value
        // 128 gives 25600 / 255 = 100, while 255 leaves alpha as it was.
        uint8& alpha = _row[x * 4 + 3];
        alpha = static_cast<uint8>(alpha * _values[x] / 255);
      }
      return;
  }
}

// Decodes one PackBits row of a channel into a row of the image: straight
// into the pixels where the values are stored as they are, through the row
// buffer where they are looked up or multiplied.
bool UnpackRow(const channel_target_t& _target, const uint8* _compressed, uint _count, uint8* _row, int _width,
               const uint32* _palette, std::vector<uint8>& _buffer)
{
  switch (_target.placement) {
    case placement_e::plane:
      return UnpackBits(_compressed, _count, _row, 1, _width);
    case placement_e::byte:
      return UnpackBits(_compressed, _count, _row + _target.offset, 4, _width);
    case placement_e::gray:
      if (!UnpackBits(_compressed, _count, _row, 4, _width))
        return false;
      for (int x = 0; x < _width; ++x)
        _row[x * 4 + 1] = _row[x * 4 + 2] = _row[x * 4];
      return true;
    default:
      if (!UnpackBits(_compressed, _count, _buffer.data(), 1, _width))
        return false;
      PlaceRow(_target, _buffer.data(), _row, _width, _palette);
      return true;
  }
}

// Moves the read position forward; the caller has checked the bytes exist.
void AdvancePsd(ifs_file_c& _file, uint64 _count)
{
  // Seek takes an int while a section length may use all 32 bits, so long moves are split:
  // 3,000,000,000 becomes 2,147,483,647 and then 852,516,353.
  while (_count > 0) {
    const int step = static_cast<int>(_count < uint64(INT_MAX) ? _count : uint64(INT_MAX));
    _file.Seek(step, 1);
    _count -= static_cast<uint64>(step);
  }
}

// The most pixels a PackBits row of that many bytes can give: every pair a
// run of 128.
uint64 MaxUnpackedPixels(uint _count)
{
  // Literal runs give less than one value per byte, and an odd byte left over yields nothing by
  // itself, so pairs set the bound: 5 bytes give at most 256 values.
  return uint64(_count / 2) * 128;
}

// The highest bit is the leftmost pixel; a set bit becomes 0 and a clear one 255. Source rows
// start on a whole byte: a width of 10 takes 2 bytes, and pixel 9 is bit 6 of the second.
// Destination rows have to be exactly _width bytes apart.
void LoadBitmapRows(const uint8* _bits, uint8* _pixels, int _width, int _height)
{
  const std::size_t row_bytes = (static_cast<std::size_t>(_width) + 7) / 8;
  for (int y = 0; y < _height; ++y) {
    const uint8* bits = _bits + row_bytes * y;
    uint8* row = _pixels + static_cast<std::size_t>(_width) * y;
    for (int x = 0; x < _width; ++x)
      row[x] = (bits[x >> 3] >> (7 - (x & 7)) & 1) ? 0 : 255;
  }
}

} // namespace

void ThrowPsdError(const ifs_file_c& _file, int _cause, const char* _message)
{
  throw file_error_c(_file.GetPath(), _cause, _message);
}

void RequirePsdBytes(const ifs_file_c& _file, uint64 _count)
{
  if (_file.GetRemaining() < _count)
    ThrowPsdError(_file, file_error_c::cause_unexpected_end_of_file);
}

uint16 ReadPsdWord(ifs_file_c& _file)
{
  // The swap relies on ReadWord taking the first byte as the low one: the file bytes 00 08 arrive
  // as 0x0800 and leave as 8.
  const uint16 value = _file.ReadWord();
  return static_cast<uint16>(value >> 8 | value << 8);
}

uint32 ReadPsdDword(ifs_file_c& _file)
{
  const uint32 value = _file.ReadDword();
  return (value >> 24) | (value >> 8 & 0xFF00) | (value << 8 & 0xFF0000) | (value << 24);
}

psd_header_t ReadPsdHeader(ifs_file_c& _file)
{
  // One check covers every read below: 4 + 2 + 6 + 2 + 4 + 4 + 2 + 2 bytes make 26.
  RequirePsdBytes(_file, psd_header_size);
  if (std::memcmp(_file.GetCurrent(), psd_signature, 4) != 0)
    ThrowPsdError(_file, file_error_c::cause_unknown_format);
  _file.Seek(4, 1);
  if (ReadPsdWord(_file) != 1)
    ThrowPsdError(_file, file_error_c::cause_unknown_format);
  _file.Seek(6, 1);
  psd_header_t header;
  header.channels = ReadPsdWord(_file);
  // Height comes before width in the file. Both stay unsigned until the range check, because an
  // early conversion to int could turn a huge side negative.
  const uint32 height = ReadPsdDword(_file);
  const uint32 width = ReadPsdDword(_file);
  header.depth = ReadPsdWord(_file);
  header.mode = ReadPsdWord(_file);
  if (header.depth != 1 && header.depth != 8)
    ThrowPsdError(_file, file_error_c::cause_invalid_data, "Unsupported color depth");
  if (header.mode > psd_mode_rgb)
    ThrowPsdError(_file, file_error_c::cause_invalid_data, "Unsupported color mode");
  if (width > uint32(INT_MAX) || height > uint32(INT_MAX))
    ThrowPsdError(_file, file_error_c::cause_invalid_data);
  header.width = static_cast<int>(width);
  header.height = static_cast<int>(height);
  return header;
}

void SkipPsdSection(ifs_file_c& _file)
{
  RequirePsdBytes(_file, 4);
  const uint32 length = ReadPsdDword(_file);
  RequirePsdBytes(_file, length);
  AdvancePsd(_file, length);
}

// Grayscale and indexed files become bgra as soon as they have a second channel, because that one
// is their alpha. RGB needs at least 3 channels, and from the fourth on it has alpha too.
format_e ChoosePsdFormat(int _channels, int _depth, int _mode)
{
  if (_mode == psd_mode_bitmap)
    return _depth == 1 && _channels == 1 ? format_e::grayscale : format_e::unspecified;
  if (_depth != 8 || _channels < 1)
    return format_e::unspecified;
  switch (_mode) {
    case psd_mode_grayscale:
      return _channels == 1 ? format_e::grayscale : format_e::bgra;
    case psd_mode_indexed:
      return _channels == 1 ? format_e::bgr : format_e::bgra;
    case psd_mode_rgb:
      if (_channels < 3)
        return format_e::unspecified;
      return _channels == 3 ? format_e::bgr : format_e::bgra;
    default:
      return format_e::unspecified;
  }
}

// Each control byte n is read as signed: 0 to 127 copies the next n + 1 bytes, -1 to -127 repeats
// the next byte 1 - n times, and -128 is skipped. The bytes FE 07 01 0A 0B give n = -2, so 7 three
// times, then n = 1, so 10 and 11: five values.
bool UnpackBits(const uint8* _compressed, uint _count, uint8* _destination, int _step, int _pixels)
{
  const uint8* in = _compressed;
  const uint8* const end = _compressed + _count;
  int produced = 0;
  // Decoding stops once the row is full, so spare compressed bytes at the end are ignored and the
  // row still succeeds.
  while (in < end && produced < _pixels) {
    const int n = static_cast<int8>(*in++);
    if (n == -128)
      continue;
    if (n < 0) {
      const int run = 1 - n;
      if (in == end || run > _pixels - produced)
        return false;
      const uint8 value = *in++;
      for (int i = 0; i < run; ++i, ++produced)
        _destination[static_cast<std::ptrdiff_t>(produced) * _step] = value;
    } else {
      const int run = n + 1;
      if (end - in < run || run > _pixels - produced)
        return false;
      for (int i = 0; i < run; ++i, ++produced)
        _destination[static_cast<std::ptrdiff_t>(produced) * _step] = *in++;
    }
  }
  return produced == _pixels;
}

void image_c::LoadPsd(ifs_file_c& _file)
{
  Release();
  const psd_header_t header = ReadPsdHeader(_file);
  const format_e target = ChoosePsdFormat(header.channels, header.depth, header.mode);
  if (target == format_e::unspecified)
    ThrowPsdError(_file, file_error_c::cause_invalid_data, "Unsupported color format");

  RequirePsdBytes(_file, 4);
  const uint32 mode_data_length = ReadPsdDword(_file);
  RequirePsdBytes(_file, mode_data_length);
  uint32 palette[256] = {};
  if (header.mode == psd_mode_indexed) {
    if (mode_data_length != palette_data_size)
      ThrowPsdError(_file, file_error_c::cause_invalid_data, "Invalid color mode data length");
    // The table is stored as three planes of 256 bytes, so entry i takes its parts from bytes i,
    // 256 + i and 512 + i.
    const uint8* planes = _file.GetCurrent();
    for (int i = 0; i < 256; ++i)
      palette[i] = bgra_c(planes[i], planes[256 + i], planes[512 + i]).GetValue();
  }
  // Runs for every mode: the data has to be passed even where it is not used, or the next section
  // length would be read from the wrong place.
  AdvancePsd(_file, mode_data_length);
  SkipPsdSection(_file);
  SkipPsdSection(_file);

  // A side of 0 gives no image to read into, and a size beyond the library's
  // limit could not be allocated: both are refused before any pixel.
  if (header.width == 0 || header.height == 0 ||
      GetPixelDataSize(header.width, header.height, target) > max_pixel_data_size)
    ThrowPsdError(_file, file_error_c::cause_invalid_data);

  RequirePsdBytes(_file, 2);
  const int compression = ReadPsdWord(_file);
  if (compression >= 2)
    ThrowPsdError(_file, file_error_c::cause_invalid_data, "Unsupported compression method");

  const int width = header.width;
  const int height = header.height;
  const int channels = header.channels;
  const uint64 rows = uint64(channels) * height;
  std::vector<uint32> row_counts;
  if (compression == 0) {
    // Bitmap rows are padded to whole bytes, so 10 by 4 pixels need 2 * 4 = 8 bytes; other modes
    // use one byte per pixel and channel.
    const uint64 needed = header.mode == psd_mode_bitmap ? (uint64(width) + 7) / 8 * height
                                                         : uint64(width) * height * channels;
    RequirePsdBytes(_file, needed);
  } else {
    // The table holds one 16-bit length for every row of every channel. Its presence is proved
    // first, so the resize below stays in proportion to the file.
    RequirePsdBytes(_file, rows * 2);
    if (header.mode == psd_mode_bitmap)
      ThrowPsdError(_file, file_error_c::cause_invalid_data, "Unsupported compression method");
    row_counts.resize(rows);
    uint64 total = 0;
    for (uint32& count : row_counts) {
      count = ReadPsdWord(_file);
      total += count;
    }
    RequirePsdBytes(_file, total);
    // A row too short to give a whole row would fail when decoded; failing
    // it now keeps a small file from allocating a huge image first.
    for (uint32 count : row_counts)
      if (MaxUnpackedPixels(count) < uint64(width))
        ThrowPsdError(_file, file_error_c::cause_unexpected_end_of_file);
  }

  Create(width, height, target);
  try {
    // Bytes that no channel writes need a defined value, such as the fourth byte of each pixel in
    // an RGB file of 3 channels.
    std::memset(data, 0, GetDataSize());
    const std::size_t pitch = static_cast<std::size_t>(GetPitch());
    if (compression == 0) {
      const uint8* source = _file.GetCurrent();
      if (header.mode == psd_mode_bitmap) {
        LoadBitmapRows(source, data, width, height);
        AdvancePsd(_file, (uint64(width) + 7) / 8 * height);
        return;
      }
      // The source pointer runs on from one channel into the next; the read position follows
      // afterwards in one move.
      for (int channel = 0; channel < channels; ++channel) {
        const channel_target_t channel_target = GetChannelTarget(header.mode, channels, channel);
        for (int y = 0; y < height; ++y, source += width)
          PlaceRow(channel_target, source, data + pitch * y, width, palette);
      }
      AdvancePsd(_file, uint64(width) * height * channels);
      return;
    }
    std::vector<uint8> row_buffer(static_cast<std::size_t>(width));
    // Counts on through all channels, matching the order of the length table: with a height of
    // 100, row 5 of channel 2 uses entry 205.
    std::size_t row_index = 0;
    for (int channel = 0; channel < channels; ++channel) {
      const channel_target_t channel_target = GetChannelTarget(header.mode, channels, channel);
      for (int y = 0; y < height; ++y, ++row_index) {
        const uint count = row_counts[row_index];
        if (!UnpackRow(channel_target, _file.GetCurrent(), count, data + pitch * y, width, palette, row_buffer))
          ThrowPsdError(_file, file_error_c::cause_unexpected_end_of_file);
        // Moves by the stored length and not by what UnpackBits used, so ignored spare bytes do
        // not shift the next row.
        AdvancePsd(_file, count);
      }
    }
  } catch (...) {
    Release();
    throw;
  }
}

void image_c::SavePsd(ofs_file_c& _file) const
{
  if (!IsValid())
    return;
  std::unique_ptr<image_c> converted;
  const image_c* source = this;
  if (format == format_e::alpha) {
    // The pixel conversions have no way from alpha to colour; a PSD document
    // keeps it as the alpha channel of black RGB.
    converted = std::make_unique<image_c>(width, height, format_e::bgra);
    for (int y = 0; y < height; ++y) {
      const uint8* values = data + static_cast<std::size_t>(GetPitch()) * y;
      uint8* pixels = converted->GetData() + static_cast<std::size_t>(converted->GetPitch()) * y;
      for (int x = 0; x < width; ++x) {
        const uint32 pixel = bgra_c(0, 0, 0, values[x]).GetValue();
        std::memcpy(pixels + x * 4, &pixel, 4);
      }
    }
    source = converted.get();
  } else if (format != format_e::grayscale && format != format_e::bgr && format != format_e::bgra) {
    converted = std::make_unique<image_c>(*this, HasAlphaChannel() ? format_e::bgra : format_e::bgr);
    source = converted.get();
  }
  // Only grayscale, bgr and bgra are left here. Both colour formats take 4 bytes per pixel in
  // memory; bgr leaves the fourth out of the file.
  const format_e source_format = source->GetFormat();
  const int channels = source_format == format_e::grayscale ? 1 : source_format == format_e::bgr ? 3 : 4;
  const int width = source->GetWidth();
  const int height = source->GetHeight();

  auto write_word = [&](uint16 _value) { _file.WriteWord(static_cast<uint16>(_value >> 8 | _value << 8)); };
  auto write_dword = [&](uint32 _value) {
    _file.WriteDword((_value >> 24) | (_value >> 8 & 0xFF00) | (_value << 8 & 0xFF0000) | (_value << 24));
  };
  _file.Write(psd_signature, 4);
  write_word(1); // version
  for (int i = 0; i < 3; ++i)
    write_word(0);
  write_word(static_cast<uint16>(channels));
  write_dword(static_cast<uint32>(height));
  write_dword(static_cast<uint32>(width));
  write_word(8);
  write_word(channels == 1 ? psd_mode_grayscale : psd_mode_rgb);
  write_dword(0); // colour mode data
  write_dword(0); // image resources
  write_dword(8); // layer and mask information: two empty lengths
  write_dword(0);
  write_dword(0);
  write_word(0); // raw data

  const std::size_t plane_size = static_cast<std::size_t>(width) * height;
  // The planes are written through a pointer and not with Write, so the position is first moved
  // past their whole size and back, and the pointer is fetched only after that.
  const uint start = _file.GetPosition();
  _file.Seek(static_cast<int>(plane_size * channels), 1);
  _file.Seek(static_cast<int>(start), 0);
  uint8* planes = _file.GetCurrent();
  const uint8* pixels = source->GetData();
  const std::size_t pitch = static_cast<std::size_t>(source->GetPitch());
  if (channels == 1) {
    for (int y = 0; y < height; ++y)
      std::memcpy(planes + static_cast<std::size_t>(width) * y, pixels + pitch * y, static_cast<std::size_t>(width));
  } else {
    // Planes in the file's order red, green, blue, alpha: bytes 2, 1, 0, 3.
    constexpr int byte_of_plane[4] = {2, 1, 0, 3};
    for (int plane = 0; plane < channels; ++plane) {
      uint8* out = planes + plane_size * plane;
      for (int y = 0; y < height; ++y) {
        const uint8* row = pixels + pitch * y + byte_of_plane[plane];
        for (int x = 0; x < width; ++x)
          *out++ = row[x * 4];
      }
    }
  }
  // Writing through the pointer does not move the file position, so it is set behind the last
  // plane here.
  _file.Seek(static_cast<int>(start + plane_size * channels), 0);
}
