#pragma once

// What a movie file's container declares, looked at before FFmpeg reads it.
// FFmpeg's demuxers build some of what a file declares inside their open,
// where nothing can ask the memory ceiling first: an MP4 track's sample
// index from its sample count (samples of one size need no table at all),
// a track run's entries from its count, an AVI stream's index split into
// pieces of an entry's declared size, Matroska's index from its cue points.
// The file is walked here as its demuxer will walk it, and one whose counts
// pass what it holds, or a plain bound, is refused before FFmpeg sees it.

#include "foundation/types.h"

#include <string>

// The tracks a movie may have: FFmpeg makes a stream of each, with an index
// and a decoder's context, whether or not the player looks at it.
inline constexpr int largest_movie_tracks = 16;
// The entries the indexes of all of a movie's tracks may hold together.
// Two hours of pictures at 60 a second and of sound in 20 ms packets come
// to 800,000; FFmpeg keeps some 40 bytes for each.
inline constexpr uint64 largest_movie_index = 1000000;

enum class movie_container_e { avi, matroska, mp4 };

struct movie_container_t {
  // Why FFmpeg is not given the file; empty when it may read it.
  std::string refusal;
  // The entries FFmpeg's indexes of the file will hold at most.
  uint64 index_entries = 0;
};

// Walks the file behind _handle, of _size bytes, as the demuxer of _kind
// will; the handle's position is left where it was.
movie_container_t CheckMovieContainer(int _handle, int64 _size, movie_container_e _kind);
