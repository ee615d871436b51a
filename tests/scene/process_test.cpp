/*
 * Checks that a process writes its name as a block that reads back whole, and that process_c
 * itself recognises no file.
 */
#include "scene/process.h"

#include <gtest/gtest.h>

#include "support/expect_file_error.h"

namespace {

using velmora_test::ExpectFileError;

// A process that keeps nothing but its name.
class named_process_c : public process_c {
public:
  using process_c::process_c;
  process_c* Clone() const override { return new named_process_c(*this); }
  void Save(const char*) const override {}
  void Write(ofs_file_c& _file) const override { WriteNamePart(_file); }
  void Prepare(scene_c*) override {}
  void ReadFrom(ifs_file_c& _file) { ReadNamePart(_file); }
};

TEST(Process, WritesItsNameAsABlock)
{
  named_process_c written("clouds");
  ofs_file_c file;
  written.Write(file);
  // Six letters and the terminating zero make 7 bytes, beside two four-byte fields.
  EXPECT_EQ(file.GetSize(), 4u + 4u + 7u);

  ifs_file_c input(file.GetData(), file.GetSize());
  // Starting from another name proves that "clouds" came from the file.
  named_process_c read(unnamed_object_name);
  read.ReadFrom(input);
  EXPECT_STREQ(read.name.GetData(), "clouds");
  EXPECT_EQ(input.GetRemaining(), 0u);
}

TEST(Process, NoFileHoldsAProcess)
{
  const char bytes[] = "PROC";
  ifs_file_c data(bytes, 4);
  EXPECT_EQ(process_c::Read(data), nullptr);
  // A refused read consumes nothing, so the data can still be offered to another reader.
  EXPECT_EQ(data.GetPosition(), 0u);
  ExpectFileError([] { return process_c::Load("clouds.prc"); }, file_error_c::cause_unknown_format);
}

} // namespace
