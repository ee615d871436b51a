/*
 * Fills the in-memory files that the menu tests read. The scene names are registered first, then
 * one small control file for each kind of control that names those scenes. Some control files name
 * others, as list.txt and combo.txt do with slider.txt, so a renamed entry has to be renamed in
 * its users too.
 */
#include "menu_files.h"

namespace menu_test {

menu_file_test_c::menu_file_test_c()
{
  for (const char* scene : {"body.lws", "board.lws", "frame.lws", "tick.lws", "up.lws", "down.lws", "bar.lws",
                            "gfx.lws", "item.lws", "tip.lws", "back.lws"})
    AddScene(scene);
  // Ends in a line break because button.txt, text_box.txt and tip.txt append further keys right
  // behind it.
  const char* font = "Charset name=Arial height=12 bold=0 italic=0 underline=0 strikeout=0\n";
  AddFile("button.txt", std::string("BodyFile body.lws\nEnabled start=0 end=1 loop=1\n"
                                    "MouseOver start=1 end=2 loop=1\nAction start=0 end=0 loop=0\n") +
                            font + "Enabled_Charset Color=<1 1 1> DeltaX=0 DeltaY=0\n");
  // The manager tests rely on these lengths: 12 - 10 = 2 s going in and 21 - 20 = 1 s going out
  // replace the durations they pass.
  AddFile("board.txt", "BodyFile board.lws\nEnabled start=0 end=1 loop=1\nGoIn start=10 end=12 loop=0\n"
                       "GoOut start=20 end=21 loop=0\n");
  AddFile("box.txt", "BorderFile frame.lws\nCheckFile tick.lws\nSize x=0.02 y=0.02\n");
  AddFile("slider.txt", "ArrowUpFile up.lws\nArrowDownFile down.lws\nBarFile bar.lws\nSpeed 1\n");
  AddFile("hslider.txt", "ArrowRightFile up.lws\nArrowLeftFile down.lws\nBarFile bar.lws\nSpeed 1\n");
  AddFile("list.txt", std::string("SliderFile slider.txt\n") + font);
  AddFile("combo.txt", std::string("SliderFile slider.txt\n") + font);
  AddFile("text_box.txt", std::string(font) +
                              "InputMode AllowNumbers=1 AllowLetters=1 AllowOther=0 AllowSpace=1\nInputLenght 20\n");
  AddFile("item.txt", "BodyFile item.lws\n");
  AddFile("tab.txt", std::string("BorderFile frame.lws\nCheckFile tick.lws\n") + font);
  AddFile("window.txt", font);
  AddFile("gfx.txt", "BodyFile gfx.lws\n");
  AddFile("bar.txt", "");
  AddFile("tip.txt", std::string(font) + "Time fadein=0.25 delay=0.5\nOffset x=0.01 y=0.02\n");
  AddFile("story.txt", "A short story.\n");
  // Mixes both kinds of line end with leading blanks, a tab and a line of blanks; four lines carry
  // text.
  AddFile("strings.txt", "  Start  \r\n\r\n\tOptions\n   \nQuit\nLeave the game\n");
}

} // namespace menu_test
