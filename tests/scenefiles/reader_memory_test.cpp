// The readers look at the game's memory count as they build what a file
// describes: a file whose structures, not its bytes, pass the ceiling ends
// at it as they are built, naming the file.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "foundation/memory_ceiling.h"
#include "lwo_builder.h"
#include "scene/null_object.h"
#include "scene/scene.h"
#include "scenefiles/lightwave_readers.h"
#include "support/memory_access.h"
#include "support/recording_renderer.h"
#include "tools/node_model/node_model.h"

namespace {

constexpr size_t mib = size_t(1) << 20;

class reader_memory_test : public ::testing::Test {
protected:
  // The reader stack's entries may raise on destruction; a test fixture may not.
  ~reader_memory_test() noexcept override {}

  void SetUp() override { RegisterLightWaveReaders(); }

  velmora_test::memory_reader_c files;
  velmora_test::recording_renderer_c renderer;
};

std::string Repeated(const std::string& _text, size_t _count)
{
  std::string text;
  text.reserve(_text.size() * _count);
  for (size_t k = 0; k < _count; ++k)
    text += _text;
  return text;
}

TEST_F(reader_memory_test, EveryReaderEndsAtTheCeilingAsItBuilds)
{
  using namespace lwo_bytes;
  std::ostringstream nodes;
  // 11 MB of file, many times that in nodes.
  WriteNodeModel(nodes, 80000);
  struct case_t {
    const char* path;
    std::string bytes;
  };
  const case_t cases[] = {
      {"objects\\nodes.k7s", nodes.str()},
      // A LightWave scene of a null object a line.
      {"scenes\\nodes.lws", "LWSC\n3\n\n" + Repeated("AddNullObject n\n", 60000)},
      // A LightWave object of 2,000,000 one-letter tags, and one of
      // 4,000,000 faces of no point each: a few MB each on disk.
      {"objects\\tags.lwo", Form("LWO2", Chunk("TAGS", Repeated(S0("a"), 2000000)))},
      {"objects\\faces.lwo", Form("LWO2", Points({{0, 0, 0}}) + Chunk("POLS", "FACE" + Repeated(U2(0), 4000000)))},
  };
  for (const case_t& entry : cases) {
    files.AddFile(entry.path, entry.bytes);
    const size_t held = memory_ceiling_c::GetHeld();
    std::string error;
    {
      const memory_ceiling_c::scope_c ceiling({held + 16 * mib, 0});
      memory_ceiling_c::ResetPeak();
      try {
        std::unique_ptr<null_object_c> object(null_object_c::Load(entry.path, &renderer, 0));
      } catch (const memory_ceiling_error_c& _error) {
        error = _error.what();
      }
    }
    EXPECT_EQ(error.rfind("file \"" + std::string(entry.path) + "\": the game holds too much memory (", 0), 0u)
        << entry.path << ": " << error;
    // The file and a node or a record past the ceiling at most.
    EXPECT_LT(memory_ceiling_c::GetPeak(), held + 17 * mib) << entry.path;
    files.AddFile(entry.path, "");
  }
}

} // namespace
