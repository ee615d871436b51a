// A movie's memory held where FFmpeg takes it: every block FFmpeg takes of
// the C allocator while it opens a movie is asked for, under the ceiling
// the game sets (its own asks, as StartMovie makes them), so that what its
// AVI reader copies and converts of a file after its last read, asking
// nothing else, ends the movie by name before the process passes the
// ceiling; and a movie asks for no more than it takes.
#include "platform/movie/movie.h"

#include "foundation/memory_ceiling.h"
#include "platform/c_heap.h"
#include "platform/movie/movie_container.h"

#include "support/avi_chunks.h"
#include "support/hostile_movie.h"
#include "support/movie_clip.h"
#include "support/resident_peak.h"
#include "support/test_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t mib = size_t(1) << 20;
constexpr const char* path = "movies/intro1.avi";
constexpr const char* program_path = "movies\\intro1.avi";
constexpr const char* refused_memory = "it would take more memory than the game may hold";

// The movie's clock stands still: a machine fast enough to do all FFmpeg
// does within the first picture's bound.
class stopped_clock_c : public clock_c {
public:
  int64 GetCounterFrequency() override { return 1000; }
  int64 ReadCounter() override { return 0; }
  uint32 ReadMilliseconds() override { return 0; }
};

// The game's own asks (StartMovie's) under _limits.
movie_options_t AskingUnder(const memory_ceiling_c::limits_t& _limits, clock_c& _clock)
{
  movie_options_t options;
  options.clock = &_clock;
  options.admit = [_limits](size_t _bytes) { return memory_ceiling_c::FitsUnder(_limits, _bytes); };
  options.admit_block = [_limits](int64 _grown, size_t _bytes) {
    return memory_ceiling_c::FitsBlockUnder(_limits, _grown, _bytes);
  };
  return options;
}

class movie_ceiling_test : public ::testing::Test {
protected:
  void SetUp() override
  {
    if (!IsCHeapCounted())
      GTEST_SKIP() << "the sanitizer owns the C allocator in this build: FFmpeg's blocks are not counted";
  }

  velmora_test::movie_folder_c folder;
  stopped_clock_c clock;
};

// Files a few megabytes of which make FFmpeg's reader take far more after
// its last read of them, each refused by name with the process's peak
// under a ceiling a few tens of MB above what it holds: the text of a list
// INFO, copied as it is converted (in blocks large or small); a picture's
// extradata, copied into each codec context; and tracks of one index
// entry each, which the reader cuts into pieces of a kilobyte, each an
// entry of its index (here the walk before the open saw no index: the
// file changed just after it, as a file still being written into the
// folder may).
TEST_F(movie_ceiling_test, WhatFFmpegTakesAfterItsLastReadStaysUnderTheCeiling)
{
  constexpr size_t headroom = 64 * mib;
  // An index entry's largest size, cut into 2^19 pieces per track.
  velmora_test::avi_layout_t pieces;
  pieces.sound_tracks = largest_movie_tracks - 1;
  pieces.sound_entries_apart = true;
  pieces.declared_sound_bytes = 0x1FFFFFFF;
  const struct {
    const char* name;
    std::function<bool(const std::filesystem::path&)> write;
    // The file's idx1 is named JUNK until the walk before the open is done.
    bool index_hidden_from_the_walk;
    // The counted bytes' ceiling above what the process holds (the
    // resident size's is always the headroom): a process that holds much
    // uncounted has a resident ceiling nearer than its counted one.
    size_t held_headroom = headroom;
  } cases[] = {
      {"a list INFO of 48 MB of text", [](const std::filesystem::path& _path) { return velmora_test::WriteAviWithInfoText(_path, 24, 2 * mib); },
       false},
      // Each block too small to be looked at on its own.
      {"a list INFO of 48 MB of text in pieces of 128 KB, the resident ceiling the nearer",
       [](const std::filesystem::path& _path) { return velmora_test::WriteAviWithInfoText(_path, 384, 128 << 10); },
       false, 1024 * mib},
      {"a picture's extradata of 40 MB",
       [](const std::filesystem::path& _path) {
         return velmora_test::WriteAvi(_path, {}) && velmora_test::GrowFirstChunk(_path, "strf", std::string(40 * mib, '\x5A'));
       },
       false},
      {"15 tracks of one entry of 512 MiB",
       [&](const std::filesystem::path& _path) { return velmora_test::WriteAvi(_path, pieces); }, true},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    ASSERT_TRUE(entry.write(path));
    std::streamoff index_at = -1;
    const auto name_index = [&](const char* _id) {
      std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
      file.seekp(index_at);
      file.write(_id, 4);
      return bool(file);
    };
    if (entry.index_hidden_from_the_walk) {
      const std::string file = velmora_test::ReadBytes(path);
      index_at = std::streamoff(file.rfind("idx1"));
      ASSERT_GT(index_at, 0);
      ASSERT_TRUE(name_index("JUNK"));
    }
    memory_ceiling_c::GiveBackFreeMemory();
    if (!velmora_test::MarkPeak() || velmora_test::ReadPeakResident() == 0)
      GTEST_SKIP() << "this system does not reset the peak of the resident memory";
    const memory_ceiling_c::limits_t limits{memory_ceiling_c::GetHeld() + entry.held_headroom,
                                            memory_ceiling_c::ReadResident() + headroom};
    movie_options_t options = AskingUnder(limits, clock);
    bool shown = !entry.index_hidden_from_the_walk;
    // The first thing asked comes after the walk, before FFmpeg's open.
    const auto admit = options.admit;
    options.admit = [&](size_t _bytes) {
      if (!shown)
        shown = name_index("idx1");
      return admit(_bytes);
    };
    std::string refusal;
    EXPECT_EQ(movie_c::Open("movies", program_path, options, &refusal), nullptr);
    EXPECT_TRUE(shown);
    EXPECT_EQ(refusal, refused_memory);
    // FFmpeg's work between two blocks may pass the resident ceiling by a
    // little: what it writes into blocks it took under it.
    constexpr size_t overshoot = 16 * mib;
    const size_t peak = velmora_test::ReadPeakResident();
    EXPECT_LE(peak, limits.resident + overshoot)
      << (peak - std::min(peak, limits.resident)) / mib << " MiB past the ceiling";
  }
}

