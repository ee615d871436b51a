/*
 * Feeds key codes and pointer events to a text box and checks its text, cursor, state and drawing.
 * Each test writes or picks a control file made of the shared Head plus its own input rules,
 * builds the box, and enters editing through StartEditing, since characters reach the text only
 * while editing. OnKeyDown carries editing keys and OnChar inserts characters. The two are called
 * apart to test one effect, or together through Press to imitate a real key.
 */
#include <gtest/gtest.h>

#include <string>

#include "control_fixture.h"
#include "foundation/command.h"
#include "menu/text_box_control.h"

namespace menu_test {
namespace {

// Two ready-made files cover the common cases, digits up to 3 characters and everything up to 40.
// Other tests register their own file before calling Make.
class TextBox : public control_test_c {
protected:
  TextBox()
  {
    AddScene("box.lws");
    AddFile("digits.txt", std::string(Head) + "InputMode AllowNumbers=1 AllowLetters=0 AllowOther=0 AllowSpace=0\n"
                                              "InputLenght 3\n");
    AddFile("any.txt", std::string(Head) + "InputMode AllowNumbers=1 AllowLetters=1 AllowOther=1 AllowSpace=1\n"
                                           "InputLenght 40\n");
  }

  // Common start of the control files. Each line ends in a newline, so further lines can be
  // appended directly. The animation starts differ (30 Disabled, 0 Enabled, 1 MouseOver, 2
  // Action), which lets a test tell the state from the scene.
  static constexpr const char* Head =
      "BodyFile box.lws\n"
      "Disabled start=30 end=31 loop=0\n"
      "Enabled start=0 end=1 loop=0\n"
      "MouseOver start=1 end=2 loop=0 sound=over.wav\n"
      "Action start=2 end=3 loop=0 sound=type.wav\n"
      "Charset name=Arial height=12 bold=0 italic=0 underline=0 strikeout=0\n"
      "CharsetColor <1 1 1>\n"
      "LeftMargin 0.01\n"
      "Cursor char=_ color=<1 0 0>\n";

  // The box covers 0.1 to 0.4 across and 0.1 to 0.2 down, so the pointer positions (0.2, 0.15) and
  // (0.6, 0.6) used below lie inside and outside. No string table is passed.
  std::unique_ptr<text_box_control_c> Make(const char* _file)
  {
    auto box = std::make_unique<text_box_control_c>("name", _file, &renderer, &sound, nullptr);
    box->SetRectangle({0.1f, 0.1f, 0.4f, 0.2f});
    return box;
  }

  // Hover and click into editing.
  static void StartEditing(text_box_control_c& _box)
  {
    _box.OnMouseMove(0.2f, 0.15f, 0, 0);
    _box.Process(1.0f);
    _box.OnClick();
  }

  // A key press as the menu delivers it: key down, then the character.
  static void Press(text_box_control_c& _box, int _code)
  {
    _box.OnKeyDown(_code);
    _box.OnChar(_code);
  }

