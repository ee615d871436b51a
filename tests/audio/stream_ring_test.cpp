/*
 * Checks the ring logic of a streamed sound against a fake device, so that the bytes played can be
 * compared with a known sequence. A made-up decoder produces numbered PCM, the fake ring keeps
 * what it is asked to write and logs opens, writes, starts, pauses and closes, and the test moves
 * the play cursor by hand with PlaySegments. Update then refills on the test's own thread, while
 * streams with own_thread refill on a second thread that a pacer steps. Log and played bytes live
 * in a device_record_t that outlasts the streams, so they can still be read after a stream is
 * destroyed; its mutex guards them because both threads reach them.
 */
#include "audio/locked_stream.h"
#include "audio/pcm_fill.h"
#include "audio/sound_system.h"
#include "foundation/file_error.h"

#include "memory_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

class plain_system_c : public sound_system_c {
public:
  plain_system_c() : sound_system_c(0) {}
  ~plain_system_c() override { DeleteAllSources(); }
};

uint8 PcmByte(uint64 _index) {
  // Index 0 gives 1, 250 gives 251 and 251 gives 1 again. The period does not divide the segment
  // sizes compared below, so a repeated or skipped segment breaks the pattern: 688 bytes on, it is
  // 186 steps further (688 - 2 * 251).
  return uint8(_index % 251 + 1);  // never 0, so silence stands out
}

// A decoder of a made-up format: the file holds channels, rate and length;
// PCM byte i is PcmByte(i).
class counting_stream_c : public virtual streamed_source_c {
public:
  counting_stream_c(sound_system_c* _system, const char* _path, int _flags)
      : sound_source_c(_system, _flags), streamed_source_c(_system, _path, _flags) {
    file.Seek(0, 0);
    channels = int(file.ReadDword());
    rate = int(file.ReadDword());
    length = file.ReadDword();
  }
  // The position is left out on purpose of the rule that a clone starts at the beginning: its
  // member initialiser sets it to 0.
  counting_stream_c(const counting_stream_c& _other)
      : sound_source_c(_other), streamed_source_c(_other), channels(_other.channels), rate(_other.rate),
        length(_other.length) {}
  counting_stream_c& operator=(const counting_stream_c& _other) {
    streamed_source_c::operator=(_other);
    channels = _other.channels;
    rate = _other.rate;
    length = _other.length;
    // No member initialiser runs on assignment, so the restart at byte 0 has to be written out
    // here.
    position = 0;
    return *this;
  }

  sound_source_c* Clone() const override { return new counting_stream_c(*this); }
  unsigned Pull(void* _buffer, unsigned _count) override {
    // The unsigned subtraction cannot wrap, because both Pull and Seek keep the position at or
    // below the length. At the end it yields 0, and the caller gets a count of 0.
    const unsigned count = unsigned(std::min<uint64>(_count, length - position));
    for (unsigned i = 0; i < count; ++i) static_cast<uint8*>(_buffer)[i] = PcmByte(position + i);
    position += count;
    return count;
  }
  bool Seek(float _seconds) override {
    // A time past the end is clamped to the length and still reports success; the next Pull then
    // returns 0. This is how a loop start beyond the end gives no more data.
    position = std::min<uint64>(uint64(PcmBytesAt(_seconds, rate, channels)), length);
    return true;
  }
  int GetChannels() override { return channels; }
  int GetSampleRate() override { return rate; }
  int GetBitsPerSample() override { return 16; }
  // Samples are 16 bits, hence 2 bytes per channel: 22050 Hz stereo takes 88200 bytes a second.
  float GetDuration() override { return float(length) / float(rate * channels * 2); }

private:
  int channels = 0;
  int rate = 0;
  uint64 length = 0;
  uint64 position = 0;
};

// What the fake device did, kept by the test beyond the stream's life.
struct device_record_t {
  // Held in the fake device's methods and in the fixture's readers, since a stream's refill thread
  // may log while the test reads.
  std::mutex mutex;
  std::vector<std::string> calls;
  std::vector<uint8> heard;  // the segments the device played, in order
  // These two are what StartDevice and PauseDevice return, read at each call, so a test can make a
  // live device fail and recover.
  bool start_result = true;
  bool pause_result = true;
};

