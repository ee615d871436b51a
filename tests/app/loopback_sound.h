#pragma once

// The application's sound back end for the tests that listen to what it
// plays: the 3D library over a loopback output that keeps its samples as
// floats, refilled at the pace the test sets.

#include "app/engine_backends.h"
#include "audio/a3d/a3d_sound_system.h"
#include "audio/sound_flags.h"
#include "platform/audio3d/audio3d_device.h"
#include "platform/stream_thread.h"

#include <memory>

namespace velmora_test {

// The factory keeps the output it opened in _device (null when the sound
// library offers no loopback output, and then the game has no sound). A raw
// output keeps the mix as it is; a limited one mixes as the game's outputs.
inline auto LoopbackSoundSystem(int _rate, audio3d_device_c*& _device, stream_pacer_c& _pacer,
                                audio3d_peaks_e _peaks = audio3d_peaks_raw)
{
  return [_rate, &_device, &_pacer, _peaks](window_t, const settings_c&) -> sound_system_c* {
    std::unique_ptr<audio3d_device_c> output = audio3d_device_c::OpenLoopback(_rate, true, _peaks);
    if (output == nullptr)
      return nullptr;
    _device = output.get();
    return new a3d_sound_system_c(std::move(output), -1, -1, control_3d, &_pacer);
  };
}

} // namespace velmora_test
