#pragma once

// A frame the program captured during a run, read back so that a test can
// count its pixels by colour over parts of the screen.

#include "image/image.h"

#include <algorithm>
#include <filesystem>
#include <functional>

namespace velmora_test {

class captured_frame_c {
public:
  // Fractions of the screen.
  struct region_t {
    float left, top, right, bottom;
  };
  using test_t = std::function<bool(int _r, int _g, int _b)>;

  explicit captured_frame_c(const std::filesystem::path& _file) : image(_file.c_str())
  {
    if (image.IsValid())
      image.ChangeFormat(format_e::bgra);
  }

  bool IsValid() const { return image.IsValid(); }

  // The share (0 to 1) of the region's pixels that pass.
  float Share(region_t _region, const test_t& _test) const
  {
    int passed = 0, total = 0;
    Visit(_region, [&](int, bool _passes) {
      passed += _passes ? 1 : 0;
      ++total;
    }, _test);
    return total > 0 ? float(passed) / float(total) : 0.0f;
  }

  // Where the pixels that pass lie across a region: how many there are, the
  // middle of the leftmost and the rightmost (-1 without any), and the
  // frame's width.
  struct span_t {
    int count = 0;
    float centre = -1.0f;
    int width = 0;
  };
  span_t FindSpan(region_t _region, const test_t& _test) const
  {
    span_t span;
    span.width = image.GetWidth();
    int left = image.GetWidth(), right = -1;
    Visit(_region, [&](int _x, bool _passes) {
      if (!_passes)
        return;
      ++span.count;
      left = std::min(left, _x);
      right = std::max(right, _x);
    }, _test);
    if (span.count > 0)
      span.centre = float(left + right) * 0.5f;
    return span;
  }

private:
  // Calls _visit(x, passes) for each pixel of the region.
  template <typename visit_t>
  void Visit(region_t _region, visit_t&& _visit, const test_t& _test) const
  {
    const int width = image.GetWidth(), height = image.GetHeight();
    const int x0 = int(_region.left * float(width)), x1 = int(_region.right * float(width));
    const int y0 = int(_region.top * float(height)), y1 = int(_region.bottom * float(height));
    for (int y = y0; y < y1; ++y) {
      const uint8* row = image.GetData() + size_t(y) * size_t(image.GetPitch());
      for (int x = x0; x < x1; ++x) {
        const uint8* pixel = row + size_t(x) * 4;
        _visit(x, _test(pixel[2], pixel[1], pixel[0]));
      }
    }
  }

  image_c image;
};

} // namespace velmora_test
