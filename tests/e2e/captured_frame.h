#pragma once

// A frame the program captured during a run, read back so that a test can
// count its pixels by colour over parts of the screen.

#include "image/image.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <vector>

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

  // How well a line of text across the region stands out from what it
  // stands on: the contrast ratio (1 to 21, as the web's guidelines for
  // text measure it) between the region's median luminance, what the text
  // stands on, and the mean of its stroke_pixels pixels furthest from it,
  // darker or brighter, which the strokes of any line of text hold.
  float FindTextContrast(region_t _region) const
  {
    constexpr size_t stroke_pixels = 30;
    std::vector<double> luminances;
    Visit(_region, [&](int, double _luminance) { luminances.push_back(_luminance); }, Luminance);
    if (luminances.size() < 2 * stroke_pixels)
      return 1.0f;
    std::sort(luminances.begin(), luminances.end());
    const double ground = luminances[luminances.size() / 2];
    double darkest = 0.0, brightest = 0.0;
    for (size_t i = 0; i < stroke_pixels; ++i) {
      darkest += luminances[i] / double(stroke_pixels);
      brightest += luminances[luminances.size() - 1 - i] / double(stroke_pixels);
    }
    const auto ratio = [](double _light, double _dark) { return float((_light + 0.05) / (_dark + 0.05)); };
    return std::max(ratio(ground, darkest), ratio(brightest, ground));
  }

private:
  // Relative luminance of an sRGB colour.
  static double Luminance(int _r, int _g, int _b)
  {
    const auto linear = [](int _channel) {
      const double c = double(_channel) / 255.0;
      return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(_r) + 0.7152 * linear(_g) + 0.0722 * linear(_b);
  }

  // Calls _visit(x, _test(r, g, b)) for each pixel of the region.
  template <typename visit_t, typename pixel_test_t>
  void Visit(region_t _region, visit_t&& _visit, const pixel_test_t& _test) const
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