// A device ring whose play cursor the test moves; a segment's played mark is
// cleared when it is tested, as an auto-reset event is.
class fake_ring_c : public stream_ring_c {
public:
  // Plays the next _count segments of the ring.
  void PlaySegments(int _count) {
    std::lock_guard<std::mutex> hold(record->mutex);
    // The emptiness test covers a ring of no segments and a closed one; without it the modulo
    // below would divide by zero.
    for (int n = 0; n < _count && !played.empty(); ++n) {
      played[cursor] = true;
      // The bytes are copied at the moment of playing, so a later refill of the same segment
      // cannot change what was heard.
      record->heard.insert(record->heard.end(), ring.begin() + long(cursor) * bytes,
                           ring.begin() + long(cursor + 1) * bytes);
      cursor = (cursor + 1) % int(played.size());
    }
  }

protected:
  fake_ring_c(device_record_t* _record, float _buffer_length, stream_pacer_c* _pacer)
      : stream_ring_c(_buffer_length, _pacer), record(_record) {}
  // The clone logs to the same record, but its ring, marks and cursor are not copied: they stay
  // empty until its own OpenDevice.
  fake_ring_c(const fake_ring_c& _other)
      : sound_source_c(_other), streamed_source_c(_other), stream_ring_c(_other), record(_other.record) {}

  void OpenDevice(const wave_format_t& _format, int _segment_count, int _segment_bytes) override {
    std::lock_guard<std::mutex> hold(record->mutex);
    record->calls.push_back("open " + std::to_string(_format.channels) + " " + std::to_string(_format.sample_rate) +
                            " " + std::to_string(_format.bits_per_sample) + " " + std::to_string(_segment_count) +
                            "x" + std::to_string(_segment_bytes));
    bytes = _segment_bytes;
    // The filler makes an unwritten segment stand out when played: a run of one value is neither
    // silence nor anything PcmByte produces, as its neighbouring bytes always differ.
    ring.assign(size_t(_segment_count) * size_t(_segment_bytes), 0xEE);
    played.assign(size_t(_segment_count), false);
    cursor = 0;
  }
  unsigned WriteSegments(int _first, int _count) override {
    std::lock_guard<std::mutex> hold(record->mutex);
    record->calls.push_back("write " + std::to_string(_first) + " " + std::to_string(_count));
    // Fresh data has not been played yet, so a mark left from the previous lap must not trigger
    // another refill.
    for (int k = _first; k < _first + _count; ++k) played[k] = false;
    // The decoder is pulled with the record's mutex held. That mutex is not recursive, so nothing
    // called from here may lock it again.
    return FillWithPcm(*this, ring.data() + long(_first) * bytes, unsigned(_count * bytes));
  }
  bool IsSegmentPlayed(int _segment) override {
    std::lock_guard<std::mutex> hold(record->mutex);
    // Reading and clearing happen under one lock, so a mark that PlaySegments sets in between
    // cannot be lost.
    const bool was = played[_segment];
    played[_segment] = false;
    return was;
  }
  bool StartDevice() override {
    std::lock_guard<std::mutex> hold(record->mutex);
    // Logged before the result is known, so a refused start appears in the log as well.
    record->calls.push_back("start");
    return record->start_result;
  }
  bool PauseDevice() override {
    std::lock_guard<std::mutex> hold(record->mutex);
    record->calls.push_back("pause");
    return record->pause_result;
  }
  void CloseDevice() override {
    std::lock_guard<std::mutex> hold(record->mutex);
    record->calls.push_back("close");
    // With the ring emptied, a later PlaySegments does nothing; the bytes already heard stay in
    // the record.
    ring.clear();
    played.clear();
  }
  void ThrowThreadError() override { throw std::runtime_error("no thread"); }

private:
  device_record_t* record;
  std::vector<uint8> ring;
  std::vector<bool> played;
  int bytes = 0;
  int cursor = 0;
};

