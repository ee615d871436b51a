#pragma once

#include <memory>
#include <vector>

#include "foundation/string.h"

class any_menu_control_c;
class command_c;
class renderer_c;
class sound_system_c;

// Builds the control a control line of a menu file describes: the type
// word, the control name (parameter 1), the control file (parameter 2) and
// the named keys of that type (rectangle "x" "y" "w" "h" or "x1" "y1" "x2"
// "y2", "text" and "tooltiptext" as string-table indexes, "TextFile", the
// check box's required "x" and "y"). The control reads its control file
// before the keys are applied.
//
// Null when the type word names no control kind built here, so that the
// menu can try its other commands. A missing parameter or required key
// raises command_error_c; a missing file raises file_error_c. An index
// outside the string table leaves the text or tool tip as it is.
std::unique_ptr<any_menu_control_c> CreateMenuControl(const command_c& _line, renderer_c* _renderer,
                                                      sound_system_c* _sound_system,
                                                      const std::vector<string_c>* _string_table);
