#pragma once

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "foundation/string.h"
#include "foundation/types.h"
#include "platform/clock.h"

// One timed block of the frame, named by its label.
struct profiler_block_t {
  // Order of first use; the report's first table is sorted by it.
  uint32 id = std::numeric_limits<uint32>::max();
  string_c label;
  // Clock counts spent inside the block during the frame running now.
  int64 frame_counts = 0;
  // Nesting depth when first opened; level-1 blocks are the frame's
  // top-level blocks.
  int level = 0;
  // The enclosing block's index when first opened, -1 for none.
  int parent = -1;
  // Frames in which the block ran; the average is taken over them.
  uint32 frames = 0;
  bool ran_this_frame = false;
  // Shares of a frame, in percent.
  float minimum = 100.0f;
  float maximum = 0.0f;
  float average = 0.0f;
  int calls = 0;
};

// Collects timing blocks of the frame (label, nesting level, calls, the
// share of the frame each took) and writes them as a text report.
//
// A frame runs from BeginFrame to EndFrame; blocks open and close inside it
// and may nest. A block's share of a frame is the time spent in it during
// that frame over the frame's whole time.
class profiler_c {
public:
  explicit profiler_c(clock_c& _clock = clock_c::System());

  // Deletes every block; the counters restart and the profiler is enabled.
  void Reset();
  // While disabled, frames and blocks are not measured.
  void Enable(bool _enabled) { enabled = _enabled; }
  bool IsEnabled() const { return enabled; }

  void BeginFrame();
  // Blocks still open end with the frame.
  void EndFrame();
  void BeginBlock(const char* _label);
  // Closes the innermost open block; nothing when none is open.
  void EndBlock();

  const std::vector<profiler_block_t>& GetBlocks() const { return blocks; }
  uint32 GetFrameCount() const { return frame_count; }

  // The report: every block in order of first use, then the level-1 blocks
  // by average share, largest first.
  std::string FormatReport() const;
  // Writes the report to "profiler.txt" through the file shell's writers.
  void WriteReport() const;

private:
  struct open_block_t {
    int index;
    int64 start;
  };

  int64 ReadClock();

  clock_c& clock;
  std::vector<profiler_block_t> blocks;
  std::map<std::string, int> index;
  std::vector<open_block_t> open_blocks;
  // Blocks created so far (the next id) and frames measured.
  uint32 block_count = 0;
  uint32 frame_count = 0;
  bool enabled = true;
  bool frame_open = false;
  int64 frame_start = 0;
};