class test_stream_c : public locked_stream_c<counting_stream_c, fake_ring_c> {
public:
  // Virtual bases are built by the most derived class, so both must be named here; the
  // initialisers for them in counting_stream_c and fake_ring_c are passed over when this class is
  // built.
  test_stream_c(sound_system_c* _system, const char* _path, float _buffer_length, int _flags,
                device_record_t* _record, stream_pacer_c* _pacer)
      : sound_source_c(_system, _flags), streamed_source_c(_system, _path, _flags),
        locked_stream_c(_system, _path, _flags, _record, _buffer_length, _pacer) {
    // Opening calls virtual methods of both the decoder and the device. It has to wait until this
    // constructor's body, because during a base's constructor the overrides of sibling and derived
    // classes are not yet in effect.
    OpenRing();
  }
  test_stream_c(const test_stream_c& _other)
      : sound_source_c(_other), streamed_source_c(_other), locked_stream_c(_other) {
    OpenRing();
  }
  // Closing comes first for the same reason in reverse: the device's overrides, and the decoder a
  // refill thread pulls from, must still exist while the ring shuts down.
  ~test_stream_c() override { CloseRing(); }

  sound_source_c* Clone() const override { return new test_stream_c(*this); }
};

std::vector<uint8> CountingFile(uint32 _channels, uint32 _rate, uint32 _length) {
  std::vector<uint8> file;
  // Each value is written low byte first, the order ReadDword has to match: 44100 is 0xAC44 and
  // becomes 44 AC 00 00. The whole file is 12 bytes, whatever PCM length it claims.
  for (uint32 value : {_channels, _rate, _length})
    for (int shift = 0; shift < 32; shift += 8) file.push_back(uint8(value >> shift));
  return file;
}

std::vector<uint8> Pcm(uint64 _from, uint64 _count) {
  std::vector<uint8> pcm;
  for (uint64 i = 0; i < _count; ++i) pcm.push_back(PcmByte(_from + i));
  return pcm;
}

class StreamRing : public ::testing::Test {
protected:
  // A stream of _length PCM bytes at the rate and channel count.
  std::unique_ptr<test_stream_c> Make(float _buffer_length, int _flags, int _channels, int _rate, uint32 _length,
                                      stream_pacer_c* _pacer = nullptr) {
    // The same path is overwritten at each call, so a test can build one stream after another with
    // different formats.
    files.Put("music\\count.pcm", CountingFile(uint32(_channels), uint32(_rate), _length));
    return std::make_unique<test_stream_c>(&system, "music\\count.pcm", _buffer_length, _flags, &record, _pacer);
  }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> hold(record.mutex);
    return record.calls;
  }
  std::vector<uint8> Heard() {
    std::lock_guard<std::mutex> hold(record.mutex);
    return record.heard;
  }
  void ClearCalls() {
    std::lock_guard<std::mutex> hold(record.mutex);
    record.calls.clear();
  }

  // Members are destroyed in reverse order, so the system goes first, and a source it still
  // deletes can log its close to the living record.
  velmora_test::wave_files_c files;
  device_record_t record;
  plain_system_c system;
};

