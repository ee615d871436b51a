#include "platform/movie/movie.h"

#include "foundation/memory_ceiling.h"
#include "platform/disk.h"
#include "platform/movie/movie_container.h"

#include "slow_reads.h"

#include "support/avi_chunks.h"
#include "support/child_process.h"
#include "support/hostile_movie.h"
#include "support/movie_clip.h"
#include "support/resident_peak.h"
#include "support/test_data.h"
#include "support/test_window.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

constexpr uint movie_ended = wm_user + 3;

// A clock that moves on by a step each time it is read, from any thread: a
// movie timed by it plays its seconds in a few reads.
class stepping_clock_c : public clock_c {
public:
  explicit stepping_clock_c(double _step) { SetStep(_step); }
  int64 GetCounterFrequency() override { return 1000; }
  int64 ReadCounter() override { return milliseconds.fetch_add(step.load()); }
  uint32 ReadMilliseconds() override { return uint32(ReadCounter()); }
  double GetSeconds() const { return double(milliseconds.load()) / 1000.0; }
  void SetStep(double _step) { step = int64(_step * 1000.0); }
  void Advance(double _seconds) { milliseconds += int64(_seconds * 1000.0); }

private:
  std::atomic<int64> step{0};
  std::atomic<int64> milliseconds{0};
};

// A sound device that plays by the movie's clock, and measures how much was
// queued at most. Each look the movie takes at the queue moves the clock on
// (time passes while it waits); queuing does not.
class measured_sound_c : public movie_sound_c {
public:
  explicit measured_sound_c(stepping_clock_c& _clock) : clock(_clock) {}

  bool Open(int _rate, int _channels) override
  {
    std::lock_guard<std::mutex> guard(lock);
    bytes_per_second = double(_rate) * _channels * sizeof(float);
    opened_at = clock.GetSeconds();
    return true;
  }
  void Queue(const float*, size_t _count) override
  {
    std::lock_guard<std::mutex> guard(lock);
    queued += _count * sizeof(float);
    most_queued = std::max(most_queued, Left(clock.GetSeconds()));
  }
  size_t GetQueued() override
  {
    std::lock_guard<std::mutex> guard(lock);
    return Left(clock.ReadSeconds());
  }
  void Close() override {}

  size_t GetMostQueued() const
  {
    std::lock_guard<std::mutex> guard(lock);
    return most_queued;
  }
  size_t GetAllQueued() const
  {
    std::lock_guard<std::mutex> guard(lock);
    return queued;
  }

private:
  size_t Left(double _now) const
  {
    const double played = (_now - opened_at) * bytes_per_second;
    return queued - std::min(queued, size_t(std::max(played, 0.0)));
  }

  stepping_clock_c& clock;
  mutable std::mutex lock;
  double bytes_per_second = 0.0;
  double opened_at = 0.0;
  size_t queued = 0;
  size_t most_queued = 0;
};

class movie_test : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_NE(owner, nullptr); }

  // Waits for the notification; any other message is dispatched. A movie
  // timed by _clock that has not ended once the clock passed _most seconds
  // never would.
  void WaitForEnd(const stepping_clock_c* _clock = nullptr, double _most = 0.0)
  {
    window_message_t message;
    for (;;) {
      if (!PeekMessage(message)) {
        ASSERT_FALSE(_clock && _clock->GetSeconds() > _most) << "the movie still plays at " << _most << " s";
        WaitMessage(10);
        continue;
      }
      if (message.window == owner && message.message == movie_ended)
        return;
      if (message.message != wm_quit)
        DispatchMessage(message);
    }
  }

  // The intro opened by _options and running into the owner; null where
  // it does not open or run (the failure says why).
  std::unique_ptr<movie_c> RunIntro(const movie_options_t& _options)
  {
    std::string refusal;
    std::unique_ptr<movie_c> movie = movie_c::Open("movies", "movies\\intro1.avi", _options, &refusal);
    if (!movie || !movie->Run(owner, movie_ended)) {
      ADD_FAILURE() << "the movie does not run: " << refusal;
      return nullptr;
    }
    return movie;
  }

  velmora_test::movie_folder_c folder;
  velmora_test::test_window_c owner_window{"Movie Owner", 64, 48};
  window_t owner = owner_window.Get();
};

TEST_F(movie_test, ClipPlaysToItsEndAndNotifiesTheOwner)
{
  if (!velmora_test::WriteMovieClip("movies/intro1.avi", 32, 16, 6))
    GTEST_SKIP() << "this FFmpeg cannot write an MPEG-4 AVI clip";
  // Program paths: backslashes and any letter case.
  std::unique_ptr<movie_c> movie = movie_c::Open("movies", "MOVIES\\INTRO1.AVI");
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->GetWidth(), 32);
  EXPECT_EQ(movie->GetHeight(), 16);
  EXPECT_FALSE(movie->HasEnded());
  ASSERT_TRUE(movie->Run(owner, movie_ended));
  EXPECT_FALSE(movie->Run(owner, movie_ended));
  WaitForEnd();
  EXPECT_TRUE(movie->HasEnded());
  EXPECT_EQ(movie->GetDecodedFrames(), 6);
  EXPECT_EQ(movie->GetRefusal(), "");
  movie->Stop();
  movie->Stop();
}

TEST_F(movie_test, SoundTrackDoesNotHoldUpTheHeadlessPicture)
{
  if (!velmora_test::WriteMovieClip("movies/talk.avi", 16, 16, 5, true))
    GTEST_SKIP() << "this FFmpeg cannot write an AVI clip with sound";
  std::unique_ptr<movie_c> movie = movie_c::Open("movies", "movies\\talk.avi");
  ASSERT_NE(movie, nullptr);
  ASSERT_TRUE(movie->Run(owner, movie_ended));
  WaitForEnd();
  EXPECT_EQ(movie->GetDecodedFrames(), 5);
}

TEST_F(movie_test, StoppedMovieSendsNoNotification)
{
  if (!velmora_test::WriteMovieClip("movies/long.avi", 16, 16, 50))
    GTEST_SKIP() << "this FFmpeg cannot write an MPEG-4 AVI clip";
  std::unique_ptr<movie_c> movie = movie_c::Open("movies", "movies\\long.avi");
  ASSERT_NE(movie, nullptr);
  ASSERT_TRUE(movie->Run(owner, movie_ended));
  movie->Stop();
  movie.reset();
  window_message_t message;
  while (PeekMessage(message))
    EXPECT_NE(message.message, movie_ended);
}

