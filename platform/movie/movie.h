#pragma once

// The movie layer: a movie file's first video stream, decoded by FFmpeg on
// a thread of its own and shown full screen in an owner window, each frame
// at its time, with the file's sound track on the default sound device.
// Where the video system has no display (headless) the frames still go to
// the window at their times, drawn without the graphics hardware, and the
// sound track is not heard. When the last frame is done, the owner gets
// the notification message the caller chose.

#include "platform/window/window.h"

#include <memory>

class movie_c {
public:
  // Null when the file is missing or holds no video stream that a decoder
  // exists for. Program paths (backslashes, any letter case) are accepted.
  static std::unique_ptr<movie_c> Open(const char* _path);
  // Stops first.
  ~movie_c();
  movie_c(const movie_c&) = delete;
  movie_c& operator=(const movie_c&) = delete;

  // Starts playing into the owner window; false when already started or the
  // owner does not exist. The owner receives _notify_message (posted from
  // the decoding thread) once the movie has ended.
  bool Run(window_t _owner, uint _notify_message);
  // Ends playing, hides what was shown and releases the owner window; the
  // movie cannot run again.
  void Stop();
  // The last frame was decoded (and, when shown, presented).
  bool HasEnded() const;

  int GetWidth() const;
  int GetHeight() const;
  // Frames decoded so far.
  int GetDecodedFrames() const;
  // Frames drawn into the owner window so far (the owner's painter draws
  // them as its paint messages are dispatched).
  int GetShownFrames() const;

private:
  struct state_t;
  explicit movie_c(std::unique_ptr<state_t> _state);

  std::unique_ptr<state_t> state;
};
