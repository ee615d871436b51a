#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <thread>

namespace velmora_test {

// A FIFO made at a path, and a thread that reads whatever is written into
// it: with a reader there at once, or with one that comes only after a
// while. A writer that waits for a reader, or for room in the pipe, then
// ends instead of holding the test, and what it wrote is counted.
class fifo_reader_c {
public:
  enum reader_e { reader_at_once, reader_late };

  fifo_reader_c(const std::filesystem::path& _path, reader_e _reader);
  // Stops the reading.
  ~fifo_reader_c();
  fifo_reader_c(const fifo_reader_c&) = delete;
  fifo_reader_c& operator=(const fifo_reader_c&) = delete;

  // Stops the reading; the bytes read.
  size_t Stop();

private:
  void Run();
  void Drain();

  std::filesystem::path path;
  int handle = -1;
  size_t bytes = 0;
  std::mutex mutex;
  std::condition_variable stop_changed;
  bool stopping = false;
  std::thread thread;
};

} // namespace velmora_test