// A file that is no AVI movie is refused, before FFmpeg reads anything,
// with why; so is a name that leads to no regular file
// inside the folder (nothing is read there, nothing waited for). Only a
// name with nothing at it is missing, and says nothing.
TEST_F(movie_test, FilesThatAreNoMovieAreRefusedAndSayWhy)
{
  using velmora_test::movie_layout_t;
  using velmora_test::WriteMovieLayout;
  ASSERT_TRUE(velmora_test::WriteMovieClip("beside.avi", 16, 16, 2));
  ASSERT_TRUE(velmora_test::WriteMovieClip("movies/inside.avi", 16, 16, 2));
  const auto layout = [](int _width, int _height, int _declared_width, int _declared_height) {
    movie_layout_t layout;
    layout.width = _width;
    layout.height = _height;
    layout.declared_width = _declared_width;
    layout.declared_height = _declared_height;
    return layout;
  };
  struct case_t {
    const char* name;
    std::function<bool(const std::string&)> make;
    // Empty: refused as missing, without a word.
    const char* refusal;
    bool may_wait = false;
  };
  const char* const not_a_file = "it is not a file inside the folder \"movies\" (a link, a folder, a FIFO or a "
                                 "device stands in its place)";
  const case_t cases[] = {
      {"text", [](const std::string& _file) { return bool(std::ofstream(_file) << "not a movie at all"); },
       "it is not an AVI file"},
      {"empty", [](const std::string& _file) { return bool(std::ofstream(_file)); }, "it is not an AVI file"},
      // FFmpeg would read an image as a movie of one frame, decoded before
      // its size was looked at.
      {"PNG picture", [](const std::string& _file) { return velmora_test::WritePngPicture(_file, 64, 48); },
       "it is not an AVI file"},
      {"8192 x 8192", [&](const std::string& _file) { return WriteMovieLayout(_file, layout(16, 16, 8192, 8192)); },
       "its picture is 8192 x 8192, larger than 4096 x 4096"},
      {"4097 wide", [&](const std::string& _file) { return WriteMovieLayout(_file, layout(16, 16, 4097, 16)); },
       "its picture is 4097 x 16, larger than 4096 x 4096"},
      {"sound alone",
       [](const std::string& _file) {
         movie_layout_t sound;
         sound.pictures = false;
         sound.sound_seconds = 0.5;
         return WriteMovieLayout(_file, sound);
       },
       "it holds no picture"},
      {"missing", [](const std::string&) { return true; }, ""},
      {"folder", [](const std::string& _file) { return std::filesystem::create_directory(_file); }, not_a_file},
      {"link out of the folder",
       [&](const std::string& _file) {
         std::filesystem::create_symlink(folder.Path() / "beside.avi", _file);
         return true;
       },
       not_a_file},
      {"link to a file of the system",
       [](const std::string& _file) {
         std::filesystem::create_symlink("/etc/passwd", _file);
         return true;
       },
       not_a_file},
      {"link to nothing",
       [](const std::string& _file) {
         std::filesystem::create_symlink("nowhere.avi", _file);
         return true;
       },
       not_a_file},
      {"link inside the folder",
       [](const std::string& _file) {
         std::filesystem::create_symlink("inside.avi", _file);
         return true;
       },
       not_a_file},
      // Opened the way FFmpeg opens a file, it would wait for a writer.
      {"FIFO", [](const std::string& _file) { return mkfifo(_file.c_str(), 0600) == 0; }, not_a_file, true},
  };
  int index = 0;
  for (const case_t& entry : cases) {
    SCOPED_TRACE(entry.name);
    const std::string name = "case" + std::to_string(index++) + ".avi";
    ASSERT_TRUE(entry.make("movies/" + name)) << "this FFmpeg cannot write the file";
    const std::string path = "movies\\" + name;
    const auto refused = [&](std::string& _refusal) {
      return movie_c::Open("movies", path.c_str(), {}, &_refusal) == nullptr &&
             _refusal.substr(0, std::strlen(entry.refusal)) == entry.refusal &&
             (*entry.refusal != '\0' || _refusal.empty());
    };
    if (entry.may_wait) {
      // In a child, which the test ends should the open wait for ever.
      const pid_t child = fork();
      if (child == 0) {
        std::string refusal;
        _exit(refused(refusal) ? 0 : 1);
      }
      EXPECT_EQ(velmora_test::WaitForChild(child, std::chrono::seconds(60)), 0);
      continue;
    }
    std::string refusal = "untouched";
    EXPECT_TRUE(refused(refusal)) << refusal;
  }
  EXPECT_EQ(movie_c::Open("movies", "", {}, nullptr), nullptr);
  EXPECT_EQ(movie_c::Open("movies", nullptr), nullptr);
}

TEST_F(movie_test, TruncatedClipPlaysWhatItHolds)
{
  if (!velmora_test::WriteMovieClip("movies/cut.avi", 32, 32, 10))
    GTEST_SKIP() << "this FFmpeg cannot write an MPEG-4 AVI clip";
  std::filesystem::resize_file("movies/cut.avi", std::filesystem::file_size("movies/cut.avi") * 2 / 3);
  std::unique_ptr<movie_c> movie = movie_c::Open("movies", "movies\\cut.avi");
  if (!movie)
    return;  // refusing it is as good as playing part of it
  ASSERT_TRUE(movie->Run(owner, movie_ended));
  WaitForEnd();
  EXPECT_LE(movie->GetDecodedFrames(), 10);
}

using velmora_test::MarkPeak;
using velmora_test::ReadPeakResident;

// Of a movie's tracks only its first pictures and its first sound are ever
// decoded, whatever the others hold: here three tracks of 4096 x 4096
// pictures, the largest a movie may show, behind a small first one.
TEST_F(movie_test, OnlyTheFirstPicturesAndSoundAreDecoded)
{
  velmora_test::movie_layout_t layout;
  layout.extra_tracks = 3;
  layout.extra_side = largest_movie_side;
  layout.extra_encoder = "libx264";
  layout.sound_seconds = 0.5;
  if (!velmora_test::WriteMovieLayout("movies/tracks.avi", layout))
    GTEST_SKIP() << "this FFmpeg cannot write H.264";
  ASSERT_TRUE(velmora_test::WriteMovieClip("movies/warm.avi", 16, 16, 2));
  // FFmpeg's libraries are loaded before the peak is marked.
  ASSERT_NE(movie_c::Open("movies", "movies\\warm.avi"), nullptr);
  if (!MarkPeak() || ReadPeakResident() == 0)
    GTEST_SKIP() << "this system does not reset the peak of the resident memory";
  const size_t before = ReadPeakResident();
  std::unique_ptr<movie_c> movie = movie_c::Open("movies", "movies\\tracks.avi");
  ASSERT_NE(movie, nullptr);
  // One of the large pictures alone, decoded, takes 24 MiB.
  EXPECT_LT(ReadPeakResident() - before, size_t(16) << 20);
  EXPECT_EQ(movie->GetWidth(), 32);
  ASSERT_TRUE(movie->Run(owner, movie_ended));
  WaitForEnd();
  EXPECT_EQ(movie->GetDecodedFrames(), 3);
}

// FFmpeg's look at the streams, which learns the sound track's rate and
// channels, reads the first packets only, and keeps what it reads: here a
// million one-byte packets of a picture and no sound at all (it would read
// on for the sound), some 600 bytes each kept.
TEST_F(movie_test, TheLookAtTheStreamsReadsLittle)
{
  velmora_test::avi_layout_t layout;
  layout.sound_bytes = 0;
  layout.tiny_pictures = 1000000;
  layout.index = false;
  ASSERT_TRUE(velmora_test::WriteAvi("movies/look.avi", layout));
  // The sanitizer's allocator makes each packet's blocks four times as
  // large and more.
#ifdef VELMORA_SANITIZED_BUILD
  constexpr size_t most = size_t(640) << 20;
#else
  constexpr size_t most = size_t(128) << 20;
#endif
  // In a child, whose peak is its own.
  const pid_t child = fork();
  if (child == 0) {
    if (!MarkPeak() || ReadPeakResident() == 0)
      _exit(2);
    const size_t before = ReadPeakResident();
    const bool opened = movie_c::Open("movies", "movies\\look.avi") != nullptr;
    const size_t grown = ReadPeakResident() - before;
    std::fprintf(stderr, "the look at the streams took %zu MiB\n", grown >> 20);
    _exit(!opened ? 3 : grown > most ? 4 : 0);
  }
  const int result = velmora_test::WaitForChild(child, std::chrono::seconds(300));
  if (result == 2)
    GTEST_SKIP() << "this system does not reset the peak of the resident memory";
  EXPECT_EQ(result, 0) << "3: not opened; 4: past the bound";
}

// A picture larger than the container said, and larger than any a movie may
// have, is never made: its decoder refuses it before it asks for memory (the
// reads of the file still ask for theirs).
TEST_F(movie_test, PicturesLargerThanTheBoundAreNeverMade)
{
  velmora_test::movie_layout_t layout;
  layout.width = largest_movie_side + 1;
  layout.height = largest_movie_side + 1;
  layout.declared_width = 64;
  layout.declared_height = 32;
  layout.frame_times = {0.0};
  ASSERT_TRUE(velmora_test::WriteMovieLayout("movies/lie.avi", layout));
  std::atomic<size_t> largest{0};
  bool opened = false;
  movie_options_t options;
  options.admit = [&](size_t _bytes) {
    if (opened)
      largest = std::max(largest.load(), _bytes);
    return true;
  };
  std::unique_ptr<movie_c> movie = movie_c::Open("movies", "movies\\lie.avi", options);
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->GetWidth(), 64);
  opened = true;
  ASSERT_TRUE(movie->Run(owner, movie_ended));
  WaitForEnd();
  EXPECT_EQ(movie->GetDecodedFrames(), 0);
  EXPECT_LT(largest.load(), size_t(largest_movie_side + 1) * size_t(largest_movie_side + 1))
    << "a picture was asked for";
}

