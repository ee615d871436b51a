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
