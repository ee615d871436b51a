#pragma once

#include "audio/streamed_source.h"
#include "audio/wave_format.h"
#include "platform/critical_section.h"
#include "platform/stream_thread.h"

#include <atomic>
#include <memory>

// The device side of a stream, the same for every back end: a ring of
// segments on the device, refilled from the stream's looping read once
// segments have played. Back ends supply the device operations; this class
// keeps the protocol (segment sizes, refill, end of data, the optional
// refill thread with its lock, Play and Stop).
//
// Ring: buffer length L seconds (negative gives 0) is cut into L x 16
// segments with own_thread, else L x 128; a segment holds the integer part
// of (rate x L / segments) frames. The whole ring is written at opening and
// the device is left paused.
//
// Refill (Update): segments from the oldest not refilled on that have played
// are written again, wrapping to the start of the ring. When a refill gets
// fewer bytes than it asked for, the segment in which the data ended is
// remembered, and the stream stops itself once that segment has played.
//
// Thread (own_thread only): one refill thread per stream that wakes once per
// segment time (buffer length x 1000 / segments milliseconds, integer part)
// and calls Update through the most derived class. It is suspended while the
// stream does not play, unless the back end asks for a thread that always
// runs. Every operation that reads or changes the decoder or the device
// takes the stream's lock (re-entrant); IsPlaying does not. Without
// own_thread there is no lock and no thread: the owner calls Update.
//
// The most derived stream class opens the ring at the end of its
// constructor and must close it at the start of its destructor, so that the
// thread has ended before any part of the object goes.
class stream_ring_c : public virtual streamed_source_c {
public:
  ~stream_ring_c() override;

  // Starts the device, then resumes the thread; the result is the device's
  // and becomes the playing state.
  bool Play() override;
  // Suspends the thread, then pauses the device; a successful pause clears
  // the playing state. Play continues where the device stopped.
  bool Stop() override;
  // The refill; false when there is no ring, when the stream does not play
  // and when it has just stopped itself at the end of its data.
  bool Update() override;
  bool IsPlaying() override { return playing; }

  // The protocol's state, read under the lock.
  int GetSegmentCount() const;
  int GetSegmentBytes() const;
  int GetNextSegment() const;
  int GetEndSegment() const;
  float GetBufferLength() const { return buffer_length; }
  bool HasThread() const { return thread != nullptr; }

  // Rings larger than this are refused: such a ring would come only from a
  // file with an impossible rate or channel count.
  static constexpr int64 max_ring_bytes = 64 << 20;
  static constexpr int max_segments = 1 << 16;

protected:
  enum thread_mode_e {
    thread_follows_playback,  // resumed by Play, suspended by Stop
    thread_always_runs,       // resumed at opening, never suspended
  };

  // _pacer paces the refill thread (null: real time).
  stream_ring_c(float _buffer_length, stream_pacer_c* _pacer, thread_mode_e _mode = thread_follows_playback);
  // The same buffer length, pacer and thread mode; no ring yet.
  stream_ring_c(const stream_ring_c& _other);
  stream_ring_c& operator=(const stream_ring_c&) = delete;

  // Closes any open ring, then opens one for the stream's format and writes
  // it whole from the stream. Errors: the device's (it cleans up after
  // itself), the back end's thread error, and file_error_c cause 12 with
  // the stream's path when the ring would be beyond the limits above. On
  // every error the ring is closed again.
  void OpenRing();
  // Ends the thread (without holding the lock), deletes the lock, lets the
  // device release the ring and zeroes the protocol's state. Does nothing
  // when no ring is open.
  void CloseRing();
  // Takes the other stream's buffer length (before an OpenRing).
  void TakeBufferLength(const stream_ring_c& _other) { requested_length = _other.requested_length; }

  critical_section_c* GetLock() const { return lock.get(); }

  // Device operations. OpenDevice claims the device for a ring of
  // _segment_count x _segment_bytes bytes in _format and throws the back
  // end's error when it cannot (having released what it took).
  virtual void OpenDevice(const wave_format_t& _format, int _segment_count, int _segment_bytes) = 0;
  // Writes segments [_first, _first + _count) from the stream's Read; the
  // bytes Read delivered.
  virtual unsigned WriteSegments(int _first, int _count) = 0;
  // Whether the segment has played since it was last written.
  virtual bool IsSegmentPlayed(int _segment) = 0;
  virtual bool StartDevice() = 0;
  virtual bool PauseDevice() = 0;
  // Stops the device from using the ring before releasing it. Never throws.
  virtual void CloseDevice() = 0;
  // Throws the back end's error for a refill thread that cannot be created.
  virtual void ThrowThreadError() = 0;

private:
  bool Refill();

  // What the owner asked for; buffer_length is what the open ring uses.
  float requested_length;
  stream_pacer_c* pacer;
  thread_mode_e thread_mode;

  bool ring_open = false;
  int segment_count = 0;
  int segment_bytes = 0;
  int next_segment = 0;
  int end_segment = -1;
  float buffer_length = 0.0f;
  std::unique_ptr<critical_section_c> lock;
  std::unique_ptr<stream_thread_c> thread;
  std::atomic<bool> playing{false};
};
