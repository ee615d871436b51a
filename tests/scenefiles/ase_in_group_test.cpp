// The kept fuzz reproducer of a 60-byte model: a scene chunk whose group
// holds ASE text where its children belong. The ASE reader reads such text
// in place and would give a scene each time it is asked, without moving on;
// the group's reading (tests/scene/group_body_reader_test.cpp shows it with
// a stand-in reader) must refuse it rather than loop. Here the real reader
// meets the real file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "foundation/file_error.h"
#include "scene/scene.h"
#include "scenefiles/max_scene_readers.h"
#include "support/expect_file_error.h"
#include "support/memory_access.h"
#include "support/test_data.h"

namespace {

TEST(ase_in_group_test, TheKeptSixtyByteModelFailsAsInvalidData)
{
  RegisterMaxSceneReaders();
  std::ifstream seed(velmora_test::CheckoutFolder() / "tests" / "fuzz" / "seeds" / "ase_scene" / "group_of_ase_text.k7s",
                     std::ios::binary);
  ASSERT_TRUE(seed.good());
  const std::string file{std::istreambuf_iterator<char>(seed), std::istreambuf_iterator<char>()};
  ASSERT_EQ(file.size(), 60u);
  velmora_test::memory_reader_c files;
  files.AddFile("models\\wreck.k7s", file);
  velmora_test::ExpectFileError([] { return scene_c::Load("models\\wreck.k7s", nullptr); },
                                file_error_c::cause_invalid_data);
}

} // namespace
