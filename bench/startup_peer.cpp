// bench_startup_peer: the least a program does to show a picture through
// SDL2 and OpenGL: it opens a window of the given size with a GL context,
// clears it to a colour, presents that one frame, waits for the GL to finish
// and writes "presented" to the standard output. bench_startup measures it
// against the game's own start.
//
//   bench_startup_peer [<width> <height>]

#include "bench/support/peer_window.h"

#include <SDL_opengl.h>

#include <cstdio>
#include <cstdlib>

int main(int _argc, char** _argv)
{
  int width = 1024, height = 768;
  if (_argc == 3) {
    width = std::atoi(_argv[1]);
    height = std::atoi(_argv[2]);
  }
  if (width <= 0 || height <= 0) {
    std::fprintf(stderr, "usage: bench_startup_peer [<width> <height>]\n");
    return 2;
  }
  const peer_window_c peer("bench_startup_peer", width, height);
  if (!peer.Valid())
    return 1;
  glViewport(0, 0, width, height);
  glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  SDL_GL_SwapWindow(peer.Window());
  glFinish();
  std::printf("presented\n");
  std::fflush(stdout);
  return 0;
}
