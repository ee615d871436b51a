/*
 * Makes an OpenGL 4.5 compatibility context for an SDL window, makes it current on demand and can
 * move it to another window; the last shared owner to let go deletes it.
 */
#include "platform/graphics/gl_context.h"

#include "platform/failure_reason.h"
#include "platform/graphics/gl_api.h"

#include <SDL2/SDL.h>

std::shared_ptr<gl_context_c> gl_context_c::Create(gfx_window_t _window)
{
  if (!_window)
    return nullptr;
  // SDL applies these attributes to contexts made afterwards, so they precede the creation.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GLContext context = SDL_GL_CreateContext(_window);
  if (!context) {
    SetFailureReason(std::string("OpenGL 4.5 is not available: ") + SDL_GetError());
    return nullptr;
  }
  return std::shared_ptr<gl_context_c>(new gl_context_c(_window, context));
}

gl_context_c::~gl_context_c()
{
  SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
}

void gl_context_c::MakeCurrent() const
{
  if (SDL_GL_GetCurrentContext() != context)
    SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(context));
}

bool gl_context_c::Retarget(gfx_window_t _window)
{
  if (!_window || SDL_GL_MakeCurrent(_window, static_cast<SDL_GLContext>(context)) != 0)
    return false;
  // Stored only once SDL has accepted it, so a failed move keeps the old window.
  window = _window;
  return true;
}
