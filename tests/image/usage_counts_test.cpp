// The usage record counts an image once it was decoded or painted: a DDS
// texture read through the texture's own path counts as "image dds" as a
// DDS image does, and a flare counts only once it was painted.
#include "foundation/ofs_file.h"
#include "support/usage_recording.h"
#include "image/flare.h"
#include "image/image.h"
#include "image/texture_image.h"

#include "codec_fixtures.h"
#include "support/file_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ImageUsageCounts : public testing::Test {
protected:
  velmora_test::usage_recording_c recording;
};

} // namespace

TEST_F(ImageUsageCounts, DdsTexturesCountWhenDecoded)
{
  texture_image_c saved(8, 8, format_e::bgra, true, false);
  ofs_file_c out;
  saved.Save(out);
  const std::string bytes = velmora_test::Bytes(out);

  texture_image_c texture;
  ifs_file_c in = codec_test::MakeInput(bytes);
  ASSERT_EQ(texture.Load(in), image_base_c::type_e::dds);
  // Cut short: the levels are not all there.
  const std::string cut = bytes.substr(0, bytes.size() - 16);
  ifs_file_c damaged = codec_test::MakeInput(cut);
  EXPECT_THROW(texture.Load(damaged), file_error_c);
  EXPECT_EQ(usage_record_c::Describe(), "image dds 1\n");
}

TEST_F(ImageUsageCounts, FlaresCountOncePainted)
{
  flare_def_c def;
  def.size = 1.0f;
  def.brightness = 1.0f;
  image_c none;
  none.MakeFlare(def);
  EXPECT_EQ(usage_record_c::Describe(), "");
  image_c image(16, 16, format_e::bgr);
  image.MakeFlare(def);
  EXPECT_EQ(usage_record_c::Describe(), "image flare 1\n");
}
