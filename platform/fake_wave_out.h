#pragma once

#include "platform/wave_out.h"

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// A wave-out device for tests. It records every call, plays queued blocks
// only when the test says so, and fails any operation on demand. Safe to use
// from a refill thread and the test thread at once.
//
// Calls are recorded as "open <channels> <rate> <bits>", "close", "pause",
// "restart", "reset", "prepare <length>", "unprepare <length>",
// "write <length>" and "error text <result>".
class fake_wave_out_c : public wave_out_c {
public:
  uint32 Open(const wave_out_format_t& _format) override;
  uint32 Close() override;
  uint32 Pause() override;
  uint32 Restart() override;
  uint32 Reset() override;
  uint32 PrepareHeader(wave_out_header_t& _header) override;
  uint32 UnprepareHeader(wave_out_header_t& _header) override;
  uint32 Write(wave_out_header_t& _header) override;
  // The device's own texts unless "error text" is set to fail.
  uint32 GetErrorText(uint32 _result, char* _text, uint32 _size) override;

  // Every later call of the operation (the first word of its record) answers
  // _result, changing nothing; wave_out_ok lets it work again.
  void Fail(const std::string& _operation, uint32 _result);

  // Plays up to _bytes from the queue when the device is open and not
  // paused, marking each finished header done. Returns the bytes played.
  uint32 Play(uint32 _bytes);
  // Plays the whole queue (when not paused).
  uint32 PlayAll();

  std::vector<std::string> GetCalls() const;
  // Drops the record so far.
  void ClearCalls();
  std::vector<uint8> GetPlayed() const;
  size_t GetQueued() const;
  bool IsOpen() const;
  bool IsPaused() const;
  wave_out_format_t GetFormat() const;

private:
  uint32 Failure(const std::string& _operation) const;
  void Record(std::string _call);

  mutable std::mutex mutex;
  std::map<std::string, uint32> failures;
  std::vector<std::string> calls;
  std::vector<uint8> played;
  std::deque<wave_out_header_t*> queue;
  uint32 offset = 0;
  bool open = false;
  bool paused = false;
  wave_out_format_t format;
};
