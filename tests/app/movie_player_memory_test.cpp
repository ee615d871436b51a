// The intro and outro movies under the game's memory ceiling, played as the
// game plays them (PlayMovie, and its StartMovie with the game's own check
// of the ceiling), from files of a few bytes or megabytes that make FFmpeg
// build far more than they hold. Each file plays in a process of its own,
// whose peak of resident memory the kernel keeps: whatever asks the ceiling
// or forgets to, the peak says what was held.
#include "app/movie_player.h"

#include "foundation/memory_ceiling.h"
#include "platform/c_heap.h"
#include "platform/movie/movie_container.h"
#include "platform/clock.h"
#include "support/avi_chunks.h"
#include "support/child_process.h"
#include "support/hostile_movie.h"
#include "support/movie_clip.h"
#include "support/resident_peak.h"
#include "support/x_server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using velmora_test::avi_layout_t;
using velmora_test::matroska_blocks_t;
using velmora_test::mp4_track_t;

constexpr size_t mib = size_t(1) << 20;
// The sanitizer's red zones, shadow and quarantine make the same work take
// about three times the resident size: the game's resident ceiling is three
// times its own there, and so is the room here.
#ifdef VELMORA_SANITIZED_BUILD
constexpr size_t resident_factor = 3;
#else
constexpr size_t resident_factor = 1;
#endif
// The room the tests leave under the ceiling (the game's is 1024 MiB, of
// which the window, FFmpeg's libraries and the decoders take their part
// here too), and how far past it the peak may go: the game's own figure
// is about 1,150 MB at its ceiling, a read or a packet's worth past it.
constexpr size_t room = 256 * mib * resident_factor;
constexpr size_t overshoot = 64 * mib * resident_factor;

constexpr const char* intro = "movies\\intro1.avi";
// Set in the process that plays one file: the name of its shape.
constexpr const char* shape_variable = "VELMORA_HOSTILE_MOVIE";

using velmora_test::MarkPeak;
using velmora_test::ReadPeakResident;

struct shape_t {
  const char* name;
  std::function<bool(const std::filesystem::path&)> write;
  // The line on the terminal (empty: none, the movie played out; null:
  // none, or the movie's refusal for its memory).
  const char* line;
  size_t room = ::room;
  // A line also taken where the sanitizers slow the same work down.
  const char* sanitized_line = nullptr;
  // Held under the ceiling only where FFmpeg's blocks of the C allocator
  // are counted: not where the sanitizer owns the allocator.
  bool counted_heap_only = false;
};

bool WriteBytes(const std::filesystem::path& _path, const std::string& _bytes)
{
  return velmora_test::WriteBytes(_path, _bytes);
}

bool WriteBlocks(const std::filesystem::path& _path, uint32 _blocks, int _frames)
{
  matroska_blocks_t layout;
  layout.blocks = _blocks;
  layout.frames = _frames;
  return velmora_test::WriteMatroskaBlocks(_path, layout);
}

constexpr const char* declared =
  "Velmora: movie \"movies\\intro1.avi\" is not played: it declares more than the file holds\n";
constexpr const char* refused_memory =
  "Velmora: movie \"movies\\intro1.avi\" is not played: it would take more memory than the game may hold\n";
constexpr const char* too_many_entries =
  "Velmora: movie \"movies\\intro1.avi\" is not played: its indexes would hold more than 1,000,000 entries\n";
constexpr const char* not_avi = "Velmora: movie \"movies\\intro1.avi\" is not played: it is not an AVI file\n";
constexpr const char* late =
  "Velmora: movie \"movies\\intro1.avi\" is not played: its first picture is not shown within 5 s\n";
// The walk and FFmpeg's open of the largest index take about a fifth of the
// first picture's bound in the optimised game; unoptimised and checked on
// every access, on a loaded machine, they may meet it.
#ifdef VELMORA_SANITIZED_BUILD
constexpr const char* late_when_sanitized = late;
#else
constexpr const char* late_when_sanitized = nullptr;
#endif

// A plain movie whose picture's format carries _bytes of extradata.
std::function<bool(const std::filesystem::path&)> WithExtradata(size_t _bytes)
{
  return [_bytes](const std::filesystem::path& _path) {
    return velmora_test::WriteAvi(_path, {}) && velmora_test::GrowFirstChunk(_path, "strf", std::string(_bytes, 'x'));
  };
}

