#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velmora_test {

// The program's spelling of a path on this system: backslashes.
std::string ProgramPath(const std::filesystem::path& _path);

// Writes the bytes as a file, making its folders first.
void WriteFile(const std::filesystem::path& _path, const std::string& _bytes);
// The bytes of a file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& _path);
// The names of what a folder holds, sorted.
std::vector<std::string> FolderNames(const std::filesystem::path& _folder);

// Puts a file or a whole folder (of the checkout's data) at the place in a
// test's data tree. The game follows no link that leads out of its data
// folder, so the tree gets copies of the files, never links to them.
void CopyIntoTree(const std::filesystem::path& _from, const std::filesystem::path& _to);

} // namespace velmora_test
