/*
 * Checks FindWaveChunks against RIFF files assembled in memory, some of them with chunk or form
 * lengths that disagree with the bytes present. A table of cases pins down which data chunk is
 * chosen, where its bytes start and which layouts are refused; separate tests cover the file
 * header and the decoded format. The position and size of the data are compared only for files
 * expected to be valid.
 */
#include "audio/riff_wave.h"

#include "wave_builder.h"

#include <gtest/gtest.h>

namespace {

using velmora_test::DataChunk;
using velmora_test::FormatChunk;
using velmora_test::MakeRiffFile;
using velmora_test::riff_chunk_t;

wave_check_e Check(const std::vector<uint8>& _file, wave_chunks_t& _chunks) {
  return FindWaveChunks(_file.data(), static_cast<uint32>(_file.size()), _chunks);
}

TEST(FindWaveChunks, RefusesWhatIsNotRiffWave) {
  std::vector<uint8> good = MakeRiffFile({FormatChunk(1, 8000, 8), DataChunk(4)});
  wave_chunks_t chunks;
  ASSERT_EQ(Check(good, chunks), wave_valid);

  // The RIFF header takes 12 bytes (tag, size, form type), so eleven cannot hold one.
  const std::vector<uint8> eleven(good.begin(), good.begin() + 11);
  EXPECT_EQ(Check(eleven, chunks), wave_not_riff_wave);
  EXPECT_EQ(Check(MakeRiffFile({FormatChunk(1, 8000, 8), DataChunk(4)}, "AVI "), chunks), wave_not_riff_wave);
  std::vector<uint8> rifx = good;
  // RIFX is the big-endian variant of the container and is refused like any foreign tag.
  rifx[3] = 'X';
  EXPECT_EQ(Check(rifx, chunks), wave_not_riff_wave);
  EXPECT_EQ(FindWaveChunks(nullptr, 0, chunks), wave_not_riff_wave);
}

struct walk_case_t {
  const char* name;
  std::vector<uint8> file;
  wave_check_e result;
  uint32 data_size;
  uint32 data_offset;
};

// Offsets are written as sums: 12 bytes of RIFF header, then 8 bytes of header plus the padded
// body for each chunk. A 16-byte fmt takes 24, so data behind it starts at 12 + 24 + 8 = 44; data
// placed first starts at 12 + 8 = 20.
std::vector<walk_case_t> WalkCases() {
  const riff_chunk_t format = FormatChunk(2, 22050, 16);
  const riff_chunk_t list = {"LIST", {1, 2, 3}, std::nullopt};  // odd: padded to 4
  std::vector<uint8> riff_size_past_end = MakeRiffFile({format, DataChunk(8)});
  riff_size_past_end.pop_back();
  riff_chunk_t data_past_end = DataChunk(8);
  data_past_end.stated_length = 9;
  riff_chunk_t data_far_past_end = DataChunk(8);
  // The body starts at 44, and 44 + 0xfffffff8 wraps to 36 in 32 bits, which lies inside the file.
  // Adding offset and length would accept this chunk; comparing the length with the bytes left
  // refuses it.
  data_far_past_end.stated_length = 0xfffffff8u;
  riff_chunk_t format_past_end = FormatChunk(2, 22050, 16);
  format_past_end.stated_length = 400;
  // Here the wrapped sum, 20 + 0xfffffff0 = 4, would send the walk back towards the start of the
  // file.
  riff_chunk_t unknown_past_end = {"junk", {0, 0}, 0xfffffff0u};
  // An empty data chunk is passed over before fmt but accepted after it, with size 0. A fmt that
  // is too short makes the file invalid even if a full one follows. The explicit form sizes count
  // "WAVE" (4) and fmt (24): 28 ends the form before the data chunk, and 32 cuts that chunk's
  // header in half.
  return {
      {"fmt then data", MakeRiffFile({format, DataChunk(100)}), wave_valid, 100, 12 + 24 + 8},
      {"data then fmt", MakeRiffFile({DataChunk(100), format}), wave_valid, 100, 20},
      {"empty data, fmt, data", MakeRiffFile({DataChunk(0), format, DataChunk(100)}), wave_valid, 100, 12 + 8 + 24 + 8},
      {"fmt, empty data ends the walk", MakeRiffFile({format, DataChunk(0), DataChunk(100)}), wave_valid, 0, 12 + 24 + 8},
      {"first non-empty data is kept", MakeRiffFile({DataChunk(6), DataChunk(100), format}), wave_valid, 6, 20},
      {"empty data then fmt alone", MakeRiffFile({DataChunk(0), format}), wave_invalid, 0, 0},
      {"odd chunk is padded", MakeRiffFile({list, format, DataChunk(5)}), wave_valid, 5, 12 + 12 + 24 + 8},
      {"odd data is padded", MakeRiffFile({DataChunk(7), list, format}), wave_valid, 7, 20},
      {"fmt of 14 bytes", MakeRiffFile({FormatChunk(1, 8000, 8, 14), DataChunk(2)}), wave_valid, 2, 12 + 22 + 8},
      {"fmt of 12 bytes", MakeRiffFile({FormatChunk(1, 8000, 8, 12), FormatChunk(1, 8000, 8), DataChunk(2)}),
       wave_invalid, 0, 0},
      {"no fmt", MakeRiffFile({DataChunk(10)}), wave_invalid, 0, 0},
      {"no data", MakeRiffFile({format, list}), wave_invalid, 0, 0},
      {"empty form", MakeRiffFile({}), wave_invalid, 0, 0},
      {"riff size past the end", riff_size_past_end, wave_invalid, 0, 0},
      {"riff size stops before data", MakeRiffFile({format, DataChunk(8)}, "WAVE", 4 + 24), wave_invalid, 0, 0},
      {"chunk header cut by the form", MakeRiffFile({format, DataChunk(8)}, "WAVE", 4 + 24 + 4), wave_invalid, 0, 0},
      {"data past the end", MakeRiffFile({format, data_past_end}), wave_invalid, 0, 0},
      {"data far past the end", MakeRiffFile({format, data_far_past_end}), wave_invalid, 0, 0},
      {"fmt past the end", MakeRiffFile({DataChunk(4), format_past_end}), wave_invalid, 0, 0},
      {"unknown chunk past the end", MakeRiffFile({unknown_past_end, format, DataChunk(4)}), wave_invalid, 0, 0},
  };
}

TEST(FindWaveChunks, WalksTheChunks) {
  for (const walk_case_t& c : WalkCases()) {
    // Fresh for each case, so no result carries over from the one before.
    wave_chunks_t chunks;
    ASSERT_EQ(Check(c.file, chunks), c.result) << c.name;
    if (c.result != wave_valid) continue;
    EXPECT_EQ(chunks.data_size, c.data_size) << c.name;
    EXPECT_EQ(chunks.data_offset, c.data_offset) << c.name;
  }
}

TEST(FindWaveChunks, ReadsTheFormatOfTheFirstFmtChunk) {
  const std::vector<uint8> file =
      MakeRiffFile({FormatChunk(2, 22050, 16), FormatChunk(1, 8000, 8), DataChunk(4)});
  wave_chunks_t chunks;
  ASSERT_EQ(Check(file, chunks), wave_valid);
  EXPECT_EQ(chunks.format, MakeWaveFormat(2, 22050, 16));

  const std::vector<uint8> shortest = MakeRiffFile({FormatChunk(1, 8000, 8, 14), DataChunk(4)});
  ASSERT_EQ(Check(shortest, chunks), wave_valid);
  EXPECT_EQ(chunks.format.channels, 1);
  EXPECT_EQ(chunks.format.block_align, 1);
  // A 14-byte fmt ends right after block_align, so there is no bits-per-sample field to read and 0
  // is expected.
  EXPECT_EQ(chunks.format.bits_per_sample, 0);
}

} // namespace
