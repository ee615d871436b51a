#include "audio/ogg_stream.h"
#include "audio/sound_system.h"
#include "audio/vorbis_headers.h"
#include "foundation/file_error.h"
#include "foundation/memory_ceiling.h"

#include "memory_files.h"
#include "stream_helpers.h"
#include "support/ogg_builder.h"
#include "support/test_data.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's own (its header does not come with every compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using velmora_test::Concat;
using velmora_test::MakeChainedOgg;
using velmora_test::MakeOggVorbis;
using velmora_test::MakeOggVorbisWith;
using velmora_test::MakeVorbisSetup;
using velmora_test::vorbis_book_t;

constexpr size_t mib = size_t(1) << 20;
constexpr const char* path = "music\\track.ogg";

// Lookup-1 books of 65536 entries in 127 dimensions: a few dozen bytes of
// header each, and 32 MiB of values each once libvorbis makes them ready to
// decode.
constexpr vorbis_book_t wide_book{127, 65536, 1};

std::vector<uint8> Stream(size_t _count, const vorbis_book_t& _book) {
  return MakeOggVorbisWith(MakeVorbisSetup(std::vector<vorbis_book_t>(_count, _book)));
}

// The kernel's high-water mark of the resident size; 0 where it does not
// tell it.
size_t ReadResidentPeak() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return size_t(std::stoull(line.substr(6))) * 1024;
  return 0;
}

// The high-water mark back to the resident size now; false where the
// system does not let it be.
bool ResetResidentPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
  return ReadResidentPeak() != 0 && ReadResidentPeak() < memory_ceiling_c::ReadResident() + 4 * mib;
}

// What the C libraries hold: the bytes the C allocator handed out and has
// not had back (under AddressSanitizer, its allocator's), less those the
// program took through operator new. Exact, and the same on a loaded
// machine: the resident size adds what the allocator keeps free and, under
// the sanitizer, its quarantine of freed blocks.
size_t ReadLibraryHeld() {
#if defined(__SANITIZE_ADDRESS__)
  const size_t allocated = __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  const size_t allocated = info.uordblks + info.hblkhd;
#endif
  return allocated - std::min(allocated, memory_ceiling_c::GetHeld());
}

class plain_system_c : public sound_system_c {
public:
  plain_system_c() : sound_system_c(0) {}
  ~plain_system_c() override { DeleteAllSources(); }
};

// Streams opened outside any ceiling's scope, as the menus open theirs,
// under a game's ceiling a little above what the tests hold.
class VorbisHeaders : public ::testing::Test {
protected:
  void SetUp() override {
    saved = memory_ceiling_c::GetGameLimits();
    memory_ceiling_c::SetGameLimits({memory_ceiling_c::GetHeld() + 64 * mib, saved.resident});
  }
  void TearDown() override { memory_ceiling_c::SetGameLimits(saved); }

  std::unique_ptr<sound_source_c> Open(const std::vector<uint8>& _bytes) {
    files.Put(path, _bytes);
    return std::unique_ptr<sound_source_c>(system.CreateOggStream(path, 1.0f, 0));
  }

  memory_ceiling_c::limits_t saved;
  velmora_test::wave_files_c files;
  plain_system_c system;
};

