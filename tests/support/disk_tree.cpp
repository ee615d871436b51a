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

} // namespace velmora_test