// A small movie asks for what it takes and no more: it opens with the
// process holding all but a few MB more than that, and what it
// asks for at most is a few MB, not room for what some other file might
// make FFmpeg build.
TEST_F(movie_ceiling_test, ASmallMovieOpensWithLittleRoomLeft)
{
  if (!velmora_test::WriteMovieClip(path, 32, 16, 10, true))
    GTEST_SKIP() << "this FFmpeg cannot make the clip";
  // Once, to load FFmpeg's libraries, whose own memory is no movie's.
  ASSERT_NE(movie_c::Open("movies", program_path), nullptr);
  memory_ceiling_c::GiveBackFreeMemory();
  const size_t held = memory_ceiling_c::GetHeld();
  const size_t resident = memory_ceiling_c::ReadResident();
  // What the movie brings the process to at most, by what it asks.
  size_t most_held = held, most_resident = resident;
  movie_options_t measuring;
  measuring.clock = &clock;
  measuring.admit = [&](size_t _bytes) {
    most_held = std::max(most_held, memory_ceiling_c::GetHeld() + _bytes);
    most_resident = std::max(most_resident, memory_ceiling_c::ReadResident() + _bytes);
    return true;
  };
  measuring.admit_block = [&](int64 _grown, size_t _bytes) {
    most_held = std::max(most_held, size_t(std::max<int64>(int64(memory_ceiling_c::GetHeld()) + _grown, 0)) + _bytes);
    return true;
  };
  {
    std::string refusal;
    ASSERT_NE(movie_c::Open("movies", program_path, measuring, &refusal), nullptr) << refusal;
  }
  const size_t needed = std::max(most_held - held, most_resident - resident);
  EXPECT_LT(needed, 16 * mib);

  memory_ceiling_c::GiveBackFreeMemory();
  const memory_ceiling_c::limits_t limits = memory_ceiling_c::AboveNow(needed + 4 * mib);
  std::string refusal;
  const std::unique_ptr<movie_c> movie = movie_c::Open("movies", program_path, AskingUnder(limits, clock), &refusal);
  EXPECT_NE(movie, nullptr);
  EXPECT_EQ(refusal, "");
}

// A block FFmpeg is refused anywhere in a movie's open is the movie's
// refusal for its memory, whatever FFmpeg makes of the failure: in its open
// of the file, its look at the streams, a decoder's open (not a picture's
// decoder that does not open, nor a movie played without its sound).
// Each block the open takes is refused in turn, with every one after it.
TEST_F(movie_ceiling_test, ABlockRefusedInTheOpenIsNamedForMemory)
{
  if (!velmora_test::WriteMovieClip(path, 32, 16, 10, true))
    GTEST_SKIP() << "this FFmpeg cannot make the clip";
  std::atomic<int> taken{0};
  const auto refusing_from = [&](int _first) {
    taken = 0;
    movie_options_t options;
    options.clock = &clock;
    options.admit_block = [&taken, _first](int64, size_t) { return taken++ < _first; };
    return options;
  };
  // Once to load FFmpeg's libraries and build its tables, whose blocks are
  // taken once a process.
  ASSERT_NE(movie_c::Open("movies", program_path, refusing_from(INT_MAX)), nullptr);
  // Up to the first that is past the last block the open takes: the movie
  // opens then.
  int first = 0;
  for (;; ++first) {
    std::string refusal;
    const std::unique_ptr<movie_c> movie = movie_c::Open("movies", program_path, refusing_from(first), &refusal);
    if (taken <= first) {
      EXPECT_NE(movie, nullptr) << refusal;
      break;
    }
    EXPECT_EQ(movie, nullptr) << "block " << first;
    EXPECT_EQ(refusal, refused_memory) << "block " << first;
  }
  EXPECT_GT(first, 0);
}

// A block FFmpeg takes as the movie plays, on the thread that decodes it,
// is asked for as those of the open are: refused, the movie is cut short
// and named for its memory.
TEST_F(movie_ceiling_test, ABlockRefusedAsTheMoviePlaysCutsItShort)
{
  if (!velmora_test::WriteMovieClip(path, 32, 16, 10, true))
    GTEST_SKIP() << "this FFmpeg cannot make the clip";
  std::atomic<bool> playing{false};
  movie_options_t options;
  options.admit_block = [&playing](int64, size_t) { return !playing; };
  std::string refusal;
  const std::unique_ptr<movie_c> movie = movie_c::Open("movies", program_path, options, &refusal);
  ASSERT_NE(movie, nullptr) << refusal;
  playing = true;
  const velmora_test::test_window_c owner("Movie Ceiling Owner", 64, 48);
  ASSERT_NE(owner.Get(), nullptr);
  ASSERT_TRUE(movie->Run(owner.Get(), wm_user + 3));
  ASSERT_TRUE(velmora_test::RunLoopUntilSettled([&] { return movie->HasEnded(); }));
  EXPECT_EQ(movie->GetDecodedFrames(), 0);
  EXPECT_EQ(movie->GetRefusal(), refused_memory);
}

} // namespace
