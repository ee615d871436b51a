#pragma once

// The application's input of one frame as the menus read it: mouse position
// in fractions of the display (0, 0 top left), the left button, and the
// key-down and key-up queues of that frame. The window procedure fills it,
// the frame's owner reads it and the application clears it after the frame.
struct menu_input_t {
  static constexpr int queue_size = 20;

  struct key_down_t {
    int key = 0;
  };

  bool mouse_event = false;       // anything happened to the mouse
  bool mouse_moved = false;
  float mouse_x = 0.0f;
  float mouse_y = 0.0f;
  bool button_changed = false;    // the left button went down or up
  bool button_down = false;       // the left button is held
  int key_down_count = 0;
  key_down_t key_down[queue_size];
  int key_up_count = 0;
  int key_up[queue_size] = {};

  // Drops what the frame gathered; the mouse position stays.
  void ClearFrame() {
    mouse_event = mouse_moved = button_changed = false;
    key_down_count = key_up_count = 0;
  }
};
