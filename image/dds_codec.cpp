/*
 * Reads and writes DDS files for single images and for textures with mipmaps and cube faces.
 * Loading goes through ReadDdsHeader, which validates the header and leaves the file at the first
 * pixel; the caller then creates its image or texture and ReadDdsPixels fills one level per call,
 * in file order. Saving mirrors this with one WriteDdsHeader and a WriteDdsPixels per level. Both
 * directions share the pixel_formats table and the row padding of GetRowBytes, so a change to
 * either affects loading and saving alike.
 */
#include "image/dds_codec.h"

#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "image/codec_support.h"
#include "image/image.h"
#include "image/texture_image.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Puts the first character in the lowest byte, so "DXT1" becomes 0x31545844. The array of 5 counts
// the terminating null, so a code of another length does not compile.
constexpr uint32 MakeFourCc(const char (&_code)[5])
{
  return uint32(uint8(_code[0])) | uint32(uint8(_code[1])) << 8 | uint32(uint8(_code[2])) << 16 |
         uint32(uint8(_code[3])) << 24;
}

constexpr uint32 header_size = 124;
constexpr uint32 pixel_format_size = 32;
// The 4 bytes are the "DDS " signature, which the header's own size field does not count.
constexpr uint32 file_header_bytes = 4 + header_size;

// Header flags.
constexpr uint32 flags_required = 0x1007; // caps, height, width, pixel format
constexpr uint32 flag_pitch = 0x8;
constexpr uint32 flag_mipmap_count = 0x20000;
constexpr uint32 flag_linear_size = 0x80000;
// Caps.
constexpr uint32 caps_complex = 0x8;
constexpr uint32 caps_texture = 0x1000;
constexpr uint32 caps_mipmap = 0x400000;
// Caps 2.
constexpr uint32 caps2_cubemap = 0x200;
constexpr uint32 caps2_all_faces = 0xFC00;
// Pixel-format flags.
constexpr uint32 pf_alpha = 0x2;
constexpr uint32 pf_four_cc = 0x4;
constexpr uint32 pf_rgb = 0x40;
constexpr uint32 pf_rgba = 0x41;
constexpr uint32 pf_luminance = 0x20000;
constexpr uint32 pf_bump_dudv = 0x80000;

constexpr const char* unsupported_structure = "Unsupported file structure";
constexpr const char* unsupported_color_format = "Unsupported color format";
constexpr const char* unsupported_texture_format = "Unsupported texture format";

// One row of the pixel-format table: how each library format is stored.
struct dds_pixel_format_t {
  format_e format;
  uint32 flags;
  uint32 bit_count;
  uint32 masks[4]; // red, green, blue, alpha
  uint32 four_cc;
};

// Loading searches this table by flags, code, bit count and masks, saving by format. A format
// needs its row here to work in either direction.
constexpr dds_pixel_format_t pixel_formats[] = {
  {format_e::grayscale, pf_luminance, 8, {0xFF, 0, 0, 0}, 0},
  {format_e::alpha, pf_alpha, 8, {0, 0, 0, 0xFF}, 0},
  {format_e::bgr, pf_rgb, 32, {0xFF0000, 0xFF00, 0xFF, 0}, 0},
  {format_e::bgra, pf_rgba, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0},
  {format_e::bgr_565, pf_rgb, 16, {0xF800, 0x7E0, 0x1F, 0}, 0},
  {format_e::bgr_555, pf_rgb, 16, {0x7C00, 0x3E0, 0x1F, 0}, 0},
  {format_e::bgra_5551, pf_rgba, 16, {0x7C00, 0x3E0, 0x1F, 0x8000}, 0},
  {format_e::bgr_444, pf_rgb, 16, {0xF00, 0xF0, 0xF, 0}, 0},
  {format_e::bgra_4444, pf_rgba, 16, {0xF00, 0xF0, 0xF, 0xF000}, 0},
  {format_e::dxt1, pf_four_cc, 0, {0, 0, 0, 0}, MakeFourCc("DXT1")},
  {format_e::dxt3, pf_four_cc, 0, {0, 0, 0, 0}, MakeFourCc("DXT3")},
  {format_e::dxt5, pf_four_cc, 0, {0, 0, 0, 0}, MakeFourCc("DXT5")},
  {format_e::uv, pf_bump_dudv, 16, {0xFF, 0xFF00, 0, 0}, 0},
};

