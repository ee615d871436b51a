/*
 * Keeps a FIFO drained from a thread of its own, so that writers can go on. The mutex guards the
 * stop flag alone; the handle and the byte count belong to the thread until Stop has joined it.
 */
#include "support/fifo_reader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

namespace velmora_test {

namespace {

// How long a late reader lets a writer wait for it.
constexpr std::chrono::seconds late_reader_wait{10};

} // namespace

fifo_reader_c::fifo_reader_c(const std::filesystem::path& _path, reader_e _reader) : path(_path)
{
  EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
  // A non-blocking open for reading succeeds before there is a writer.
  if (_reader == reader_at_once)
    handle = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  thread = std::thread([this] { Run(); });
}

fifo_reader_c::~fifo_reader_c()
{
  Stop();
}

size_t fifo_reader_c::Stop()
{
  {
    std::lock_guard<std::mutex> hold(mutex);
    stopping = true;
  }
  stop_changed.notify_all();
  if (thread.joinable())
    thread.join();
  // What was written since the thread's last pass is still in the pipe and counts too. A second
  // Stop finds the handle closed and returns the same count.
  if (handle >= 0) {
    Drain();
    close(handle);
    handle = -1;
  }
  return bytes;
}

void fifo_reader_c::Run()
{
  std::unique_lock<std::mutex> hold(mutex);
  if (handle < 0) {
    if (stop_changed.wait_for(hold, late_reader_wait, [this] { return stopping; }))
      return;
    // A writer waiting in its open goes on once a reader is there.
    handle = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  while (!stopping) {
    // Reading without the lock lets Stop set its flag meanwhile.
    hold.unlock();
    Drain();
    hold.lock();
    stop_changed.wait_for(hold, std::chrono::milliseconds(1));
  }
}

void fifo_reader_c::Drain()
{
  if (handle < 0)
    return;
  char buffer[65536];
  for (;;) {
    const ssize_t count = read(handle, buffer, sizeof(buffer));
    // Zero means no writer, -1 mostly an empty pipe; either way this pass ends.
    if (count <= 0)
      return;
    bytes += size_t(count);
  }
}

} // namespace velmora_test
