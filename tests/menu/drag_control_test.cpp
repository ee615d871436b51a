/*
 * Checks how draggable menu items and the squares that hold them behave, against a fake renderer
 * and sound that record what they are told. The tests feed the controls pointer moves and frame
 * times, then read back the scene's animation start, origin, viewport and render count. An item's
 * hover state follows the pointer at the next Process, so the move has to come before the frame.
 * Item and square point at each other, and the tests destroy them in both orders to check that
 * neither side keeps a dead link.
 */
#include <gtest/gtest.h>

#include "control_fixture.h"
#include "foundation/command.h"
#include "menu/drag_control.h"

namespace menu_test {
namespace {

class Drag : public control_test_c {
protected:
  Drag()
  {
    // Each block below has its own start value (9, 0, 1, 2), so the scene's start alone tells
    // which block was played.
    AddScene("item.lws");
    AddFile("item.txt",
            "BodyFile item.lws\nDisabled start=9 end=10 loop=0\nEnabled start=0 end=1 loop=1\n"
            "MouseOver start=1 end=2 loop=1\nAction start=2 end=3 loop=0\n");
  }

  std::unique_ptr<drag_item_control_c> MakeItem(const char* _file = "item.txt")
  {
    auto item = std::make_unique<drag_item_control_c>("item", _file, &renderer, &sound, nullptr);
    item->SetRectangle({0.2f, 0.2f, 0.4f, 0.3f});
    return item;
  }
};

TEST_F(Drag, AnItemHoversAndReportsNothing)
{
  auto item = MakeItem();
  recording_scene_c* body = Scene("item.lws");
  EXPECT_EQ(body->start, -1.0f);  // nothing played at construction
  EXPECT_EQ(body->near_plane, 1.0f);
  EXPECT_EQ(body->far_plane, 1000.0f);
  EXPECT_FALSE(body->depth_test);

  item->OnMouseMove(0.3f, 0.25f, 0, 0);
  item->SetLastProcessTime(2.0f);
  item->Process(2.0f);
  EXPECT_EQ(item->GetControlState(), control_mouse_over);
  EXPECT_EQ(body->start, 1.0f);
  EXPECT_EQ(body->origin, 2.0f);
  EXPECT_EQ(body->viewport[2], 0.2f);
  // Height over width of the rectangle: (0.3 - 0.2) / (0.4 - 0.2) = 0.5.
  EXPECT_FLOAT_EQ(body->aspect, 0.5f);

  item->OnMouseMove(0.9f, 0.9f, 0, 0);
  item->Process(3.0f);
  EXPECT_EQ(item->GetControlState(), control_enabled);
  EXPECT_EQ(body->origin, 2.0f);  // from the last process time, which was 2

  // Filled with marker values beforehand, so that any write by GetState would show.
  menu_ret_c ret;
  ret.index = 7;
  ret.text = "kept";
  item->GetState(ret);
  EXPECT_EQ(ret.index, 7);
  EXPECT_STREQ(ret.text.GetData(), "kept");
  item->Disable(true);
  EXPECT_FALSE(item->IsDisabled());
  item->Disable(false);
  EXPECT_FALSE(item->IsDisabled());
  // Disable(false) is the call that plays the Disabled block, which starts at 9.
  EXPECT_EQ(body->start, 9.0f);
  EXPECT_TRUE(messages.empty());
}

TEST_F(Drag, FadeSizeShrinksTheBodyTowardItsCentre)
{
  AddFile("fade.txt", "BodyFile item.lws\nFadeSize\n");
  auto item = MakeItem("fade.txt");
  item->SetAlpha(1.0f);
  item->Process(1.0f);
  recording_scene_c* body = Scene("item.lws");
  // The centre of the rectangle is (0.2 + 0.4) / 2 = 0.3 and (0.2 + 0.3) / 2 = 0.25. At alpha 1
  // the body has shrunk to 0.0051 a side there, not to zero.
  EXPECT_FLOAT_EQ(body->viewport[0], 0.3f);
  EXPECT_FLOAT_EQ(body->viewport[1], 0.25f);
  EXPECT_FLOAT_EQ(body->viewport[2], 0.0051f);
  EXPECT_FLOAT_EQ(body->viewport[3], 0.0051f);
  EXPECT_EQ(body->dissolve, -1.0f);  // not touched
}

TEST_F(Drag, AnItemInASquareIsNotDrawnAndTheLinkEndsWithEitherSide)
{
  auto item = MakeItem();
  auto square = std::make_unique<drag_square_control_c>("square", &renderer, &sound, nullptr);
  item->Render();
  EXPECT_EQ(Scene("item.lws")->renders, 1);

  item->SetSquare(square.get());
  EXPECT_EQ(square->GetItems().size(), 1u);
  item->Render();
  EXPECT_EQ(Scene("item.lws")->renders, 1);

  // The square goes first: the item is free again and drawn.
  square.reset();
  EXPECT_EQ(item->GetSquare(), nullptr);
  item->Render();
  EXPECT_EQ(Scene("item.lws")->renders, 2);

  // The item goes first: the square forgets it.
  auto other = std::make_unique<drag_square_control_c>("other", &renderer, &sound, nullptr);
  item->SetSquare(other.get());
  item.reset();
  EXPECT_TRUE(other->GetItems().empty());
}

TEST_F(Drag, ASquareTracksThePointerOnly)
{
  drag_square_control_c square("square", &renderer, &sound, nullptr);
  square.SetRectangle({0.5f, 0.5f, 0.6f, 0.6f});
  // The arguments name a point inside the rectangle, but no pointer position has been stored yet.
  EXPECT_FALSE(square.IsInside(0.55f, 0.55f));
  square.OnMouseMove(0.6f, 0.6f, 0, 0);
  EXPECT_TRUE(square.IsInside(0.0f, 0.0f));  // the stored pointer, bounds included
  square.Process(1.0f);
  square.Render();
  square.Disable(false);
  EXPECT_FALSE(square.IsDisabled());
  EXPECT_TRUE(renderer.GetOperations().empty());
  EXPECT_TRUE(messages.empty());
}

// The block lacks its end value, and the error comes out of the constructor, so no half-built item
// is returned.
TEST_F(Drag, ABlockLineWithoutItsParametersRaisesTheCommandError)
{
  AddFile("bad.txt", "MouseOver start=1 loop=0\n");
  EXPECT_THROW(MakeItem("bad.txt"), command_error_c);
}

} // namespace
} // namespace menu_test
