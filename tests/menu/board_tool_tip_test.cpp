/*
 * Runs the board and tool tip controls against control files and scenes that each fixture
 * registers by name, and checks what reaches the recording scenes and the renderer. Constructing a
 * control reads its file and loads its scene, so the files must be added first. The board tests
 * then drive time through SetLastProcessTime and Process, while the tool tip tests pass time,
 * cursor and text together in Update. GoogleTest builds a new fixture for each test, so files
 * added in one test don't reach another.
 */
#include <gtest/gtest.h>

#include "control_fixture.h"
#include "foundation/command.h"
#include "foundation/file_error.h"
#include "menu/board_control.h"
#include "menu/tool_tip.h"

namespace menu_test {
namespace {

class Board : public control_test_c {
protected:
  Board()
  {
    AddScene("board.lws");
    AddScene("map2.lws");
    // The Unknown line is there on purpose: an unrecognised keyword must not make construction
    // fail. The blocks start at different frames, so a test can tell from body->start alone which
    // one is playing.
    AddFile("board.txt",
            "BodyFile board.lws\n"
            "Enabled start=0 end=10 loop=1\n"
            "GoIn start=20 end=22 loop=0\n"
            "GoOut start=30 end=31 loop=0\n"
            "Unknown whatever=1\n");
  }
};

TEST_F(Board, PlaysItsEnabledAnimationFromTheStart)
{
  board_control_c board("b", "board.txt", &renderer, nullptr, nullptr);
  recording_scene_c* body = Scene("board.lws");
  ASSERT_NE(body, nullptr);
  EXPECT_FALSE(body->depth_test);
  EXPECT_EQ(body->origin, 0.0f);
  EXPECT_EQ(body->start, 0.0f);
  EXPECT_EQ(body->end, 10.0f);
  // A block's time is its end minus its start: 22 - 20 = 2 for GoIn and 31 - 30 = 1 for GoOut.
  EXPECT_EQ(board.GetGoInTime(), 2.0f);
  EXPECT_EQ(board.GetGoOutTime(), 1.0f);
  board.Process(3.0f);
  EXPECT_EQ(body->advanced_to, 3.0f);
  EXPECT_EQ(body->prepares, 1);
  board.Render();
  EXPECT_EQ(body->renders, 1);
}

TEST_F(Board, StaysGoingInUntilTheBlockHasRunThrough)
{
  board_control_c board("b", "board.txt", &renderer, nullptr, nullptr);
  recording_scene_c* body = Scene("board.lws");
  // GoIn takes no time argument, so the block's origin comes from the last process time. Without
  // this call the origin could not be the 5 expected below.
  board.SetLastProcessTime(5.0f);
  board.GoIn();
  EXPECT_EQ(board.GetControlState(), control_go_in);
  EXPECT_EQ(body->start, 20.0f);
  EXPECT_EQ(body->origin, 5.0f);
  board.Process(6.0f);
  board.Process(7.0f);  // exactly the length: not past it yet
  EXPECT_EQ(board.GetControlState(), control_go_in);
  // 7.5 - 5 = 2.5 exceeds the length of 2, so the board falls back to its Enabled block, which
  // starts at the current time and not at the moment GoIn ran out.
  board.Process(7.5f);
  EXPECT_EQ(board.GetControlState(), control_enabled);
  EXPECT_EQ(body->start, 0.0f);
  EXPECT_EQ(body->origin, 7.5f);

  board.SetLastProcessTime(8.0f);
  board.GoOut();
  EXPECT_EQ(board.GetControlState(), control_go_out);
  // Started at 8 with a length of 1, GoOut is over at 9.5. The board returns to control_enabled
  // here too; there is no separate state for having gone out.
  board.Process(9.5f);
  EXPECT_EQ(board.GetControlState(), control_enabled);
}

TEST_F(Board, CannotBeDisabledAndNeverTakesTheMouse)
{
  board_control_c board("b", "board.txt", &renderer, nullptr, nullptr);
  board.Disable(false);
  EXPECT_EQ(board.GetControlState(), control_enabled);
  // True is the answer of a control that is not disabled, as the button tests also show, so this
  // agrees with the state above.
  EXPECT_TRUE(board.IsDisabled());
  EXPECT_FALSE(board.IsInside(0.5f, 0.5f));
  menu_ret_c ret;
  // An arbitrary non-zero index shows that GetState leaves the caller's structure alone.
  ret.index = 7;
  board.GetState(ret);
  EXPECT_EQ(ret.index, 7);
  EXPECT_TRUE(messages.empty());
}

TEST_F(Board, SetBodyReplacesTheScene)
{
  board_control_c board("b", "board.txt", &renderer, nullptr, nullptr);
  board.SetBody("map2.lws");
  recording_scene_c* body = Scene("map2.lws");
  ASSERT_EQ(board.GetBody(), body);
  EXPECT_FALSE(body->depth_test);
  // The end frame of 10 shows that the new scene is given the Enabled block from the control file,
  // not just loaded.
  EXPECT_EQ(body->end, 10.0f);
  EXPECT_THROW(board.SetBody("missing.lws"), file_error_c);
}

TEST_F(Board, WithoutABodyOnlyKeepsItsState)
{
  // An empty control file is valid. Process and Render must then cope with having no scene.
  AddFile("empty.txt", "");
  board_control_c board("b", "empty.txt", &renderer, nullptr, nullptr);
  board.Process(1.0f);
  board.Render();
  EXPECT_EQ(board.GetControlState(), control_enabled);
}

TEST_F(Board, BadControlFilesRaise)
{
  // GoIn lacks its loop key, which is a command error. A scene or control file that can't be found
  // is a file error instead.
  AddFile("noloop.txt", "GoIn start=1 end=2\n");
  EXPECT_THROW(board_control_c("b", "noloop.txt", &renderer, nullptr, nullptr), command_error_c);
  AddFile("nobody.txt", "BodyFile missing.lws\n");
  EXPECT_THROW(board_control_c("b", "nobody.txt", &renderer, nullptr, nullptr), file_error_c);
  EXPECT_THROW(board_control_c("b", "absent.txt", &renderer, nullptr, nullptr), file_error_c);
}

class ToolTip : public control_test_c {
protected:
  ToolTip()
  {
    AddScene("tip.lws");
    AddFile("tip.txt",
            "Charset name=Arial height=10 bold=0 italic=0 underline=0 strikeout=0\n"
            "CharsetColor <1 0.5 0>\n"
            "Time fadein=0.5 delay=1.5\n"
            "Offset x=0.02 y=0.03\n"
            "BodyFile tip.lws\n");
  }
};

TEST_F(ToolTip, ReadsItsTimesAndPlacesTheTextBesideTheCursor)
{
  tool_tip_c tip("tip.txt", &renderer, nullptr, nullptr);
  EXPECT_EQ(tip.GetName(), "ToolTip");
  EXPECT_EQ(tip.GetFadeInTime(), 0.5f);
  EXPECT_EQ(tip.GetDelay(), 1.5f);
  recording_scene_c* body = Scene("tip.lws");
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->near_plane, 1.0f);
  EXPECT_EQ(body->far_plane, 1000.0f);
  EXPECT_FALSE(body->depth_test);

