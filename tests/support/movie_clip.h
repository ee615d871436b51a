#pragma once

#include "support/test_data.h"

#include <filesystem>
#include <vector>

namespace velmora_test {

// For the object's time the working folder is a fresh temporary one
// holding the folder "movies", as the game's holds its movies.
class movie_folder_c {
public:
  movie_folder_c();
  ~movie_folder_c();
  movie_folder_c(const movie_folder_c&) = delete;
  movie_folder_c& operator=(const movie_folder_c&) = delete;

  const std::filesystem::path& Path() const { return folder.Path(); }

private:
  temp_folder_c folder;
  std::filesystem::path previous;
};

// Writes a tiny AVI movie (MPEG-4 part 2 video and, when asked, an 8 kHz
// mono PCM sound track) of the given number of frames at 25 per second;
// false when this FFmpeg build cannot make one (the caller skips then).
bool WriteMovieClip(const std::filesystem::path& _path, int _width, int _height, int _frames,
                    bool _with_sound = false);

// A movie laid out as a test asks: MJPEG pictures, any container, any
// times, sizes that differ from what the container says, further tracks.
struct movie_layout_t {
  // FFmpeg's name of the muxer.
  const char* container = "avi";
  // The pictures as encoded, and as the container declares them (0: as
  // encoded).
  int width = 32;
  int height = 32;
  int declared_width = 0;
  int declared_height = 0;
  // Each picture's time, in seconds.
  std::vector<double> frame_times{0.0, 0.04, 0.08};
  // Further picture tracks after the first, of one square picture each,
  // made by that encoder.
  int extra_tracks = 0;
  int extra_side = 16;
  const char* extra_encoder = "mjpeg";
  // Seconds of an 8 kHz mono sound track (none for 0), stored whole ahead
  // of the first picture.
  double sound_seconds = 0.0;
  // Without the picture track (the extra ones are still written).
  bool pictures = true;
};
// The sound track's rate.
inline constexpr int layout_sound_rate = 8000;
// False when this FFmpeg build cannot write it (the caller skips then).
bool WriteMovieLayout(const std::filesystem::path& _path, const movie_layout_t& _layout);

// An AVI of black raw pictures (24-bit, _width x _height, 25 a second) and
// their silence (8 kHz 16-bit PCM), as FFmpeg's own muxer writes one of at
// least _least_bytes: past a gigabyte
// it goes on in further RIFF lists, with OpenDML's indexes and, for the
// first gigabyte, an idx1 beside them. The pictures' bytes are left as
// holes in the file, so that it takes a few megabytes of the disk. The
// pictures written go into _frames; false when it cannot be written.
bool WriteLargeRawAvi(const std::filesystem::path& _path, int64_t _least_bytes, int _width, int _height,
                      int& _frames);

// A PNG picture of that size: an image file, not a movie.
bool WritePngPicture(const std::filesystem::path& _path, int _width, int _height);

} // namespace velmora_test
