#pragma once

#include <filesystem>

namespace velmora_test {

// Writes a tiny AVI movie (MPEG-4 part 2 video, no sound) of the given
// number of frames at 25 per second; false when this FFmpeg build cannot
// make one (the caller skips then).
bool WriteMovieClip(const std::filesystem::path& _path, int _width, int _height, int _frames);

} // namespace velmora_test
