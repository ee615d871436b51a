#include "platform/message_box.h"

#include <gtest/gtest.h>

namespace {

TEST(message_box_test, SinkTakesEveryBoxWhileInPlace)
{
  capturing_message_box_sink_c sink;
  message_box_sink_c* previous = SetMessageBoxSink(&sink);
  ShowMessageBox("Menu", "File not found", message_box_kind_e::error);
  ShowMessageBox(nullptr, nullptr, message_box_kind_e::warning);
  EXPECT_EQ(SetMessageBoxSink(previous), &sink);

  ASSERT_EQ(sink.boxes.size(), 2u);
  EXPECT_EQ(sink.boxes[0].title, "Menu");
  EXPECT_EQ(sink.boxes[0].text, "File not found");
  EXPECT_EQ(sink.boxes[0].kind, message_box_kind_e::error);
  EXPECT_EQ(sink.boxes[1].title, "");
  EXPECT_EQ(sink.boxes[1].text, "");
}

} // namespace

namespace {

// Tests run with SDL's offscreen driver: the program's own sink must not
// wait for a click, and the text still reaches the error output.
TEST(message_box_test, HeadlessProgramSinkLogsInsteadOfWaiting)
{
  ASSERT_EQ(SetMessageBoxSink(nullptr), SetMessageBoxSink(nullptr));
  testing::internal::CaptureStderr();
  ShowMessageBox("", "Engine nie mógł znaleźć pliku \"a.bmp\".", message_box_kind_e::error);
  const std::string output = testing::internal::GetCapturedStderr();
  EXPECT_EQ(output, "Engine nie mógł znaleźć pliku \"a.bmp\".\n");
}

} // namespace
