// Mission scripts made from the input bytes (tests/app/mission_script_harness.h)
// played in a level: every command with wrong kinds, counts and extreme
// values. A mission error is the expected answer; a crash, a sanitizer
// report, a hang (-timeout) or memory without end (-rss_limit_mb) is a
// fault. Every input is a script; the seeds (tests/fuzz/seeds/mission) are
// scripts written out that once hung, crashed or ate the machine, which the
// app tests replay as well.
#include "mission_script_harness.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size)
{
  // One level for the whole run: entering it again is what each script
  // costs.
  static auto* harness = new velmora_test::mission_harness_c();
  harness->Play(velmora_test::GenerateMissionScript(_data, _size));
  return 0;
}
