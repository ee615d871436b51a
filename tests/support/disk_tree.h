#pragma once

#include <filesystem>
#include <string>

namespace velmora_test {

// The program's spelling of a path on this system: backslashes.
std::string ProgramPath(const std::filesystem::path& _path);

// Writes the bytes as a file, making its folders first.
void WriteFile(const std::filesystem::path& _path, const std::string& _bytes);

} // namespace velmora_test