  tip.SetDissolve(0.25f);
  // The text starts at cursor plus Offset, 0.5 + 0.02 and 0.5 + 0.03. The body adds a 0.01 margin
  // on each side, giving 0.51, 0.52, a width of 0.04 + 0.02 and a height of 0.01 + 0.02. The
  // aspect is height over width, 0.03 / 0.06.
  tip.Update(2.0f, 0.5f, 0.5f, "abcd");  // 0.04 wide, 0.01 high
  EXPECT_FLOAT_EQ(tip.GetBox().x1, 0.52f);
  EXPECT_FLOAT_EQ(tip.GetBox().y1, 0.53f);
  EXPECT_NEAR(body->viewport[0], 0.51f, 1e-5f);
  EXPECT_NEAR(body->viewport[1], 0.52f, 1e-5f);
  EXPECT_NEAR(body->viewport[2], 0.06f, 1e-5f);
  EXPECT_NEAR(body->viewport[3], 0.03f, 1e-5f);
  EXPECT_NEAR(body->aspect, 0.5f, 1e-4f);
  EXPECT_EQ(body->dissolve, 0.25f);
  EXPECT_EQ(body->advanced_to, 2.0f);

  renderer.texts.clear();
  tip.Render();
  EXPECT_EQ(body->renders, 1);
  ASSERT_EQ(renderer.texts.size(), 1u);
  EXPECT_EQ(renderer.texts[0].text, "abcd");
  EXPECT_EQ(renderer.texts[0].x, 416);   // 0.52 of 800
  EXPECT_EQ(renderer.texts[0].y, 848);   // 0.53 of 1600
  EXPECT_EQ(renderer.texts[0].dissolve, 0.25f);
  EXPECT_FLOAT_EQ(renderer.texts[0].color.x, 1.0f);
  EXPECT_NEAR(renderer.texts[0].color.y, 0.5f, 0.003f);
}

TEST_F(ToolTip, IsMovedInsideTheDisplayKeepingItsSize)
{
  tool_tip_c tip("tip.txt", &renderer, nullptr, nullptr);
  recording_scene_c* body = Scene("tip.lws");
  struct case_t {
    float x, y;
    float box_x1, box_y1;
  };
  // The expected values are text positions, so they keep the 0.01 margin from the display's edge.
  // For the right edge, 0.99 + 0.02 would put the text at 1.01; it moves back to 0.95, where text
  // and margin end exactly at 1. The other axis just gets its offset, 0.2 + 0.03.
  const case_t cases[] = {
      {0.99f, 0.2f, 1.0f - 0.01f - 0.04f, 0.23f},  // right edge
      {0.2f, 0.99f, 0.22f, 1.0f - 0.01f - 0.01f},  // bottom edge
      {-0.5f, -0.5f, 0.01f, 0.01f},                // past the top left
  };
  for (const case_t& c : cases) {
    tip.Update(1.0f, c.x, c.y, "abcd");
    EXPECT_NEAR(tip.GetBox().x1, c.box_x1, 1e-5f) << c.x << " " << c.y;
    EXPECT_NEAR(tip.GetBox().y1, c.box_y1, 1e-5f) << c.x << " " << c.y;
    EXPECT_NEAR(body->viewport[2], 0.06f, 1e-5f);
    EXPECT_NEAR(body->viewport[3], 0.03f, 1e-5f);
    EXPECT_GE(body->viewport[0], 0.0f);
    EXPECT_LE(body->viewport[0] + body->viewport[2], 1.0f + 1e-6f);
  }
}

TEST_F(ToolTip, DrawsNothingWithoutTextOrFont)
{
  tool_tip_c tip("tip.txt", &renderer, nullptr, nullptr);
  // Null text hides the whole tip, body included, although the body scene is loaded.
  tip.Update(1.0f, 0.5f, 0.5f, nullptr);
  tip.Render();
  EXPECT_TRUE(renderer.texts.empty());
  EXPECT_EQ(Scene("tip.lws")->renders, 0);

  // Without a Charset line there is no font, and the body stays hidden even when text is given.
  AddFile("nofont.txt", "Time fadein=1 delay=1\nBodyFile tip.lws\n");
  tool_tip_c plain("nofont.txt", &renderer, nullptr, nullptr);
  plain.Update(1.0f, 0.5f, 0.5f, "text");
  plain.Render();
  EXPECT_TRUE(renderer.texts.empty());
  EXPECT_EQ(Scene("tip.lws")->renders, 0);
}

TEST_F(ToolTip, MissingKeysRaise)
{
  // Each line leaves out one required key: delay, y and strikeout.
  const char* files[] = {
      "Time fadein=1\n",
      "Offset x=1\n",
      "Charset name=Arial height=10 bold=0 italic=0 underline=0\n",
  };
  for (const char* file : files) {
    AddFile("bad.txt", file);
    EXPECT_THROW(tool_tip_c("bad.txt", &renderer, nullptr, nullptr), command_error_c) << file;
  }
}

} // namespace
} // namespace menu_test
