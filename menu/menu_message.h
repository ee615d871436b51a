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

// Faults of the menu files the menus go on with (a command they do not
// know) are warnings for whoever edits the files: the game tells them on
// the terminal and in its debug file. Until a handler is installed the
// text goes to the standard error stream.
menu_message_handler_t SetMenuWarningHandler(menu_message_handler_t _handler);
void TellMenuWarning(const char* _text);