// Every picture the decoder makes, and the copies the player keeps, are
// asked for: a refusal keeps the movie from opening, or cuts it short with
// the reason, and the owner hears of its end as of any other.
TEST_F(movie_test, MemoryRefusedEndsTheMovie)
{
  ASSERT_TRUE(velmora_test::WriteMovieClip("movies/intro1.avi", 32, 32, 4));
  // The converted frame, the picture shown and its texture, asked for last.
  constexpr size_t copies = 3 * 32 * 32 * 4;
  std::vector<size_t> asked;
  movie_options_t options;
  options.admit = [&](size_t _bytes) {
    asked.push_back(_bytes);
    return _bytes != copies;
  };
  std::string refusal;
  EXPECT_EQ(movie_c::Open("movies", "movies\\intro1.avi", options, &refusal), nullptr);
  EXPECT_EQ(refusal, "it would take more memory than the game may hold");
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back(), copies);

  // Refused as soon as FFmpeg reads the file.
  options.admit = [](size_t) { return false; };
  EXPECT_EQ(movie_c::Open("movies", "movies\\intro1.avi", options, &refusal), nullptr);
  EXPECT_EQ(refusal, "it would take more memory than the game may hold");

  std::atomic<bool> refusing{false};
  options.admit = [&](size_t _bytes) { return !refusing || _bytes == 0; };
  std::unique_ptr<movie_c> movie = movie_c::Open("movies", "movies\\intro1.avi", options, &refusal);
  ASSERT_NE(movie, nullptr);
  refusing = true;
  ASSERT_TRUE(movie->Run(owner, movie_ended));
  WaitForEnd();
  EXPECT_TRUE(movie->HasEnded());
  EXPECT_EQ(movie->GetDecodedFrames(), 0);
  EXPECT_EQ(movie->GetRefusal(), "it would take more memory than the game may hold");
}

constexpr const char* refusal_late = "its first picture is not shown within 5 s";

// A frame due long after the one before ends the movie as played out; a
// first frame due past the first picture's bound is not shown, and the
// movie is not played; a few seconds between frames are a still picture
// and play on.
TEST_F(movie_test, ALongGapBetweenFramesEndsTheMovie)
{
  const auto times = [](std::vector<double> _times) {
    return [_times](const std::string& _path) {
      velmora_test::movie_layout_t layout;
      layout.frame_times = _times;
      return velmora_test::WriteMovieLayout(_path, layout);
    };
  };
  struct case_t {
    const char* name;
    std::function<bool(const std::string&)> make;
    int decoded;
    const char* refusal = "";
  };
  const case_t cases[] = {
      {"still for 4 s", times({0.0, 0.04, 4.04, 4.08}), 4},
      {"second frame 8 s on", times({0.0, 8.0, 8.04}), 1},
      {"third frame 6 s on", times({0.0, 0.04, 6.04}), 2},
      // A muxer writes no frames ahead of the first: empty ones stand for
      // the time before it.
      {"first frame 50 s on",
       [](const std::string& _path) {
         velmora_test::avi_layout_t layout;
         layout.sound_tracks = 0;
         layout.empty_pictures = 50 * 25;
         return velmora_test::WriteAvi(_path, layout);
       },
       0, refusal_late},
  };
  for (const case_t& entry : cases) {
    SCOPED_TRACE(entry.name);
    ASSERT_TRUE(entry.make("movies/gap.avi"));
    stepping_clock_c clock(0.25);
    movie_options_t options;
    options.clock = &clock;
    std::unique_ptr<movie_c> movie = movie_c::Open("movies", "movies\\gap.avi", options);
    ASSERT_NE(movie, nullptr);
    ASSERT_TRUE(movie->Run(owner, movie_ended));
    WaitForEnd(&clock, 100.0);
    EXPECT_TRUE(movie->HasEnded());
    EXPECT_EQ(movie->GetDecodedFrames(), entry.decoded);
    EXPECT_EQ(movie->GetRefusal(), entry.refusal);
  }
}

// A sound track is queued as it plays, a couple of seconds ahead, not taken
// whole: laid out ahead of the pictures, it holds the first picture no
// longer than the first picture's bound (the movie is not played), and a
// sound chunk of any length, one packet, goes to the device in pieces.
TEST_F(movie_test, SoundIsQueuedAFewSecondsAheadAndHoldsNoPicture)
{
  constexpr size_t bytes_per_second = velmora_test::layout_sound_rate * sizeof(float);
  const auto sound_ahead = [](double _seconds) {
    return [_seconds](const std::string& _path) {
      velmora_test::movie_layout_t layout;
      layout.sound_seconds = _seconds;
      return velmora_test::WriteMovieLayout(_path, layout);
    };
  };
  struct case_t {
    const char* name;
    std::function<bool(const std::string&)> make;
    int decoded;
    // The seconds of sound queued in all, and at most at once.
    double least_queued, most_queued, most_at_once;
    // How far the movie's clock moves on at each look (a sound packet is a
    // tenth of a second).
    double step = 0.05;
    const char* refusal = "";
  };
  const case_t cases[] = {
      // What was ahead, and a packet queued on top (a tenth of a second).
      {"4 s ahead of the pictures", sound_ahead(4.0), 3, 4.0, 4.0, sound_ahead_seconds + 0.1},
      // Five seconds heard, a piece ahead, and what the clock's steps let
      // by; a muxer would interleave the pictures into it.
      {"20 s in one chunk ahead of the picture",
       [](const std::string& _path) {
         velmora_test::avi_layout_t layout;
         layout.sound_bytes = 20 * velmora_test::layout_sound_rate;
         layout.index = false;
         return velmora_test::WriteAvi(_path, layout);
       },
       0, 5.0, first_picture_seconds + 2 * sound_ahead_seconds + 0.5, 2 * sound_ahead_seconds, 0.1, refusal_late},
      // What was ahead, and a piece queued on top.
      {"10 s in one chunk after the picture",
       [](const std::string& _path) {
         velmora_test::avi_layout_t layout;
         layout.sound_bytes = 10 * velmora_test::layout_sound_rate;
         layout.sound_first = false;
         layout.index = false;
         return velmora_test::WriteAvi(_path, layout);
       },
       1, 10.0, 10.0, 2 * sound_ahead_seconds, 0.1},
  };
  for (const case_t& entry : cases) {
    SCOPED_TRACE(entry.name);
    ASSERT_TRUE(entry.make("movies/sound.avi"));
    stepping_clock_c clock(entry.step);
    measured_sound_c sound(clock);
    movie_options_t options;
    options.clock = &clock;
    options.sound = &sound;
    std::unique_ptr<movie_c> movie = movie_c::Open("movies", "movies\\sound.avi", options);
    ASSERT_NE(movie, nullptr);
    ASSERT_TRUE(movie->Run(owner, movie_ended));
    WaitForEnd(&clock, 1000.0);
    EXPECT_EQ(movie->GetDecodedFrames(), entry.decoded);
    EXPECT_EQ(movie->GetRefusal(), entry.refusal);
    EXPECT_GE(sound.GetAllQueued(), size_t(entry.least_queued * bytes_per_second));
    EXPECT_LE(sound.GetAllQueued(), size_t(entry.most_queued * bytes_per_second));
    EXPECT_LE(sound.GetMostQueued(), size_t(entry.most_at_once * bytes_per_second));
  }
}

// A sound frame, as long as its chunk, is asked for before it is decoded,
// and each piece of it before it is converted and queued (this layer's copy
// and the device's): a refusal cuts the movie short.
TEST_F(movie_test, ASoundFrameAndItsCopiesAreAskedFor)
{
  constexpr size_t samples = 10 * velmora_test::layout_sound_rate;
  velmora_test::avi_layout_t layout;
  layout.sound_bytes = uint32(samples);
  layout.sound_first = false;
  layout.index = false;
  ASSERT_TRUE(velmora_test::WriteAvi("movies/sound.avi", layout));
  const struct {
    const char* name;
    size_t refused;
  } cases[] = {
      // Larger than any read of the file, which brings in the chunk less
      // what was read before it.
      {"the frame, a byte a sample", samples},
      {"a piece's two copies", 2 * size_t(sound_ahead_seconds * velmora_test::layout_sound_rate) * sizeof(float)},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    stepping_clock_c clock(0.1);
    measured_sound_c sound(clock);
    movie_options_t options;
    options.clock = &clock;
    options.sound = &sound;
    options.admit = [&](size_t _bytes) { return _bytes != entry.refused; };
    std::unique_ptr<movie_c> movie = movie_c::Open("movies", "movies\\sound.avi", options);
    ASSERT_NE(movie, nullptr);
    ASSERT_TRUE(movie->Run(owner, movie_ended));
    WaitForEnd(&clock, 1000.0);
    EXPECT_EQ(movie->GetDecodedFrames(), 1);
    EXPECT_EQ(movie->GetRefusal(), "it would take more memory than the game may hold");
    EXPECT_EQ(sound.GetAllQueued(), 0u);
  }
}

