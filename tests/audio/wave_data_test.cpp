/*
 * Tests how wave_on_disk_c finds the format and data of a wave file, and what its reads copy.
 * Construction parses the file once and fixes path and size, while each Read loads the file anew,
 * so tests swap or remove the file between the two. Files are mostly held in memory by the
 * WaveOnDisk fixture; the last test goes through a real temporary folder. static_source_c is
 * checked for the duration and format it derives from such files.
 */
#include "audio/static_source.h"
#include "audio/wave_data.h"
#include "foundation/file_error.h"
#include "foundation/path.h"

#include "memory_files.h"
#include "support/test_data.h"
#include "wave_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using velmora_test::DataChunk;
using velmora_test::FormatChunk;
using velmora_test::MakeRiffFile;
using velmora_test::wave_files_c;

// The cause and path of the file error that _action raises.
void ExpectFileError(const std::function<void()>& _action, int _cause, const char* _path, const char* _what) {
  // Only file_error_c is caught; another exception leaves the helper and fails the whole test.
  try {
    _action();
    ADD_FAILURE() << _what << ": no file error";
  } catch (const file_error_c& error) {
    EXPECT_EQ(error.GetCause(), _cause) << _what;
    EXPECT_EQ(error.path, _path) << _what;
  }
}

class WaveOnDisk : public ::testing::Test {
protected:
  // GoogleTest makes a new fixture for every test, so no file carries over.
  wave_files_c files;
};

TEST_F(WaveOnDisk, BadFilesGiveTheirCause) {
  const std::vector<uint8> good = MakeRiffFile({FormatChunk(1, 8000, 8), DataChunk(8)});
  std::vector<uint8> riff_past_end = good;
  // The header still states 44 bytes after the first 8, but the file shrinks from 52 to 50 bytes,
  // leaving 42.
  riff_past_end.resize(good.size() - 2);
  std::vector<uint8> not_wave = good;
  // Offset 8 is the form type, after "RIFF" and the size; the lower case letter shows that the
  // match is exact.
  not_wave[8] = 'w';
  velmora_test::riff_chunk_t data_past_end = DataChunk(8);
  data_past_end.stated_length = 1000;
  struct case_t {
    const char* what;
    std::vector<uint8> file;
    int cause;
  };
  // Eleven bytes is one short of the 12-byte RIFF header. In the 12-byte format case a good format
  // chunk follows the broken one, so the test also shows that the first is not passed over in
  // favour of a later one.
  const case_t cases[] = {
      {"empty file", {}, file_error_c::cause_unknown_format},
      {"11 bytes", std::vector<uint8>(good.begin(), good.begin() + 11), file_error_c::cause_unknown_format},
      {"no WAVE", not_wave, file_error_c::cause_unknown_format},
      {"riff size past the end", riff_past_end, file_error_c::cause_invalid_data},
      {"fmt of 12 bytes", MakeRiffFile({FormatChunk(1, 8000, 8, 12), FormatChunk(1, 8000, 8), DataChunk(2)}),
       file_error_c::cause_invalid_data},
      {"data past the end", MakeRiffFile({FormatChunk(1, 8000, 8), data_past_end}), file_error_c::cause_invalid_data},
  };
  for (const case_t& c : cases) {
    // Each case overwrites the same name. It is opened with a forward slash, yet the error must
    // carry the backslash form.
    files.Put("sounds\\bad.wav", c.file);
    ExpectFileError([] { wave_on_disk_c wave("sounds/bad.wav"); }, c.cause, "sounds\\bad.wav", c.what);
  }
  ExpectFileError([] { wave_on_disk_c wave("sounds\\missing.wav"); }, file_error_c::cause_does_not_exist,
                  "sounds\\missing.wav", "missing file");
}

TEST_F(WaveOnDisk, ReadCopiesFromTheStartOfTheData) {
  // The three-byte LIST chunk comes first and is padded to four, so the format is found only if
  // both the unknown chunk and its pad byte are skipped.
  files.Put("a.wav", MakeRiffFile({{"LIST", {9, 9, 9}, std::nullopt}, FormatChunk(2, 22050, 16), DataChunk(10)}));
  wave_on_disk_c wave("a.wav");
  EXPECT_EQ(wave.GetSize(), 10u);
  EXPECT_EQ(*wave.GetFormat(), MakeWaveFormat(2, 22050, 16));

  // The filler lies outside the values 0 to 9 of the data, so untouched bytes past the end can be
  // told from copied ones.
  std::vector<uint8> buffer(16, 0xee);
  EXPECT_EQ(wave.Read(buffer.data(), 16), 10u);
  EXPECT_EQ(buffer, (std::vector<uint8>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xee, 0xee, 0xee, 0xee, 0xee, 0xee}));

  buffer.assign(16, 0xee);
  EXPECT_EQ(wave.Read(buffer.data(), 4), 4u);
  EXPECT_EQ(buffer[3], 3);
  EXPECT_EQ(buffer[4], 0xee);
  EXPECT_EQ(wave.Read(buffer.data(), 4), 4u) << "every read starts again at the data";
  EXPECT_EQ(buffer[0], 0);
}