// A plain movie whose picture's stream has a name of _bytes.
std::function<bool(const std::filesystem::path&)> WithStreamName(size_t _bytes)
{
  return [_bytes](const std::filesystem::path& _path) {
    return velmora_test::WriteAvi(_path, {}) &&
           velmora_test::GrowFirstChunk(_path, "strl", velmora_test::MakeChunk("strn", std::string(_bytes, 'n')));
  };
}

const shape_t shapes[] = {
    // A million packets of a picture: FFmpeg reads on while it looks at
    // the streams, and keeps each packet it reads. The movie plays out (no
    // picture comes of the packets), or ends at the ceiling where the
    // allocator keeps what the packets freed (the sanitizer's does).
    {"one-byte packets",
     [](const std::filesystem::path& _path) {
       avi_layout_t layout;
       layout.sound_bytes = 0;
       layout.tiny_pictures = 1000000;
       layout.index = false;
       return velmora_test::WriteAvi(_path, layout);
     },
     nullptr},
    // The largest index the walk lets through, each entry a packet of its
    // own: the walk and FFmpeg's open take it well before the first
    // picture's bound (no line says it was not shown in time), and the
    // movie plays, or ends at the ceiling as the one-byte packets do.
    // Beside the picture's and the sound's entries, the walk counts each
    // track's largest chunk as FFmpeg may cut it: one piece of the
    // picture, eight of the sound.
    {"the largest index",
     [](const std::filesystem::path& _path) {
       avi_layout_t layout;
       layout.tiny_pictures = uint32(largest_movie_index) - 2 - 9;
       return velmora_test::WriteAvi(_path, layout);
     },
     nullptr, room, late_when_sanitized},
    // Both kinds of index, each naming every chunk, as many muxers write
    // them: FFmpeg reads the OpenDML one alone, and the movie plays.
    {"an OpenDML index and an idx1",
     [](const std::filesystem::path& _path) {
       return velmora_test::WriteAvi(_path, velmora_test::AviWithBothIndexes());
     },
     ""},
    // As FFmpeg's own muxer writes a movie past a gigabyte: two RIFF lists,
    // OpenDML's indexes and an idx1 of the first gigabyte. Its pictures
    // play for five seconds.
    {"past a gigabyte as FFmpeg writes it",
     [](const std::filesystem::path& _path) {
       int frames = 0;
       return velmora_test::WriteLargeRawAvi(_path, (int64_t(1) << 30) + (int64_t(64) << 20), 2048, 1536, frames);
     },
     ""},
    // Sound chunks of a gigabyte each, declared in an index entry: FFmpeg
    // cuts each into a million pieces.
    {"index entries past the file",
     [](const std::filesystem::path& _path) {
       avi_layout_t layout;
       layout.sound_tracks = 15;
       layout.declared_sound_bytes = 1000000000;
       return velmora_test::WriteAvi(_path, layout);
     },
     declared},
    // An OpenDML index where FFmpeg's reader reads no index (a list it reads
    // as text), and an idx1 that names one chunk of each of 15 sound
    // tracks as 512 MiB: FFmpeg reads the idx1, and would cut each into
    // half a million pieces. A file of a few kilobytes.
    {"an OpenDML index in a list of text and an idx1 past the file",
     [](const std::filesystem::path& _path) {
       avi_layout_t layout = velmora_test::AviWithBothIndexes();
       layout.odml_index_list = "INFO";
       layout.sound_tracks = 15;
       layout.sound_entries_apart = true;
       layout.declared_sound_bytes = 0x1FFFFFFF;
       return velmora_test::WriteAvi(_path, layout);
     },
     declared},
    // A main header of an odd size, which FFmpeg steps over without its
    // pad byte: the walk before the open, a byte on, reads other chunks
    // than FFmpeg and sees no index, while FFmpeg reads an idx1 that names
    // one chunk of each of 3 sound tracks as 512 MiB and cuts each into
    // half a million pieces. Its count of its entries refuses the movie.
    {"an idx1 the walk does not see",
     [](const std::filesystem::path& _path) {
       avi_layout_t layout;
       layout.odd_main_header = true;
       layout.sound_tracks = 3;
       layout.sound_entries_apart = true;
       layout.declared_sound_bytes = 0x1FFFFFFF;
       return velmora_test::WriteAvi(_path, layout);
     },
     too_many_entries},
    // What FFmpeg's reader copies of a header after its last read of it,
    // asking nothing: text in a list INFO (each value copied as it is
    // converted), a picture's extradata (copied into each codec context)
    // and a stream's name, each larger than half the room.
    {"a list INFO of text",
     [](const std::filesystem::path& _path) { return velmora_test::WriteAviWithInfoText(_path, 48, 4 * mib); },
     refused_memory, room, nullptr, true},
    {"a picture's extradata", WithExtradata(100 * mib), refused_memory, room, nullptr, true},
    {"a stream's name", WithStreamName(140 * mib), refused_memory, room, nullptr, true},
    // Larger than the largest block FFmpeg takes at all: its open fails
    // for want of memory, which says nothing of the file.
    {"an extradata past FFmpeg's largest block", WithExtradata(150 * mib), refused_memory},
    {"a stream's name past FFmpeg's largest block", WithStreamName(400 * mib), refused_memory},
    // A sound chunk larger than any block FFmpeg may take: its packet is
    // refused, and the movie is named as not played rather than ended as
    // if the file had ended there.
    {"a chunk past FFmpeg's largest block",
     [](const std::filesystem::path& _path) {
       avi_layout_t layout;
       layout.sound_bytes = 160000000;
       layout.index = false;
       return velmora_test::WriteAvi(_path, layout);
     },
     refused_memory},
    // The shapes of other kinds that made their readers build gigabytes:
    // none is read.
    {"Matroska of one-byte packets", [](const std::filesystem::path& _path) { return WriteBlocks(_path, 1000000, 1); },
     not_avi},
    {"Matroska of laced one-byte packets",
     [](const std::filesystem::path& _path) { return WriteBlocks(_path, 4000, 256); }, not_avi},
    {"Matroska of tags",
     [](const std::filesystem::path& _path) {
       matroska_blocks_t layout;
       layout.tags = 1200000;
       return velmora_test::WriteMatroskaBlocks(_path, layout);
     },
     not_avi},
    {"Matroska of cues",
     [](const std::filesystem::path& _path) {
       matroska_blocks_t layout;
       layout.cues = 1100000;
       return velmora_test::WriteMatroskaBlocks(_path, layout);
     },
     not_avi},
    // Tracks that declare 6,000,000 samples of 4,554 bytes each in a few
    // bytes: FFmpeg's index of each takes 144 MB.
    {"MP4 samples without tables",
     [](const std::filesystem::path& _path) {
       return WriteBytes(_path, velmora_test::MakeMp4(std::vector<mp4_track_t>(8, {"vide", 6000000, 4554})));
     },
     not_avi},
    {"MP4 track runs without tables",
     [](const std::filesystem::path& _path) {
       return WriteBytes(_path, velmora_test::MakeFragmentedMp4(6, 6000000, 4554));
     },
     not_avi},
    // 16 tracks of 62,000 one-byte samples, each played 100 times over by
    // its edit list: FFmpeg's reader rebuilds each index 100 times as long
    // inside its open, gigabytes from 88 KB.
    {"MP4 of edit lists",
     [](const std::filesystem::path& _path) {
       return WriteBytes(_path, velmora_test::MakeMp4(std::vector<mp4_track_t>(16, {"vide", 62000, 1, 1, 100}), 62000));
     },
     not_avi},
    // The same movie header compressed: FFmpeg inflates it inside its open.
    {"MP4 of a compressed header",
     [](const std::filesystem::path& _path) {
       return WriteBytes(_path,
                         velmora_test::MakeCompressedMp4(std::vector<mp4_track_t>(16, {"vide", 62000, 1, 1, 100})));
     },
     not_avi},
};