// From the open on, the first picture is due within a bound of the game's
// own time, whatever the file: an open that takes longer (here by a clock
// that moves 10 s on at each look) is not played, and neither is a movie
// whose reads before its first picture go on past the bound: they are
// ended (here 8 MB of bytes that are no chunk, which FFmpeg's reader
// without an index looks past a byte at a time, by a clock that moves on
// half a second at each look once the movie runs).
TEST_F(movie_test, TheFirstPictureIsDueWithinItsBound)
{
  velmora_test::avi_layout_t plain;
  ASSERT_TRUE(velmora_test::WriteAvi("movies/intro1.avi", plain));
  stepping_clock_c clock(10.0);
  movie_options_t options;
  options.clock = &clock;
  std::string refusal;
  EXPECT_EQ(movie_c::Open("movies", "movies\\intro1.avi", options, &refusal), nullptr);
  EXPECT_EQ(refusal, refusal_late);

  constexpr size_t junk = size_t(8) << 20;
  velmora_test::avi_layout_t junk_first;
  junk_first.sound_tracks = 0;
  junk_first.index = false;
  junk_first.junk_bytes = uint32(junk);
  ASSERT_TRUE(velmora_test::WriteAvi("movies/intro1.avi", junk_first));
  clock.SetStep(0.0);
  std::atomic<size_t> asked{0};
  options.admit = [&](size_t _bytes) {
    asked += _bytes;
    return true;
  };
  std::unique_ptr<movie_c> movie = movie_c::Open("movies", "movies\\intro1.avi", options, &refusal);
  ASSERT_NE(movie, nullptr) << refusal;
  asked = 0;
  clock.SetStep(0.5);
  ASSERT_TRUE(movie->Run(owner, movie_ended));
  WaitForEnd(&clock, 1000.0);
  EXPECT_EQ(movie->GetDecodedFrames(), 0);
  EXPECT_EQ(movie->GetRefusal(), refusal_late);
  EXPECT_LT(asked.load(), junk / 2) << "the reads went on";
}

// Opens the intro, which is not to be played: whether it opened all the
// same, why not, and how often anything was asked for (every read FFmpeg
// makes asks for its bytes first).
struct unopened_t {
  bool opened = false;
  std::string refusal;
  size_t asked = 0;
};
unopened_t OpenRefused()
{
  unopened_t result;
  movie_options_t options;
  options.admit = [&](size_t) {
    ++result.asked;
    return true;
  };
  result.opened = movie_c::Open("movies", "movies\\intro1.avi", options, &result.refusal) != nullptr;
  return result;
}

// The game's movies are AVI files: any other is refused before FFmpeg reads
// a byte of it (every read FFmpeg makes asks for its bytes first), whatever
// its name, and whatever FFmpeg's reader of its kind would build of it:
// here the MP4 and Matroska shapes that made those readers build
// gigabytes from a few bytes, and the other files FFmpeg's AVI reader
// itself takes.
TEST_F(movie_test, FilesThatAreNoAviAreRefusedUnread)
{
  using velmora_test::mp4_track_t;
  using velmora_test::WriteBytes;
  const auto bytes = [](std::string _bytes) {
    return [_bytes](const std::string& _path) { return WriteBytes(_path, _bytes); };
  };
  const auto matroska = [](velmora_test::matroska_blocks_t _layout) {
    return [_layout](const std::string& _path) { return velmora_test::WriteMatroskaBlocks(_path, _layout); };
  };
  velmora_test::matroska_blocks_t cues, one_byte_packets;
  cues.cues = 1000;
  one_byte_packets.blocks = 1000;
  const std::vector<mp4_track_t> edited(16, mp4_track_t{"vide", 62000, 1, 1, 100});
  const struct {
    const char* name;
    std::function<bool(const std::string&)> make;
  } cases[] = {
      {"MP4 of samples in the file", bytes(velmora_test::MakeMp4({{"vide", 4, 4}}))},
      {"MP4 of edit lists", bytes(velmora_test::MakeMp4(edited, 62000))},
      {"MP4 of a compressed header", bytes(velmora_test::MakeCompressedMp4({{"vide", 4, 4}}))},
      {"MP4 of fragments", bytes(velmora_test::MakeFragmentedMp4(1, 4, 4))},
      {"MP4 of nested sample descriptions", bytes(velmora_test::MakeMp4WithNestedDescriptions(3))},
      {"Matroska of cues", matroska(cues)},
      {"Matroska of one-byte packets", matroska(one_byte_packets)},
      {"WebM", bytes(std::string("\x1A\x45\xDF\xA3\x9F\x42\x82\x84webm", 12))},
      {"RIFF WAVE", bytes(std::string("RIFF\x04\0\0\0WAVE", 12))},
      {"RIFF AMV", bytes(std::string("RIFF\x04\0\0\0AMV ", 12))},
      {"RIFF AVIX alone", bytes(std::string("RIFF\x04\0\0\0AVIX", 12))},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    ASSERT_TRUE(entry.make("movies/intro1.avi"));
    const unopened_t unopened = OpenRefused();
    EXPECT_FALSE(unopened.opened);
    EXPECT_EQ(unopened.refusal, "it is not an AVI file");
    EXPECT_EQ(unopened.asked, 0u) << "FFmpeg read the file";
  }
}

