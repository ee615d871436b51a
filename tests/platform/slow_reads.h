#pragma once

// One file read as from a slow medium (a network share, a failing disk):
// this test executable's own read and pread stand in front of the
// system's, and each read of that file, whoever makes it, first calls the
// test's function (which moves a clock of its own on, as if the read took
// that long), and any one read of it, or every read from one on, may be
// made to fail. Reads of every other file go straight through.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>

namespace velmora_test {

class slow_reads_c {
public:
  // For the object's time; one at a time.
  slow_reads_c(const std::filesystem::path& _path, std::function<void()> _on_read);
  ~slow_reads_c();
  slow_reads_c(const slow_reads_c&) = delete;
  slow_reads_c& operator=(const slow_reads_c&) = delete;

  // The reads of the file so far.
  size_t GetReads() const;
  // The read that comes _later reads after the last one so far (1: the
  // next) fails with the system's _error, as a disk's or a share's fault
  // does; the others go through.
  void FailRead(size_t _later, int _error);
  // So does that read, and every one after it: a medium gone for good.
  void FailReadsFrom(size_t _later, int _error);
};

} // namespace velmora_test