// The format must have a row in pixel_formats, because the search result is dereferenced directly.
const dds_pixel_format_t& GetPixelFormat(format_e _format)
{
  return *std::find_if(std::begin(pixel_formats), std::end(pixel_formats),
                       [&](const dds_pixel_format_t& _row) { return _row.format == _format; });
}

// How many of the masks (red, green, blue, alpha) a row of these flags is
// told apart by.
int GetComparedMaskCount(uint32 _flags)
{
  // The flags are compared as whole values, not bit by bit. Alpha and four-character-code rows
  // fall to the default: the first is told by flags and bit count, the second by its code.
  switch (_flags) {
    case pf_rgb:
      return 3;
    case pf_rgba:
      return 4;
    case pf_luminance:
      return 1;
    case pf_bump_dudv:
      return 2;
    default:
      return 0;
  }
}

// The row the flags select exactly, or null. Beside the masks the bit count
// must be the row's (24 also for bgr): rows are copied at the row's width, so
// a 32-bit count on a 16-bit format would overrun the image.
const dds_pixel_format_t* FindPixelFormat(uint32 _flags, uint32 _four_cc, uint32 _bit_count, const uint32* _masks)
{
  const int compared = GetComparedMaskCount(_flags);
  for (const dds_pixel_format_t& row : pixel_formats) {
    if (row.flags != _flags)
      continue;
    // Compressed rows are decided by the code alone; whatever bit count and masks the file gives
    // are ignored.
    if (_flags == pf_four_cc) {
      if (row.four_cc == _four_cc)
        return &row;
      continue;
    }
    // The bgr masks are the same at 24 and 32 bits, so one row serves both. The caller must keep
    // the file's bit count to know how wide the stored pixels are.
    const bool bits_match = row.bit_count == _bit_count || (row.format == format_e::bgr && _bit_count == 24);
    if (bits_match && std::equal(_masks, _masks + compared, row.masks))
      return &row;
  }
  return nullptr;
}

// Rounds a row up to a multiple of 4 bytes: 5 pixels of 16 bits take 10 bytes and are stored as
// 12. The product is formed in 64 bits so that large widths do not overflow.
uint64 GetRowBytes(int _width, int _bit_count)
{
  return (static_cast<uint64>(_width) * static_cast<uint64>(_bit_count) / 8 + 3) & ~uint64(3);
}

} // namespace

// Size of a level as stored in the file, which can differ from its size in memory: a 4 x 2 bgr
// level at 24 bits takes 24 bytes here but 32 once widened. Compressed formats ignore the bit
// count.
uint64 GetDdsLevelSize(int _width, int _height, format_e _format, int _bit_count)
{
  if (IsCompressed(_format))
    return GetPixelDataSize(_width, _height, _format);
  return GetRowBytes(_width, _bit_count) * static_cast<uint64>(std::max(_height, 0));
}