// What an AVI file declares and FFmpeg would build inside its open, before
// anything can be asked of the memory ceiling, is looked at first: counts
// the file cannot hold, more tracks than a movie has or an index past a
// plain bound are refused with why, a file of a few bytes or not.
TEST_F(movie_test, WhatAFileDeclaresIsBoundedBeforeFFmpegOpensIt)
{
  using velmora_test::avi_layout_t;
  const auto avi = [](avi_layout_t _layout) {
    return [_layout](const std::string& _path) { return velmora_test::WriteAvi(_path, _layout); };
  };
  avi_layout_t declared_under_other_characters;
  declared_under_other_characters.declared_sound_bytes = 1000000000;
  declared_under_other_characters.sound_entry_id = "1'wb";
  avi_layout_t plain, declared_sound, sixteen_sound_tracks, index_of_indexes, index_named_again, index_named_once,
    index_past_the_bound;
  declared_sound.declared_sound_bytes = 1000000000;
  sixteen_sound_tracks.sound_tracks = 16;
  index_of_indexes.super_entries = 200;
  index_of_indexes.standard_entries = 2000;
  // Entries of no bytes: only the times the index is read again count.
  index_named_again.super_entries = 200;
  index_named_again.standard_entries = 2000;
  index_named_again.standard_entry_bytes = 0;
  index_named_once.super_entries = 1;
  index_named_once.standard_entries = 2000;
  index_past_the_bound.tiny_pictures = 1000000;
  // Both kinds of index name every chunk: each counts against the file's
  // size on its own.
  const avi_layout_t both_indexes = velmora_test::AviWithBothIndexes();
  // Whichever kind FFmpeg's reader reads, the idx1 counts: here it names
  // a chunk past the file, beside an OpenDML index however it stands (in
  // the picture's list, read whole or cut short, its base or its entries
  // past the file's end; in lists FFmpeg reads as something else, or
  // behind an odd-sized chunk FFmpeg steps over without its pad byte).
  avi_layout_t idx1_past = both_indexes;
  idx1_past.declared_sound_bytes = 1000000000;
  avi_layout_t idx1_past_odml_cut_short = idx1_past;
  idx1_past_odml_cut_short.standard_index_past_the_end = true;
  avi_layout_t idx1_past_odml_base_past = idx1_past;
  idx1_past_odml_base_past.standard_base_past_the_end = true;
  avi_layout_t idx1_past_odml_entries_past = idx1_past;
  idx1_past_odml_entries_past.standard_entries_declared = 1000000;
  avi_layout_t idx1_past_odml_in_info = idx1_past;
  idx1_past_odml_in_info.odml_index_list = "INFO";
  avi_layout_t idx1_past_odml_in_ncdt = idx1_past;
  idx1_past_odml_in_ncdt.odml_index_list = "ncdt";
  avi_layout_t idx1_past_odd_header = idx1_past;
  idx1_past_odd_header.odd_picture_header = true;
  // FFmpeg's reader steps over any chunk after the data until it has read
  // an idx1; from then on it reads further idx1s, and lists between them,
  // and stops at the first other chunk. Here the last idx1 names a chunk
  // past the file.
  const auto last_idx1_past = [](const char* _chunks) {
    avi_layout_t layout;
    layout.declared_sound_bytes = 1000000000;
    layout.index_chunks = _chunks;
    return layout;
  };
  // Indexes of indexes one after the other in the header, each of whose
  // entries run on over the others to the file's end.
  avi_layout_t indexes_to_the_end;
  indexes_to_the_end.sound_tracks = 0;
  indexes_to_the_end.indexes_to_the_end = 2000;
  avi_layout_t indexes_past_the_bound;
  indexes_past_the_bound.super_entries = uint32(largest_named_indexes) + 1;
  indexes_past_the_bound.standard_entries = 1;
  indexes_past_the_bound.standard_entry_bytes = 0;
  // Data enough that the times the index is read again fit in the file.
  indexes_past_the_bound.tiny_pictures = 300000;
  const auto tags = [](int _count, bool _after_data) {
    return [_count, _after_data](const std::string& _path) {
      return velmora_test::WriteAviWithInfoText(_path, _count, 2, _after_data);
    };
  };
  struct case_t {
    const char* name;
    std::function<bool(const std::string&)> make;
    // Empty: the file opens.
    const char* refusal;
  };
  const char* const declared = "it declares more than the file holds";
  const case_t cases[] = {
      {"AVI as a muxer writes it", avi(plain), ""},
      {"AVI entry past the file", avi(declared_sound), declared},
      {"AVI entry past the file of a stream named by other characters", avi(declared_under_other_characters),
       declared},
      {"AVI index of indexes read again and again", avi(index_of_indexes), declared},
      {"AVI index named more often than the file holds it", avi(index_named_again), declared},
      {"AVI index of indexes named once", avi(index_named_once), ""},
      {"AVI with an OpenDML index and an idx1", avi(both_indexes), ""},
      {"AVI with an OpenDML index and an idx1 past the file", avi(idx1_past), declared},
      {"AVI with an OpenDML index cut short and an idx1 past the file", avi(idx1_past_odml_cut_short), declared},
      {"AVI with an OpenDML index based past the file's end and an idx1 past the file", avi(idx1_past_odml_base_past),
       declared},
      {"AVI with an OpenDML index whose entries run past the file's end and an idx1 past the file",
       avi(idx1_past_odml_entries_past), declared},
      {"AVI with an OpenDML index in an INFO list and an idx1 past the file", avi(idx1_past_odml_in_info), declared},
      {"AVI with an OpenDML index in an ncdt list and an idx1 past the file", avi(idx1_past_odml_in_ncdt), declared},
      {"AVI with an OpenDML index behind an odd-sized stream header and an idx1 past the file",
       avi(idx1_past_odd_header), declared},
      {"AVI of indexes of indexes that run to the file's end", avi(indexes_to_the_end), declared},
      {"AVI with an idx1 past the file behind a chunk that is none", avi(last_idx1_past("JUNKidx1")), declared},
      {"AVI with an idx1 past the file right after an idx1", avi(last_idx1_past("idx1idx1")), declared},
      {"AVI with an idx1 past the file behind an idx1 and a list", avi(last_idx1_past("idx1LISTidx1")), declared},
      {"AVI with an idx1 past the file behind an idx1 of no entry and a chunk that is none",
       avi(last_idx1_past("idx0JUNKidx1")), declared},
      {"AVI with an idx1 past the file behind an idx1 and a chunk that is none",
       avi(last_idx1_past("idx1JUNKidx1")), ""},
      {"AVI of 17 tracks", avi(sixteen_sound_tracks), "it has more tracks than a movie may have (16)"},
      {"AVI of an index past the bound", avi(index_past_the_bound),
       "its indexes would hold more than 1,000,000 entries"},
      {"AVI of indexes of indexes that name more than the bound", avi(indexes_past_the_bound),
       "its indexes of indexes name more than 65,536 indexes"},
      {"AVI of the most tags", tags(int(largest_movie_tags), false), ""},
      {"AVI of a tag more", tags(int(largest_movie_tags) + 1, false), "it holds more than 10,000 tags"},
      {"AVI of a tag more after its data", tags(int(largest_movie_tags) + 1, true), "it holds more than 10,000 tags"},
  };
  // The movie's clock stands still, as on a machine fast enough to open
  // the most tags well within the first picture's bound (the sanitizers'
  // allocator copies FFmpeg's growing list of them at every tag).
  stepping_clock_c stopped(0.0);
  movie_options_t options;
  options.clock = &stopped;
  for (const case_t& entry : cases) {
    SCOPED_TRACE(entry.name);
    ASSERT_TRUE(entry.make("movies/intro1.avi"));
    std::string refusal;
    const std::unique_ptr<movie_c> movie = movie_c::Open("movies", "movies\\intro1.avi", options, &refusal);
    EXPECT_EQ(refusal, entry.refusal);
    EXPECT_EQ(movie != nullptr, *entry.refusal == '\0');
  }
}