TEST_F(WaveOnDisk, EveryReadLoadsTheFileAgain) {
  files.Put("a.wav", MakeRiffFile({FormatChunk(1, 8000, 8), DataChunk(4)}));
  wave_on_disk_c wave("a.wav");
  // Construction accounts for one load and the two calls to Read for one each, giving 3.
  EXPECT_EQ(files.GetReads("a.wav"), 1);
  uint8 buffer[4];
  wave.Read(buffer, 4);
  wave.Read(buffer, 4);
  EXPECT_EQ(files.GetReads("a.wav"), 3);

  // What the file holds now is what a read copies, cut to the data found now.
  files.Put("a.wav", MakeRiffFile({FormatChunk(1, 8000, 8), DataChunk(2)}));
  EXPECT_EQ(wave.Read(buffer, 4), 2u);
  EXPECT_EQ(wave.GetSize(), 4u) << "the size stays what construction found";
}

TEST_F(WaveOnDisk, AFailedReadIsReportedNotSilent) {
  files.Put("a.wav", MakeRiffFile({FormatChunk(1, 8000, 8), DataChunk(4)}));
  wave_on_disk_c wave("a.wav");
  uint8 buffer[4];

  // The file is spoiled only after construction has succeeded, so each error below can come only
  // from Read.
  files.Put("a.wav", {'j', 'u', 'n', 'k'});
  ExpectFileError([&] { wave.Read(buffer, 4); }, file_error_c::cause_unknown_format, "a.wav", "not a wave now");
  files.Put("a.wav", MakeRiffFile({FormatChunk(1, 8000, 8, 12), DataChunk(4)}));
  ExpectFileError([&] { wave.Read(buffer, 4); }, file_error_c::cause_invalid_data, "a.wav", "broken now");
  files.Remove("a.wav");
  ExpectFileError([&] { wave.Read(buffer, 4); }, file_error_c::cause_does_not_exist, "a.wav", "gone");
}

TEST_F(WaveOnDisk, KeepsTheFullPathOfItsConstruction) {
  files.Put("sounds\\fx\\shot.wav", MakeRiffFile({FormatChunk(1, 8000, 8), DataChunk(4)}));
  std::unique_ptr<wave_on_disk_c> wave;
  {
    // The block ends the life of this directory object before any read, so the bare name
    // "shot.wav" must have been made a full path during construction.
    directory_cache_c in_sounds("sounds\\fx\\level.txt");
    wave = std::make_unique<wave_on_disk_c>("shot.wav");
  }
  EXPECT_EQ(wave->GetPath(), "sounds\\fx\\shot.wav");
  // Elsewhere, with another current directory, the same file is read.
  directory_cache_c elsewhere("music\\x.ogg");
  uint8 buffer[4];
  EXPECT_EQ(wave->Read(buffer, 4), 4u);
  EXPECT_EQ(GetCurrentPath(), "music\\") << "the current directory comes back after the read";
  // The clone is made while the current directory is music, so it finds the sound only by taking
  // over the full path. The caller owns it.
  std::unique_ptr<wave_c> copy(wave->Clone());
  EXPECT_EQ(copy->GetSize(), 4u);
  EXPECT_EQ(copy->Read(buffer, 4), 4u);
}

TEST_F(WaveOnDisk, DurationOfStaticSources) {
  struct case_t {
    int channels, rate, bits;
    uint32 data, format_length;
    float seconds;
  };
  // Seconds are data bytes divided by rate * channels * bits / 8: 88200 / (22050 * 2 * 2) = 1, and
  // 44100 / (44100 * 2 * 1) = 0.5.
  const case_t cases[] = {
      {2, 22050, 16, 88200, 16, 1.0f},
      {1, 22050, 16, 88200, 16, 2.0f},
      {1, 11025, 8, 11025, 16, 1.0f},
      {2, 44100, 8, 44100, 18, 0.5f},
      {1, 8000, 8, 0, 16, 0.0f},
      {1, 8000, 8, 100, 14, 0.0f},  // no bits in a 14-byte format: no bytes per second
  };
  for (const case_t& c : cases) {
    files.Put("d.wav", MakeRiffFile({FormatChunk(c.channels, c.rate, c.bits, c.format_length), DataChunk(c.data)}));
    static_source_c source(nullptr, "d.wav", 0);
    EXPECT_NEAR(source.GetDuration(), c.seconds, 0.0001f) << c.channels << " " << c.rate << " " << c.bits;
    EXPECT_EQ(source.GetChannels(), c.channels);
    EXPECT_EQ(source.GetSampleRate(), c.rate);
    // The bits field starts at byte 14, so a 14-byte chunk ends just before it and the source
    // reports 0.
    EXPECT_EQ(source.GetBitsPerSample(), c.format_length >= 16 ? c.bits : 0);
  }
}

} // namespace

namespace {

TEST(WaveOnDiskFromTheDisk, ReadsAFileThroughTheDiskReader) {
  velmora_test::temp_folder_c folder;
  const std::vector<uint8> file = MakeRiffFile({FormatChunk(1, 8000, 16), DataChunk(6)});
  const std::filesystem::path path = folder.Path() / "Beep.wav";
  // The temporary stream closes at the end of this statement, so the bytes are on disk before the
  // wave opens the file.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());

  // Names are matched without regard to case, with either separator.
  const std::string name = (folder.Path() / "BEEP.WAV").string();
  wave_on_disk_c wave(name.c_str());
  EXPECT_EQ(wave.GetSize(), 6u);
  uint8 pcm[6] = {};
  EXPECT_EQ(wave.Read(pcm, 6), 6u);
  // The data counts up from 0, so a 5 in the last place shows that the copy reached the sixth
  // byte.
  EXPECT_EQ(pcm[5], 5);
}

} // namespace