dds_header_t ReadDdsHeader(ifs_file_c& _file)
{
  // Covers both the signature and the copy of the header fields below.
  if (_file.GetRemaining() < file_header_bytes)
    ThrowFileError(_file, file_error_c::cause_unexpected_end_of_file);
  if (std::memcmp(_file.GetCurrent(), "DDS ", 4) != 0)
    ThrowFileError(_file, file_error_c::cause_unknown_format);
  uint32 fields[header_size / 4];
  std::memcpy(fields, _file.GetCurrent() + 4, header_size);
  const uint32 size = fields[0];
  const uint32 flags = fields[1];
  const uint32 height = fields[2];
  const uint32 width = fields[3];
  const uint32 mipmap_count = fields[6];
  const uint32 pf_size = fields[18];
  const uint32 pf_flags = fields[19];
  const uint32 four_cc = fields[20];
  const uint32 bit_count = fields[21];
  const uint32* masks = &fields[22];
  const uint32 caps = fields[26];
  const uint32 caps2 = fields[27];

  // Does not return, since ThrowFileError is [[noreturn]]. The code after each call relies on
  // that, such as the use of pixel_format after its null check.
  const auto refuse = [&](const char* _message = nullptr) {
    ThrowFileError(_file, file_error_c::cause_invalid_data, _message);
  };
  // The pitch or linear size in fields[4] is not consulted; level sizes are computed from the
  // sides, format and bit count instead.
  if (size != header_size || (flags & flags_required) != flags_required || pf_size != pixel_format_size ||
      (caps & caps_texture) == 0)
    refuse();
  // Sides of 0 or beyond an int describe no image: refused before anything
  // is computed from them.
  if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF)
    refuse();

  dds_header_t header;
  header.width = static_cast<int>(width);
  header.height = static_cast<int>(height);
  const bool power_of_two = IsPowerOfTwo(header.width) && IsPowerOfTwo(header.height);
  if ((pf_flags & pf_four_cc) != 0 && !power_of_two)
    refuse();

  header.mipmapped = (caps & caps_mipmap) != 0;
  // The caps decide whether there is a chain. Without caps_mipmap the mipmap count is ignored and
  // the file is treated as having one level.
  if (header.mipmapped) {
    if ((caps & caps_complex) == 0 || !power_of_two)
      refuse();
    // Only a complete chain is accepted, which lets texture_image_c::LoadDds compute the level
    // count from the sides instead of carrying it in the header struct.
    if ((flags & flag_mipmap_count) == 0 ||
        mipmap_count != static_cast<uint32>(GetMipmapChainLength(header.width, header.height)))
      refuse(unsupported_structure);
  }

  header.cubic = (caps2 & caps2_cubemap) != 0;
  if (header.cubic) {
    if ((caps2 & caps2_all_faces) != caps2_all_faces)
      refuse(unsupported_structure);
    if (width != height)
      refuse();
  }

  const dds_pixel_format_t* pixel_format = FindPixelFormat(pf_flags, four_cc, bit_count, masks);
  if (!pixel_format)
    refuse(unsupported_color_format);
  header.format = pixel_format->format;
  // The file's own count is kept, so 24 survives for a bgr image and later tells ReadDdsPixels to
  // widen.
  header.bit_count = IsCompressed(header.format) ? 0 : static_cast<int>(bit_count);
  CheckImageSize(_file, header.width, header.height, header.format);

  _file.Seek(file_header_bytes, 1);
  return header;
}

