#pragma once

#include <sys/resource.h>

#include <filesystem>
#include <string>

namespace velmora_test {

// A fault of the disk under a settings store's folder, brought about and
// lifted again by a test, the way a player's machine has it: the store's own
// code meets the system's own error.
class store_fault_c {
public:
  enum kind_e {
    // Writes fail for want of space: a small tmpfs filled up where the test
    // may mount one, else a file-size limit of 0 for the process.
    full_folder,
    // A read-only mount where the test may make one; else, for a user other
    // than root, a folder without write permission.
    read_only_folder,
    // A file stands where the folder should be.
    folder_is_a_file,
    // The process has no file handle left (its limit is the handles it
    // holds): the store cannot be opened.
    no_file_handles,
    // The store file has no permissions (not for root, whom they do not
    // bind).
    no_permission,
  };

  explicit store_fault_c(kind_e _kind, std::filesystem::path _folder) : kind(_kind), folder(std::move(_folder)) {}
  ~store_fault_c();
  store_fault_c(const store_fault_c&) = delete;
  store_fault_c& operator=(const store_fault_c&) = delete;

  // Readies the folder (a mount where the fault takes one: it hides what
  // the folder held, so it comes before the store is written). False, with
  // why, when this system cannot have the fault.
  bool Prepare(std::string& _why_not);
  void Begin();
  void End();
  // What the system says of it (strerror).
  std::string GetReason() const;

private:
  kind_e kind;
  std::filesystem::path folder;
  bool mounted = false;
  bool active = false;
  rlimit saved_limit{};
};

} // namespace velmora_test
