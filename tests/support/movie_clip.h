#pragma once

#include <filesystem>

namespace velmora_test {

// Writes a tiny AVI movie (MPEG-4 part 2 video and, when asked, an 8 kHz
// mono PCM sound track) of the given number of frames at 25 per second;
// false when this FFmpeg build cannot make one (the caller skips then).
bool WriteMovieClip(const std::filesystem::path& _path, int _width, int _height, int _frames,
                    bool _with_sound = false);

} // namespace velmora_test
