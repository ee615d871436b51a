#include "platform/message_box.h"

#include <SDL2/SDL.h>

#include "foundation/bound_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A box needs a screen: with SDL's headless drivers, or with no X or
// Wayland display to talk to, showing one could only fail or wait for a
// click nobody can give.
bool HasDisplay()
{
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr)
    driver = std::getenv("SDL_VIDEODRIVER");
  if (driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
    return false;
  return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

void LogBox(const char* _title, const char* _text)
{
  // The text may name what the data holds: told printable.
  const std::string text = TellableText(_text);
  if (_title[0] != '\0')
    std::fprintf(stderr, "%s: %s\n", TellableText(_title).c_str(), text.c_str());
  else
    std::fprintf(stderr, "%s\n", text.c_str());
}

class sdl_message_box_sink_c : public message_box_sink_c {
public:
  void Show(const char* _title, const char* _text, message_box_kind_e _kind) override
  {
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    if (_kind == message_box_kind_e::warning)
      flags = SDL_MESSAGEBOX_WARNING;
    else if (_kind == message_box_kind_e::error)
      flags = SDL_MESSAGEBOX_ERROR;
    // Without a display the box cannot be shown; the text still reaches
    // whoever reads the program's error output.
    if (!HasDisplay() || SDL_ShowSimpleMessageBox(flags, _title, _text, nullptr) != 0)
      LogBox(_title, _text);
  }
};

sdl_message_box_sink_c program_sink;
message_box_sink_c* current_sink = &program_sink;

} // namespace

void ShowMessageBox(const char* _title, const char* _text, message_box_kind_e _kind)
{
  current_sink->Show(_title ? _title : "", _text ? _text : "", _kind);
}

message_box_sink_c* SetMessageBoxSink(message_box_sink_c* _sink)
{
  message_box_sink_c* previous = current_sink;
  current_sink = _sink ? _sink : &program_sink;
  return previous;
}
