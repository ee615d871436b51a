#pragma once

// Reading the conformance files and measuring decoded output against them.

#include "foundation/types.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace mpeg_test {

inline std::vector<uint8> ReadWhole(const std::filesystem::path& _path)
{
  std::ifstream file(_path, std::ios::binary);
  return std::vector<uint8>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A reference file of signed 16-bit little-endian samples.
inline std::vector<int16> ToSamples(const std::vector<uint8>& _bytes)
{
  std::vector<int16> samples(_bytes.size() / 2);
  std::memcpy(samples.data(), _bytes.data(), samples.size() * 2);
  return samples;
}

// 10 log10(32767^2 / mean squared difference); 200 for equal runs.
inline double Psnr(const int16* _ours, const int16* _reference, size_t _count)
{
  double squares = 0.0;
  for (size_t i = 0; i < _count; ++i) {
    double difference = double(_ours[i]) - double(_reference[i]);
    squares += difference * difference;
  }
  if (squares == 0.0)
    return 200.0;
  return 10.0 * std::log10(32767.0 * 32767.0 / (squares / double(_count)));
}

} // namespace mpeg_test