// A read of the walk before FFmpeg's open that fails (a disk's or a
// share's fault, or a file cut short as it is read) refuses the file,
// naming why, whichever read it is: a walk that has not seen the whole
// file passes nothing to FFmpeg. No read follows the failed one.
TEST_F(movie_test, AFailedReadOfTheWalkRefusesTheFile)
{
  // Both kinds of index, past a block of the walk's reads.
  velmora_test::avi_layout_t layout = velmora_test::AviWithBothIndexes();
  layout.tiny_pictures = 20000;
  ASSERT_TRUE(velmora_test::WriteAvi("movies/intro1.avi", layout));
  {
    velmora_test::slow_reads_c reads("movies/intro1.avi", [] {});
    const int handle = DiskOpenForReading("movies/intro1.avi");
    ASSERT_GE(handle, 0);
    disk_facts_t facts;
    ASSERT_EQ(DiskMeasure(handle, facts), 0);
    size_t before = reads.GetReads();
    ASSERT_EQ(CheckAviContainer(handle, facts.size).refusal, "");
    const size_t walk_reads = reads.GetReads() - before;
    ASSERT_GE(walk_reads, size_t(6));
    for (size_t failing = 1; failing <= walk_reads; ++failing) {
      SCOPED_TRACE(failing);
      reads.FailRead(failing, EIO);
      before = reads.GetReads();
      EXPECT_EQ(CheckAviContainer(handle, facts.size).refusal, "the file cannot be read (Input/output error)");
      EXPECT_EQ(reads.GetReads() - before, failing);
    }
    DiskClose(handle);
  }

  // Through the game's open: FFmpeg never sees the file.
  const struct {
    const char* name;
    size_t failing;
    // 0: the file is cut short before that read.
    int error;
    const char* refusal;
  } cases[] = {
      {"the first read fails", 1, EIO, "the file cannot be read (Input/output error)"},
      {"a later read fails", 3, ENXIO, "the file cannot be read (No such device or address)"},
      {"the file is cut short as it is read", 2, 0, "the file cannot be read (it became shorter as it was read)"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    ASSERT_TRUE(velmora_test::WriteAvi("movies/intro1.avi", layout));
    size_t read = 0;
    velmora_test::slow_reads_c reads("movies/intro1.avi", [&] {
      if (++read == entry.failing && entry.error == 0)
        std::filesystem::resize_file("movies/intro1.avi", 1024);
    });
    if (entry.error != 0)
      reads.FailRead(entry.failing, entry.error);
    const unopened_t unopened = OpenRefused();
    EXPECT_FALSE(unopened.opened);
    EXPECT_EQ(unopened.refusal, entry.refusal);
    EXPECT_EQ(unopened.asked, 0u) << "FFmpeg was given the file";
  }
}

// So is a read of FFmpeg's that fails, in its open or as the movie plays:
// the movie is not played, or ends, naming why, never as if the file had
// ended there or held no more than FFmpeg read of it.
TEST_F(movie_test, AFailedReadOfFFmpegsIsNamed)
{
  velmora_test::avi_layout_t layout;
  layout.tiny_pictures = 20000;
  ASSERT_TRUE(velmora_test::WriteAvi("movies/intro1.avi", layout));
  stepping_clock_c clock(0.05);
  movie_options_t options;
  options.clock = &clock;
  // The reads of the walk, and those before the movie runs, in a run
  // without a fault.
  size_t walk_reads = 0, open_reads = 0;
  {
    velmora_test::slow_reads_c reads("movies/intro1.avi", [] {});
    options.admit = [&](size_t) {
      if (walk_reads == 0)
        walk_reads = reads.GetReads();
      return true;
    };
    ASSERT_NE(movie_c::Open("movies", "movies\\intro1.avi", options), nullptr);
    open_reads = reads.GetReads();
  }
  options.admit = nullptr;
  ASSERT_GT(open_reads, walk_reads + 1);
  const char* const unreadable = "the file cannot be read (Input/output error)";
  const struct {
    const char* name;
    size_t failing;
    // Every read from that one on fails too: FFmpeg's open fails, and
    // must not be taken for a file that is no AVI.
    bool every = false;
  } cases[] = {
      {"FFmpeg's first read", walk_reads + 1},
      {"every read from FFmpeg's first on", walk_reads + 1, true},
      {"the last read of FFmpeg's open", open_reads},
      {"a read as the movie plays", open_reads + 1},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    velmora_test::slow_reads_c reads("movies/intro1.avi", [] {});
    if (entry.every)
      reads.FailReadsFrom(entry.failing, EIO);
    else
      reads.FailRead(entry.failing, EIO);
    std::string refusal;
    std::unique_ptr<movie_c> movie = movie_c::Open("movies", "movies\\intro1.avi", options, &refusal);
    if (entry.failing <= open_reads) {
      EXPECT_EQ(movie, nullptr);
      EXPECT_EQ(refusal, unreadable);
      continue;
    }
    ASSERT_NE(movie, nullptr) << refusal;
    ASSERT_TRUE(movie->Run(owner, movie_ended));
    WaitForEnd(&clock, 1e6);
    EXPECT_EQ(movie->GetRefusal(), unreadable);
  }
}

// The walk before FFmpeg's open keeps nothing in proportion to what the
// file counts (the entries of an index of indexes): the file's own bytes
// are all it takes, read a block at a time. The file is a few megabytes
// of such entries.
TEST_F(movie_test, TheWalkBeforeTheOpenKeepsNoCopyOfWhatTheFileCounts)
{
  velmora_test::avi_layout_t index_of_indexes;
  index_of_indexes.super_entries = 300000;
  index_of_indexes.standard_entries = 4;
  ASSERT_TRUE(velmora_test::WriteAvi("movies/intro1.avi", index_of_indexes));
  const size_t held = memory_ceiling_c::GetHeld();
  memory_ceiling_c::ResetPeak();
  std::string refusal;
  const std::unique_ptr<movie_c> movie = movie_c::Open("movies", "movies\\intro1.avi", {}, &refusal);
  EXPECT_LT(memory_ceiling_c::GetPeak(), held + (size_t(1) << 20));
}

// FFmpeg's index of a file is asked for before FFmpeg builds it, first of
// all: here 500,000 entries, which the file holds, and a sound track of one
// chunk of 16 MiB, which FFmpeg may cut into pieces of a kilobyte, each an
// entry of its own.
TEST_F(movie_test, AnIndexIsAskedForBeforeFFmpegBuildsIt)
{
  velmora_test::avi_layout_t many_entries, one_chunk;
  many_entries.tiny_pictures = 500000;
  one_chunk.sound_bytes = 16 << 20;
  const struct {
    const char* name;
    velmora_test::avi_layout_t layout;
    size_t entries;
  } cases[] = {
      {"500,000 entries", many_entries, 500000},
      {"one chunk of 16 MiB", one_chunk, 16 << 10},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    ASSERT_TRUE(velmora_test::WriteAvi("movies/intro1.avi", entry.layout));
    std::vector<size_t> asked;
    movie_options_t options;
    options.admit = [&](size_t _bytes) {
      asked.push_back(_bytes);
      return _bytes < entry.entries * 24;
    };
    std::string refusal;
    EXPECT_EQ(movie_c::Open("movies", "movies\\intro1.avi", options, &refusal), nullptr);
    EXPECT_EQ(refusal, "it would take more memory than the game may hold");
    ASSERT_EQ(asked.size(), 1u) << "FFmpeg read the file";
    EXPECT_GE(asked.front(), entry.entries * 24);
  }
}

// The entries FFmpeg's AVI reader holds in the index of each track once it
// has opened the file (where its open ends, as the game's does).
std::vector<size_t> EntriesFFmpegHoldsByTrack(const char* _path)
{
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, _path, av_find_input_format("avi"), nullptr) < 0)
    return {};
  std::vector<size_t> entries;
  for (unsigned index = 0; index < format->nb_streams; ++index)
    entries.push_back(size_t(avformat_index_get_entries_count(format->streams[index])));
  avformat_close_input(&format);
  return entries;
}

size_t EntriesFFmpegHolds(const char* _path)
{
  const std::vector<size_t> entries = EntriesFFmpegHoldsByTrack(_path);
  return std::accumulate(entries.begin(), entries.end(), size_t(0));
}

// What the walk before the open makes of the file at _path.
movie_container_t WalkFile(const char* _path)
{
  const int handle = DiskOpenForReading(_path);
  if (handle < 0)
    return {"the test cannot open the file", 0};
  disk_facts_t facts;
  const movie_container_t walked =
    DiskMeasure(handle, facts) == 0 ? CheckAviContainer(handle, facts.size) : movie_container_t{"unmeasured", 0};
  DiskClose(handle);
  return walked;
}

// What the walk before the open counts of a file is what FFmpeg's reader
// builds of it at most, held against that reader itself: on movies its
// own muxer writes (an idx1; past a gigabyte, OpenDML's indexes and an
// idx1 beside them), on both kinds of index where the reader reads one or
// both, on a track of one chunk, which the reader cuts into pieces, and on
// the idx1s the reader reads one after the other.
TEST_F(movie_test, TheWalkCountsAtLeastWhatFFmpegsIndexesHold)
{
  using velmora_test::avi_layout_t;
  const auto avi = [](avi_layout_t _layout) {
    return [_layout](const std::string& _path) { return velmora_test::WriteAvi(_path, _layout); };
  };
  const avi_layout_t both_indexes = velmora_test::AviWithBothIndexes();
  avi_layout_t odml_cut_short = both_indexes;
  odml_cut_short.standard_index_past_the_end = true;
  avi_layout_t one_chunk;
  one_chunk.sound_bytes = 16 << 20;
  avi_layout_t idx1_again;
  idx1_again.index_chunks = "JUNKidx1LISTidx1";
  // Entries enough that a walk that counts one idx1 counts fewer than
  // FFmpeg holds of both, and data enough for the chunks both name.
  idx1_again.tiny_pictures = 100;
  idx1_again.junk_bytes = 16 << 10;
  velmora_test::movie_layout_t layout;
  layout.sound_seconds = 1.0;
  const struct {
    const char* name;
    std::function<bool(const std::string&)> make;
  } cases[] = {
      {"FFmpeg's clip with sound",
       [](const std::string& _path) { return velmora_test::WriteMovieClip(_path, 32, 16, 50, true); }},
      {"FFmpeg's layout of pictures after their sound",
       [&](const std::string& _path) { return velmora_test::WriteMovieLayout(_path, layout); }},
      {"FFmpeg's past a gigabyte",
       [](const std::string& _path) {
         int frames = 0;
         return velmora_test::WriteLargeRawAvi(_path, (int64_t(1) << 30) + (int64_t(64) << 20), 2048, 1536, frames);
       }},
      {"both kinds of index", avi(both_indexes)},
      {"an OpenDML index cut short and an idx1", avi(odml_cut_short)},
      {"a sound track of one chunk", avi(one_chunk)},
      {"idx1s behind a chunk that is none, with a list between them", avi(idx1_again)},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    ASSERT_TRUE(entry.make("movies/intro1.avi"));
    const movie_container_t walked = WalkFile("movies/intro1.avi");
    const size_t held = EntriesFFmpegHolds("movies/intro1.avi");
    EXPECT_EQ(walked.refusal, "");
    EXPECT_GT(held, 0u);
    EXPECT_GE(walked.index_entries, held);
  }
}