  // Reading consumes the key: a second call without another key press gives 0.
  static int LastKey(text_box_control_c& _box)
  {
    menu_ret_c ret;
    _box.GetState(ret);
    return ret.index;
  }
};

TEST_F(TextBox, TypingKeepsToTheLengthAndBackspaceRemoves)
{
  auto box = Make("digits.txt");
  StartEditing(*box);
  ASSERT_TRUE(box->IsEditing());
  // The limit is 3, so '4' is dropped and the first three digits stay.
  for (int code : {'1', '2', '3', '4'}) Press(*box, code);
  EXPECT_STREQ(box->GetText().GetData(), "123");
  // Press sends code 8 through both calls, yet one character goes, so just one of them deletes.
  Press(*box, 8);
  EXPECT_STREQ(box->GetText().GetData(), "12");
  EXPECT_EQ(box->GetCursor(), 2);
  EXPECT_EQ(sound.log.back(), "play type.wav");
}

TEST_F(TextBox, CharacterClasses)
{
  // Each case has one accepted or refused code under one set of flags. OnChar is called alone, so
  // codes such as 33 are tested as characters without their editing effect.
  struct case_t {
    const char* mode;
    int code;
    bool accepted;
  };
  const case_t cases[] = {
      {"AllowNumbers=1 AllowLetters=0 AllowOther=0 AllowSpace=0", '7', true},
      {"AllowNumbers=1 AllowLetters=0 AllowOther=0 AllowSpace=0", 'A', false},
      {"AllowNumbers=0 AllowLetters=1 AllowOther=0 AllowSpace=0", 'A', true},
      {"AllowNumbers=0 AllowLetters=1 AllowOther=0 AllowSpace=0", 97, true},  // number pad 1 enters 'a'
      {"AllowNumbers=0 AllowLetters=0 AllowOther=1 AllowSpace=0", '{', true},
      {"AllowNumbers=0 AllowLetters=0 AllowOther=1 AllowSpace=0", '}', true},
      {"AllowNumbers=0 AllowLetters=0 AllowOther=1 AllowSpace=0", '~', false},
      {"AllowNumbers=0 AllowLetters=0 AllowOther=1 AllowSpace=0", 33, true},  // Page Up
      {"AllowNumbers=0 AllowLetters=0 AllowOther=1 AllowSpace=0", ' ', false},
      {"AllowNumbers=0 AllowLetters=0 AllowOther=0 AllowSpace=1", ' ', true},
      {"AllowNumbers=1 AllowLetters=1 AllowOther=1 AllowSpace=1", 200, false},
  };
  for (const case_t& c : cases) {
    // The file is registered again under the same name in each pass, so the box has to be built
    // after it.
    AddFile("mode.txt", std::string(Head) + "InputMode " + c.mode + "\nInputLenght 5\n");
    auto box = Make("mode.txt");
    StartEditing(*box);
    box->OnChar(c.code);
    EXPECT_EQ(box->GetText().GetLength(), c.accepted ? 1u : 0u) << c.mode << " " << c.code;
    if (c.accepted) {
      // The cast keeps the comparison with the int code correct where char is signed.
      EXPECT_EQ(static_cast<unsigned char>(box->GetText().GetData()[0]), c.code);
    }
  }
}

TEST_F(TextBox, EditingKeysMoveTheCursorAndAnOtherClassKeyAlsoInserts)
{
  auto box = Make("any.txt");
  StartEditing(*box);
  // Leaves "ABC" with the cursor at 3. The steps below use OnKeyDown alone, so codes 35 to 39 and
  // 46 move or delete without inserting anything.
  for (int code : {'A', 'B', 'C'}) box->OnChar(code);
  box->OnKeyDown(36);  // Home
  EXPECT_EQ(box->GetCursor(), 0);
  box->OnKeyDown(39);  // Right
  EXPECT_EQ(box->GetCursor(), 1);
  box->OnKeyDown(46);  // Delete removes 'B'
  EXPECT_STREQ(box->GetText().GetData(), "AC");
  box->OnKeyDown(35);  // End
  EXPECT_EQ(box->GetCursor(), 2);
  box->OnKeyDown(37);  // Left
  EXPECT_EQ(box->GetCursor(), 1);
  // Home is in the other class too: its effect, then its character.
  Press(*box, 36);
  EXPECT_STREQ(box->GetText().GetData(), "$AC");
  EXPECT_EQ(box->GetCursor(), 1);
}

TEST_F(TextBox, ScrollTextIgnoresLeftAndRightAndShowsTheEnd)
{
  AddFile("scroll.txt", std::string(Head) + "InputMode AllowNumbers=1 AllowLetters=0 AllowOther=0 AllowSpace=0\n"
                                            "InputLenght 100\nscrool_text\n");
  auto box = Make("scroll.txt");
  StartEditing(*box);
  // Forty digits are wider than the box, which has room for 28 glyphs of 0.01 between its margins.
  for (int i = 0; i < 40; ++i) box->OnChar('0' + i % 10);
  // Left is ignored in this mode, so the cursor stays at 40. Home still works.
  box->OnKeyDown(37);
  EXPECT_EQ(box->GetCursor(), 40);
  box->OnKeyDown(36);
  EXPECT_EQ(box->GetCursor(), 0);
  renderer.texts.clear();
  box->Render();
  ASSERT_EQ(renderer.texts.size(), 2u);
  // 0.3 wide less twice the margin: the shown tail is shorter than 28 glyphs.
  EXPECT_LT(renderer.texts[0].text.size(), 28u);
  // The drawn text has to be a suffix of what was typed, even though Home has put the cursor at 0.
  EXPECT_EQ(renderer.texts[0].text, std::string("0123456789012345678901234567890123456789").substr(
                                        40 - renderer.texts[0].text.size()));
  EXPECT_EQ(renderer.texts[1].text, "_");
}

TEST_F(TextBox, ClickClearsUnlessToldNotToAndPutsTheCursorAtTheEnd)
{
  for (bool keep : {false, true}) {
    AddFile("click.txt", std::string(Head) + "InputMode AllowNumbers=1 AllowLetters=0 AllowOther=0 AllowSpace=0\n"
                                             "InputLenght 9\n" + (keep ? "ClickDontClear\n" : ""));
    auto box = Make("click.txt");
    // Set before the click, so that clearing it or keeping it can be seen.
    box->SetText("42");
    StartEditing(*box);
    EXPECT_STREQ(box->GetText().GetData(), keep ? "42" : "");
    EXPECT_EQ(box->GetCursor(), keep ? 2 : 0);
  }
}

// Return ends editing and turns the text into a number held within the limits. "250" becomes 99,
// while "ABC" counts as 0 and is raised to 1.
TEST_F(TextBox, ReturnClampsBetweenMinimumAndMaximum)
{
  struct case_t {
    const char* limits;
    const char* typed;
    const char* result;
  };
  const case_t cases[] = {
      {"MinVal 1\nMaxVal 99\n", "250", "99"},
      {"MinVal 1\nMaxVal 99\n", "ABC", "1"},
      {"MinVal 1\nMaxVal 99\n", "42", "42"},
      {"MinVal 5\n", "3", "0"},  // a maximum of 0 clamps everything to 0
      {"", "ABC", "ABC"},         // no limits: the text stays
      {"MinVal 1\nMaxVal 99\n", "99999999999999999999", "99"},
  };
  for (const case_t& c : cases) {
    // A length of 30 leaves room for the twenty nines of the last case, a number too large for a
    // 64-bit integer, which still ends at the maximum.
    AddFile("clamp.txt", std::string(Head) + "InputMode AllowNumbers=1 AllowLetters=1 AllowOther=0 AllowSpace=0\n"
                                             "InputLenght 30\n" + c.limits);
    auto box = Make("clamp.txt");
    StartEditing(*box);
    for (const char* p = c.typed; *p != 0; ++p) box->OnChar(*p);
    box->OnKeyDown(13);
    EXPECT_STREQ(box->GetText().GetData(), c.result) << c.limits << c.typed;
    EXPECT_EQ(box->GetControlState(), control_mouse_over);  // the pointer is still inside
    // The first read returns the Return key, the second shows that it was consumed.
    EXPECT_EQ(LastKey(*box), 13);
    EXPECT_EQ(LastKey(*box), 0);
  }
}

TEST_F(TextBox, APressOutsideEndsEditingWithoutClamping)
{
  AddFile("clamp.txt", std::string(Head) + "InputMode AllowNumbers=1 AllowLetters=0 AllowOther=0 AllowSpace=0\n"
                                           "InputLenght 9\nMinVal 1\nMaxVal 99\n");
  auto box = Make("clamp.txt");
  StartEditing(*box);
  for (int code : {'5', '0', '0'}) box->OnChar(code);
  box->OnMouseMove(0.6f, 0.6f, 0, 0);
  // The press counts as outside because of the preceding move: OnMouseDown takes no position
  // itself. "500" stays although the maximum is 99, as clamping belongs to Return.
  box->OnMouseDown();
  EXPECT_EQ(box->GetControlState(), control_enabled);
  EXPECT_STREQ(box->GetText().GetData(), "500");
  EXPECT_EQ(Scene("box.lws")->start, 0.0f);  // Enabled
  // Keys no longer reach the text.
  box->OnChar('1');
  EXPECT_STREQ(box->GetText().GetData(), "500");
}

TEST_F(TextBox, ABoxThatAcceptsNothingNeverHoversAndDrawsOnlyItsBodyWhenDisabled)
{
  // Without an InputMode line no character class is allowed.
  AddFile("none.txt", std::string(Head) + "InputLenght 5\n");
  auto box = Make("none.txt");
  box->SetText("xy");
  box->OnMouseMove(0.2f, 0.15f, 0, 0);
  box->Process(1.0f);
  EXPECT_EQ(box->GetControlState(), control_enabled);
  // The argument is the enabled flag, and IsDisabled returns that same flag: false turns the box
  // off, true turns it on again.
  box->Disable(false);
  EXPECT_FALSE(box->IsDisabled());
  renderer.texts.clear();
  box->Render();
  EXPECT_TRUE(renderer.texts.empty());
  EXPECT_EQ(Scene("box.lws")->renders, 1);
  box->Disable(true);
  EXPECT_TRUE(box->IsDisabled());
  box->Render();
  ASSERT_EQ(renderer.texts.size(), 1u);
  EXPECT_EQ(renderer.texts[0].text, "xy");
}

TEST_F(TextBox, SetStateTakesTheTextAndPullsTheCursorBack)
{
  auto box = Make("any.txt");
  box->SetText("abcdef");
  box->OnChar('Q');  // not editing: only the last key
  menu_ret_c ret;
  ret.text = "ab";
  box->SetState(&ret);
  // The cursor may not lie beyond the text, so it ends at 2, the length of "ab".
  EXPECT_EQ(box->GetCursor(), 2);
  // SetState also drops the recorded 'Q'.
  EXPECT_EQ(LastKey(*box), 0);
  box->GetState(ret);
  EXPECT_STREQ(ret.text.GetData(), "ab");
}

TEST_F(TextBox, TheCursorBlinksAndIsDrawnAfterTheTextBeforeIt)
{
  auto box = Make("any.txt");
  box->SetText("abc");
  StartEditing(*box);  // clears
  for (int code : {'A', 'B', 'C'}) box->OnChar(code);
  box->OnKeyDown(37);
  // At time 0 the blink stands at half strength, which gives a fixed value to compare.
  box->Process(0.0f);
  EXPECT_FLOAT_EQ(box->GetCursorDissolve(), 0.5f);
  renderer.texts.clear();
  box->Render();
  ASSERT_EQ(renderer.texts.size(), 2u);
  EXPECT_EQ(renderer.texts[0].text, "ABC");
  EXPECT_EQ(renderer.texts[0].x, 88);   // (0.1 + 0.01) × 800
  // The cursor stands at 2 after Left, so it is drawn at 88 + 2 × 0.01 × 800.
  EXPECT_EQ(renderer.texts[1].x, 104);  // two glyphs further
  EXPECT_FLOAT_EQ(renderer.texts[1].dissolve, 0.5f);
  // Red comes from the Cursor line. The text colour is white, so a green part of 0 tells them
  // apart.
  EXPECT_EQ(renderer.texts[1].color.x, 1.0f);
  EXPECT_EQ(renderer.texts[1].color.y, 0.0f);
}

TEST_F(TextBox, LinesMissingTheirParametersRaiseTheCommandError)
{
  // The lines lack AllowSpace, char and loop in turn. The constructor throws, so Make never
  // reaches SetRectangle.
  for (const char* text : {"InputMode AllowNumbers=1 AllowLetters=1 AllowOther=1\n", "Cursor color=<1 1 1>\n",
                           "Enabled start=0 end=1\n"}) {
    AddFile("bad.txt", text);
    EXPECT_THROW(Make("bad.txt"), command_error_c) << text;
  }
}

} // namespace
} // namespace menu_test
