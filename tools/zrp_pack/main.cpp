// zrp_pack <archive> <root> <path>... [--except <path>]...: packs the files
// below each path (a file or a folder, relative to the root) into one pack
// archive, leaving out those below an --except path. Entries are named as
// the game asks for them: the path from the root with backslashes, e.g.
// "data\common\aiplane.txt". The build makes the game's "data.zrp" and
// "data2.zrp" from the data tree with it.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/zrp_pack/zrp_writer.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8> ReadBytes(const fs::path& _path)
{
  std::ifstream file(_path, std::ios::binary);
  std::vector<uint8> bytes(fs::file_size(_path));
  file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!file || file.gcount() != std::streamsize(bytes.size())) throw std::runtime_error("cannot read " + _path.string());
  return bytes;
}

// The entry name of a path below the root, in the game's form.
std::string EntryName(const fs::path& _relative)
{
  std::string name = _relative.generic_string();
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

bool IsBelow(const fs::path& _relative, const fs::path& _folder)
{
  auto part = _relative.begin();
  for (const fs::path& wanted : _folder) {
    if (part == _relative.end() || *part != wanted) return false;
    ++part;
  }
  return true;
}

} // namespace

int main(int _argc, char** _argv)
{
  if (_argc < 4) {
    std::fprintf(stderr, "usage: zrp_pack <archive> <root> <path>... [--except <path>]...\n");
    return 2;
  }
  try {
    const fs::path archive = _argv[1];
    const fs::path root = _argv[2];
    std::vector<fs::path> paths, excepted;
    for (int i = 3; i < _argc; ++i) {
      if (std::string(_argv[i]) == "--except") {
        if (++i == _argc) throw std::runtime_error("--except needs a path");
        excepted.push_back(fs::path(_argv[i]).lexically_normal());
      } else {
        paths.push_back(fs::path(_argv[i]).lexically_normal());
      }
    }

    std::vector<fs::path> files;
    for (const fs::path& path : paths) {
      const fs::path full = root / path;
      if (fs::is_regular_file(full)) {
        files.push_back(path);
      } else if (fs::is_directory(full)) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(full))
          if (entry.is_regular_file()) files.push_back(entry.path().lexically_relative(root));
      } else {
        throw std::runtime_error("no file or folder " + full.string());
      }
    }
    // Sorted, so the same tree always gives the same archive.
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());

    zrp_writer_c writer;
    size_t packed = 0;
    for (const fs::path& file : files) {
      if (std::any_of(excepted.begin(), excepted.end(), [&](const fs::path& _e) { return IsBelow(file, _e); }))
        continue;
      const std::vector<uint8> bytes = ReadBytes(root / file);
      // Data that deflate cannot shrink (compressed pictures and music) is
      // stored, so the game does not inflate it for nothing.
      if (zrp_writer_c::Deflate(bytes, 9).size() < bytes.size())
        writer.AddDeflated(EntryName(file), bytes, 9);
      else
        writer.AddStored(EntryName(file), bytes);
      ++packed;
    }
    writer.Write(archive);
    std::printf("zrp_pack: %zu files into %s\n", packed, archive.string().c_str());
  } catch (const std::exception& _error) {
    std::fprintf(stderr, "zrp_pack: %s\n", _error.what());
    return 1;
  }
  return 0;
}
