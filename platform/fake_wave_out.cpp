/*
 * Simulates a sound device in memory: written headers wait in a queue of pointers, and their bytes
 * reach the played record only inside Play. Each device operation takes the mutex, records its
 * call and looks for an injected failure before it checks or changes state, so refused calls show
 * in the record too. A block is prepared, written, finished by Play or Reset and then unprepared,
 * an order enforced through the header's flags.
 */
#include "platform/fake_wave_out.h"

#include <algorithm>

// Takes no lock, so the caller must hold the mutex. The callers' if tests rely on wave_out_ok
// being zero.
uint32 fake_wave_out_c::Failure(const std::string& _operation) const {
  auto found = failures.find(_operation);
  return found == failures.end() ? uint32(wave_out_ok) : found->second;
}

void fake_wave_out_c::Record(std::string _call) {
  calls.push_back(std::move(_call));
}

uint32 fake_wave_out_c::Open(const wave_out_format_t& _format) {
  std::lock_guard<std::mutex> hold(mutex);
  Record("open " + std::to_string(_format.channels) + " " + std::to_string(_format.sample_rate) + " " +
         std::to_string(_format.bits_per_sample));
  if (uint32 result = Failure("open")) return result;
  if (open) return wave_out_allocated;
  open = true;
  paused = false;
  format = _format;
  return wave_out_ok;
}

uint32 fake_wave_out_c::Close() {
  std::lock_guard<std::mutex> hold(mutex);
  Record("close");
  if (uint32 result = Failure("close")) return result;
  if (!open) return wave_out_invalid_handle;
  // Queued blocks keep the device open: Play must drain them or Reset hand them back first.
  if (!queue.empty()) return wave_out_still_playing;
  open = false;
  return wave_out_ok;
}

uint32 fake_wave_out_c::Pause() {
  std::lock_guard<std::mutex> hold(mutex);
  Record("pause");
  if (uint32 result = Failure("pause")) return result;
  if (!open) return wave_out_invalid_handle;
  paused = true;
  return wave_out_ok;
}

uint32 fake_wave_out_c::Restart() {
  std::lock_guard<std::mutex> hold(mutex);
  Record("restart");
  if (uint32 result = Failure("restart")) return result;
  if (!open) return wave_out_invalid_handle;
  paused = false;
  return wave_out_ok;
}

uint32 fake_wave_out_c::Reset() {
  std::lock_guard<std::mutex> hold(mutex);
  Record("reset");
  if (uint32 result = Failure("reset")) return result;
  if (!open) return wave_out_invalid_handle;
  // Marks the blocks done without playing what is left of them. The prepared flag stays set, so
  // each header still needs unpreparing, and a paused device stays paused.
  for (wave_out_header_t* header : queue) header->flags = (header->flags & ~uint32(wave_out_queued)) | wave_out_done;
  queue.clear();
  offset = 0;
  return wave_out_ok;
}

uint32 fake_wave_out_c::PrepareHeader(wave_out_header_t& _header) {
  std::lock_guard<std::mutex> hold(mutex);
  Record("prepare " + std::to_string(_header.length));
  if (uint32 result = Failure("prepare")) return result;
  if (!open) return wave_out_invalid_handle;
  // A null buffer is accepted only for a block of length zero.
  if (_header.data == nullptr && _header.length > 0) return wave_out_invalid_param;
  _header.flags |= wave_out_prepared;
  return wave_out_ok;
}

uint32 fake_wave_out_c::UnprepareHeader(wave_out_header_t& _header) {
  std::lock_guard<std::mutex> hold(mutex);
  Record("unprepare " + std::to_string(_header.length));
  if (uint32 result = Failure("unprepare")) return result;
  if (!open) return wave_out_invalid_handle;
  if (_header.flags & wave_out_queued) return wave_out_still_playing;
  _header.flags &= ~uint32(wave_out_prepared);
  return wave_out_ok;
}

uint32 fake_wave_out_c::Write(wave_out_header_t& _header) {
  std::lock_guard<std::mutex> hold(mutex);
  Record("write " + std::to_string(_header.length));
  if (uint32 result = Failure("write")) return result;
  if (!open) return wave_out_invalid_handle;
  if (!(_header.flags & wave_out_prepared)) return wave_out_unprepared;
  if (_header.flags & wave_out_queued) return wave_out_still_playing;
  // Clearing the done flag lets a finished header be written again without a new prepare. The
  // queue keeps the header's address, so the header must outlive its time there.
  _header.flags = (_header.flags & ~uint32(wave_out_done)) | wave_out_queued;
  queue.push_back(&_header);
  return wave_out_ok;
}

uint32 fake_wave_out_c::GetErrorText(uint32 _result, char* _text, uint32 _size) {
  {
    // The inner scope releases the mutex before the base class supplies the text. The failure key
    // is "error", the first word of the record.
    std::lock_guard<std::mutex> hold(mutex);
    Record("error text " + std::to_string(_result));
    if (uint32 result = Failure("error")) return result;
  }
  return wave_out_c::GetErrorText(_result, _text, _size);
}

void fake_wave_out_c::Fail(const std::string& _operation, uint32 _result) {
  std::lock_guard<std::mutex> hold(mutex);
  if (_result == wave_out_ok)
    failures.erase(_operation);
  else
    failures[_operation] = _result;
}

uint32 fake_wave_out_c::Play(uint32 _bytes) {
  std::lock_guard<std::mutex> hold(mutex);
  uint32 done = 0;
  // The second length test lets blocks with nothing left finish after the budget is spent: with
  // blocks of 4 and 0 bytes, Play(4) marks both done.
  while (open && !paused && !queue.empty() && (done < _bytes || queue.front()->length == offset)) {
    wave_out_header_t& head = *queue.front();
    // With blocks of 6 and 4 bytes, Play(8) takes 6, then 2, and leaves offset at 2 for the next
    // call to continue from.
    const uint32 take = std::min(_bytes - done, head.length - offset);
    played.insert(played.end(), head.data + offset, head.data + offset + take);
    done += take;
    offset += take;
    if (offset >= head.length) {
      head.flags = (head.flags & ~uint32(wave_out_queued)) | wave_out_done;
      queue.pop_front();
      offset = 0;
    }
  }
  return done;
}

uint32 fake_wave_out_c::PlayAll() {
  // The largest uint32 serves as the budget.
  return Play(~0u);
}

std::vector<std::string> fake_wave_out_c::GetCalls() const {
  std::lock_guard<std::mutex> hold(mutex);
  return calls;
}

void fake_wave_out_c::ClearCalls() {
  std::lock_guard<std::mutex> hold(mutex);
  calls.clear();
}

// Returns a copy made under the lock, which the test can examine while another thread goes on
// using the device.
std::vector<uint8> fake_wave_out_c::GetPlayed() const {
  std::lock_guard<std::mutex> hold(mutex);
  return played;
}

size_t fake_wave_out_c::GetQueued() const {
  std::lock_guard<std::mutex> hold(mutex);
  return queue.size();
}

bool fake_wave_out_c::IsOpen() const {
  std::lock_guard<std::mutex> hold(mutex);
  return open;
}

bool fake_wave_out_c::IsPaused() const {
  std::lock_guard<std::mutex> hold(mutex);
  return paused;
}

wave_out_format_t fake_wave_out_c::GetFormat() const {
  std::lock_guard<std::mutex> hold(mutex);
  return format;
}
