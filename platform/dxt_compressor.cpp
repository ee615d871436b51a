#include "platform/dxt_compressor.h"

#include <squish.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

dxt_compressor_c* installed_compressor = nullptr;

// The squish flags of a block format, 0 for a code it does not know.
int SquishFlags(dxt_texture_format_e _format)
{
  switch (_format) {
    case dxt_texture_format_e::dxt1:
    case dxt_texture_format_e::dxt1_alpha:
      return squish::kDxt1;
    case dxt_texture_format_e::dxt3:
      return squish::kDxt3;
    case dxt_texture_format_e::dxt5:
      return squish::kDxt5;
  }
  return 0;
}

// One level and where its blocks go.
struct level_t {
  const uint8* pixels;
  int width, height, pitch;
  uint64 block_columns;
  uint64 block_bytes;
  bool opaque;
  int flags;
  uint8* blocks;
};

// Compresses the block rows [_first, _end). Each block is gathered in
// libsquish's order (red first); pixels beyond the level's edge repeat its
// last row and column, so a 1x1 or 2x2 level fills its block without
// anything being read past the source.
void CompressRows(const level_t& _level, uint64 _first, uint64 _end)
{
  uint8 rgba[64];
  for (uint64 block_y = _first; block_y < _end; ++block_y) {
    const uint8* rows[4];
    for (int y = 0; y < 4; ++y)
      rows[y] = _level.pixels + std::min<uint64>(block_y * 4 + y, uint64(_level.height) - 1) * uint64(_level.pitch);
    uint8* target = _level.blocks + block_y * _level.block_columns * _level.block_bytes;
    for (uint64 block_x = 0; block_x < _level.block_columns; ++block_x, target += _level.block_bytes) {
      uint8* out = rgba;
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x, out += 4) {
          const uint8* pixel = rows[y] + std::min<uint64>(block_x * 4 + x, uint64(_level.width) - 1) * 4;
          out[0] = pixel[2];
          out[1] = pixel[1];
          out[2] = pixel[0];
          out[3] = _level.opaque ? 255 : pixel[3];
        }
      squish::Compress(rgba, target, _level.flags);
    }
  }
}

// Below this many blocks a level is compressed on the calling thread: the
// threads would cost more than they save.
constexpr uint64 blocks_per_thread = 2048;

// The helpers that share large levels with the calling thread. They are
// made with the first such level and kept, asleep on a condition variable
// between levels (they never spin): starting threads for every level cost
// a fifth of a 512 x 512 level here. Rows are handed out one at a time, so
// a helper that starts late or is slowed by other work takes fewer.
class compress_crew_c {
public:
  ~compress_crew_c()
  {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
    }
    wake.notify_all();
    for (std::thread& helper : helpers)
      helper.join();
  }

  void Compress(const level_t& _level, uint64 _block_rows, uint64 _helpers)
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (helpers.size() < _helpers) {
      try {
        helpers.emplace_back(&compress_crew_c::Work, this);
      } catch (const std::system_error&) {
        // No thread to be had: those there are, or this one alone, do it.
        break;
      }
    }
    level = &_level;
    rows = _block_rows;
    next_row.store(0);
    working = helpers.size();
    ++generation;
    lock.unlock();
    wake.notify_all();
    CompressShare();
    lock.lock();
    finished.wait(lock, [this] { return working == 0; });
    level = nullptr;
  }

private:
  void CompressShare()
  {
    for (uint64 row = next_row.fetch_add(1); row < rows; row = next_row.fetch_add(1))
      CompressRows(*level, row, row + 1);
  }

  void Work()
  {
    uint64 seen = 0;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return stopping || generation != seen; });
      if (stopping)
        return;
      seen = generation;
      lock.unlock();
      CompressShare();
      lock.lock();
      if (--working == 0)
        finished.notify_one();
    }
  }

  std::mutex mutex;
  std::condition_variable wake, finished;
  std::vector<std::thread> helpers;
  const level_t* level = nullptr;
  uint64 rows = 0;
  std::atomic<uint64> next_row{0};
  uint64 working = 0;
  uint64 generation = 0;
  bool stopping = false;
};

void CompressRowsInParallel(const level_t& _level, uint64 _block_rows)
{
  const uint64 blocks = _level.block_columns * _block_rows;
  const uint64 cores = std::max(1u, std::thread::hardware_concurrency());
  const uint64 parts = std::min({cores, blocks / blocks_per_thread, _block_rows});
  if (parts <= 1) {
    CompressRows(_level, 0, _block_rows);
    return;
  }
  static compress_crew_c crew;
  crew.Compress(_level, _block_rows, parts - 1);
}

} // namespace

dxt_compressor_c& dxt_compressor_c::GetCurrent()
{
  static squish_dxt_compressor_c squish_compressor;
  return installed_compressor ? *installed_compressor : squish_compressor;
}

void dxt_compressor_c::SetCurrent(dxt_compressor_c* _compressor)
{
  installed_compressor = _compressor;
}

int squish_dxt_compressor_c::Compress(const void* _pixels, int _width, int _height, int _pitch,
                                      const dxt_compress_options_t& _options, int _bytes_per_pixel,
                                      dxt_level_callback_t _callback)
{
  const int format_flags = SquishFlags(_options.texture_format);
  if (!_pixels || !_callback || format_flags == 0 || _width <= 0 || _height <= 0 || _bytes_per_pixel != 4 ||
      static_cast<int64>(_pitch) < static_cast<int64>(_width) * 4 || _options.rescale ||
      _options.texture_type != dxt_texture_type_e::texture_2d)
    return -1;

  const uint64 block_columns = (static_cast<uint64>(_width) + 3) / 4;
  const uint64 block_rows = (static_cast<uint64>(_height) + 3) / 4;
  const uint64 block_bytes = format_flags == squish::kDxt1 ? 8 : 16;
  if (block_columns * block_rows * block_bytes > static_cast<uint64>(INT32_MAX))
    return -1;

  level_t level;
  level.pixels = static_cast<const uint8*>(_pixels);
  level.width = _width;
  level.height = _height;
  level.pitch = _pitch;
  level.block_columns = block_columns;
  level.block_bytes = block_bytes;
  // A plain DXT1 level has no transparent pixels, and a source without alpha
  // must not turn its zero fourth byte into transparency.
  level.opaque = _options.opaque_source || _options.texture_format == dxt_texture_format_e::dxt1;
  // libsquish's cluster fit, as its image loop uses by default.
  level.flags = format_flags | squish::kColourClusterFit;

  std::vector<uint8> blocks(static_cast<std::size_t>(block_columns * block_rows * block_bytes));
  level.blocks = blocks.data();
  CompressRowsInParallel(level, block_rows);

  const dxt_level_info_t info = {_width, _height, 0};
  return _callback(blocks.data(), &info, blocks.size());
}
