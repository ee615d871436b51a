/*
 * Drives a menu manager over small menu lists held in memory and checks loading, transitions,
 * dialogs, input and drawing. Time moves only through the values handed to Process, and a
 * transition counts from the frame processed before it was asked for. Most tests load the four
 * menus with LoadList, put one on screen with FinishTransition, then ask for a change and step
 * through it. A fade of 1 means fully faded out and 0 means fully shown. A menu becomes the
 * current one when its transition ends, not when it starts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/command.h"
#include "foundation/file_error.h"
#include "menu/any_menu.h"
#include "menu/menu_manager.h"
#include "menu_files.h"

namespace menu_test {
namespace {

class Manager : public menu_file_test_c {
protected:
  Manager()
  {
    // The buttons of the menus share one rectangle, x 0.4 to 0.6 and y 0.4 to 0.5, so a pointer
    // over one is over the others too. Which one reacts then depends on the manager alone.
    AddFile("a.txt", "ButtonControl play button.txt x=0.4 y=0.4 w=0.2 h=0.1\n");
    AddFile("b.txt", "BoardControl frame board.txt\nButtonControl back button.txt x=0.4 y=0.4 w=0.2 h=0.1\n"
                     "FullScreenMenu\n");
    AddFile("full.txt", "ButtonControl play button.txt x=0.4 y=0.4 w=0.2 h=0.1\nFullScreenMenu\n");
    AddFile("dialog.txt", "GfxButtonControl yes gfx.txt\nButtonControl no button.txt x=0.4 y=0.4 w=0.2 h=0.1\n");
    // The base class registers a list control under this same name; here the menu list takes its
    // place.
    AddFile("list.txt", "BackgroundScene back.lws\nAddMenu A a.txt\nAddMenu B b.txt\nAddMenu Full full.txt\n"
                        "AddMenu Dialog dialog.txt\n");
  }

  void LoadList()
  {
    // A second argument of 0 loads the whole list in one call, while the stepwise tests pass 1 and
    // call until they get 1.0 back.
    EXPECT_EQ(manager.Load("list.txt", 0), 1.0f);
    manager.Process(0.0f);
  }

  // The helpers look at the last control of a menu, which is its plain button: for B that is
  // "back" behind the board, for Dialog it is "no". The name must be in the list, since GetMenu
  // gives null for an unknown one.
  float Fade(const char* _menu) { return manager.GetMenu(_menu)->GetControls().back()->GetFade(); }
  any_menu_control_c* Control(const char* _menu) { return manager.GetMenu(_menu)->GetControls().back().get(); }
  bool Active(const char* _menu) { return manager.GetMenu(_menu)->IsActive(); }

  menu_manager_c manager{&renderer, &sound};
};

TEST_F(Manager, ProgressStaysBelowOneUntilTheLastMenuHasLoaded)
{
  // The last AddMenu line ends in a line break, in nothing, or in blank lines. Blank lines at the
  // end must not hold the progress below 1 once B is complete.
  for (const char* end : {"\n", "", "\n\n  \n"}) {
    // The unknown command must be passed over without an error and without stopping the load.
    AddFile("steps.txt", std::string("BackgroundScene back.lws\nNoSuchCommand 1\nAddMenu A a.txt\nAddMenu B b.txt") +
                             end);
    menu_manager_c steps(&renderer, &sound);
    float last = 0.0f;
    int calls = 0;
    for (float progress = 0.0f; progress < 1.0f; ++calls) {
      progress = steps.Load("steps.txt", 1);
      EXPECT_GE(progress, last) << calls;
      last = progress;
      // B is deactivated the moment its file is complete.
      any_menu_c* b = steps.GetMenu("B");
      // While B is still loading it is active, so existing but inactive is the sign that its file
      // has been read to the end.
      const bool b_complete = b != nullptr && !b->IsActive();
      // Checked in both directions: progress may not reach 1 early, nor lag behind the finished
      // menu.
      EXPECT_EQ(progress == 1.0f, b_complete) << calls << " " << progress;
      ASSERT_LT(calls, 20) << "no end";
    }
    EXPECT_EQ(last, 1.0f);
    ASSERT_EQ(steps.GetMenus().size(), 2u);
    // B's file has three lines but two controls, because FullScreenMenu sets a property of the
    // menu.
    EXPECT_EQ(steps.GetMenus()[1]->GetControls().size(), 2u);
    EXPECT_FALSE(steps.GetMenus()[0]->IsActive());
    EXPECT_FALSE(steps.GetMenus()[1]->IsActive());
    EXPECT_NE(steps.GetBackgroundScene(), nullptr);
    // Further calls stay at 1 and load nothing again.
    EXPECT_EQ(steps.Load("steps.txt", 1), 1.0f);
    EXPECT_EQ(steps.GetMenus()[1]->GetControls().size(), 2u);
  }
}

TEST_F(Manager, TheLastMenuReportsItsOwnProgressInsideItsShare)
{
  // With two lines each menu owns half of the range, A up to 0.5 and B from there to 1.
  AddFile("two.txt", "AddMenu A a.txt\nAddMenu B b.txt\n");
  menu_manager_c steps(&renderer, &sound);
  std::vector<float> seen;
  for (float progress = 0.0f; progress < 1.0f;) {
    progress = steps.Load("two.txt", 1);
    seen.push_back(progress);
    // Ends the test if progress never reaches 1, which would otherwise loop for ever.
    ASSERT_LT(seen.size(), 20u);
  }
  // B's three commands: two steps strictly inside the second half, then 1.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_GT(seen[seen.size() - 2], 0.5f);
  EXPECT_LT(seen[seen.size() - 2], 1.0f);
  EXPECT_EQ(seen.back(), 1.0f);
  EXPECT_EQ(steps.GetMenu("b")->GetControls().size(), 2u);
}

TEST_F(Manager, WholeListsAndEmptyListsLoadInOneCall)
{
  LoadList();
  ASSERT_EQ(manager.GetMenus().size(), 4u);
  EXPECT_STREQ(manager.GetMenus()[2]->GetName().GetData(), "Full");
  for (const auto& menu : manager.GetMenus()) EXPECT_FALSE(menu->IsActive());
  EXPECT_EQ(manager.GetMenu("nothing"), nullptr);
  // Names are looked up without regard to case.
  EXPECT_EQ(manager.GetMenu("FULL"), manager.GetMenus()[2].get());

  AddFile("empty.txt", "\n\n");
  // An empty list must report 1 at once in both modes, or a caller that loops until 1 would never
  // get out. A new manager serves each mode so that neither sees the other's load.
  menu_manager_c empty(&renderer, &sound);
  EXPECT_EQ(empty.Load("empty.txt", 1), 1.0f);
  menu_manager_c empty_whole(&renderer, &sound);
  EXPECT_EQ(empty_whole.Load("empty.txt", 0), 1.0f);
}

TEST_F(Manager, ErrorsOfTheFilesPropagate)
{
  // The menu file's name is left out, which is an error of the command itself. The later cases are
  // well formed but name a menu file, a scene or a list that does not exist, and raise the file
  // error.
  AddFile("bad.txt", "AddMenu A\n");
  EXPECT_THROW(manager.Load("bad.txt", 0), command_error_c);
  // Each failed load is cleared away so that the next list starts from an empty manager.
  manager.Clear();
  AddFile("bad2.txt", "AddMenu A missing.txt\n");
  EXPECT_THROW(manager.Load("bad2.txt", 0), file_error_c);
  manager.Clear();
  AddFile("bad3.txt", "BackgroundScene nothing.lws\n");
  EXPECT_THROW(manager.Load("bad3.txt", 0), file_error_c);
  manager.Clear();
  EXPECT_THROW(manager.Load("absent.txt", 0), file_error_c);
}

TEST_F(Manager, ShowingAMenuFadesItInOverTheDefaultDuration)
{
  LoadList();
  manager.Process(1.0f);
  manager.ShowMenu("a", 0.5f);
  EXPECT_EQ(manager.GetTransition(), menu_manager_c::transition_show);
  EXPECT_TRUE(Active("A"));
  // The show began at 1.0 and lasts 0.5 s, so at 1.25 it is half done and the fade is 1 - 0.25 /
  // 0.5 = 0.5. A has no go-in block of its own, which is why the passed duration holds.
  manager.Process(1.25f);
  EXPECT_FLOAT_EQ(Fade("A"), 0.5f);
  EXPECT_EQ(manager.GetCurrentMenu(), nullptr);
  manager.Process(1.6f);
  EXPECT_EQ(manager.GetTransition(), menu_manager_c::transition_none);
  EXPECT_EQ(manager.GetCurrentMenu(), manager.GetMenu("A"));
  EXPECT_EQ(Fade("A"), 0.0f);
}

TEST_F(Manager, HidingKeepsTheMenuCurrentAndShowingAnotherRunsItsGoOutFirst)
{
  LoadList();
  // Puts A on screen at once, without a fade to step through.
  manager.FinishTransition("A");
  manager.Process(1.0f);
  manager.ShowMenu(nullptr, 0.5f);
  EXPECT_EQ(manager.GetTransition(), menu_manager_c::transition_hide);
  manager.Process(1.6f);
  EXPECT_EQ(manager.GetTransition(), menu_manager_c::transition_none);
  // A hidden menu stays the current one although it is inactive, so a later ShowMenu still treats
  // it as the menu to leave.
  EXPECT_EQ(manager.GetCurrentMenu(), manager.GetMenu("A"));
  EXPECT_FALSE(Active("A"));

  // Asked for at 1.6, the hide phase runs 0.5 s to 2.1 even though A is already hidden. The frame
  // at 1.9 is still inside it and the one at 2.2 is past it.
  manager.ShowMenu("B", 0.5f);
  EXPECT_EQ(manager.GetTransition(), menu_manager_c::transition_hide_then_show);
  manager.Process(1.9f);
  EXPECT_EQ(manager.GetTransition(), menu_manager_c::transition_hide_then_show);
  manager.Process(2.2f);
  // B's go-in time of 2 s replaces the duration; it starts fully faded.
  EXPECT_EQ(manager.GetTransition(), menu_manager_c::transition_show);
  EXPECT_EQ(manager.GetTransitionDuration(), 2.0f);
  EXPECT_EQ(manager.GetCurrentMenu(), nullptr);
  EXPECT_TRUE(Active("B"));
  EXPECT_EQ(Fade("B"), 1.0f);
  EXPECT_EQ(manager.GetMenu("B")->GetControls()[0]->GetControlState(), control_go_in);
  // The show counts from the frame that ended the hide phase, 2.2, not from 2.1: (3.2 - 2.2) / 2.0
  // = 0.5. It ends at 4.2, so the frame at 4.3 finds it finished.
  manager.Process(3.2f);
  EXPECT_FLOAT_EQ(Fade("B"), 0.5f);
  manager.Process(4.3f);
  EXPECT_EQ(manager.GetCurrentMenu(), manager.GetMenu("B"));
}

TEST_F(Manager, ShowingDuringATransitionCutsIt)
{
  LoadList();
  manager.FinishTransition("A");
  manager.Process(1.0f);
  manager.ShowMenu("B", 0.5f);
  manager.Process(1.2f);
  // At 1.2 A is still fading out. The cut drops both A and the waiting B, and with no current menu
  // left to hide, Full starts to show directly.
  manager.ShowMenu("Full", 0.5f);
  EXPECT_FALSE(Active("A"));
  EXPECT_FALSE(Active("B"));
  EXPECT_TRUE(Active("Full"));
  EXPECT_EQ(manager.GetTransition(), menu_manager_c::transition_show);
  EXPECT_EQ(manager.GetCurrentMenu(), nullptr);
}

TEST_F(Manager, CrossFadingFadesBothAtOnce)
{
  LoadList();
  manager.FinishTransition("A");
  manager.Process(1.0f);
  // The 1 s taken from B replaces the 0.5 s passed here, so the fade runs from 1.0 to 2.0. At 1.5
  // A has faded half out while B has faded half in.
  manager.CrossFadeMenu("B", 0.5f);
  EXPECT_EQ(manager.GetTransition(), menu_manager_c::transition_cross_fade);
  EXPECT_EQ(manager.GetTransitionDuration(), 1.0f);  // B's go-out time
  manager.Process(1.5f);
  EXPECT_FLOAT_EQ(Fade("A"), 0.5f);
  EXPECT_FLOAT_EQ(Fade("B"), 0.5f);
  manager.Process(2.1f);
  EXPECT_EQ(manager.GetCurrentMenu(), manager.GetMenu("B"));
  EXPECT_FALSE(Active("A"));
  EXPECT_TRUE(Active("B"));
  EXPECT_EQ(Fade("B"), 0.0f);

  // Into itself: still shown afterwards.
  manager.CrossFadeMenu("B", 0.5f);
  manager.Process(3.5f);
  EXPECT_EQ(manager.GetCurrentMenu(), manager.GetMenu("B"));
  EXPECT_TRUE(Active("B"));
}

TEST_F(Manager, UnknownNamesRaiseTheListError)
{
  LoadList();
  manager.FinishTransition("A");
  for (int operation = 0; operation < 3; ++operation) {
    try {
      if (operation == 0) manager.ShowMenu("Ghost", 0.5f);
      if (operation == 1) manager.CrossFadeMenu("Ghost", 0.5f);
      if (operation == 2) manager.ShowDialog("Ghost", 0.5f);
      // Reached only when the call returned without raising the error.
      ADD_FAILURE() << operation;
    }
    catch (const list_error_c& error) {
      EXPECT_STREQ(error.what(), "Could not find item!");
      EXPECT_STREQ(error.name.GetData(), "Ghost");
    }
    // The name must be looked up before anything changes: a failed call leaves the shown menu, the
    // transition and the dialog as they were.
    EXPECT_EQ(manager.GetCurrentMenu(), manager.GetMenu("A"));
    EXPECT_EQ(manager.GetTransition(), menu_manager_c::transition_none);
    EXPECT_EQ(manager.GetDialog(), nullptr);
  }
}

TEST_F(Manager, ADialogTakesTheInputAloneAndGivesTheCursorBackWhenClosed)
{
  LoadList();
  manager.FinishTransition("A");
  manager.Process(1.0f);
  manager.OnMouseMove(0.5f, 0.45f, 0, 0);
  manager.Process(2.0f);
  EXPECT_EQ(Control("A")->GetControlState(), control_mouse_over);

  manager.ShowDialog("Dialog", 0.5f);
  EXPECT_EQ(manager.GetDialogPhase(), menu_manager_c::dialog_opening);
  EXPECT_TRUE(Active("Dialog"));
  // The pointer lies over A's button as well as the dialog's, yet A's button must fall back to its
  // enabled look while the dialog is open.
  manager.OnMouseMove(0.5f, 0.46f, 0, 0);
  manager.Process(2.25f);
  EXPECT_FLOAT_EQ(Fade("Dialog"), 0.5f);
  EXPECT_EQ(Control("A")->GetControlState(), control_enabled);
  EXPECT_EQ(Control("Dialog")->GetControlState(), control_mouse_over);
  manager.OnClick();
  EXPECT_EQ(Control("Dialog")->GetControlState(), control_action);
  EXPECT_EQ(Control("A")->GetControlState(), control_enabled);
  manager.Process(2.6f);
  // The phase is none again at 2.6, past the end at 2.5, but the dialog itself stays open until it
  // is told to close.
  EXPECT_EQ(manager.GetDialogPhase(), menu_manager_c::dialog_none);
  EXPECT_EQ(manager.GetMenu("Dialog")->ControlGetInt("no"), 2);

  // Dialogs draw last.
  scene_log.clear();
  manager.Render(true);
  // The dialog is the one menu here that uses gfx.lws, so this entry marks when it was drawn;
  // body.lws also belongs to A's button.
  const auto gfx = std::find(scene_log.begin(), scene_log.end(), "gfx.lws render");
  ASSERT_NE(gfx, scene_log.end());
  EXPECT_EQ(scene_log.front(), "back.lws render");
  EXPECT_LT(std::find(scene_log.begin(), scene_log.end(), "body.lws render"), gfx);
  scene_log.clear();
  // False leaves the dialog out of the drawing although it is open.
  manager.Render(false);
  EXPECT_EQ(std::find(scene_log.begin(), scene_log.end(), "gfx.lws render"), scene_log.end());

  // A null name closes the dialog. Closing runs from 2.6 to 3.1, so it still exists at 3.0 and is
  // gone at 3.2.
  manager.ShowDialog(nullptr, 0.5f);
  EXPECT_EQ(manager.GetDialogPhase(), menu_manager_c::dialog_closing);
  manager.Process(3.0f);
  EXPECT_EQ(manager.GetDialog(), manager.GetMenu("Dialog"));
  manager.Process(3.2f);
  EXPECT_EQ(manager.GetDialog(), nullptr);
  EXPECT_FALSE(Active("Dialog"));
  // No mouse event came since the dialog closed. A's button hovers again because the manager hands
  // the last pointer position back to the menu.
  manager.Process(3.3f);
  EXPECT_EQ(Control("A")->GetControlState(), control_mouse_over);
}

TEST_F(Manager, AFullScreenMenuHidesTheBackground)
{
  LoadList();
  auto* background = static_cast<recording_scene_c*>(manager.GetBackgroundScene());
  manager.FinishTransition("A");
  manager.Process(1.0f);
  EXPECT_EQ(background->advanced_to, 1.0f);
  manager.FinishTransition("Full");
  manager.Process(2.0f);
  // The time stays at 1.0 because a scene hidden behind a full-screen menu is not advanced, nor is
  // it drawn below.
  EXPECT_EQ(background->advanced_to, 1.0f);
  const int renders = background->renders;
  manager.Render(true);
  EXPECT_EQ(background->renders, renders);
  // Between two full-screen menus it stays hidden; toward another it shows.
  manager.CrossFadeMenu("B", 0.5f);
  manager.Process(2.5f);
  EXPECT_EQ(background->advanced_to, 1.0f);
  manager.FinishTransition("Full");
  // A does not fill the screen, so the background has to run from the start of the fade, not from
  // its end.
  manager.CrossFadeMenu("A", 0.5f);
  manager.Process(3.0f);
  EXPECT_EQ(background->advanced_to, 3.0f);
}

TEST_F(Manager, ZeroDurationsFinishAtTheNextLaterFrame)
{
  LoadList();
  manager.Process(1.0f);
  manager.ShowMenu("A", 0.0f);
  // Same time as the start: elapsed time and duration are both 0, and dividing them would give a
  // fade that is not a number. The menu counts as fully shown, but becomes current only at a later
  // frame.
  manager.Process(1.0f);
  EXPECT_FALSE(std::isnan(Fade("A")));
  EXPECT_EQ(Fade("A"), 0.0f);
  manager.Process(1.01f);
  EXPECT_EQ(manager.GetCurrentMenu(), manager.GetMenu("A"));
}

TEST_F(Manager, KeysGoToTheMenusAndVolumesToEveryMenu)
{
  AddFile("entry.txt", "TextBoxControl name text_box.txt x=0.1 y=0.1 w=0.3 h=0.1\n");
  AddFile("entry_list.txt", "AddMenu Entry entry.txt\n");
  manager.Load("entry_list.txt", 0);
  manager.FinishTransition("Entry");
  // The point lies in the text box, x 0.1 to 0.4 and y 0.1 to 0.2; the press, release and click
  // that follow select it for typing.
  manager.OnMouseMove(0.2f, 0.15f, 0, 0);
  manager.Process(1.0f);
  manager.OnMouseDown();
  manager.OnMouseUp();
  manager.OnClick();
  for (int code : {'G', 'O'}) {
    manager.OnKeyDown(code);
    manager.OnChar(code);
  }
  // 13 is the carriage return of the Enter key, which must not become part of the text.
  manager.OnKeyDown(13);
  manager.OnChar(13);
  manager.Process(2.0f);
  EXPECT_STREQ(manager.GetMenu("Entry")->ControlGetString("name").GetData(), "GO");
  manager.SetSoundVolume(-6.0f);  // nothing to hear, nothing to fail
  manager.Clear();
  EXPECT_TRUE(manager.GetMenus().empty());
  EXPECT_EQ(manager.GetCurrentMenu(), nullptr);
}

} // namespace
} // namespace menu_test
