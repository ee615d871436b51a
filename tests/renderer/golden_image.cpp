/*
 * Loads the stored picture for a name and walks it against the frame pixel by pixel, filling the
 * difference image in the same pass. Size and format are checked before the walk, because the
 * loops take their bounds from the reference and step four bytes a pixel in both images. Outside
 * update mode, files are written only once some pixel has differed.
 */
#include "golden_image.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace velmora_test {

namespace {

std::string OutputFolder()
{
  const char* folder = std::getenv("VELMORA_GOLDEN_OUTPUT");
  // An empty variable counts as unset.
  std::string path = folder && *folder ? folder : ::testing::TempDir();
  if (!path.empty() && path.back() != '/')
    path += '/';
  return path;
}

// Blue, green and red of a pixel of a 32-bit image.
const uint8* At(const image_c& _image, int _x, int _y) { return _image.GetData() + _y * _image.GetPitch() + _x * 4; }

} // namespace

::testing::AssertionResult MatchesGoldenImage(const image_c& _frame, const char* _name, int _tolerance)
{
  const std::string reference_path = std::string(VELMORA_GOLDEN_DIR) + "/" + _name + ".png";
  // Only the variable's presence counts, so even an empty value or 0 stores the frame and skips
  // the comparison.
  if (std::getenv("VELMORA_UPDATE_GOLDEN")) {
    _frame.Save(reference_path.c_str(), image_c::type_e::png);
    return ::testing::AssertionSuccess() << "stored " << reference_path;
  }
  image_c reference;
  try {
    reference.Load(reference_path.c_str());
    // The frame must be in this format too, so that channels compare byte for byte.
    reference.ChangeFormat(format_e::bgr);
  } catch (const std::exception& error) {
    return ::testing::AssertionFailure() << "no reference image " << reference_path << " (" << error.what()
                                         << "); make it with the target update_golden_images";
  }
  if (reference.GetWidth() != _frame.GetWidth() || reference.GetHeight() != _frame.GetHeight() ||
      _frame.GetFormat() != format_e::bgr)
    return ::testing::AssertionFailure() << "frame of " << _frame.GetWidth() << "x" << _frame.GetHeight()
                                         << ", reference of " << reference.GetWidth() << "x" << reference.GetHeight();

  image_c difference;
  difference.Create(reference.GetWidth(), reference.GetHeight(), format_e::bgr);
  int differing = 0, largest = 0, first_x = -1, first_y = -1;
  for (int y = 0; y < reference.GetHeight(); ++y)
    for (int x = 0; x < reference.GetWidth(); ++x) {
      const uint8* want = At(reference, x, y);
      const uint8* got = At(_frame, x, y);
      uint8* out = const_cast<uint8*>(At(difference, x, y));
      bool differs = false;
      for (int c = 0; c < 3; ++c) {
        const int delta = std::abs(int(want[c]) - int(got[c]));
        largest = std::max(largest, delta);
        // A delta equal to the tolerance still passes: with 8, a channel off by 8 matches and one
        // off by 9 differs.
        differs |= delta > _tolerance;
        // Wanted 200 and got 210 gives 50 + 40 = 90; the cap keeps large deltas from wrapping in
        // the byte.
        out[c] = uint8(std::min(255, want[c] / 4 + delta * 4));
      }
      out[3] = 255;
      if (differs) {
        // True only at the first differing pixel, in row order from the top.
        if (!differing++) {
          first_x = x;
          first_y = y;
        }
        // Solid red replaces the brightened channels where the tolerance is exceeded.
        out[0] = 0;
        out[1] = 0;
        out[2] = 255;
      }
    }
  if (!differing)
    return ::testing::AssertionSuccess();
  const std::string stem = OutputFolder() + _name;
  _frame.Save((stem + ".actual.png").c_str(), image_c::type_e::png);
  difference.Save((stem + ".difference.png").c_str(), image_c::type_e::png);
  return ::testing::AssertionFailure() << differing << " pixel(s) of " << _name << " differ by more than " << _tolerance
                                       << " (largest " << largest << ", first at " << first_x << "," << first_y
                                       << "); wrote " << stem << ".actual.png and .difference.png";
}

} // namespace velmora_test
