/*
 * Runs a stream's device ring: OpenRing sizes it, fills it and may create a refill thread; Update
 * then rewrites played segments until the data ends, and CloseRing undoes it all. Between refills
 * next_segment is the oldest segment not yet refilled, and end_segment is the one where the data
 * ran out, -1 until known. Play, Stop and Update share the lock, which is null without own_thread.
 */
#include "audio/stream_ring.h"

#include "foundation/file_error.h"

#include <cmath>
#include <system_error>

// The virtual bases are not initialised here because this class is abstract: the most derived
// class constructs them.
stream_ring_c::stream_ring_c(float _buffer_length, stream_pacer_c* _pacer, thread_mode_e _mode)
    : requested_length(_buffer_length), pacer(_pacer), thread_mode(_mode) {}

stream_ring_c::stream_ring_c(const stream_ring_c& _other)
    : sound_source_c(_other), streamed_source_c(_other), requested_length(_other.requested_length),
      pacer(_other.pacer), thread_mode(_other.thread_mode) {}

stream_ring_c::~stream_ring_c() {
  // Normally closed already by the most derived class; the device part is
  // gone by now, so only what this class owns can be undone here.
  if (thread) thread->End();
}

void stream_ring_c::OpenRing() {
  CloseRing();

  // Everything in doubles first: a huge length or a file's absurd rate must
  // be refused, not overflow an int.
  const double length = requested_length > 0.0f ? double(requested_length) : 0.0;
  // With 0.5 s, own_thread and 44100 Hz 16-bit stereo: 8 segments of floor(22050 / 8) = 2756
  // frames, 11024 bytes each, and a thread period of 62 ms.
  const double per_second = HasFlags(own_thread) ? 16.0 : 128.0;
  const double segments = std::floor(length * per_second);
  const int channels = GetChannels();
  const int rate = GetSampleRate();
  const int bits = GetBitsPerSample();
  const double frames = segments > 0.0 ? std::floor(double(rate) * length / segments) : 0.0;
  const double bytes = double(channels) * frames * double(bits / 8);
  if (segments > max_segments || bytes < 0.0 || segments * bytes > double(max_ring_bytes))
    throw file_error_c(GetFile().GetPath(), file_error_c::cause_invalid_data, "Stream buffer too large");

  segment_count = int(segments);
  segment_bytes = int(bytes);
  buffer_length = float(length);
  end_segment = -1;
  next_segment = 0;

  OpenDevice(MakeWaveFormat(channels, rate, bits), segment_count, segment_bytes);
  // Set only after OpenDevice has returned: when it throws it has released what it took, and
  // CloseDevice must not run.
  ring_open = true;
  try {
    WriteSegments(0, segment_count);
  } catch (...) {
    CloseRing();
    throw;
  }

  if (!HasFlags(own_thread)) return;
  // Made before the thread, whose Update takes it.
  lock = std::make_unique<critical_section_c>();
  // A ring without segments has nothing to refill (and no segment time).
  if (segment_count == 0) return;
  const auto period = std::chrono::milliseconds(int64(double(buffer_length) * 1000.0 / segment_count));
  try {
    thread = std::make_unique<stream_thread_c>([this] { Update(); }, period, pacer);
  } catch (const std::system_error&) {
    CloseRing();
    ThrowThreadError();
  }
  if (thread_mode == thread_always_runs) thread->Resume();
}

void stream_ring_c::CloseRing() {
  // The thread goes first, since its Update uses both the lock and the device.
  if (thread) {
    thread->End();
    thread.reset();
  }
  lock.reset();
  if (ring_open) CloseDevice();
  ring_open = false;
  segment_count = 0;
  segment_bytes = 0;
  next_segment = 0;
  end_segment = -1;
  buffer_length = 0.0f;
  playing = false;
}

bool stream_ring_c::Play() {
  critical_section_guard_c hold(lock.get());
  const bool started = StartDevice();
  // The thread may wake before playing is set, but its Update waits for the lock held here.
  if (thread && thread_mode == thread_follows_playback && !thread->IsResumed()) thread->Resume();
  playing = started;
  return started;
}

bool stream_ring_c::Stop() {
  critical_section_guard_c hold(lock.get());
  if (thread && thread_mode == thread_follows_playback && thread->IsResumed()) thread->Suspend();
  const bool paused = PauseDevice();
  if (paused) playing = false;
  return paused;
}

bool stream_ring_c::Update() {
  critical_section_guard_c hold(lock.get());
  return Refill();
}

bool stream_ring_c::Refill() {
  if (!ring_open || !IsPlaying()) return false;
  const int s = next_segment;
  // True only for an empty ring, as next_segment is wrapped below segment_count at the end of each
  // refill.
  if (s >= segment_count) return true;

  int i = 0;
  for (int k = s; k < segment_count && IsSegmentPlayed(k); ++k) {
    if (k == end_segment) {
      Stop();
      return false;
    }
    ++i;
  }
  if (i == 0) return true;
  int j = 0;
  for (int k = 0; k < s && IsSegmentPlayed(k); ++k) {
    if (k == end_segment) {
      Stop();
      return false;
    }
    ++j;
  }

  // The tail goes before the wrapped head, because both take consecutive data from the decoder.
  int64 got = WriteSegments(s, i);
  if (j > 0) got += WriteSegments(0, j);
  // Only the first shortfall counts. With 8 segments of 100 bytes, s = 6, i = 2 and j = 1, getting
  // 250 of 300 bytes gives 2 + 6 = 8, wrapped to segment 0. Segments of 0 bytes never pass the
  // test, so nothing divides by zero.
  if (end_segment < 0 && got < int64(i + j) * segment_bytes) {
    end_segment = int(got / segment_bytes) + s;
    if (end_segment >= segment_count) end_segment -= segment_count;
  }
  next_segment = s + i + j;
  if (next_segment >= segment_count) next_segment -= segment_count;
  return true;
}

int stream_ring_c::GetSegmentCount() const {
  critical_section_guard_c hold(lock.get());
  return segment_count;
}

int stream_ring_c::GetSegmentBytes() const {
  critical_section_guard_c hold(lock.get());
  return segment_bytes;
}

int stream_ring_c::GetNextSegment() const {
  critical_section_guard_c hold(lock.get());
  return next_segment;
}

int stream_ring_c::GetEndSegment() const {
  critical_section_guard_c hold(lock.get());
  return end_segment;
}
