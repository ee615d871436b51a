/*
 * Checks the wave_out_c contract on the machine's own device, from CreateWaveOut, and on
 * fake_wave_out_c, where the test itself says how many bytes are played. A header goes through
 * PrepareHeader, Write and, once its done flag is set, UnprepareHeader, and the tests probe calls
 * made out of that order. Tests that need a sound device skip themselves where none opens.
 */
#include "platform/fake_wave_out.h"
#include "platform/wave_out.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Waits (as a guard, not a measure) until the device is done with the header.
bool AwaitDone(const wave_out_header_t& _header) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // A device that never finishes gives false after 30 seconds instead of hanging the run.
  while (!(_header.flags & wave_out_done)) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class MachineWaveOut : public ::testing::Test {
protected:
  void SetUp() override {
    device = CreateWaveOut();
    const uint32 result = device->Open(wave_out_format_t{1, 2, 22050, 16});
    if (result != wave_out_ok) GTEST_SKIP() << "no sound device here (" << result << ")";
  }
  void TearDown() override {
    if (device) {
      // Reset comes first because Close answers still playing while blocks are queued. This also
      // runs after SetUp has skipped, on a device that never opened, so a refusal here is no
      // failure.
      device->Reset();
      device->Close();
    }
  }

  std::unique_ptr<wave_out_c> device;
  // Two channels of 16 bits at 22050 Hz take 88200 bytes a second, and 4410 / 88200 = 0.05.
  std::vector<uint8> pcm = std::vector<uint8>(4410, 0x10);  // 0.05 s
};

TEST_F(MachineWaveOut, HeadersGoFromPreparedThroughQueuedToDone) {
  wave_out_header_t header;
  header.data = pcm.data();
  header.length = uint32(pcm.size());
  EXPECT_EQ(device->Write(header), uint32(wave_out_unprepared));
  ASSERT_EQ(device->PrepareHeader(header), uint32(wave_out_ok));
  ASSERT_EQ(device->Write(header), uint32(wave_out_ok));
  EXPECT_EQ(device->Write(header), uint32(wave_out_still_playing));
  ASSERT_TRUE(AwaitDone(header)) << "a block written to a running device plays";
  EXPECT_FALSE(header.flags & wave_out_queued);
  EXPECT_EQ(device->UnprepareHeader(header), uint32(wave_out_ok));
  EXPECT_EQ(header.flags & wave_out_prepared, 0u);
}

TEST_F(MachineWaveOut, PausedBlocksWaitAndResetGivesThemBack) {
  ASSERT_EQ(device->Pause(), uint32(wave_out_ok));
  wave_out_header_t first, second;
  for (wave_out_header_t* header : {&first, &second}) {
    header->data = pcm.data();
    header->length = uint32(pcm.size());
    ASSERT_EQ(device->PrepareHeader(*header), uint32(wave_out_ok));
    ASSERT_EQ(device->Write(*header), uint32(wave_out_ok));
  }
  EXPECT_EQ(device->UnprepareHeader(first), uint32(wave_out_still_playing));
  EXPECT_EQ(device->Close(), uint32(wave_out_still_playing));
  EXPECT_FALSE(first.flags & wave_out_done) << "nothing plays while paused";
  ASSERT_EQ(device->Reset(), uint32(wave_out_ok));
  for (wave_out_header_t* header : {&first, &second}) {
    EXPECT_TRUE(header->flags & wave_out_done);
    EXPECT_FALSE(header->flags & wave_out_queued);
  }
  ASSERT_EQ(device->Restart(), uint32(wave_out_ok));
  // The header stays prepared through Reset, so it can be written again without another
  // PrepareHeader.
  ASSERT_EQ(device->Write(second), uint32(wave_out_ok));
  EXPECT_TRUE(AwaitDone(second));
}

TEST(WaveOutDevice, RefusesFormatsItCannotPlayAndSecondOpens) {
  std::unique_ptr<wave_out_c> device = CreateWaveOut();
  // Each row spoils one field of the playable {1, 2, 22050, 16}. They are tried before the skip
  // below, so the refusal must not depend on a sound device being there.
  const wave_out_format_t refused[] = {
      {2, 2, 22050, 16},  // not PCM
      {1, 3, 22050, 16},
      {1, 2, 22050, 12},
      {1, 2, 0, 16},
  };
  for (const wave_out_format_t& format : refused)
    EXPECT_EQ(device->Open(format), uint32(wave_out_bad_format)) << format.channels << " " << format.bits_per_sample;
  EXPECT_EQ(device->Pause(), uint32(wave_out_invalid_handle)) << "not open";
  if (device->Open(wave_out_format_t{}) != wave_out_ok) GTEST_SKIP() << "no sound device here";
  EXPECT_EQ(device->Open(wave_out_format_t{}), uint32(wave_out_allocated));
  EXPECT_EQ(device->Close(), uint32(wave_out_ok));
}

TEST(WaveOutDevice, ErrorTextsFitTheCallersBuffer) {
  fake_wave_out_c device;
  char text[256];
  EXPECT_EQ(device.GetErrorText(wave_out_bad_format, text, sizeof(text)), uint32(wave_out_ok));
  EXPECT_STREQ(text, "The sound device cannot play this format.");
  // Room for nine characters and the terminator: the text is cut to "The sound", and the x filling
  // would show a missing terminator.
  char small[10];
  std::memset(small, 'x', sizeof(small));
  EXPECT_EQ(device.GetErrorText(wave_out_bad_format, small, sizeof(small)), uint32(wave_out_ok));
  EXPECT_STREQ(small, "The sound");
  EXPECT_EQ(device.GetErrorText(12345, text, sizeof(text)), uint32(wave_out_bad_error));
  EXPECT_EQ(device.GetErrorText(wave_out_error, nullptr, 0), uint32(wave_out_invalid_param));
}

TEST(FakeWaveOut, PlaysOnlyWhatIsQueuedAndNotPaused) {
  fake_wave_out_c device;
  ASSERT_EQ(device.Open(wave_out_format_t{}), uint32(wave_out_ok));
  const std::vector<uint8> bytes = {1, 2, 3, 4, 5, 6};
  wave_out_header_t first, second;
  first.data = bytes.data();
  first.length = 4;
  second.data = bytes.data() + 4;
  second.length = 2;
  for (wave_out_header_t* header : {&first, &second}) {
    device.PrepareHeader(*header);
    device.Write(*header);
  }
  device.Pause();
  EXPECT_EQ(device.Play(100), 0u);
  device.Restart();
  // Three of the first block's four bytes, so it is not done yet; PlayAll then has 1 + 2 = 3 left.
  EXPECT_EQ(device.Play(3), 3u);
  EXPECT_FALSE(first.flags & wave_out_done);
  EXPECT_EQ(device.PlayAll(), 3u);
  EXPECT_TRUE(first.flags & wave_out_done);
  EXPECT_TRUE(second.flags & wave_out_done);
  EXPECT_EQ(device.GetPlayed(), bytes);
  // The failed Pause must leave the device unpaused, not just report the error.
  device.Fail("pause", wave_out_error);
  EXPECT_EQ(device.Pause(), uint32(wave_out_error));
  EXPECT_FALSE(device.IsPaused());
}

} // namespace
