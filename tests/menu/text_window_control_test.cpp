/*
 * Checks how a text window wraps text into rows, scrolls, justifies and draws them. Make sizes a
 * window from a wanted inner width and row count, LoadTextFile or SetText fills it, and the result
 * is read in two forms: Rows gives the stored rows with their end marks, Drawn gives the strings
 * sent to the renderer. Glyph size and margins are fixed, so expected breaks and pixel positions
 * can be worked out by counting characters.
 */
#include <gtest/gtest.h>

#include "control_fixture.h"
#include "foundation/command.h"
#include "foundation/file_error.h"
#include "menu/text_window_control.h"

namespace menu_test {
namespace {

// Glyphs measure 0.01 × 0.01, so widths below count characters.
class TextWindow : public control_test_c {
protected:
  TextWindow()
  {
    AddScene("window.lws");
    // Make relies on these margins: it adds the left and right ones (0.02 together) to the width
    // and the upper one (0.02) to the height. Changing them here means changing Make.
    AddFile("window.txt",
            "BodyFile window.lws\n"
            "Charset name=Arial height=12 bold=0 italic=0 underline=0 strikeout=0\n"
            "CharsetColor <0 1 0>\n"
            "LeftMargin 0.01\n"
            "UpMargin 0.02\n"
            "RightMargin 0.01\n"
            "DownMargin 0.0\n");
  }

  // A window whose inner width is _width and which shows _rows rows.
  std::unique_ptr<text_window_control_c> Make(float _width, int _rows, const char* _file = "window.txt")
  {
    auto window = std::make_unique<text_window_control_c>("text", _file, &renderer, nullptr, nullptr);
    // The extra 0.005 is half a row, so rounding cannot cost the last row and no further row fits.
    // Widths such as 0.075 in the tests use the same half glyph of slack.
    window->SetRectangle({0.1f, 0.1f, 0.1f + _width + 0.02f, 0.1f + 0.02f + 0.01f * _rows + 0.005f});
    return window;
  }

  // Stored rows keep their endings. In the cases below "\r" stands where a row was broken at a
  // blank, and "\n" where a word was cut or a paragraph ended.
  std::vector<std::string> Rows(const text_window_control_c& _window)
  {
    std::vector<std::string> rows;
    for (const string_c& row : _window.GetRows()) rows.push_back(row.GetStdString());
    return rows;
  }

