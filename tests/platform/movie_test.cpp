#include "platform/movie/movie.h"

#include "support/child_process.h"
#include "support/movie_clip.h"
#include "support/test_data.h"
#include "support/test_window.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr uint movie_ended = wm_user + 3;

// A clock that moves on by a step each time it is read, from any thread: a
// movie timed by it plays its seconds in a few reads.
class stepping_clock_c : public clock_c {
public:
  explicit stepping_clock_c(double _step) : step(int64(_step * 1000.0)) {}
  int64 GetCounterFrequency() override { return 1000; }
  int64 ReadCounter() override { return milliseconds.fetch_add(step); }
  uint32 ReadMilliseconds() override { return uint32(ReadCounter()); }
  double GetSeconds() const { return double(milliseconds.load()) / 1000.0; }

private:
  const int64 step;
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

// A file that is no movie this player plays is refused, before FFmpeg
// decodes anything, with why; a name that leads to no regular file inside
// the folder is missing, as the game's every data file is: nothing said,
// nothing waited for.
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
  const case_t cases[] = {
      {"text", [](const std::string& _file) { return bool(std::ofstream(_file) << "not a movie at all"); },
       "it is not a movie"},
      {"empty", [](const std::string& _file) { return bool(std::ofstream(_file)); }, "it is not a movie"},
      // FFmpeg would read an image as a movie of one frame, decoded before
      // its size was looked at.
      {"PNG picture", [](const std::string& _file) { return velmora_test::WritePngPicture(_file, 64, 48); },
       "it is not a movie"},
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
      {"folder", [](const std::string& _file) { return std::filesystem::create_directory(_file); }, ""},
      {"link out of the folder",
       [&](const std::string& _file) {
         std::filesystem::create_symlink(folder.Path() / "beside.avi", _file);
         return true;
       },
       ""},
      {"link to a file of the system",
       [](const std::string& _file) {
         std::filesystem::create_symlink("/etc/passwd", _file);
         return true;
       },
       ""},
      {"link inside the folder",
       [](const std::string& _file) {
         std::filesystem::create_symlink("inside.avi", _file);
         return true;
       },
       ""},
      // Opened the way FFmpeg opens a file, it would wait for a writer.
      {"FIFO", [](const std::string& _file) { return mkfifo(_file.c_str(), 0600) == 0; }, "", true},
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

// The peak of the process's resident memory, from when it was last reset
// (MarkPeak); 0 where the system does not keep it.
size_t ReadPeakResident()
{
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0)
      return size_t(std::stoull(line.substr(6))) << 10;
  return 0;
}

bool MarkPeak()
{
  std::ofstream clear("/proc/self/clear_refs");
  return bool(clear << "5");
}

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
  if (!velmora_test::WriteMovieLayout("movies/tracks.mkv", layout))
    GTEST_SKIP() << "this FFmpeg cannot write H.264";
  ASSERT_TRUE(velmora_test::WriteMovieClip("movies/warm.avi", 16, 16, 2));
  // FFmpeg's libraries are loaded before the peak is marked.
  ASSERT_NE(movie_c::Open("movies", "movies\\warm.avi"), nullptr);
  if (!MarkPeak() || ReadPeakResident() == 0)
    GTEST_SKIP() << "this system does not reset the peak of the resident memory";
  const size_t before = ReadPeakResident();
  std::unique_ptr<movie_c> movie = movie_c::Open("movies", "movies\\tracks.mkv");
  ASSERT_NE(movie, nullptr);
  // One of the large pictures alone, decoded, takes 24 MiB.
  EXPECT_LT(ReadPeakResident() - before, size_t(16) << 20);
  EXPECT_EQ(movie->GetWidth(), 32);
  ASSERT_TRUE(movie->Run(owner, movie_ended));
  WaitForEnd();
  EXPECT_EQ(movie->GetDecodedFrames(), 3);
}

// A picture larger than the container said, and larger than any a movie may
// have, is never made: its decoder refuses it before it asks for memory.
TEST_F(movie_test, PicturesLargerThanTheBoundAreNeverMade)
{
  velmora_test::movie_layout_t layout;
  layout.width = largest_movie_side + 1;
  layout.height = largest_movie_side + 1;
  layout.declared_width = 64;
  layout.declared_height = 32;
  layout.frame_times = {0.0};
  ASSERT_TRUE(velmora_test::WriteMovieLayout("movies/lie.mkv", layout));
  std::atomic<size_t> largest{0};
  bool opened = false;
  movie_options_t options;
  options.admit = [&](size_t _bytes) {
    if (opened)
      largest = std::max(largest.load(), _bytes);
    return true;
  };
  std::unique_ptr<movie_c> movie = movie_c::Open("movies", "movies\\lie.mkv", options);
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->GetWidth(), 64);
  opened = true;
  ASSERT_TRUE(movie->Run(owner, movie_ended));
  WaitForEnd();
  EXPECT_EQ(movie->GetDecodedFrames(), 0);
  EXPECT_EQ(largest.load(), 0u) << "a picture was asked for";
}