// Plays the file under a ceiling _room above what the process holds: its
// resident peak, and the terminal's line (_line, or _other_line when given).
void PlayUnderTheCeiling(const std::function<bool(const std::filesystem::path&)>& _write, const char* _line,
                         size_t _room = room, const char* _other_line = nullptr)
{
  const velmora_test::movie_folder_c folder;
  ASSERT_TRUE(_write("movies/intro1.avi"));
  memory_ceiling_c::SetGameLimits(
    {memory_ceiling_c::GetHeld() + _room / resident_factor, memory_ceiling_c::ReadResident() + _room});
  if (!MarkPeak() || ReadPeakResident() == 0)
    GTEST_SKIP() << "this system does not reset the peak of the resident memory";
  const size_t before = ReadPeakResident();
  testing::internal::CaptureStderr();
  EXPECT_EQ(PlayMovie("Velmora intro 1", intro), movie_end_e::over);
  const std::string terminal = testing::internal::GetCapturedStderr();
  const size_t peak = ReadPeakResident();
  EXPECT_LE(peak, before + _room + overshoot) << (peak - before) / mib << " MiB more resident at the peak";
  if (_other_line && terminal == _other_line) {
  } else if (_line) {
    EXPECT_EQ(terminal, _line);
  } else if (!terminal.empty()) {
    EXPECT_EQ(terminal.rfind("Velmora: movie \"movies\\intro1.avi\" is ", 0), 0u) << terminal;
    EXPECT_NE(terminal.find(": it would take more memory than the game may hold\n"), std::string::npos) << terminal;
  }
}