  // Accumulates over Render calls, so a test that draws more than once has to clear renderer.texts
  // in between.
  std::vector<std::string> Drawn()
  {
    std::vector<std::string> texts;
    for (const auto& text : renderer.texts) texts.push_back(text.text);
    return texts;
  }
};

TEST_F(TextWindow, LinesOfAParagraphRunTogether)
{
  // Blanks at the start of a line, the tab and the carriage return all go, and each line end
  // becomes one blank. The last one stays in the stored row but is not drawn.
  AddFile("three.txt", "one\n  two\t\r\nthree\n");
  auto window = Make(0.5f, 3);
  window->LoadTextFile("three.txt");
  EXPECT_EQ(Rows(*window), std::vector<std::string>({"one two three "}));
  window->Render();
  EXPECT_EQ(Drawn(), std::vector<std::string>({"one two three"}));
  ASSERT_EQ(renderer.texts.size(), 1u);
  EXPECT_EQ(renderer.texts[0].x, 88);   // inner x1 0.11 of 800
  EXPECT_EQ(renderer.texts[0].y, 192);  // inner y1 0.12 of 1600
  EXPECT_EQ(renderer.texts[0].color.y, 1.0f);
}

TEST_F(TextWindow, EmptyLinesEndParagraphsAndThenMakeBlankRows)
{
  struct case_t {
    const char* file;
    std::vector<std::string> rows;
  };
  // One empty line just ends the paragraph, marked inside the row. From two on, as many blank rows
  // appear as there are empty lines.
  const case_t cases[] = {
      {"aa\n\nbb\n", {"aa \n", "bb "}},
      {"aa\n\n\nbb\n", {"aa ", "\n", "\n", "bb "}},
      {"aa\n\n\n\nbb\n", {"aa ", "\n", "\n", "\n", "bb "}},
  };
  for (const case_t& c : cases) {
    AddFile("para.txt", c.file);
    auto window = Make(0.5f, 10);
    window->LoadTextFile("para.txt");
    EXPECT_EQ(Rows(*window), c.rows) << c.file;
  }
}

TEST_F(TextWindow, RowsBreakAtTheLastBlankBeforeTheOverflowingWord)
{
  AddFile("words.txt", "aaa bbb ccc dd\n");
  // Seven glyphs fit. "aaa bbb" fills them, so "ccc" moves to the next row and the blank before it
  // becomes "\r".
  auto window = Make(0.075f, 5);
  window->LoadTextFile("words.txt");
  EXPECT_EQ(Rows(*window), std::vector<std::string>({"aaa bbb\r", "ccc dd "}));
  window->Render();
  EXPECT_EQ(Drawn(), std::vector<std::string>({"aaa bbb", "ccc dd"}));
}

TEST_F(TextWindow, AWordWiderThanTheWindowIsCutKeepingTheOverflowingLetter)
{
  AddFile("long.txt", "abcdefghij\n");
  // Five glyphs fit, and the sixth, which overflows, stays in the row. Each cut therefore takes at
  // least one letter.
  auto window = Make(0.055f, 5);
  window->LoadTextFile("long.txt");
  EXPECT_EQ(Rows(*window), std::vector<std::string>({"abcdef\n", "ghij "}));
}

TEST_F(TextWindow, AWindowNarrowerThanALetterStillEnds)
{
  AddFile("long.txt", "abc\n");
  // The negative width puts the right edge at 0.07, left of the left edge at 0.1. Keeping the
  // overflowing letter is what makes wrapping advance here. The blank from the line end gets the
  // last row.
  auto window = Make(-0.05f, 5);
  window->LoadTextFile("long.txt");
  EXPECT_EQ(Rows(*window), std::vector<std::string>({"a\n", "b\n", "c\n", "\r"}));
}

// Each character is measured once however long the text and its rows, so
// a text wraps in time linear in its length: rows of words break at their
// last blank, a word wider than the window is cut, as before.
TEST_F(TextWindow, WrappingMeasuresEachCharacterOnce)
{
  // Lines of a paragraph run together: 2000 words, then one of 2000 letters.
  std::string words;
  // Every tenth word ends its line, so line ends are mixed with blanks without changing the
  // wrapped result.
  for (int i = 0; i < 2000; ++i) words += i % 10 == 9 ? "abcdefgh\n" : "abcdefgh ";
  AddFile("long.txt", words + std::string(2000, 'x') + "\n");
  auto window = Make(0.455f, 5);
  // Leaves just the calls that LoadTextFile makes to be counted.
  renderer.ClearCalls();
  window->LoadTextFile("long.txt");
  size_t measured = 0;
  // The arguments of a MeasureText call begin with a number, and those numbers are added up.
  for (const auto& call : renderer.calls)
    if (call.operation == "MeasureText") measured += std::stoul(call.arguments);
  // The text has about 20,000 characters, so this bound holds only if widths are reused and not
  // measured again for each occurrence.
  EXPECT_LE(measured, 256u);
  // Five words of 8 letters fit in 45 glyphs, the next one not; the long
  // word takes rows of 46 glyphs, the one that overflows kept.
  const std::vector<std::string> rows = Rows(*window);
  // 2000 words at five to a row give 400 rows. 2000 letters at 46 to a row give 43 full rows and
  // one of 22.
  ASSERT_EQ(rows.size(), 400u + 44u);
  EXPECT_EQ(rows[0], "abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh\r");
  EXPECT_EQ(rows[399], "abcdefgh abcdefgh abcdefgh abcdefgh abcdefgh\r");
  EXPECT_EQ(rows[400], std::string(46, 'x') + "\n");
  EXPECT_EQ(rows.back(), std::string(2000 - 43 * 46, 'x') + " ");
}

TEST_F(TextWindow, ScrollPicksTheFirstVisibleRow)
{
  AddFile("rows.txt", "r0\n\n\nr1\n\n\nr2\n\n\nr3\n\n\nr4\n");
  auto window = Make(0.5f, 3);
  // Two empty lines between words give two blank rows each, so the words stand in rows 0, 3, 6, 9
  // and 12.
  window->LoadTextFile("rows.txt");
  ASSERT_EQ(Rows(*window).size(), 13u);  // five words, eight blank rows
  EXPECT_TRUE(window->NeedsScrolling());
  struct case_t {
    float scroll;
    std::vector<std::string> drawn;
  };
  // Three of 13 rows are visible, so position 1 starts at row 10 and shows two blank rows and
  // "r4".
  const case_t cases[] = {
      {0.0f, {"r0", "", ""}},
      {1.0f, {"", "", "r4"}},
      {40.0f, {"", "", "r4"}},  // outside 0..1: held at the last rows
      {-3.0f, {"r0", "", ""}},
  };
  for (const case_t& c : cases) {
    renderer.texts.clear();
    window->SetScrollPosition(c.scroll);
    window->Render();
    // Empty rows print nothing.
    std::vector<std::string> expected;
    for (const std::string& text : c.drawn)
      if (!text.empty()) expected.push_back(text);
    EXPECT_EQ(Drawn(), expected) << c.scroll;
  }
  AddFile("short.txt", "r0\n");
  // Loading replaces the earlier rows: one row is left, which fits.
  window->LoadTextFile("short.txt");
  EXPECT_FALSE(window->NeedsScrolling());
}

TEST_F(TextWindow, JustifiedRowsSpreadTheirWords)
{
  AddFile("justify.txt",
          "Charset name=Arial height=12 bold=0 italic=0 underline=0 strikeout=0\n"
          "Justyfy 1\n"
          "JustyfyMaxSpace 0.03\n"
          "LeftMargin 0.01\nRightMargin 0.01\nUpMargin 0.02\n");
  AddFile("text.txt", "aa bb cc dd ee\n");
  // Ten glyphs fit. "aa bb cc" takes 8 and adding " dd" would make 11, so the row breaks there.
  auto window = Make(0.1f, 5, "justify.txt");
  window->LoadTextFile("text.txt");
  ASSERT_EQ(Rows(*window), std::vector<std::string>({"aa bb cc\r", "dd ee "}));
  window->Render();
  // Row 0: six letters, two blanks of (0.1 - 0.06) / 2; row 1 would need
  // blanks of 0.06, wider than the maximum, and stays left-aligned.
  ASSERT_EQ(Drawn(), std::vector<std::string>({"aa", "bb", "cc", "dd ee"}));
  EXPECT_EQ(renderer.texts[0].x, 88);
  // A word of two glyphs is 16 pixels wide and the widened blank of 0.02 is another 16, so words
  // start 32 pixels apart. Justified words are printed one by one, which is why Drawn lists them
  // separately.
  EXPECT_EQ(renderer.texts[1].x, 88 + 16 + 16);
  EXPECT_EQ(renderer.texts[2].x, 88 + 2 * (16 + 16));
  EXPECT_EQ(renderer.texts[3].x, 88);
}

TEST_F(TextWindow, SetTextWrapsAndAppends)
{
  auto window = Make(0.5f, 5);
  window->SetText("first", false);
  // A newline in the text starts a new row, and true keeps what is already there.
  window->SetText("second\nthird", true);
  EXPECT_EQ(Rows(*window).size(), 3u);
  window->Render();
  EXPECT_EQ(Drawn(), std::vector<std::string>({"first", "second", "third"}));
  // Null empties the window even when appending is asked for.
  window->SetText(nullptr, true);
  EXPECT_TRUE(window->GetRows().empty());
}

TEST_F(TextWindow, WithoutACharsetOnlyTheBodyIsDrawn)
{
  // No Charset line, so the text cannot be drawn, but the body scene still gets its viewport, time
  // and render.
  AddFile("plain.txt", "BodyFile window.lws\n");
  auto window = Make(0.5f, 5, "plain.txt");
  window->SetText("words", false);
  window->Process(2.0f);
  recording_scene_c* body = Scene("window.lws");
  EXPECT_NEAR(body->viewport[0], 0.1f, 1e-6f);
  EXPECT_EQ(body->advanced_to, 2.0f);
  window->Render();
  EXPECT_EQ(body->renders, 1);
  EXPECT_TRUE(renderer.texts.empty());
  EXPECT_FALSE(window->NeedsScrolling());
}

TEST_F(TextWindow, AZeroRectangleDrawsNothing)
{
  // Built directly because Make would give it a rectangle.
  text_window_control_c window("text", "window.txt", &renderer, nullptr, nullptr);
  window.SetText("words", false);
  window.Render();
  EXPECT_EQ(Scene("window.lws")->renders, 0);
  EXPECT_TRUE(renderer.texts.empty());
}

TEST_F(TextWindow, TakesNoInputAndNeverChangesState)
{
  auto window = Make(0.5f, 5);
  // The pointer is put inside the rectangle, so the unchanged state is not merely due to a miss.
  window->OnMouseMove(0.2f, 0.15f, 0, 0);
  window->OnClick();
  window->Disable(false);
  EXPECT_FALSE(window->IsDisabled());
  EXPECT_FALSE(window->IsInside(0.2f, 0.15f));
  EXPECT_EQ(window->GetControlState(), control_enabled);
  EXPECT_TRUE(messages.empty());
}

TEST_F(TextWindow, BadFilesRaise)
{
  auto window = Make(0.5f, 5);
  // A missing text file throws when loaded, while a Charset line without all its parameters throws
  // from the constructor.
  EXPECT_THROW(window->LoadTextFile("missing.txt"), file_error_c);
  AddFile("bad.txt", "Charset name=Arial height=12\n");
  EXPECT_THROW(text_window_control_c("t", "bad.txt", &renderer, nullptr, nullptr), command_error_c);
}

} // namespace
} // namespace menu_test