// Every picture the decoder makes, and the copies the player keeps, are
// asked for: a refusal keeps the movie from opening, or cuts it short with
// the reason, and the owner hears of its end as of any other.
TEST_F(movie_test, MemoryRefusedEndsTheMovie)
{
  ASSERT_TRUE(velmora_test::WriteMovieClip("movies/intro1.avi", 32, 32, 4));
  std::atomic<bool> refusing{true};
  size_t most_asked = 0;
  movie_options_t options;
  options.admit = [&](size_t _bytes) {
    most_asked = std::max(most_asked, _bytes);
    return !refusing || _bytes == 0;
  };
  std::string refusal;
  EXPECT_EQ(movie_c::Open("movies", "movies\\intro1.avi", options, &refusal), nullptr);
  EXPECT_EQ(refusal, "it would take more memory than the game may hold");
  // The converted frame, the picture shown and its texture.
  EXPECT_EQ(most_asked, size_t(3 * 32 * 32 * 4));

  // Refused as soon as FFmpeg reads the file.
  options.admit = [](size_t) { return false; };
  EXPECT_EQ(movie_c::Open("movies", "movies\\intro1.avi", options, &refusal), nullptr);
  EXPECT_EQ(refusal, "it would take more memory than the game may hold");

  refusing = false;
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

// A frame due long after the one before ends the movie as played out, and
// so does a first frame due long after the start; a few seconds between
// frames are a still picture and play on.
TEST_F(movie_test, ALongGapBetweenFramesEndsTheMovie)
{
  constexpr double hours = 3600.0;
  struct case_t {
    const char* name;
    std::vector<double> times;
    int decoded;
  };
  const case_t cases[] = {
      {"still for 4 s", {0.0, 0.04, 4.04, 4.08}, 4},
      {"second frame 1000 hours on", {0.0, 1000 * hours, 1000 * hours + 0.04}, 1},
      {"third frame 6 s on", {0.0, 0.04, 6.04}, 2},
      {"first frame 1000 hours on", {1000 * hours}, 0},
  };
  for (const case_t& entry : cases) {
    SCOPED_TRACE(entry.name);
    velmora_test::movie_layout_t layout;
    layout.frame_times = entry.times;
    ASSERT_TRUE(velmora_test::WriteMovieLayout("movies/gap.mkv", layout));
    stepping_clock_c clock(0.25);
    movie_options_t options;
    options.clock = &clock;
    std::unique_ptr<movie_c> movie = movie_c::Open("movies", "movies\\gap.mkv", options);
    ASSERT_NE(movie, nullptr);
    ASSERT_TRUE(movie->Run(owner, movie_ended));
    WaitForEnd(&clock, 100.0);
    EXPECT_TRUE(movie->HasEnded());
    EXPECT_EQ(movie->GetDecodedFrames(), entry.decoded);
    EXPECT_EQ(movie->GetRefusal(), "");
  }
}

// A sound track stored ahead of its pictures is queued as it plays, a
// couple of seconds ahead, not taken whole before the first picture; all
// of it is heard, and the pictures follow.
TEST_F(movie_test, SoundIsQueuedOnlyAFewSecondsAhead)
{
  constexpr double seconds = 20.0;
  velmora_test::movie_layout_t layout;
  layout.sound_seconds = seconds;
  ASSERT_TRUE(velmora_test::WriteMovieLayout("movies/sound.mkv", layout));
  stepping_clock_c clock(0.25);
  measured_sound_c sound(clock);
  movie_options_t options;
  options.clock = &clock;
  options.sound = &sound;
  std::unique_ptr<movie_c> movie = movie_c::Open("movies", "movies\\sound.mkv", options);
  ASSERT_NE(movie, nullptr);
  ASSERT_TRUE(movie->Run(owner, movie_ended));
  WaitForEnd(&clock, 10 * seconds);
  EXPECT_EQ(movie->GetDecodedFrames(), 3);
  constexpr size_t bytes_per_second = velmora_test::layout_sound_rate * sizeof(float);
  EXPECT_EQ(sound.GetAllQueued(), size_t(seconds * bytes_per_second));
  // What was ahead, and the packet queued on top (a tenth of a second).
  EXPECT_LE(sound.GetMostQueued(), size_t((sound_ahead_seconds + 0.1) * bytes_per_second));
}

} // namespace
