#pragma once

// Capabilities a source asks for when it is created (fixed for its life), and
// the one capability a sound system can be built with. Back ends refuse every
// setting whose capability was not asked for; unlisted bits are ignored.
enum sound_flags_e : int {
  pitch_control = 0x1,   // SetPitch works
  volume_control = 0x2,  // SetVolume works
  pan_control = 0x4,     // SetPan works
  control_3d = 0x8,      // source: distance, position, velocity; system: listener and 3D factors
  own_thread = 0x10000,  // a stream refills on a thread of its own, with 16 segments per second
};

