#include "support/disk_tree.h"

#include <fstream>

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
  std::ofstream(_path, std::ios::binary) << _bytes;
}

void CopyIntoTree(const std::filesystem::path& _from, const std::filesystem::path& _to) {
  namespace fs = std::filesystem;
  if (_to.has_parent_path())
    fs::create_directories(_to.parent_path());
  fs::copy(_from, _to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

} // namespace velmora_test
