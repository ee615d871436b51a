#pragma once

// Message boxes: a sink that shows a title and a text to the player and
// waits for the box to be closed. The program's sink shows SDL's simple
// message box (texts in UTF-8); without a display (SDL's offscreen or dummy
// driver, no X or Wayland display) it writes the text to the error output
// instead, so a headless run never waits on a box. Tests put a capturing
// sink in its place.

#include <string>
#include <vector>

enum class message_box_kind_e { information, warning, error };

class message_box_sink_c {
public:
  virtual ~message_box_sink_c() = default;
  virtual void Show(const char* _title, const char* _text, message_box_kind_e _kind) = 0;
};

// Shows the box through the current sink. A null title or text shows as
// empty.
void ShowMessageBox(const char* _title, const char* _text, message_box_kind_e _kind);
// Puts a sink in place (not owned) and returns the previous one; null puts
// the program's own sink back.
message_box_sink_c* SetMessageBoxSink(message_box_sink_c* _sink);

// Keeps every box instead of showing it.
class capturing_message_box_sink_c : public message_box_sink_c {
public:
  struct box_t {
    std::string title;
    std::string text;
    message_box_kind_e kind;
  };

  void Show(const char* _title, const char* _text, message_box_kind_e _kind) override
  {
    boxes.push_back({_title, _text, _kind});
  }

  std::vector<box_t> boxes;
};
