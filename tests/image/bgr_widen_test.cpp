#include "image/bgr_widen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using widen_t = void (*)(uint8* _target, const uint8* _source, std::size_t _count);

struct form_t {
  const char* name;
  widen_t widen;
  bool needs_ssse3;
};

const form_t forms[] = {
  {"scalar", WidenBgrPixelsScalar, false},
  {"ssse3", [](uint8* _t, const uint8* _s, std::size_t _n) { WidenBgrPixelsSsse3(_t, _s, _n, false); }, true},
  {"ssse3 streamed", [](uint8* _t, const uint8* _s, std::size_t _n) { WidenBgrPixelsSsse3(_t, _s, _n, true); }, true},
  {"chosen", [](uint8* _t, const uint8* _s, std::size_t _n) { WidenBgrPixels(_t, _s, _n, false); }, false},
  {"chosen streamed", [](uint8* _t, const uint8* _s, std::size_t _n) { WidenBgrPixels(_t, _s, _n, true); }, false},
};

// Every count around the 4- and 16-pixel steps, every target offset the
// streamed form aligns (and one off the pixel grid), sources at every byte
// offset. Both buffers end exactly where the pixels end, so the sanitizer
// sees a read or write past them; the bytes before the target stay untouched.
TEST(BgrWiden, EveryFormMatchesPixelByPixelWidening)
{
  for (const form_t& form : forms) {
    if (form.needs_ssse3 && !HasSsse3()) {
      std::cout << "skipping " << form.name << ": no SSSE3 on this processor\n";
      continue;
    }
    for (std::size_t count = 0; count <= 70; ++count) {
      for (std::size_t target_offset : {0, 1, 4, 8, 12}) {
        const std::size_t source_offset = count % 3;
        auto source = std::make_unique<uint8[]>(source_offset + 3 * count);
        for (std::size_t i = 0; i < 3 * count; ++i)
          source[source_offset + i] = static_cast<uint8>(i * 7 + count);
        auto target = std::make_unique<uint8[]>(target_offset + 4 * count);
        std::memset(target.get(), 0xEE, target_offset + 4 * count);
        form.widen(target.get() + target_offset, source.get() + source_offset, count);

        std::vector<uint8> expected(target_offset, 0xEE);
        for (std::size_t i = 0; i < count; ++i)
          for (int channel = 0; channel < 4; ++channel)
            expected.push_back(channel < 3 ? source[source_offset + 3 * i + channel] : 0);
        EXPECT_EQ(std::vector<uint8>(target.get(), target.get() + target_offset + 4 * count), expected)
          << form.name << ", " << count << " pixels at offset " << target_offset;
      }
    }
  }
}

} // namespace
