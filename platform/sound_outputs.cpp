#include "platform/sound_outputs.h"

#include "platform/audio3d/audio3d_device.h"

#include <SDL2/SDL.h>

void CloseEverySoundOutput()
{
  audio3d_device_c::CloseEvery();
  // SDL counts the users of its audio system, and closes every device it
  // has open when the last one leaves.
  while (SDL_WasInit(SDL_INIT_AUDIO) != 0)
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
