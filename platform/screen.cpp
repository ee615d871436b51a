#include "platform/screen.h"

#include "platform/window/x11_display.h"

#include <SDL2/SDL.h>

bool GetScreenSize(int& _width, int& _height)
{
  _width = 0;
  _height = 0;
  InstallX11Handlers();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    return false;
  SDL_DisplayMode mode;
  const bool ok = SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0;
  if (ok) {
    _width = mode.w;
    _height = mode.h;
  }
  // The subsystem is counted: this leaves it as it was for everyone else.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return ok;
}
