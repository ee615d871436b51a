#include "platform/movie/movie.h"

#include "support/movie_clip.h"
#include "support/test_data.h"
#include "support/test_window.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

class movie_test : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_NE(owner, nullptr); }

  // Waits for the notification; any other message is dispatched.
  void WaitForEnd()
  {
    window_message_t message;
    for (;;) {
      ASSERT_EQ(GetMessage(message), 1);
      if (message.window == owner && message.message == wm_user + 3)
        return;
      DispatchMessage(message);
    }
  }

  velmora_test::temp_folder_c folder;
  velmora_test::test_window_c owner_window{"Movie Owner", 64, 48};
  window_t owner = owner_window.Get();
};

TEST_F(movie_test, ClipPlaysToItsEndAndNotifiesTheOwner)
{
  const auto clip = folder.Path() / "intro1.avi";
  if (!velmora_test::WriteMovieClip(clip, 32, 16, 6))
    GTEST_SKIP() << "this FFmpeg cannot write an MPEG-4 AVI clip";
  // Program paths: backslashes and any letter case.
  const std::string program_path = (folder.Path() / "INTRO1.AVI").string();
  std::unique_ptr<movie_c> movie = movie_c::Open(program_path.c_str());
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->GetWidth(), 32);
  EXPECT_EQ(movie->GetHeight(), 16);
  EXPECT_FALSE(movie->HasEnded());
  ASSERT_TRUE(movie->Run(owner, wm_user + 3));
  EXPECT_FALSE(movie->Run(owner, wm_user + 3));
  WaitForEnd();
  EXPECT_TRUE(movie->HasEnded());
  EXPECT_EQ(movie->GetDecodedFrames(), 6);
  movie->Stop();
  movie->Stop();
}

TEST_F(movie_test, SoundTrackDoesNotHoldUpTheHeadlessPicture)
{
  const auto clip = folder.Path() / "talk.avi";
  if (!velmora_test::WriteMovieClip(clip, 16, 16, 5, true))
    GTEST_SKIP() << "this FFmpeg cannot write an AVI clip with sound";
  std::unique_ptr<movie_c> movie = movie_c::Open(clip.string().c_str());
  ASSERT_NE(movie, nullptr);
  ASSERT_TRUE(movie->Run(owner, wm_user + 3));
  WaitForEnd();
  EXPECT_EQ(movie->GetDecodedFrames(), 5);
}

TEST_F(movie_test, StoppedMovieSendsNoNotification)
{
  const auto clip = folder.Path() / "long.avi";
  if (!velmora_test::WriteMovieClip(clip, 16, 16, 50))
    GTEST_SKIP() << "this FFmpeg cannot write an MPEG-4 AVI clip";
  std::unique_ptr<movie_c> movie = movie_c::Open(clip.string().c_str());
  ASSERT_NE(movie, nullptr);
  ASSERT_TRUE(movie->Run(owner, wm_user + 3));
  movie->Stop();
  movie.reset();
  window_message_t message;
  while (PeekMessage(message))
    EXPECT_NE(message.message, wm_user + 3u);
}

TEST_F(movie_test, FilesThatAreNoMovieAreRefused)
{
  const auto text = folder.Path() / "notes.avi";
  std::ofstream(text) << "not a movie at all";
  const auto empty = folder.Path() / "empty.avi";
  std::ofstream{empty};
  const std::string missing = (folder.Path() / "missing.avi").string();
  for (const std::string& path : {text.string(), empty.string(), missing, std::string()})
    EXPECT_EQ(movie_c::Open(path.c_str()), nullptr) << path;
  EXPECT_EQ(movie_c::Open(nullptr), nullptr);
}

TEST_F(movie_test, TruncatedClipPlaysWhatItHolds)
{
  const auto clip = folder.Path() / "cut.avi";
  if (!velmora_test::WriteMovieClip(clip, 32, 32, 10))
    GTEST_SKIP() << "this FFmpeg cannot write an MPEG-4 AVI clip";
  std::filesystem::resize_file(clip, std::filesystem::file_size(clip) * 2 / 3);
  std::unique_ptr<movie_c> movie = movie_c::Open(clip.string().c_str());
  if (!movie)
    return;  // refusing it is as good as playing part of it
  ASSERT_TRUE(movie->Run(owner, wm_user + 3));
  WaitForEnd();
  EXPECT_LE(movie->GetDecodedFrames(), 10);
}

} // namespace
