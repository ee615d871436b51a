#pragma once

// What an AVI file declares, looked at before FFmpeg's AVI reader opens it.
// That reader builds an index of the file inside its open: from the index
// after the data (idx1) and the OpenDML indexes the stream headers name,
// an entry of a stream of one sample size cut into pieces of the entry's
// declared size. The memory that takes is held to the ceiling where FFmpeg
// takes it, and the entries it built are counted once it has opened the
// file; the walk here refuses a file early, before FFmpeg reads a byte of
// it, and names why. It steps through the file as that reader does, and
// counts every index it finds there, whichever of them that reader will
// read: a file whose counts pass what it holds, or a plain bound, is
// refused, and so is one the walk could not read whole. (Where the two
// step apart, as at a chunk of odd size that reader steps over without its
// pad byte, the count after FFmpeg's open still holds.)
// The walk looks at each byte of the file a bounded number of times: every
// index, of chunks or of indexes, counts against the file's size each time
// it is read (an index named again and again is read again each time).

#include "foundation/types.h"
#include "platform/clock.h"

#include <functional>
#include <string>

// The tracks a movie may have: FFmpeg makes a stream of each, with an index
// and a decoder's context, whether or not the player looks at it.
inline constexpr int largest_movie_tracks = 16;
// The entries the indexes of all of a movie's tracks may hold together.
// Two hours of pictures at 60 a second and of sound in 20 ms packets come
// to 800,000; FFmpeg keeps some 40 bytes for each.
inline constexpr uint64 largest_movie_index = 1000000;

// The text tags (the chunks of its INFO lists, before the data or after
// it) a movie may hold. FFmpeg keeps them in a list it looks through at
// every tag it adds, and copies them all once into another the same way,
// so the time its open takes grows with their square, and nothing in
// that work can be ended: 45,000 tiny tags held it for some 10 s. A movie
// has a handful.
inline constexpr uint64 largest_movie_tags = 10000;

// The indexes of chunks the indexes of indexes may name together, each
// read on its own: a movie's muxer names one for each gigabyte or so of a
// track.
inline constexpr uint64 largest_named_indexes = 65536;

inline constexpr const char* refusal_not_avi = "it is not an AVI file";
inline constexpr const char* refusal_index = "its indexes would hold more than 1,000,000 entries";

struct movie_container_t {
  // Why FFmpeg is not given the file; empty when it may read it.
  std::string refusal;
  // The entries FFmpeg's indexes of the file will hold at most, where it
  // steps through the file as the walk does.
  uint64 index_entries = 0;
};

// Walks the AVI file behind _handle, of _size bytes; the handle's position
// is left where it was. Before each read of the file it asks _in_time
// (when given) whether to go on: false ends the walk with _late as its
// refusal. A read that fails ends it with RefusalUnreadable's.
movie_container_t CheckAviContainer(int _handle, int64 _size, const std::function<bool()>& _in_time = {},
                                    const char* _late = "");

// A movie file's refusal for a read that failed with the system's _error.
std::string RefusalUnreadable(int _error);
