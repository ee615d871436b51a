#pragma once

// The movie layer: a movie file's first video stream, decoded by FFmpeg on
// a thread of its own and shown full screen in an owner window, each frame
// at its time, with the file's first sound track on the default sound
// device. Where the video system has no display (headless) the frames still
// go to the window at their times, drawn without the graphics hardware, and
// the sound track is not heard. When the last frame is done, the owner gets
// the notification message the caller chose.
//
// A movie may come from anyone, so what FFmpeg is given is bounded before it
// decodes anything: the file is opened by the disk layer's walk (a regular
// file inside its folder, no link followed, nothing waited for) and FFmpeg
// reads that one file through it; the game's movies are AVI files, and
// only FFmpeg's AVI reader is given it (nothing is probed, no other reader
// or protocol can be reached through the file), after what that reader
// would build of it inside its open (its indexes, streams, text tags) is
// looked at and bounded (movie_container.h); of its streams only the first
// video and the first sound track are looked at, the others are never
// decoded, and
// FFmpeg's look at the streams reads little; the picture's size must be
// given by the file and lie within largest_movie_side in both directions,
// and no decoder makes a larger frame; every read of the file, every
// picture and sound frame the decoders take and every copy this layer
// makes is asked for first (movie_options_t::admit), and so is every block
// FFmpeg takes from the C allocator meanwhile (admit_block), so that what
// its reader builds of the file after its last read, what it copies and
// converts, is held too; a movie whose indexes FFmpeg filled past
// largest_movie_index entries is refused once it has opened it, wherever
// the walk before lost its step; the sound is queued
// at most sound_ahead_seconds ahead, in pieces of at most that length;
// from the open to the first picture shown at most first_picture_seconds
// of the game's own time pass (the walk, FFmpeg's open, its look at the
// streams and its reads are ended past that, and the movie is not played);
// a frame due more than largest_frame_gap seconds after the one before
// ends the movie as played out. Once a picture is shown, FFmpeg's reading
// of the next packet is bounded the same way: largest_read_seconds of the
// game's own time in it with no packet come (a file that goes on past its
// last picture in bytes FFmpeg scans for a chunk) ends the movie as played
// out. These bounds are looked at before every read and seek of the file,
// and now and then among the blocks FFmpeg takes of the C allocator, so
// that FFmpeg's work between reads is held to them too (where a sanitizer
// owns the C allocator, at the reads and seeks alone). Stop reaches
// FFmpeg at its next read or seek, which ends its work: the caller waits
// on the decoding thread no longer than one read of the file takes.

#include "platform/c_heap.h"
#include "platform/clock.h"
#include "platform/window/window.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

// The widest and the tallest picture a movie may have.
inline constexpr int largest_movie_side = 4096;
// The longest time between two frames.
inline constexpr double largest_frame_gap = 5.0;
// The longest time from the open to the first picture shown, in the game's
// own time (own_time_clock_c) of the threads that work on the movie.
inline constexpr double first_picture_seconds = 5.0;
// The longest time FFmpeg may read for the next packet once a picture is
// shown, in the game's own time of the decoding thread: the waits for a
// picture's time or the sound's room are no reading.
inline constexpr double largest_read_seconds = 5.0;
// How far ahead of what is heard the sound track is queued.
inline constexpr double sound_ahead_seconds = 2.0;

// Where a movie's sound track goes: the default sound device (through SDL)
// unless the caller gives its own.
class movie_sound_c {
public:
  virtual ~movie_sound_c() = default;
  // Ready for interleaved float samples at that rate; false: the movie
  // plays without its sound.
  virtual bool Open(int _rate, int _channels) = 0;
  virtual void Queue(const float* _samples, size_t _count) = 0;
  // Bytes queued and not played yet.
  virtual size_t GetQueued() = 0;
  virtual void Close() = 0;
};

struct movie_options_t {
  // Asked, on the thread that takes them, for the bytes of each read of the
  // file, of FFmpeg's indexes before it opens the file, of each picture and
  // sound frame the decoders make and of the copies this layer keeps, and
  // now and then for 0 bytes while FFmpeg looks at the streams (whether
  // what it holds is still under the bound): false refuses them, and the
  // movie does not open, or ends, with a refusal. Must not throw. Null:
  // nothing is asked.
  std::function<bool(size_t)> admit;
  // Asked for every block the C allocator hands out on the threads that
  // work on the movie (FFmpeg's open, its reads and decoders, the scaler,
  // the sound's queue), with what the process's C blocks grew by since the
  // movie began to open (c_heap_bound_c::admit_t): false refuses the block
  // as for want of memory, and the movie does not open, or ends, with a
  // refusal. What FFmpeg builds, copies or converts of the file where it
  // asks nothing else is held here. Called inside the allocator: must not
  // throw. Null, or where a sanitizer owns the C allocator: nothing is
  // asked.
  c_heap_bound_c::admit_t admit_block;
  // The clock the frames are timed by, and the first picture's bound: the
  // system's and the game's own time when null.
  clock_c* clock = nullptr;
  // The sound track's way out: the default device when null, which is not
  // opened without a display.
  movie_sound_c* sound = nullptr;
};

class movie_c {
public:
  // The file at _path, which names it from the folder _folder on (a name
  // relative to the working folder, such as "movies"; the path
  // "movies\intro1.avi"), opened as DiskOpenForReadingWithin opens it.
  // Null when it cannot be played; then _refusal says why (a file that is
  // not an AVI, a link, a FIFO, a device or a folder in its place is not
  // read, and named; an open past the first picture's bound), and stays
  // empty for a file that is missing: nothing at the name. Program paths
  // (backslashes, any letter case) are accepted.
  static std::unique_ptr<movie_c> Open(const char* _folder, const char* _path, const movie_options_t& _options = {},
                                       std::string* _refusal = nullptr);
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
  // The last frame was decoded (and, when shown, presented), or the movie
  // was cut short (GetRefusal).
  bool HasEnded() const;
  // Why the movie ended before its last frame (its memory refused, its
  // first picture not shown in time); empty when it did not.
  std::string GetRefusal() const;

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