// Fills one existing level from the current position and moves past it, so consecutive calls read
// consecutive levels. The image must already have the header's format, and its rows must follow
// each other without a gap.
void ReadDdsPixels(image_c& _image, ifs_file_c& _file, int _bit_count)
{
  const int width = _image.GetWidth();
  const int height = _image.GetHeight();
  const format_e format = _image.GetFormat();
  // The one case where file and memory pixels differ in size: 3 bytes are read and 4 written.
  const bool widened = format == format_e::bgr && _bit_count == 24;
  if (!_image.IsValid() || _image.GetModulo() != 0 ||
      (!_image.IsCompressed() && _bit_count != _image.GetBitsPerPixel() && !widened))
    ThrowFileError(_file, file_error_c::cause_invalid_data);
  const uint64 level_size = GetDdsLevelSize(width, height, format, _bit_count);
  if (level_size > _file.GetRemaining())
    ThrowFileError(_file, file_error_c::cause_unexpected_end_of_file);

  const uint8* source = _file.GetCurrent();
  uint8* destination = _image.GetData();
  const std::size_t row_bytes = static_cast<std::size_t>(GetRowBytes(width, _bit_count));
  const std::size_t pixel_bytes = static_cast<std::size_t>(width) * _bit_count / 8;
  const std::size_t pitch = static_cast<std::size_t>(_image.GetPitch());
  // A single copy works only when the file rows carry no padding. Three 16-bit pixels are 6 bytes
  // stored as 8, so such an image goes row by row, dropping the last 2 bytes of each.
  if (_image.IsCompressed() || (!widened && row_bytes == pixel_bytes)) {
    std::memcpy(destination, source, level_size);
  } else {
    for (int y = 0; y < height; ++y, source += row_bytes, destination += pitch) {
      if (widened) {
        for (int x = 0; x < width; ++x) {
          destination[x * 4 + 0] = source[x * 3 + 0];
          destination[x * 4 + 1] = source[x * 3 + 1];
          destination[x * 4 + 2] = source[x * 3 + 2];
          destination[x * 4 + 3] = 0;
        }
      } else {
        std::memcpy(destination, source, pixel_bytes);
      }
    }
  }
  _file.Seek(static_cast<int>(level_size), 1);
}

// Describes the whole file from its top level: _image gives sides and format, _level_count and
// _cubic the structure. The fields must be written in exactly this order, since ReadDdsHeader
// finds them by index.
void WriteDdsHeader(const image_c& _image, int _level_count, ofs_file_c& _file, bool _cubic)
{
  const format_e format = _image.GetFormat();
  const dds_pixel_format_t& pixel_format = GetPixelFormat(format);
  const int width = _image.GetWidth();
  const int height = _image.GetHeight();
  const bool compressed = _image.IsCompressed();
  // A texture with a single level is written like a plain one, without mipmap flags or count.
  const bool chain = _level_count > 1;

  uint32 flags = flags_required | (compressed ? flag_linear_size : flag_pitch);
  if (chain)
    flags |= flag_mipmap_count;
  uint64 pitch;
  // Bytes of the top level, counted in 4 x 4 blocks with at least one per side: 16 x 8 in dxt1
  // gives 8 * 4 * 2 = 64.
  if (compressed)
    pitch = uint64(format == format_e::dxt1 ? 8 : 16) * std::max(1, width / 4) * std::max(1, height / 4);
  else
    pitch = GetRowBytes(width, _image.GetBitsPerPixel());
  uint32 caps = caps_texture;
  // The chain already brings caps_complex, so a cube map needs the branch below only when it has
  // no mipmaps.
  if (chain)
    caps = caps_texture | caps_mipmap | caps_complex;
  else if (_cubic)
    caps = caps_texture | caps_complex;

  _file.Write("DDS ", 4);
  _file.WriteDword(header_size);
  _file.WriteDword(flags);
  _file.WriteDword(static_cast<uint32>(height));
  _file.WriteDword(static_cast<uint32>(width));
  _file.WriteDword(static_cast<uint32>(pitch));
  _file.WriteDword(0); // depth
  _file.WriteDword(chain ? static_cast<uint32>(_level_count) : 0);
  for (int reserved = 0; reserved < 11; ++reserved)
    _file.WriteDword(0);
  _file.WriteDword(pixel_format_size);
  _file.WriteDword(pixel_format.flags);
  _file.WriteDword(pixel_format.four_cc);
  _file.WriteDword(pixel_format.bit_count);
  for (uint32 mask : pixel_format.masks)
    _file.WriteDword(mask);
  _file.WriteDword(caps);
  _file.WriteDword(_cubic ? caps2_cubemap | caps2_all_faces : 0);
  for (int reserved = 0; reserved < 3; ++reserved)
    _file.WriteDword(0);
}

