#pragma once

#include "foundation/types.h"

// Block compression of one BGR or BGRA level into DXT1, DXT3 or DXT5 blocks.
// The image library hands a level over with an options record and receives
// the blocks through a level callback, exactly once per call. The real back
// end is libsquish; tests install a recording fake.

// What kind of texture the level belongs to. Only plain two-dimensional
// textures are compressed; the other kinds are refused.
enum class dxt_texture_type_e : uint16 {
  texture_2d = 80,
  cube_map = 81,
  volume_texture = 83,
};

// The block format to produce.
enum class dxt_texture_format_e : uint16 {
  dxt1 = 10,       // DXT1, every pixel opaque
  dxt1_alpha = 11, // DXT1 with one-bit transparency
  dxt3 = 12,
  dxt5 = 13,
};

struct dxt_compress_options_t {
  // The compressor never resizes the level: the blocks cover exactly the
  // width and height it was given.
  bool rescale = false;
  // The source's fourth byte carries no alpha: every pixel counts as opaque.
  bool opaque_source = false;
  dxt_texture_type_e texture_type = dxt_texture_type_e::texture_2d;
  dxt_texture_format_e texture_format = dxt_texture_format_e::dxt1;
};

// Describes the level whose blocks a callback receives.
struct dxt_level_info_t {
  int width;
  int height;
  int level; // always 0: one level per call
};

// Receives the level's blocks (rows of 4x4 blocks, left to right, top to
// bottom) and their byte count; returns 0 to accept them.
using dxt_level_callback_t = int (*)(const void* _blocks, const dxt_level_info_t* _info, uint64 _size);

class dxt_compressor_c {
public:
  virtual ~dxt_compressor_c() = default;

  // Compresses the _width x _height pixels at _pixels (rows _pitch bytes
  // apart, _bytes_per_pixel bytes each, blue first) and hands the blocks to
  // _callback once. Levels smaller than a block are padded by repeating their
  // edge pixels; nothing outside the level is read. Returns 0 on success, a
  // negative value for a request it refuses (nothing is handed over then), or
  // the callback's non-zero result.
  virtual int Compress(const void* _pixels, int _width, int _height, int _pitch,
                       const dxt_compress_options_t& _options, int _bytes_per_pixel,
                       dxt_level_callback_t _callback) = 0;

  // The compressor the image library uses: libsquish unless a test
  // installed another one with SetCurrent (null restores libsquish).
  static dxt_compressor_c& GetCurrent();
  static void SetCurrent(dxt_compressor_c* _compressor);
};

// The back end over libsquish, a block at a time: libsquish's own image
// loop runs on OpenMP, whose idle workers spin on the cores for a while
// after every level (most of the CPU time of a mission's start went to
// them). Large levels are shared among threads of our own, which sleep
// between levels.
class squish_dxt_compressor_c : public dxt_compressor_c {
public:
  int Compress(const void* _pixels, int _width, int _height, int _pitch,
               const dxt_compress_options_t& _options, int _bytes_per_pixel,
               dxt_level_callback_t _callback) override;
};
