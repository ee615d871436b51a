#pragma once

#include <functional>

// The menus report misuse (an operation a control kind does not provide, a
// control name that is not in the menu) in a box with an OK button and go on.
// The box itself belongs to the platform; until one is installed the text
// goes to the standard error stream.
using menu_message_handler_t = std::function<void(const char* _text)>;

// Installs the handler and returns the one it replaces (empty: stderr).
menu_message_handler_t SetMenuMessageHandler(menu_message_handler_t _handler);
void ShowMenuMessage(const char* _text);