TEST_F(StreamRing, SegmentsFollowTheBufferLengthAndTheFormat) {
  struct case_t {
    float length;
    int flags, channels, rate;
    int segments, segment_bytes;
  };
  // The expected sizes come from 16 segments a second with a refill thread and 128 without, each
  // cut to whole frames. At 44100 Hz stereo, 44100 / 16 gives 2756 frames of 4 bytes, 11024 in
  // all; 44100 / 128 gives 344 frames, 1376 bytes. Half a second with a thread gives 8 segments.
  const case_t cases[] = {
      {1.0f, own_thread | volume_control, 2, 44100, 16, 11024},  // 2756 frames
      {1.0f, volume_control, 2, 44100, 128, 1376},               // 344 frames
      {0.5f, own_thread, 1, 22050, 8, 2756},
      {0.0f, own_thread, 2, 44100, 0, 0},
      {0.05f, own_thread, 2, 44100, 0, 0},  // below 1/16 s: no segment
      {-1.0f, 0, 2, 44100, 0, 0},
      {std::nanf(""), 0, 2, 44100, 0, 0},
  };
  for (const case_t& c : cases) {
    // The previous case's stream logged its close when it was destroyed, which would otherwise
    // head this case's list.
    ClearCalls();
    std::unique_ptr<test_stream_c> stream = Make(c.length, c.flags, c.channels, c.rate, 1000000);
    EXPECT_EQ(stream->GetSegmentCount(), c.segments) << c.length << " " << c.flags;
    EXPECT_EQ(stream->GetSegmentBytes(), c.segment_bytes) << c.length << " " << c.flags;
    EXPECT_EQ(stream->GetEndSegment(), -1);
    EXPECT_EQ(stream->GetNextSegment(), 0);
    // The flag alone is not enough: a ring without segments has nothing to refill and gets no
    // thread.
    EXPECT_EQ(stream->HasThread(), (c.flags & own_thread) != 0 && c.segments > 0);
    const std::vector<std::string> expected = {
        "open " + std::to_string(c.channels) + " " + std::to_string(c.rate) + " 16 " + std::to_string(c.segments) +
            "x" + std::to_string(c.segment_bytes),
        "write 0 " + std::to_string(c.segments)};
    // Even an empty ring goes through both calls, as "0x0" and "write 0 0", so a device has to
    // accept zero sizes.
    EXPECT_EQ(Calls(), expected) << "the whole ring, device left paused";
    EXPECT_FALSE(stream->IsPlaying());
  }
}

TEST_F(StreamRing, RingsBeyondAnyRealStreamAreRefused) {
  try {
    // A sixteenth of a second here is 62500000 frames of 4 bytes, and 16 such segments make
    // 4000000000 bytes, more than a signed 32-bit int holds.
    Make(1.0f, own_thread, 2, 1000000000, 1000);
    ADD_FAILURE() << "a ring of gigabytes was opened";
  } catch (const file_error_c& error) {
    EXPECT_EQ(error.GetCause(), file_error_c::cause_invalid_data);
  }
  // Here the segment count is what grows too large: 128 a second for 1.0e9 seconds.
  EXPECT_THROW(Make(1.0e9f, 0, 2, 44100, 1000), file_error_c);
  // The exception leaves the constructor, so the bases already built are undone and the stream is
  // no longer listed.
  EXPECT_TRUE(system.GetSources().empty());
  EXPECT_TRUE(Calls().empty()) << "refused before the device is claimed";
}

TEST_F(StreamRing, RefillWritesThePlayedSegmentsAgainWrappingAround) {
  // 0.125 s without a thread of its own: 16 segments of 2 x 689 frames.
  std::unique_ptr<test_stream_c> stream = Make(0.125f, 0, 2, 44100, 10000000);
  const int bytes = stream->GetSegmentBytes();
  ASSERT_EQ(stream->GetSegmentCount(), 16);
  ClearCalls();
  EXPECT_FALSE(stream->Update()) << "not playing";
  ASSERT_TRUE(stream->Play());
  struct step_t {
    int played;
    std::vector<std::string> writes;
    int next;
  };
  // Each step starts at the segment where the one before ended. A run cannot cross the ring's end,
  // so 13 segments from 4 on become 12 up to segment 15 and 1 at segment 0. The last step plays
  // the full ring, which must be refilled once and not more.
  const step_t steps[] = {
      {0, {}, 0},
      {3, {"write 0 3"}, 3},
      {1, {"write 3 1"}, 4},
      {13, {"write 4 12", "write 0 1"}, 1},
      {16, {"write 1 15", "write 0 1"}, 1},
  };
  for (const step_t& step : steps) {
    ClearCalls();
    stream->PlaySegments(step.played);
    EXPECT_TRUE(stream->Update());
    EXPECT_EQ(Calls(), step.writes) << step.played;
    EXPECT_EQ(stream->GetNextSegment(), step.next) << step.played;
  }
  // What the device played is the stream without a gap or a repeat.
  const std::vector<uint8> heard = Heard();
  // The steps add up to 0 + 3 + 1 + 13 + 16 = 33 segments, a little over two laps of the ring.
  EXPECT_EQ(heard.size(), size_t(33 * bytes));
  EXPECT_EQ(heard, Pcm(0, heard.size()));
}