// A few bytes of header that declare hundreds of MiB, or that libvorbis
// would meet malformed, are refused with the file's error before libvorbis
// takes anything for them: the memory counted and the resident size stay
// where they were (a decoder that took the file is read to its end, which
// makes its books ready to decode).
TEST_F(VorbisHeaders, HostileHeadersAreRefusedBeforeLibvorbisTakesMemoryForThem) {
  std::vector<uint8> cut = MakeVorbisSetup({{1, 2}});
  cut.resize(12);
  const std::vector<uint8> wide = Stream(8, wide_book);
  // The same stream under another serial number, as a file's second link.
  const std::vector<uint8> wide_link = MakeOggVorbisWith(MakeVorbisSetup(std::vector<vorbis_book_t>(8, wide_book)), 8);
  const std::vector<uint8> plain = MakeOggVorbisWith(MakeVorbisSetup({{1, 2}}));
  struct case_t {
    const char* name;
    std::vector<uint8> file;
    file_error_c::cause_e cause = file_error_c::cause_invalid_data;
  };
  const case_t cases[] = {
      {"books of 2^24 - 1 entries in no dimensions", Stream(16, {0, (1u << 24) - 1})},
      {"a book of more entries than the decoder sorts", Stream(1, {1, 1u << 20})},
      {"256 books of 65536 entries", Stream(256, {1, 65536})},
      {"lookup-1 books of 32 MiB of values each", wide},
      {"lookup-2 books of 8 million values each", Stream(2, {127, 65536, 2})},
      {"a setup header cut inside its first book", MakeOggVorbisWith(cut)},
      {"a book without its sync pattern", Stream(1, {1, 2, 0, 0x564343})},
      {"a second link of lookup-1 books", Concat({MakeOggVorbis(1, 8000, 4000), wide_link})},
      {"pages of lookup-1 books inside a comment", MakeOggVorbisWith(MakeVorbisSetup({{1, 2}}), 7, 8, wide_link)},
      // libvorbis never sees a header packet that does not end: vorbisfile
      // refuses the file, and nothing is taken.
      {"a file cut inside the setup header of lookup-1 books", velmora_test::Slice(wide, 0, 100),
       file_error_c::cause_unknown_format},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t held = memory_ceiling_c::GetHeld();
    memory_ceiling_c::ResetPeak();
    const bool resident_peak = ResetResidentPeak();
    const size_t resident = memory_ceiling_c::ReadResident();
    try {
      std::unique_ptr<sound_source_c> stream = Open(c.file);
      velmora_test::ReadAll(*stream, 1 << 16);
      ADD_FAILURE() << "opened";
    } catch (const file_error_c& error) {
      EXPECT_STREQ(error.path.GetData(), path);
      EXPECT_EQ(error.GetCause(), c.cause) << error.what();
    }
    EXPECT_LT(memory_ceiling_c::GetPeak() - held, 4 * mib);
    if (resident_peak) {
      EXPECT_LT(ReadResidentPeak() - std::min(ReadResidentPeak(), resident), 16 * mib);
    }
    EXPECT_TRUE(system.GetSources().empty());
  }
  // The same books in a file of a plain setup header's size play.
  std::unique_ptr<sound_source_c> stream = Open(plain);
  EXPECT_EQ(stream->GetChannels(), 1);
  EXPECT_FALSE(velmora_test::ReadAll(*stream).empty());
}

// What libvorbis takes for a file's headers, as the resident size shows it,
// is within the walk's count of it, and the count does not run far past it.
TEST_F(VorbisHeaders, TheCountCoversWhatLibvorbisTakes) {
  memory_ceiling_c::SetGameLimits(saved);
  const std::vector<uint8> file = Stream(4, wide_book);
  const uint64 counted = MeasureVorbisImage(file.data(), file.size(), path);
  EXPECT_GT(counted, 4 * 32 * mib);
  EXPECT_LT(counted, 4 * 48 * mib);
  if (!ResetResidentPeak()) GTEST_SKIP() << "the system does not reset its resident high-water mark";
  const size_t before = memory_ceiling_c::ReadResident();
  std::unique_ptr<sound_source_c> stream = Open(file);
  EXPECT_FALSE(velmora_test::ReadAll(*stream).empty());
  const size_t grown = ReadResidentPeak() - std::min(ReadResidentPeak(), before);
  EXPECT_GT(grown, 4 * 24 * mib);
  EXPECT_LT(grown, counted);
}

// The encoder's own files, of every layout it makes (floor 1, residue 2,
// coupled and uncoupled channels, several submaps for 5.1), and the demo
// data's, pass the walk, count little and play.
TEST_F(VorbisHeaders, TheEncodersAndTheDemosFilesOpenAndPlay) {
  std::vector<std::pair<std::string, std::vector<uint8>>> ogg_files;
  // (libvorbisenc leaks a little for six channels at 44.1 and 48 kHz.)
  const std::pair<int, int> layouts[] = {{1, 8000}, {1, 22050}, {2, 22050}, {2, 44100}, {2, 48000}, {4, 44100}, {6, 22050}};
  for (const auto& [channels, rate] : layouts)
    ogg_files.emplace_back(std::to_string(channels) + " channels at " + std::to_string(rate) + " Hz",
                           MakeOggVorbis(channels, rate, 20000));
  const std::filesystem::path data = velmora_test::CheckoutFolder() / "data";
  if (std::filesystem::is_directory(data))
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data))
      if (entry.is_regular_file() && entry.path().extension() == ".ogg") {
        std::ifstream in(entry.path(), std::ios::binary);
        ogg_files.emplace_back(entry.path().string(), std::vector<uint8>(std::istreambuf_iterator<char>(in), {}));
      }
  for (const auto& [name, bytes] : ogg_files) {
    SCOPED_TRACE(name);
    const uint64 counted = MeasureVorbisImage(bytes.data(), bytes.size(), path);
    EXPECT_GT(counted, 0u);
    EXPECT_LT(counted, 8 * mib);
    std::unique_ptr<sound_source_c> stream = Open(bytes);
    EXPECT_GT(stream->GetChannels(), 0);
    EXPECT_GT(stream->GetDuration(), 0.0f);
    // Whole sample frames of 1, 2, 4 or 6 channels.
    EXPECT_EQ(velmora_test::ReadCount(*stream, 6144).size(), 6144u);
  }
}

