#pragma once

#include <gtest/gtest.h>

#include "control_fixture.h"

namespace menu_test {

// Control files of every kind in memory, each small enough to read fast:
// "button.txt" (a body, a one-second hover, an action of length 0, a
// caption font), "board.txt" (go in 2 s, go out 1 s), "box.txt" (check
// box), "slider.txt", "list.txt", "combo.txt", "text_box.txt", "item.txt",
// "tab.txt", "window.txt", "gfx.txt", "bar.txt", "tip.txt" (tool tip with a
// delay of 0.5 s and a fade-in of 0.25 s) and the string table
// "strings.txt" with padded lines and blank lines between them.
class menu_file_test_c : public control_test_c {
protected:
  menu_file_test_c();
};

} // namespace menu_test
