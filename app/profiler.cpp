/*
 * Measures how large a share of each frame its labelled blocks take, and formats the totals as
 * text. Opening a block pushes its index and start time on a stack, and closing it adds the
 * elapsed counts to the block. The end of the frame turns those counts into percentages and folds
 * them into the minimum, maximum and average. Blocks are found again by label, so their figures
 * build up over frames until a reset.
 */
#include "app/profiler.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "foundation/ofs_file.h"

namespace {

void AppendFormat(std::string& _out, const char* _format, ...) __attribute__((format(printf, 2, 3)));

// Formats in two passes: the first only measures the length, the second writes into the grown
// string. A failed or empty format appends nothing.
void AppendFormat(std::string& _out, const char* _format, ...)
{
  va_list arguments;
  va_start(arguments, _format);
  va_list copy;
  // Each pass uses up its argument list, so the measuring pass gets a copy.
  va_copy(copy, arguments);
  const int length = std::vsnprintf(nullptr, 0, _format, copy);
  va_end(copy);
  if (length > 0) {
    const size_t old_size = _out.size();
    // One character more than the text, for the terminating zero that vsnprintf writes; it is cut
    // off again afterwards.
    _out.resize(old_size + size_t(length) + 1);
    std::vsnprintf(_out.data() + old_size, size_t(length) + 1, _format, arguments);
    _out.resize(old_size + size_t(length));
  }
  va_end(arguments);
}

} // namespace

profiler_c::profiler_c(clock_c& _clock) : clock(_clock)
{
}

void profiler_c::Reset()
{
  // The index and the stack hold positions in blocks, so all three must be emptied together.
  blocks.clear();
  index.clear();
  open_blocks.clear();
  block_count = 0;
  frame_count = 0;
  enabled = true;
  frame_open = false;
}

int64 profiler_c::ReadClock()
{
  // Shares are ratios, so either counter serves; differences of the
  // millisecond counter stay right across its wrap.
  if (clock.GetCounterFrequency() > 0)
    return clock.ReadCounter();
  return clock.ReadMilliseconds();
}

void profiler_c::BeginFrame()
{
  if (!enabled)
    return;
  // A frame that was never ended is closed here and still counts as a measured one.
  if (frame_open)
    EndFrame();
  frame_open = true;
  frame_start = ReadClock();
}

void profiler_c::EndFrame()
{
  if (!enabled || !frame_open)
    return;
  // Must come before the shares are worked out, as closing a block is what adds its time.
  while (!open_blocks.empty())
    EndBlock();
  frame_open = false;
  const int64 frame_counts = ReadClock() - frame_start;
  for (profiler_block_t& block : blocks) {
    if (!block.ran_this_frame)
      continue;
    // 250 counts in a frame of 1000 give 25 percent; a frame too short for the clock to measure
    // gives 0.
    const float share = frame_counts > 0 ? float(double(block.frame_counts) * 100.0 / double(frame_counts)) : 0.0f;
    block.minimum = std::min(block.minimum, share);
    block.maximum = std::max(block.maximum, share);
    // A running mean that needs no history: an average of 20 over 3 frames and a new share of 40
    // give (20 * 3 + 40) / 4 = 25. The frame count must go up only after this line.
    block.average = float((double(block.average) * block.frames + share) / (block.frames + 1.0));
    ++block.frames;
    block.frame_counts = 0;
    block.ran_this_frame = false;
  }
  ++frame_count;
}

void profiler_c::BeginBlock(const char* _label)
{
  if (!enabled)
    return;
  const std::string label = _label ? _label : "";
  // One label is one block wherever it is opened; its level and parent stay those of the first
  // use.
  auto found = index.find(label);
  if (found == index.end()) {
    profiler_block_t block;
    block.id = block_count++;
    block.label = label.c_str();
    block.level = int(open_blocks.size()) + 1;
    block.parent = open_blocks.empty() ? -1 : open_blocks.back().index;
    blocks.push_back(std::move(block));
    found = index.emplace(label, int(blocks.size()) - 1).first;
  }
  ++blocks[size_t(found->second)].calls;
  // The index is kept rather than a pointer, since a new block may move the others in memory. The
  // clock is read after the lookup, which therefore stays out of the block's time.
  open_blocks.push_back({found->second, ReadClock()});
}

void profiler_c::EndBlock()
{
  if (!enabled || open_blocks.empty())
    return;
  const open_block_t open = open_blocks.back();
  open_blocks.pop_back();
  profiler_block_t& block = blocks[size_t(open.index)];
  // A block running inside itself is counted once, by its outermost run.
  const bool nested_in_itself = std::any_of(open_blocks.begin(), open_blocks.end(),
                                            [&open](const open_block_t& _outer) { return _outer.index == open.index; });
  if (!nested_in_itself)
    block.frame_counts += ReadClock() - open.start;
  block.ran_this_frame = true;
}

std::string profiler_c::FormatReport() const
{
  std::string report;
  report += "                               Label | Level | Calls | ";
  report += "Min %       | Max %       | Avg %\n";
  report += "-------------------------------------+-------+-------+";
  report += "-------------+-------------+-------------\n";

  std::vector<const profiler_block_t*> sorted;
  for (const profiler_block_t& block : blocks)
    sorted.push_back(&block);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const profiler_block_t* _a, const profiler_block_t* _b) { return _a->id < _b->id; });
  // A block that has not yet been through the end of a frame prints its starting minimum of 100.
  for (const profiler_block_t* block : sorted)
    AppendFormat(report, "%36s | %5d | %5d | %10.4f%% | %10.4f%% | %10.4f%%\n", block->label.GetData(), block->level,
                 block->calls, double(block->minimum), double(block->maximum), double(block->average));

  report += "\n\n\n";
  report += "Level 1 blocks sorted by average time taken.\n";
  report += "                               Label | Min %       | Max %       | Avg %\n";
  report += "-------------------------------------+-------------+-------------+-------------\n";
  // The same list is cut down for the second table. The stable sort keeps blocks with equal
  // averages in order of first use.
  std::erase_if(sorted, [](const profiler_block_t* _block) { return _block->level != 1; });
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const profiler_block_t* _a, const profiler_block_t* _b) { return _a->average > _b->average; });
  for (const profiler_block_t* block : sorted)
    AppendFormat(report, "%36s | %10.4f%% | %10.4f%% | %10.4f%%\n", block->label.GetData(), double(block->minimum),
                 double(block->maximum), double(block->average));
  return report;
}

void profiler_c::WriteReport() const
{
  const std::string report = FormatReport();
  // Handed to the writers whole when the file goes out of scope.
  ofs_file_c file("profiler.txt");
  file.Write(report.data(), uint(report.size()));
}