// A long chained file, as music made of many short pieces is: libvorbis
// keeps each link's headers, with its books ready to decode once the link
// played, and decodes one link at a time. The count covers what the C
// libraries hold at the most while the file opens and plays to its end,
// sampled after each read, and stays within a small factor of it; every
// link plays, the first too (vorbisfile starts a chained file whose first
// link's sound fits on one page at the second).
TEST_F(VorbisHeaders, ALongChainedFileIsCountedNearWhatItTakesAndPlaysWhole) {
  struct case_t {
    const char* name;
    int channels;
    int rate;
    int frames;
    int links;
  };
  const case_t cases[] = {
      {"300 one-second links of mono at 8 kHz", 1, 8000, 8000, 300},
      {"200 half-second links of stereo at 22.05 kHz", 2, 22050, 11025, 200},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8> file = MakeChainedOgg(MakeOggVorbis(c.channels, c.rate, c.frames), c.links);
    const uint64 counted = MeasureVorbisImage(file.data(), file.size(), path);
    files.Put(path, file);
    const size_t before = ReadLibraryHeld();
    const auto grown = [&] { return ReadLibraryHeld() - std::min(ReadLibraryHeld(), before); };
    std::unique_ptr<sound_source_c> stream(system.CreateOggStream(path, 1.0f, 0));
    size_t most = grown();
    uint64 frames = 0;
    std::vector<uint8> piece(1 << 14);
    for (unsigned got; (got = stream->Read(piece.data(), unsigned(piece.size()))) > 0;) {
      frames += got / (2 * unsigned(c.channels));
      most = std::max(most, grown());
    }
    EXPECT_EQ(frames, uint64(c.frames) * uint64(c.links));
    // Every link's books were made ready: tens of KiB a link.
    EXPECT_GT(most, size_t(c.links) * (32 << 10));
    EXPECT_GE(counted, most);
    EXPECT_LT(counted, 2 * uint64(most));
  }
}

// vorbisfile finds a chained file's links a level of recursion deeper each:
// a file of tens of thousands of tiny links, which the ceiling lets
// through, would overflow the stack. A few thousand links more than long
// chained music has are refused with the file's error.
TEST_F(VorbisHeaders, AFileOfTooManyLinksIsRefused) {
  memory_ceiling_c::SetGameLimits(saved);
  const std::vector<uint8> file = MakeChainedOgg(MakeOggVorbisWith(MakeVorbisSetup({{1, 2}}), 1, 1), 8193);
  try {
    Open(file);
    ADD_FAILURE() << "opened";
  } catch (const file_error_c& error) {
    EXPECT_EQ(error.GetCause(), file_error_c::cause_invalid_data);
    EXPECT_STREQ(error.what(), "Too many links in a chained Ogg file");
  }
  EXPECT_TRUE(system.GetSources().empty());
}

// The refusal of headers too large names the ceiling, as the ceiling's own
// refusals do: the game's where none is held, the menus' and a mission's.
TEST_F(VorbisHeaders, TheRefusalNamesTheCeiling) {
  const std::string ceiling = std::to_string(memory_ceiling_c::GetGameLimits().held >> 20);
  struct case_t {
    const char* name;
    // The ceiling held, and what it says of when; none for nullptr.
    const char* held_while;
    std::string told;
  };
  const case_t cases[] = {
      {"no ceiling held", nullptr, "the game would hold too much memory (more than " + ceiling + " MiB)"},
      {"the menus", "in the menus",
       "the game would hold too much memory (more than " + ceiling + " MiB in the menus)"},
      {"a mission", "while a mission runs",
       "the game would hold too much memory (more than " + ceiling + " MiB while a mission runs)"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<memory_ceiling_c::scope_c> scope;
    if (c.held_while != nullptr)
      scope = std::make_unique<memory_ceiling_c::scope_c>(memory_ceiling_c::GetGameLimits(), c.held_while);
    try {
      Open(Stream(8, wide_book));
      ADD_FAILURE() << "opened";
    } catch (const file_error_c& error) {
      const std::string text = error.what();
      EXPECT_EQ(text.rfind("Vorbis headers too large to unpack (", 0), 0u) << text;
      EXPECT_NE(text.find("): " + c.told), std::string::npos) << text;
    }
  }
}

} // namespace