TEST_F(StreamRing, NothingIsRefilledWhileStopped) {
  std::unique_ptr<test_stream_c> stream = Make(0.125f, 0, 2, 44100, 10000000);
  stream->Play();
  EXPECT_TRUE(stream->Stop());
  EXPECT_FALSE(stream->IsPlaying());
  // The fake moves its cursor even while paused, so four marks are now waiting and Update has to
  // leave them alone.
  stream->PlaySegments(4);
  ClearCalls();
  EXPECT_FALSE(stream->Update());
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(stream->Play()) << "Play goes on where the device stopped";
  EXPECT_TRUE(stream->Update());
  // The marks set during the pause were not used up, so the first Update after Play refills all
  // four in one run.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"start", "write 0 4"}));
}

TEST_F(StreamRing, DeviceResultsDecidePlayAndStop) {
  std::unique_ptr<test_stream_c> stream = Make(0.125f, 0, 2, 44100, 100000);
  record.start_result = false;
  EXPECT_FALSE(stream->Play());
  EXPECT_FALSE(stream->IsPlaying());
  record.start_result = true;
  EXPECT_TRUE(stream->Play());
  record.pause_result = false;
  EXPECT_FALSE(stream->Stop());
  EXPECT_TRUE(stream->IsPlaying()) << "a failed pause leaves the stream playing";
}

// Plays one segment at a time and refills until the stream stops itself;
// the number of segments played by then.
int PlayToTheEnd(test_stream_c& _stream, int _limit) {
  // One segment per Update makes the returned count exact; a larger step could run past the end
  // before it is noticed. A result of -1 means the limit was reached with the stream still
  // playing.
  for (int played = 1; played <= _limit; ++played) {
    _stream.PlaySegments(1);
    if (!_stream.Update()) return played;
  }
  return -1;
}

TEST_F(StreamRing, TheStreamStopsOnceTheSegmentOfItsEndHasPlayed) {
  struct case_t {
    const char* name;
    double data_segments;  // length of the data in segments
    bool loop;
    float loop_start;
    int stops_after;  // segments played when it stops; -1 never
  };
  // With 20.5 segments of data, the opening fill takes 0 to 15 and the refills after the first
  // four segments take 16 to 19. The fifth refill, into segment 4, meets the end, and segment 4
  // plays again as the 21st. With exactly 20.0, that fifth refill gets no data at all and the
  // count is the same.
  const case_t cases[] = {
      {"ends in the second lap", 20.5, false, 0.0f, 21},
      {"ends on a segment border", 20.0, false, 0.0f, 21},
      // The opening fill records no end: it is met when segment 0 is first
      // refilled, and the ring then plays its lap of silence to that segment.
      {"shorter than the ring", 5.5, false, 0.0f, 17},
      {"loop start beyond the end", 20.5, true, 1000.0f, 21},
      {"looping from the start", 20.5, true, 0.0f, -1},
  };
  for (const case_t& c : cases) {
    ClearCalls();
    {
      // ClearCalls empties just the call log, while the bytes heard would run on from the previous
      // case.
      std::lock_guard<std::mutex> hold(record.mutex);
      record.heard.clear();
    }
    const uint32 bytes = 688;  // 0.125 s ring: 16 segments of 172 frames at 22050 Hz stereo
    const uint32 length = uint32(c.data_segments * bytes);
    std::unique_ptr<test_stream_c> stream = Make(0.125f, 0, 2, 22050, length);
    ASSERT_EQ(stream->GetSegmentBytes(), int(bytes));
    stream->SetLoop(c.loop);
    stream->SetLoopStart(c.loop_start);
    stream->Play();
    EXPECT_EQ(PlayToTheEnd(*stream, 100), c.stops_after) << c.name;
    if (c.stops_after < 0) {
      const std::vector<uint8> heard = Heard();
      std::vector<uint8> expected;
      // A hundred segments of 688 bytes are 68800 bytes; at 14104 bytes a lap this takes five
      // laps, cut to size afterwards.
      while (expected.size() < heard.size()) {
        const std::vector<uint8> lap = Pcm(0, length);
        expected.insert(expected.end(), lap.begin(), lap.end());
      }
      expected.resize(heard.size());
      EXPECT_EQ(heard, expected) << "seamless across the end";
      continue;
    }
    EXPECT_FALSE(stream->IsPlaying()) << c.name;
    EXPECT_EQ(Calls().back(), "pause") << c.name;
    const std::vector<uint8> heard = Heard();
    // Guards the iterators below, which would run past the end if the stream had stopped too
    // early.
    ASSERT_GE(heard.size(), length);
    EXPECT_EQ(std::vector<uint8>(heard.begin(), heard.begin() + length), Pcm(0, length)) << c.name;
    EXPECT_EQ(std::vector<uint8>(heard.begin() + length, heard.end()), std::vector<uint8>(heard.size() - length, 0))
        << c.name << ": silence after the data";
    // The end stays known: played again, the stream stops at that segment again.
    EXPECT_FALSE(stream->Update());
    EXPECT_TRUE(stream->Play());
    EXPECT_GT(PlayToTheEnd(*stream, 100), 0) << c.name;
  }
}

