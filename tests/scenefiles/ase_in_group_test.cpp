#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/file_error.h"
#include "scene/null_object.h"
#include "scene/scene.h"
#include "scenefiles/max_scene_readers.h"
#include "support/expect_file_error.h"
#include "support/file_bytes.h"
#include "support/memory_access.h"

using velmora_test::U32;

namespace {

// ASE text where a group's children belong: the reader reads it in place
// and gives a scene each time it is asked, without moving on.
const std::string ase_text = "*3DSMAX_ASCIIEXPORT\t200\n*COMMENT \"mode\"\n";

std::string Block(const std::string& _bytes)
{
  return U32(static_cast<uint32>(_bytes.size())) + _bytes;
}

// The group body: an empty node part, then the text.
std::string GroupBody()
{
  return U32(0) + ase_text;
}

class ase_in_group_test : public testing::Test {
protected:
  ~ase_in_group_test() noexcept override {}
  void SetUp() override { RegisterMaxSceneReaders(); }
  velmora_test::memory_reader_c files;
};

TEST_F(ase_in_group_test, AScene60BytesLongFailsAsInvalidData)
{
  const std::string file = "SCNE" + U32(8) + Block(Block(GroupBody()));
  ASSERT_EQ(file.size(), 60u);
  files.AddFile("models\\wreck.k7s", file);
  velmora_test::ExpectFileError([] { return scene_c::Load("models\\wreck.k7s", nullptr); },
                                file_error_c::cause_invalid_data);
}

TEST_F(ase_in_group_test, AModelGroupFailsAsInvalidData)
{
  files.AddFile("models\\wreck.k7s", "AGGR" + U32(5) + Block(GroupBody()));
  velmora_test::ExpectFileError([] { return null_object_c::Load("models\\wreck.k7s", nullptr, 0); },
                                file_error_c::cause_invalid_data);
}

} // namespace
