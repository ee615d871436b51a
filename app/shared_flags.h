#pragma once

// The flags that parts of the program far apart read and write: debug mode
// (set once the application exists; read by the level frame, the HUD and the
// computer pilots) and the request to play the outro at the next entry into
// the menu (set when the last mission is completed, cleared by the menu).
enum shared_flag_e {
  shared_flag_debug_mode = 0,
  shared_flag_play_outro = 1,
  shared_flag_count
};

extern bool shared_flags[shared_flag_count];
