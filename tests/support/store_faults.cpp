/*
 * Makes a folder fail in a chosen way, by mounts, process limits, permissions or a file in its
 * place. Prepare must run before Begin, because whether its mount succeeded selects the method
 * that Begin, End and GetReason use. Begin switches the fault on and End takes it back; the
 * destructor does the same and then detaches the mount.
 */
#include "support/store_faults.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <vector>

namespace velmora_test {

namespace {

constexpr const char* filler_name = "filler";

std::filesystem::path Away(const std::filesystem::path& _folder)
{
  std::filesystem::path away = _folder;
  away += ".away";
  return away;
}

} // namespace

store_fault_c::~store_fault_c()
{
  End();
  if (mounted)
    umount2(folder.c_str(), MNT_DETACH);
}

bool store_fault_c::Prepare(std::string& _why_not)
{
  std::filesystem::create_directories(folder);
  switch (kind) {
  case full_folder:
    // Without the right to mount, the file-size limit stands in.
    mounted = mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") == 0;
    return true;
  case read_only_folder:
    // Binding the folder onto itself makes it a mount of its own, which can turn read-only without
    // affecting the file system around it.
    mounted = mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0;
    if (!mounted && geteuid() == 0) {
      _why_not = "no mount allowed, and permissions do not bind root";
      return false;
    }
    return true;
  case no_permission:
    if (geteuid() == 0) {
      _why_not = "permissions do not bind root";
      return false;
    }
    return true;
  case folder_is_a_file:
  case no_file_handles:
    return true;
  }
  return false;
}

void store_fault_c::Begin()
{
  active = true;
  switch (kind) {
  case full_folder:
    if (mounted) {
      // Filled to the last block.
      std::ofstream filler(folder / filler_name, std::ios::binary);
      const std::vector<char> block(4096, 'x');
      // The flush pushes each block out at once, so the write that finds no space ends the loop.
      while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
      }
    } else {
      // A write past the limit raises SIGXFSZ, which by default ends the process; ignored, it lets
      // the write fail with EFBIG. The limit holds for the whole process.
      signal(SIGXFSZ, SIG_IGN);
      getrlimit(RLIMIT_FSIZE, &saved_limit);
      rlimit none = saved_limit;
      // Only the soft limit drops, so End may raise it again without privileges.
      none.rlim_cur = 0;
      setrlimit(RLIMIT_FSIZE, &none);
    }
    break;
  case read_only_folder:
    if (mounted)
      mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr);
    else
      chmod(folder.c_str(), 0500);
    break;
  case folder_is_a_file:
    std::filesystem::rename(folder, Away(folder));
    std::ofstream(folder) << "a file where the folder should be";
    break;
  case no_file_handles: {
    getrlimit(RLIMIT_NOFILE, &saved_limit);
    // The lowest free handle is where the next open would go: the limit
    // there leaves none.
    const int lowest = dup(0);
    close(lowest);
    rlimit none = saved_limit;
    // If dup gave 5, handles 0 to 4 are taken and a limit of 5 allows no higher number. Handles
    // already open keep working.
    none.rlim_cur = rlim_t(lowest);
    setrlimit(RLIMIT_NOFILE, &none);
    break;
  }
  case no_permission:
    chmod((folder / "registry.txt").c_str(), 0);
    break;
  }
}

void store_fault_c::End()
{
  // Lets the destructor follow an explicit End without undoing the fault twice, or restoring a
  // limit that Begin never saved.
  if (!active)
    return;
  active = false;
  switch (kind) {
  case full_folder:
    if (mounted) {
      std::filesystem::remove(folder / filler_name);
    } else {
      setrlimit(RLIMIT_FSIZE, &saved_limit);
      signal(SIGXFSZ, SIG_DFL);
    }
    break;
  case read_only_folder:
    if (mounted)
      mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND, nullptr);
    else
      chmod(folder.c_str(), 0700);
    break;
  case folder_is_a_file:
    // The file must go first, since a directory cannot be renamed over it.
    std::filesystem::remove(folder);
    std::filesystem::rename(Away(folder), folder);
    break;
  case no_file_handles:
    setrlimit(RLIMIT_NOFILE, &saved_limit);
    break;
  case no_permission:
    chmod((folder / "registry.txt").c_str(), 0600);
    break;
  }
}

// The answer depends on mounted, so it holds only after Prepare.
std::string store_fault_c::GetReason() const
{
  switch (kind) {
  case full_folder:
    return std::strerror(mounted ? ENOSPC : EFBIG);
  case read_only_folder:
    return std::strerror(mounted ? EROFS : EACCES);
  case folder_is_a_file:
    return std::strerror(ENOTDIR);
  case no_file_handles:
    return std::strerror(EMFILE);
  case no_permission:
    return std::strerror(EACCES);
  }
  return "";
}

} // namespace velmora_test
