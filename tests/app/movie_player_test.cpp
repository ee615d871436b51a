#include "app/movie_player.h"

#include "platform/input/keyboard_keys.h"
#include "support/movie_clip.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class movie_player_test : public ::testing::Test {
protected:
  velmora_test::temp_folder_c folder;
};

TEST_F(movie_player_test, MissingOrUnplayableMovieIsSkipped)
{
  const std::string too_long(movie_path_limit, 'm');
  for (const std::string& path : {(folder.Path() / "movies" / "intro1.avi").string(), too_long, std::string()}) {
    EXPECT_TRUE(PlayMovie("Velmora intro 1", path.c_str())) << path;
    // The class went with the movie: the next one registers it again.
    EXPECT_FALSE(UnregisterWindowClass(movie_window_class));
  }
}

TEST_F(movie_player_test, MoviesPlayToTheirEndOneAfterTheOther)
{
  const auto clip = folder.Path() / "intro1.avi";
  if (!velmora_test::WriteMovieClip(clip, 32, 32, 8))
    GTEST_SKIP() << "this FFmpeg cannot write an MPEG-4 AVI clip";
  EXPECT_TRUE(PlayMovie("Velmora intro 1", clip.string().c_str()));
  EXPECT_TRUE(PlayMovie("Velmora intro 2", clip.string().c_str()));
}

TEST_F(movie_player_test, RegisteredClassBlocksThePlayer)
{
  ASSERT_TRUE(RegisterWindowClass({movie_window_class, VideoWindowProc}));
  EXPECT_FALSE(PlayMovie("Velmora intro", "movies\\outro.avi"));
  EXPECT_TRUE(UnregisterWindowClass(movie_window_class));
}

TEST_F(movie_player_test, SkipKeysAndButtonsEndTheMovie)
{
  struct case_t {
    uint message;
    uintptr_t key;
    bool ends;
  };
  const case_t cases[] = {
      {wm_keydown, vk_escape, true},    {wm_keydown, vk_space, true},      {wm_keydown, vk_return, true},
      {wm_syskeydown, vk_return, true}, {wm_syskeydown, vk_escape, true},  {wm_keydown, vk_a, false},
      {wm_keyup, vk_escape, false},     {wm_syskeyup, vk_space, false},    {wm_lbuttondown, 0, true},
      {wm_rbuttondown, 0, true},        {wm_mbuttondown, 0, true},         {wm_lbuttonup, 0, false},
      {wm_mousemove, 0, false},
  };
  ASSERT_TRUE(RegisterWindowClass({movie_window_class, VideoWindowProc}));
  for (const case_t& entry : cases) {
    window_create_t create;
    create.class_name = movie_window_class;
    create.width = 16;
    create.height = 16;
    window_t window = CreateWindow(create);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(SendMessage(window, entry.message, entry.key, 0), 0);
    EXPECT_EQ(!IsWindow(window), entry.ends) << entry.message << " " << entry.key;
    DestroyWindow(window);
    // Each window's end posts the quit that ends the player's loop.
    window_message_t message;
    EXPECT_EQ(GetMessage(message), 0);
  }
  EXPECT_TRUE(UnregisterWindowClass(movie_window_class));
}

} // namespace