// A movie file made long ahead and written short (here a movie followed
// by a hole of 4 GiB of zeros) plays as the movie alone: FFmpeg's reader
// reads no index past the first chunk after its idx1 that is none, and
// neither does the walk before its open. Stepping through the zeros would
// take it 65,536 blocks, a look at the clock before each; here a clock
// that moves 10 ms on at each look is past the first picture's bound
// after 500.
TEST_F(movie_test, AMovieFollowedByGigabytesOfZerosPlays)
{
  ASSERT_TRUE(velmora_test::WriteAvi("movies/intro1.avi", velmora_test::avi_layout_t{}));
  std::filesystem::resize_file("movies/intro1.avi", uintmax_t(4) << 30);
  stepping_clock_c clock(0.01);
  movie_options_t options;
  options.clock = &clock;
  std::string refusal;
  std::unique_ptr<movie_c> movie = movie_c::Open("movies", "movies\\intro1.avi", options, &refusal);
  EXPECT_EQ(refusal, "");
  ASSERT_NE(movie, nullptr);
  ASSERT_TRUE(movie->Run(owner, movie_ended));
  WaitForEnd(&clock, 1e6);
  EXPECT_EQ(movie->GetRefusal(), "");
  EXPECT_EQ(movie->GetDecodedFrames(), 1);
}

// What a movie file may hold past its last chunk that FFmpeg's reader
// scans for a next one, a byte at a time, once it has read the rest.
struct long_tail_t {
  const char* name;
  // The reads of the file the tail takes.
  size_t reads;
  std::function<bool(const std::filesystem::path&)> append;
};

constexpr size_t tail_read_bytes = size_t(64) << 10;

const long_tail_t long_tails[] = {
    // Written short, made in advance: a hole, no disk taken.
    {"4 GiB of zeros", (size_t(4) << 30) / tail_read_bytes,
     [](const std::filesystem::path& _path) {
       std::error_code failed;
       std::filesystem::resize_file(_path, std::filesystem::file_size(_path) + (uintmax_t(4) << 30), failed);
       return !failed;
     }},
    // No four of them make a chunk's tag or a stream's.
    {"64 MiB of bytes that are no chunk", (size_t(64) << 20) / tail_read_bytes,
     [](const std::filesystem::path& _path) {
       std::ofstream file(_path, std::ios::binary | std::ios::app);
       const std::string block(tail_read_bytes, 'x');
       for (size_t written = 0; written < (size_t(64) << 20) && file; written += block.size())
         file.write(block.data(), std::streamsize(block.size()));
       return bool(file);
     }},
};

// The plain movie of one picture, and the tail after it.
bool WriteMovieWithTail(const std::filesystem::path& _path, const long_tail_t& _tail)
{
  velmora_test::avi_layout_t layout;
  layout.sound_tracks = 0;
  return velmora_test::WriteAvi(_path, layout) && _tail.append(_path);
}

