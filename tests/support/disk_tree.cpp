/*
 * Moves whole files and folders between a test and the disk, with bytes passed unchanged in binary
 * mode and missing parent folders made on the way.
 */
#include "support/disk_tree.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace velmora_test {

std::string ProgramPath(const std::filesystem::path& _path) {
  std::string text = _path.string();
  for (char& character : text)
    if (character == '/')
      character = '\\';
  return text;
}

void WriteFile(const std::filesystem::path& _path, const std::string& _bytes) {
  std::filesystem::create_directories(_path.parent_path());
  // The unnamed stream closes at the end of the statement, so the bytes can be read back at once.
  std::ofstream(_path, std::ios::binary) << _bytes;
}

std::string ReadFile(const std::filesystem::path& _path) {
  std::ifstream stream(_path, std::ios::binary);
  std::ostringstream bytes;
  bytes << stream.rdbuf();
  return bytes.str();
}

std::vector<std::string> FolderNames(const std::filesystem::path& _folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(_folder))
    names.push_back(entry.path().filename().string());
  // The iterator's order is unspecified; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

void CopyIntoTree(const std::filesystem::path& _from, const std::filesystem::path& _to) {
  namespace fs = std::filesystem;
  if (_to.has_parent_path())
    fs::create_directories(_to.parent_path());
  // A folder's contents land in _to itself, merged with what is there, and files of the same name
  // are replaced.
  fs::copy(_from, _to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

} // namespace velmora_test