TEST_F(StreamRing, SeekMovesOnlyTheDecoder) {
  std::unique_ptr<test_stream_c> stream = Make(0.125f, 0, 1, 8000, 1000000);
  const int bytes = stream->GetSegmentBytes();
  stream->Play();
  EXPECT_TRUE(stream->Seek(10.0f));
  // The whole old ring plays before the refill, so the seek becomes audible just after it: 16
  // segments of 124 bytes from the start, then PCM from 10 s * 16000 bytes = 160000.
  stream->PlaySegments(16);
  stream->Update();
  stream->PlaySegments(2);
  std::vector<uint8> expected = Pcm(0, 16 * bytes);  // the ring still held the earlier PCM
  const std::vector<uint8> refilled = Pcm(160000, 2 * bytes);  // then from 10 s on
  expected.insert(expected.end(), refilled.begin(), refilled.end());
  EXPECT_EQ(Heard(), expected);
}

TEST_F(StreamRing, ClonesOpenARingOfTheirOwn) {
  std::unique_ptr<test_stream_c> stream = Make(0.25f, 0, 2, 22050, 100000);
  stream->SetLoop(true);
  stream->Play();
  // Original and clone share one record, so clearing it here leaves just what cloning causes.
  ClearCalls();
  std::unique_ptr<sound_source_c> clone(stream->Clone());
  // The cast has to be dynamic, because C++ does not allow a static_cast down from a virtual base.
  auto& copy = dynamic_cast<test_stream_c&>(*clone);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"open 2 22050 16 32x688", "write 0 32"}));
  EXPECT_FALSE(copy.IsPlaying());
  EXPECT_TRUE(copy.GetLoop());
  EXPECT_FLOAT_EQ(copy.GetBufferLength(), 0.25f);
  EXPECT_TRUE(stream->IsPlaying());
}

} // namespace

namespace {

// Streams with a refill thread of their own, paced by the test.
class StreamThread : public StreamRing {
protected:
  std::unique_ptr<test_stream_c> MakeThreaded(uint32 _length) {
    // 1 s at 8000 Hz mono: 16 segments of 500 frames, 62 ms apart.
    return Make(1.0f, own_thread | volume_control, 1, 8000, _length, &pacer);
  }
  int Writes() {
    std::lock_guard<std::mutex> hold(record.mutex);
    return int(std::count_if(record.calls.begin(), record.calls.end(),
                             [](const std::string& _call) { return _call.rfind("write", 0) == 0; }));
  }