// A stop (a skip, the window closed, the game's exit) while FFmpeg reads a
// long tail after the movie's last picture reaches it at its next read:
// Stop, called while a read of the tail is under way, returns after at most
// one more read of the file, whatever is left of the tail. (The movie's
// clock stands still: no bound of time ends the reading first.)
TEST_F(movie_test, AStopEndsFFmpegsReadingAtItsNextRead)
{
  for (const long_tail_t& tail : long_tails) {
    SCOPED_TRACE(tail.name);
    ASSERT_TRUE(WriteMovieWithTail("movies/intro1.avi", tail));
    // Each read takes a moment, as from a disk: the tail would take
    // minutes. The read the stop comes in waits for it.
    std::atomic<size_t> hold_at{0};
    std::atomic<bool> held{false};
    std::atomic<bool> stopping{false};
    std::atomic<size_t> seen{0};
    velmora_test::slow_reads_c reads("movies/intro1.avi", [&] {
      const size_t at = hold_at.load();
      if (++seen >= at && at != 0 && !held) {
        held = true;
        for (int waited = 0; !stopping && waited < 10000; ++waited)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    stepping_clock_c clock(0.0);
    movie_options_t options;
    options.clock = &clock;
    const std::unique_ptr<movie_c> movie = RunIntro(options);
    ASSERT_NE(movie, nullptr);
    // Well into the tail once the picture is out.
    window_message_t message;
    while (!held) {
      ASSERT_FALSE(movie->HasEnded()) << "the tail was read to its end";
      if (hold_at == 0 && movie->GetDecodedFrames() > 0)
        hold_at = seen + 20;
      if (PeekMessage(message))
        DispatchMessage(message);
      else
        WaitMessage(1);
    }
    const size_t reads_at_stop = reads.GetReads();
    stopping = true;
    movie->Stop();
    EXPECT_LE(reads.GetReads(), reads_at_stop + 1);
    EXPECT_LT(reads.GetReads(), tail.reads / 2);
    EXPECT_FALSE(movie->HasEnded());
    EXPECT_EQ(movie->GetRefusal(), "");
  }
}

// Left alone, a movie whose reading after its last picture brings nothing
// (FFmpeg scans a long tail for a chunk) ends as played out once the
// game's own time in that reading passes its bound, not after the tail
// (here a clock that moves 50 ms on at each look, so about a hundred reads).
// Time the player waits, to show a picture at its time or for the sound's
// room, is no reading: a slide show of pictures 4 s apart, and a sound
// track that lasts 10 s past the one picture, play to their end.
TEST_F(movie_test, ReadingThatBringsNothingEndsTheMovieAsPlayedOut)
{
  struct case_t {
    const char* name;
    std::function<bool(const std::filesystem::path&)> make;
    // The reads of the file that would go through the tail (0: no tail).
    size_t tail_reads;
    int decoded;
    // The sound's bytes queued, as floats.
    size_t sound_bytes;
  };
  std::vector<case_t> cases;
  for (const long_tail_t& tail : long_tails)
    cases.push_back(
      {tail.name, [&tail](const std::filesystem::path& _path) { return WriteMovieWithTail(_path, tail); },
       tail.reads, 1, 0});
  cases.push_back({"pictures 4 s apart",
                   [](const std::filesystem::path& _path) {
                     velmora_test::movie_layout_t layout;
                     layout.frame_times = {0.0, 4.0, 8.0, 12.0, 16.0};
                     return velmora_test::WriteMovieLayout(_path, layout);
                   },
                   0, 5, 0});
  constexpr uint32 sound_samples = 10 * 8000;
  cases.push_back({"sound 10 s past the picture",
                   [](const std::filesystem::path& _path) {
                     velmora_test::avi_layout_t layout;
                     layout.sound_bytes = sound_samples;
                     layout.sound_first = false;
                     return velmora_test::WriteAvi(_path, layout);
                   },
                   0, 1, sound_samples * sizeof(float)});
  for (const case_t& entry : cases) {
    SCOPED_TRACE(entry.name);
    ASSERT_TRUE(entry.make("movies/intro1.avi"));
    velmora_test::slow_reads_c reads("movies/intro1.avi", [] {});
    stepping_clock_c clock(0.05);
    measured_sound_c sound(clock);
    movie_options_t options;
    options.clock = &clock;
    options.sound = &sound;
    const std::unique_ptr<movie_c> movie = RunIntro(options);
    ASSERT_NE(movie, nullptr);
    WaitForEnd(&clock, 1e6);
    EXPECT_TRUE(movie->HasEnded());
    EXPECT_EQ(movie->GetRefusal(), "");
    EXPECT_EQ(movie->GetDecodedFrames(), entry.decoded);
    EXPECT_EQ(sound.GetAllQueued(), entry.sound_bytes);
    if (entry.tail_reads != 0) {
      EXPECT_LT(reads.GetReads(), entry.tail_reads / 4);
    }
  }
}

// FFmpeg's reader keeps a file's tags in a list it looks through at every
// one it adds, so an open of the most tiny tags a movie may hold works for
// a while between two reads of the file. The first picture's bound is
// looked at among the blocks it takes meanwhile (here a clock that moves
// a quarter of a second on at each look, which the few reads of the file
// alone keep within the bound, and the looks made by the count of blocks
// alone, whatever the machine's speed, take past it): the open ends named
// late.
TEST_F(movie_test, AnOpenThatWorksLongBetweenReadsIsNamedLate)
{
  if (!IsCHeapCounted())
    GTEST_SKIP() << "the sanitizer owns the C allocator in this build: FFmpeg's blocks are not looked at";
  ASSERT_TRUE(velmora_test::WriteAviWithInfoText("movies/intro1.avi", int(largest_movie_tags), 2));
  velmora_test::slow_reads_c reads("movies/intro1.avi", [] {});
  constexpr double step = 0.25;
  stepping_clock_c clock(step);
  movie_options_t options;
  options.clock = &clock;
  std::string refusal;
  EXPECT_EQ(movie_c::Open("movies", "movies\\intro1.avi", options, &refusal), nullptr);
  EXPECT_EQ(refusal, refusal_late);
  EXPECT_LT(double(reads.GetReads()) * step, first_picture_seconds) << "the bound came from the reads";
}

// Where FFmpeg's reader and the walk before its open step through a file
// differently, FFmpeg may read an index the walk never sees: here the
// main header has an odd size, which FFmpeg steps over without its pad
// byte, and the walk, a byte further on, finds a chunk that runs past the
// file's end. FFmpeg reads on to the streams, the data and an idx1 that
// declares 512 MiB of the one chunk of each of 3 sound tracks, and cuts
// each into 2^19 pieces, 1.5 million entries. The movie is refused all
// the same, once FFmpeg's open has built that index. (The movie's clock stands still, as on a
// machine fast enough to build it within the first picture's bound.)
TEST_F(movie_test, AnIndexOnlyFFmpegReadsIsBoundedAfterItsOpen)
{
  velmora_test::avi_layout_t layout;
  layout.odd_main_header = true;
  layout.sound_tracks = 3;
  layout.sound_entries_apart = true;
  // The largest size an entry of FFmpeg's index holds.
  layout.declared_sound_bytes = 0x1FFFFFFF;
  ASSERT_TRUE(velmora_test::WriteAvi("movies/intro1.avi", layout));
  EXPECT_EQ(WalkFile("movies/intro1.avi").refusal, "");
  EXPECT_GT(EntriesFFmpegHolds("movies/intro1.avi"), size_t(largest_movie_index));

  stepping_clock_c stopped(0.0);
  movie_options_t options;
  options.clock = &stopped;
  std::string refusal;
  EXPECT_EQ(movie_c::Open("movies", "movies\\intro1.avi", options, &refusal), nullptr);
  EXPECT_EQ(refusal, refusal_index);
}

// FFmpeg's own muxer writes an AVI past a gigabyte in further RIFF lists,
// with OpenDML's indexes of every chunk and, for the first gigabyte, an
// idx1 beside them: every picture of it plays. (Its black pictures are
// holes in the file.)
TEST_F(movie_test, AnAviPastAGigabyteAsFFmpegWritesItPlaysToItsEnd)
{
  int frames = 0;
  if (!velmora_test::WriteLargeRawAvi("movies/intro1.avi", (int64_t(1) << 30) + (int64_t(64) << 20), 2048, 1536,
                                      frames))
    GTEST_SKIP() << "this FFmpeg cannot write a raw AVI";
  ASSERT_GT(std::filesystem::file_size("movies/intro1.avi"), uintmax_t(1) << 30);
  // A clock that moves on at each look plays the pictures as fast as they
  // are decoded.
  stepping_clock_c clock(0.05);
  movie_options_t options;
  options.clock = &clock;
  const std::unique_ptr<movie_c> movie = RunIntro(options);
  ASSERT_NE(movie, nullptr);
  WaitForEnd(&clock, 1e6);
  EXPECT_EQ(movie->GetRefusal(), "");
  EXPECT_EQ(movie->GetDecodedFrames(), frames);
}

// The file with the most indexes of indexes the walk allows: each index
// they name is a read of its own.
velmora_test::avi_layout_t MostIndexesNamed()
{
  velmora_test::avi_layout_t layout;
  layout.super_entries = uint32(largest_named_indexes);
  layout.standard_entries = 1;
  layout.standard_entry_bytes = 0;
  // Data enough that the times the index is read again fit in the file.
  layout.tiny_pictures = 300000;
  return layout;
}

// The walk before FFmpeg's open asks whether there is still time before
// each read of the file, however little it does between reads: the first
// "no" ends it, named late, and nothing more is read.
TEST_F(movie_test, TheWalkAsksForTimeBeforeEachReadOfTheFile)
{
  ASSERT_TRUE(velmora_test::WriteAvi("movies/intro1.avi", MostIndexesNamed()));
  velmora_test::slow_reads_c reads("movies/intro1.avi", [] {});
  const int handle = DiskOpenForReading("movies/intro1.avi");
  ASSERT_GE(handle, 0);
  disk_facts_t facts;
  ASSERT_EQ(DiskMeasure(handle, facts), 0);
  for (const size_t looks : {size_t(1), size_t(2), size_t(100), size_t(5000)}) {
    SCOPED_TRACE(looks);
    size_t asked = 0;
    const size_t reads_before = reads.GetReads();
    const movie_container_t walked =
      CheckAviContainer(handle, facts.size, [&] { return ++asked < looks; }, "late");
    EXPECT_EQ(walked.refusal, "late");
    EXPECT_EQ(asked, looks);
    EXPECT_EQ(reads.GetReads() - reads_before, looks - 1);
  }
  // With time enough the file goes through, a look before every read.
  size_t asked = 0;
  const size_t reads_before = reads.GetReads();
  EXPECT_EQ(CheckAviContainer(handle, facts.size, [&] { return ++asked > 0; }, "late").refusal, "");
  EXPECT_GT(asked, size_t(largest_named_indexes));
  EXPECT_EQ(reads.GetReads() - reads_before, asked);
  DiskClose(handle);
}

// On a slow medium (a network share, a failing disk: here each read of the
// file takes 10 ms of the movie's clock) the first picture's bound holds as
// on a fast one: no read of the file is made past it. Reading every index
// the file names would take more than 10 minutes.
TEST_F(movie_test, NoReadIsMadePastTheFirstPicturesBoundOnASlowMedium)
{
  ASSERT_TRUE(velmora_test::WriteAvi("movies/intro1.avi", MostIndexesNamed()));
  stepping_clock_c clock(0.0);
  std::atomic<int> past{0};
  velmora_test::slow_reads_c reads("movies/intro1.avi", [&] {
    if (clock.GetSeconds() > first_picture_seconds)
      ++past;
    clock.Advance(0.01);
  });
  movie_options_t options;
  options.clock = &clock;
  std::string refusal;
  EXPECT_EQ(movie_c::Open("movies", "movies\\intro1.avi", options, &refusal), nullptr);
  EXPECT_EQ(refusal, refusal_late);
  EXPECT_EQ(past.load(), 0) << "reads made past the bound";
  EXPECT_GE(reads.GetReads(), size_t(first_picture_seconds / 0.01));
}

// The same through the game's own time, on a medium whose reads take 10 ms
// of the wall each: a wait for the disk is the game's own time, so the
// bound comes after some 500 reads, never after thousands. (A machine
// that stalls the process is given back that time, and more reads.)
TEST_F(movie_test, TheGamesOwnTimeCountsTheReadsOfASlowMedium)
{
  ASSERT_TRUE(velmora_test::WriteAvi("movies/intro1.avi", MostIndexesNamed()));
  velmora_test::slow_reads_c reads("movies/intro1.avi",
                                   [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
  std::string refusal;
  EXPECT_EQ(movie_c::Open("movies", "movies\\intro1.avi", {}, &refusal), nullptr);
  EXPECT_EQ(refusal, refusal_late);
  EXPECT_LT(reads.GetReads(), size_t(2 * first_picture_seconds / 0.01));
}

// FFmpeg's look at the streams works through thousands of packets of one
// read of the file (here one-byte pictures, 100,000 a second, while it
// looks in vain for the sound) without another read: between reads
// it asks whether the first picture's bound has passed (here a clock that
// moves on a millisecond at each look, as FFmpeg's work on each packet
// takes time) and whether what it holds is still under the memory's bound
// (here refused once FFmpeg reads). Either ends the open, with why.
TEST_F(movie_test, TheLookAtTheStreamsIsHeldToItsBoundsBetweenReads)
{
  velmora_test::avi_layout_t layout;
  layout.sound_bytes = 0;
  layout.picture_rate = 100000;
  layout.tiny_pictures = 50000;
  layout.index = false;
  ASSERT_TRUE(velmora_test::WriteAvi("movies/intro1.avi", layout));
  const struct {
    const char* name;
    double step;
    bool refuse_held;
    const char* refusal;
  } cases[] = {
      {"past the first picture's bound", 0.001, false, refusal_late},
      {"past the memory's bound", 0.0, true, "it would take more memory than the game may hold"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    stepping_clock_c clock(entry.step);
    movie_options_t options;
    options.clock = &clock;
    bool reading = false;
    options.admit = [&](size_t _bytes) {
      reading = reading || _bytes != 0;
      return !entry.refuse_held || !reading || _bytes != 0;
    };
    std::string refusal;
    EXPECT_EQ(movie_c::Open("movies", "movies\\intro1.avi", options, &refusal), nullptr);
    EXPECT_EQ(refusal, entry.refusal);
  }
}

} // namespace
