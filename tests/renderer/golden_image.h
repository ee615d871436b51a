#pragma once

#include <gtest/gtest.h>

#include "image/image.h"

namespace velmora_test {

// Compares a captured frame with the reference image
// tests/renderer/golden/<name>.png: each of blue, green and red may differ
// by _tolerance. On a mismatch the frame and a difference image (the
// differing channels, brightened, over a dim copy of the reference) are
// written as <name>.actual.png and <name>.difference.png to the folder
// VELMORA_GOLDEN_OUTPUT names, else to the test's temporary folder, and the
// message says where.
//
// With VELMORA_UPDATE_GOLDEN set the frame is stored as the new reference
// instead: the target update_golden_images (tools/CMakeLists.txt) runs the
// tests so after a deliberate change of a picture.
::testing::AssertionResult MatchesGoldenImage(const image_c& _frame, const char* _name, int _tolerance = 8);

} // namespace velmora_test