// Each shape the test _test plays (those held only where FFmpeg's blocks are
// counted, or the others), in a process of its own.
void PlayEachShape(const char* _test, bool _counted_heap_only)
{
  if (const char* name = std::getenv(shape_variable)) {
    for (const shape_t& shape : shapes)
      if (std::strcmp(shape.name, name) == 0)
        return PlayUnderTheCeiling(shape.write, shape.line, shape.room, shape.sanitized_line);
    FAIL() << "no shape " << name;
  }
  for (const shape_t& shape : shapes) {
    if (shape.counted_heap_only != _counted_heap_only)
      continue;
    SCOPED_TRACE(shape.name);
    EXPECT_EQ(velmora_test::RunTestAgain(_test, {{shape_variable, shape.name}}, std::chrono::seconds(600)), 0);
  }
}

TEST(movie_player_memory_test, HostileMoviesStayUnderTheCeiling)
{
  PlayEachShape("movie_player_memory_test.HostileMoviesStayUnderTheCeiling", false);
}

TEST(movie_player_memory_test, WhatFFmpegTakesAskingNothingStaysUnderTheCeiling)
{
  if (!IsCHeapCounted())
    GTEST_SKIP() << "the sanitizer owns the C allocator in this build: FFmpeg's blocks are not counted";
  PlayEachShape("movie_player_memory_test.WhatFFmpegTakesAskingNothingStaysUnderTheCeiling", true);
}

// Where a display shows the movie its sound is heard: a sound chunk of
// 40 MiB (nearly an hour and a half at 8,000 bytes a second; three times
// that in the sanitizer's build, still a block FFmpeg may take) is one
// packet, and one frame decoded, but goes to the device two seconds at a
// time. Laid out ahead of the picture, it holds the window black for no
// longer than the first picture's bound: the movie is named as not played.
TEST(movie_player_memory_test, ASoundChunkIsHeardInPiecesUnderTheCeiling)
{
  constexpr const char* on_display = "VELMORA_MOVIE_SOUND_ON_DISPLAY";
  if (std::getenv(on_display)) {
    PlayUnderTheCeiling(
      [](const std::filesystem::path& _path) {
        avi_layout_t layout;
        layout.sound_bytes = uint32(40 * mib * resident_factor);
        layout.index = false;
        return velmora_test::WriteAvi(_path, layout);
      },
      late);
    return;
  }
  velmora_test::x_server_c server;
  if (server.GetDisplay().empty())
    GTEST_SKIP() << "no X server starts here (Xvfb)";
  EXPECT_EQ(velmora_test::RunTestAgain("movie_player_memory_test.ASoundChunkIsHeardInPiecesUnderTheCeiling",
                                       {{"SDL_VIDEODRIVER", "x11"},
                                        {"DISPLAY", server.GetDisplay()},
                                        {"SDL_AUDIODRIVER", "dummy"},
                                        {on_display, "1"}},
                                       std::chrono::seconds(600)),
            0);
}

} // namespace