  // Streams keep a pointer to it, so each has to be destroyed within its test, before the fixture
  // goes.
  manual_pacer_c pacer;
};

TEST_F(StreamThread, WaitsOneSegmentTimeAndRefillsOnlyWhilePlaying) {
  std::unique_ptr<test_stream_c> stream = MakeThreaded(10000000);
  ASSERT_TRUE(stream->HasThread());
  // The period is known once the thread has come to the pacer, so it must not be read earlier. 500
  // frames at 8000 Hz last 62.5 ms, which is cut to 62.
  ASSERT_TRUE(pacer.AwaitArrivals(1));
  EXPECT_EQ(pacer.GetLastPeriod(), std::chrono::milliseconds(62));

  ASSERT_TRUE(stream->Play());
  stream->PlaySegments(3);
  // The checks that follow count on the refill being finished when Step returns.
  ASSERT_TRUE(pacer.Step());
  EXPECT_EQ(Writes(), 2) << "the opening fill, then one refill on the thread";
  EXPECT_EQ(stream->GetNextSegment(), 3);

  ASSERT_TRUE(stream->Stop());
  stream->PlaySegments(5);
  pacer.Release(5);  // time passes, the suspended thread does nothing
  stream.reset();    // ends the thread
  // Counted after the thread has ended, so a late write could not slip by unnoticed.
  EXPECT_EQ(Writes(), 2);
  EXPECT_EQ(Calls().back(), "close");
}

TEST_F(StreamThread, ACreatedStreamDoesNotRefillBeforePlay) {
  std::unique_ptr<test_stream_c> stream = MakeThreaded(10000000);
  // Every segment is marked as played, so a thread that did run would have a full ring to refill.
  stream->PlaySegments(16);
  pacer.Release(3);
  stream.reset();
  EXPECT_EQ(Writes(), 1) << "only the opening fill";
}

TEST_F(StreamThread, StopsItselfAtTheEndAndPlaysAgainOnRequest) {
  // 2.5 segments of data: the end is met at the first refill of segment 0.
  std::unique_ptr<test_stream_c> stream = MakeThreaded(2500);
  ASSERT_TRUE(stream->Play());
  int steps = 0;
  // The bound of 40 keeps a stream that never stops from hanging the test.
  while (stream->IsPlaying() && steps < 40) {
    stream->PlaySegments(1);
    ASSERT_TRUE(pacer.Step());
    ++steps;
  }
  EXPECT_FALSE(stream->IsPlaying());
  // As in the unthreaded case: segment 0 is refilled after the first step, meets the end, and is
  // heard again as the 17th segment.
  EXPECT_EQ(steps, 17);
  EXPECT_EQ(Calls().back(), "pause");
  // The thread idles without the lock: every operation still answers.
  EXPECT_TRUE(stream->SetLoop(true));
  EXPECT_TRUE(stream->Seek(0.0f));
  EXPECT_TRUE(stream->Play());
  // The thread runs again; the end stays known, so the ring plays its lap
  // and the stream stops again when segment 0 has played.
  const int before = Writes();
  // After 17 segments the cursor stands at 1, so 15 more play segments 1 to 15 and leave out
  // segment 0, where the end is.
  stream->PlaySegments(15);
  ASSERT_TRUE(pacer.Step());
  EXPECT_TRUE(stream->IsPlaying());
  EXPECT_EQ(Writes(), before) << "segment 0 has not played yet";
  stream->PlaySegments(1);
  ASSERT_TRUE(pacer.Step());
  EXPECT_FALSE(stream->IsPlaying());
}

TEST_F(StreamThread, DeletingAStreamWhileItsThreadRefillsIsSafe) {
  for (int round = 0; round < 20; ++round) {
    std::unique_ptr<test_stream_c> stream = MakeThreaded(10000000);
    stream->Play();
    // Many periods are granted ahead, so the thread runs freely. The growing number of
    // PlaySegments calls below moves the deletion to a different moment of its work in each round.
    pacer.Release(1000);
    for (int k = 0; k < round; ++k) stream->PlaySegments(3);
    stream.reset();
  }
}

} // namespace
