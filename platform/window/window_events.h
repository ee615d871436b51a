#pragma once

// The turning of SDL events into the window layer's messages.

#include "platform/window/window.h"

#include <functional>
#include <vector>

union SDL_Event;

// The window that carries the SDL window id; null for none of ours.
window_t FindWindowOfSdlId(uint32 _id);
// Runs the action on each window existing now.
void ForEachWindow(const std::function<void(window_t)>& _action);

// Appends the messages that the event means (none for events of no
// interest or of windows that are not ours).
void TranslateSdlEvent(const SDL_Event& _event, std::vector<window_message_t>& _messages);
