#pragma once

// The OpenGL context of a device. Device and resources share it, so GL
// objects are always deleted with their context current, even when a
// resource outlives its device.

#include "platform/graphics/device_types.h"

#include <memory>

class gl_context_c {
public:
  // Null when the window cannot have an OpenGL 4.5 context.
  static std::shared_ptr<gl_context_c> Create(gfx_window_t _window);
  ~gl_context_c();
  gl_context_c(const gl_context_c&) = delete;
  gl_context_c& operator=(const gl_context_c&) = delete;

  void MakeCurrent() const;
  // Moves the context to another window of the same kind (made with
  // SDL_WINDOW_OPENGL on the same display) and makes it current there;
  // false, with the context unchanged, when the window cannot take it.
  bool Retarget(gfx_window_t _window);
  gfx_window_t GetWindow() const { return window; }

private:
  gl_context_c(gfx_window_t _window, void* _context) : window(_window), context(_context) {}
  gfx_window_t window;
  void* context;
};
