/*
 * Checks how a group reads a child that is text in a foreign scene format. A small reader is put
 * in the place of one registered format, and an aggregate chunk and a scene chunk built by hand
 * carry the text to it. The group must keep a child whose reader moved the file position and
 * refuse one whose reader did not, since the same text would still lie ahead.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "foundation/file_error.h"
#include "scene/aggregate.h"
#include "scene/chunk.h"
#include "scene/scene.h"
#include "support/expect_file_error.h"
#include "support/file_bytes.h"

using velmora_test::U32;

namespace {

// A scene format told by a leading '#'; its reader either reads the text in
// place, leaving the position where it was, or takes it to its end.
class text_scene_reader_c : public foreign_scene_reader_c {
public:
  explicit text_scene_reader_c(bool _consumes) : consumes(_consumes) {}
  bool Probe(const ifs_file_c& _file) const override
  {
    // The count is tested first, because at the end of the file there is no byte to look at.
    return _file.GetRemaining() > 0 && static_cast<char>(*_file.GetCurrent()) == '#';
  }
  void Read(ifs_file_c& _file, scene_c&, renderer_c*) const override
  {
    if (consumes) _file.Seek(0, 2);
  }

private:
  bool consumes;
};

// Installs the reader in one format's place for the test and puts back what
// was there.
class installed_reader_c {
public:
  // The old reader is fetched in the initializer, before the body replaces it; the other way
  // round, the destructor would put the test's own reader back.
  explicit installed_reader_c(const foreign_scene_reader_c* _reader)
      : previous(GetForeignSceneReader(foreign_scene_ase))
  {
    RegisterForeignSceneReader(foreign_scene_ase, _reader);
  }
  ~installed_reader_c() { RegisterForeignSceneReader(foreign_scene_ase, previous); }
  // A copy would restore the old reader a second time, perhaps while another one is installed.
  installed_reader_c(const installed_reader_c&) = delete;
  installed_reader_c& operator=(const installed_reader_c&) = delete;

private:
  const foreign_scene_reader_c* previous;
};

std::string Block(const std::string& _bytes)
{
  return U32(static_cast<uint32>(_bytes.size())) + _bytes;
}

// A chunk is a tag of exactly four characters, a version and a body preceded by its size in bytes.
std::string Chunk(const char* _tag, uint32 _version, const std::string& _body)
{
  return std::string(_tag, 4) + U32(_version) + Block(_body);
}

// A group body of an empty node part followed by the foreign text.
const std::string group_body = U32(0) + "# a scene in another format\n";

struct group_case_t {
  const char* label;
  std::string bytes;
};

class group_body_test : public testing::TestWithParam<group_case_t> {};

TEST_P(group_body_test, AChildReadWithoutConsumingIsRefused)
{
  // The reader is declared before its installer, so it is destroyed after it and the registry
  // doesn't keep a dead pointer.
  const text_scene_reader_c in_place(false);
  const installed_reader_c installed(&in_place);
  const std::string& bytes = GetParam().bytes;
  velmora_test::ExpectFileError(
      [&] {
        ifs_file_c file(bytes.data(), static_cast<uint>(bytes.size()));
        return null_object_c::Read(file, nullptr, 0);
      },
      file_error_c::cause_invalid_data);
}

TEST_P(group_body_test, AChildThatConsumesItsTextIsKept)
{
  const text_scene_reader_c consuming(true);
  const installed_reader_c installed(&consuming);
  const std::string& bytes = GetParam().bytes;
  ifs_file_c file(bytes.data(), static_cast<uint>(bytes.size()));
  const std::unique_ptr<null_object_c> read(null_object_c::Read(file, nullptr, 0));
  // Both chunk kinds must pass this cast, so a scene has to be an aggregate as well. The text
  // itself becomes a scene inside the group.
  const auto* group = dynamic_cast<const aggregate_c*>(read.get());
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->GetObjects().size(), 1u);
  EXPECT_NE(dynamic_cast<const scene_c*>(group->GetObjects()[0]), nullptr);
}

// The scene chunk wraps the group body in one more sized block, which the aggregate chunk does not
// have.
INSTANTIATE_TEST_SUITE_P(Groups, group_body_test,
                         testing::Values(group_case_t{"Aggregate", Chunk("AGGR", 5, group_body)},
                                         group_case_t{"Scene", Chunk("SCNE", 8, Block(group_body))}),
                         [](const testing::TestParamInfo<group_case_t>& _info) { return _info.param.label; });

} // namespace
