#pragma once

// The window of a plain SDL2 + OpenGL peer of the benchmarks: shown, of the
// given size, with a current GL context of the given version (compatibility
// profile), or of the driver's default when the version is 0; SDL is shut
// down with it. Peers use SDL and GL directly, never
// the engine.

#include <SDL.h>

#include <cstdio>

class peer_window_c {
public:
  // _program names the peer in its messages. Check Valid() afterwards; the
  // reason is printed.
  peer_window_c(const char* _program, int _width, int _height, int _version_major = 0, int _version_minor = 0)
  {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      std::fprintf(stderr, "%s: %s\n", _program, SDL_GetError());
      return;
    }
    video = true;
    if (_version_major != 0) {
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, _version_major);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, _version_minor);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    }
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    window = SDL_CreateWindow("peer", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, _width, _height,
                              SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr)
      std::fprintf(stderr, "%s: %s\n", _program, SDL_GetError());
  }
  ~peer_window_c()
  {
    if (context)
      SDL_GL_DeleteContext(context);
    if (window)
      SDL_DestroyWindow(window);
    if (video)
      SDL_Quit();
  }
  peer_window_c(const peer_window_c&) = delete;
  peer_window_c& operator=(const peer_window_c&) = delete;

  bool Valid() const { return context != nullptr; }
  SDL_Window* Window() const { return window; }

private:
  bool video = false;
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
};
