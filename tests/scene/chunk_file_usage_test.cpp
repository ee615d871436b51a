// The usage record counts a chunk file ("reader k7s") when the engine read
// one of its own files whole into its object; scene files of other formats
// that come the same way, and files that fail, are not counted.
#include "scene/chunk.h"
#include "scene/light.h"

#include "foundation/path.h"
#include "support/usage_recording.h"
#include "support/expect_file_error.h"
#include "support/memory_access.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// A foreign scene format the light loader also takes.
class foreign_light_c : public foreign_light_reader_c {
public:
  bool Probe(const ifs_file_c& _file) const override
  {
    return _file.GetRemaining() >= 4 && std::memcmp(_file.GetCurrent(), "LWSC", 4) == 0;
  }
  void Read(ifs_file_c& _file, light_c&) const override { _file.Seek(0, 2); }
};

class chunk_file_usage_test : public ::testing::Test {
protected:
  velmora_test::usage_recording_c recording;
  void SetUp() override
  {
    light_c::SetForeignReader(&foreign);
  }
  void TearDown() override
  {
    light_c::SetForeignReader(nullptr);
  }

  static long Count() { return velmora_test::UsageCount("reader", "k7s"); }

  foreign_light_c foreign;
};

TEST_F(chunk_file_usage_test, OnlyTheEnginesOwnFilesReadWholeCount)
{
  velmora_test::memory_reader_c files;
  light_c saved("lamp");
  ofs_file_c out;
  saved.Write(out);
  const std::string light(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
  // The same chunk in a version no reader takes.
  std::string other_version = light;
  other_version[4] = char(other_version[4] + 1);

  struct case_t {
    const char* path;
    std::string bytes;
    bool loads;
    long counted;
  };
  const case_t cases[] = {
      {"objects\\lamp.k7s", light, true, 1},
      {"objects\\lamp.lws", "LWSC\n3\n", true, 0},
      {"objects\\newer.k7s", other_version, false, 0},
      {"objects\\notes.k7s", "not a chunk file", false, 0},
  };
  for (const case_t& entry : cases) {
    SCOPED_TRACE(entry.path);
    usage_record_c::Clear();
    files.AddFile(MakeFullPath(entry.path).GetData(), entry.bytes);
    if (entry.loads) {
      std::unique_ptr<light_c> loaded(light_c::Load(entry.path));
      EXPECT_NE(loaded, nullptr);
    } else {
      velmora_test::ExpectFileError([&] { return light_c::Load(entry.path); }, file_error_c::cause_unknown_format);
    }
    EXPECT_EQ(Count(), entry.counted);
  }
}

} // namespace