// Writes one level in the layout ReadDdsPixels expects, with uncompressed rows padded to 4 bytes.
void WriteDdsPixels(const image_c& _image, ofs_file_c& _file)
{
  const uint8* source = _image.GetData();
  if (_image.IsCompressed()) {
    _file.Write(source, _image.GetDataSize());
    return;
  }
  const int bits = _image.GetBitsPerPixel();
  const uint64 row_bytes = GetRowBytes(_image.GetWidth(), bits);
  const uint pixel_bytes = static_cast<uint>(static_cast<uint64>(_image.GetWidth()) * bits / 8);
  // Without padding in the file or a gap between rows in memory, the pixel data can go out in one
  // piece.
  if (row_bytes == pixel_bytes && _image.GetModulo() == 0) {
    _file.Write(source, _image.GetDataSize());
    return;
  }
  static constexpr uint8 padding[4] = {};
  const std::size_t pitch = static_cast<std::size_t>(_image.GetPitch());
  for (int y = 0; y < _image.GetHeight(); ++y, source += pitch) {
    _file.Write(source, pixel_bytes);
    // Writes 0 to 3 bytes; three 8-bit pixels, for example, need 1.
    _file.Write(padding, static_cast<uint>(row_bytes - pixel_bytes));
  }
}

// Loads the top level only. For a mipmapped file the smaller levels stay unread, and the position
// ends just after the first level.
void image_c::LoadDds(ifs_file_c& _file)
{
  Release();
  try {
    const dds_header_t header = ReadDdsHeader(_file);
    if (header.cubic)
      ThrowFileError(_file, file_error_c::cause_invalid_data, unsupported_texture_format);
    // Nothing is allocated for a level the file cannot hold.
    if (GetDdsLevelSize(header.width, header.height, header.format, header.bit_count) > _file.GetRemaining())
      ThrowFileError(_file, file_error_c::cause_unexpected_end_of_file);
    Create(header.width, header.height, header.format);
    ReadDdsPixels(*this, _file, header.bit_count);
  } catch (...) {
    Release();
    throw;
  }
}

void image_c::SaveDds(ofs_file_c& _file) const
{
  if (!IsValid())
    return;
  WriteDdsHeader(*this, 1, _file, false);
  WriteDdsPixels(*this, _file);
}

// Adds up every level of every face before creating the texture, so a file that is too short is
// refused without allocating. A failure at any point leaves the texture cleared.
void texture_image_c::LoadDds(ifs_file_c& _file)
{
  Clear();
  try {
    const dds_header_t header = ReadDdsHeader(_file);
    const int level_count = header.mipmapped ? GetMipmapChainLength(header.width, header.height) : 1;
    uint64 total = 0;
    int level_width = header.width;
    int level_height = header.height;
    for (int level = 0; level < level_count; ++level) {
      total += GetDdsLevelSize(level_width, level_height, header.format, header.bit_count);
      level_width = GetNextMipmapSide(level_width);
      level_height = GetNextMipmapSide(level_height);
    }
    if (header.cubic)
      total *= max_face_count;
    if (total > _file.GetRemaining())
      ThrowFileError(_file, file_error_c::cause_unexpected_end_of_file);

    Create(header.width, header.height, header.format, header.mipmapped, header.cubic);
    // The file holds all levels of one face, largest first, before the next face begins, so the
    // faces must be the outer loop.
    for (int face = 0; face < GetFaceCount(); ++face)
      for (image_c& level : faces[face])
        ReadDdsPixels(level, _file, header.bit_count);
  } catch (...) {
    Clear();
    throw;
  }
}

void texture_image_c::SaveDds(ofs_file_c& _file) const
{
  if (!IsValid())
    return;
  // The header is taken from level 0 of face 0 and stands for all faces; the loops then follow the
  // same face and level order as LoadDds.
  WriteDdsHeader(GetImage(0, 0), GetMipmapCount(), _file, IsCubic());
  for (int face = 0; face < GetFaceCount(); ++face)
    for (const image_c& level : faces[face])
      WriteDdsPixels(level, _file);
}
