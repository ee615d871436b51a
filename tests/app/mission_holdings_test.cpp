// What the message and target commands keep on the script's behalf, outside
// the Lua state and its memory limit: a script that adds them in a loop
// ends with its error, and what the player sees of messages stays bounded.

#include "mission_fixture.h"

#include "app/state_game.h"

#include <string>

namespace {

using velmora_test::mission_fixture;

class mission_holdings_test : public mission_fixture {};

// A text of 2^n bytes.
std::string LongText(int _doublings)
{
  return "s = 'x' for i = 1, " + std::to_string(_doublings) + " do s = s .. s end\n";
}

TEST_F(mission_holdings_test, MessagesAndTargetsAreBounded)
{
  const std::string one_object = "a = CreateObject('evnt', 'a', {0, 0, 0}, {0, 0, 0})\n";
  const std::string many_ids = "t = {} for i = 1, 30000 do t[i] = i end\n";
  struct case_t {
    std::string script;
    const char* error;
  };
  const case_t cases[] = {
      {"for i = 1, 2000 do AddCyclicMessage('m', {0, 0}, {0, 0, 0}, 1, 1) end\n",
       "AddCyclicMessage: too many cyclic messages (a mission holds at most 1024)"},
      {LongText(11) + "AddCyclicMessage(s, {0, 0}, {0, 0, 0}, 1, 1)\n",
       "AddCyclicMessage: text too long (a message has at most 1024 bytes)"},
      {LongText(11) + "Message(s, {0, 0}, {0, 0, 0}, 1)\n", "Message: text too long"},
      {many_ids + "for k = 1, 3 do AddTarget(0, t) end\n",
       "AddTarget: too many target ids (the groups of a mission hold at most 65536)"},
      {many_ids + "for k = 1, 3 do AddTarget(1, t, 1) end\n", "AddTarget: too many target ids"},
      {"for i = 1, 70000 do AddTarget(0, i) end\n", "AddTarget: too many target ids"},
      {one_object + "for i = 1, 5000 do AddSpecialTarget(a, 1) end\n",
       "AddSpecialTarget: too many special targets (a mission marks at most 4096)"},
      {one_object + "t = {} for i = 1, 5000 do t[i] = a end\nAddSpecialTarget(t, 1)\n",
       "AddSpecialTarget: too many special targets"},
  };
  MakeLevel();
  for (const case_t& entry : cases) {
    EXPECT_NE(StartError(entry.script).find(entry.error), std::string::npos) << entry.script;
    EXPECT_EQ(level->GetMissionManager().GetMission(), nullptr) << entry.script;
  }

  // Up to the bounds, and what leaves makes room again.
  mission_c& mission = Start(LongText(10) + many_ids + one_object +
                             "Message(s, {0, 0}, {0, 0, 0}, 1)\n"
                             "for i = 1, 3000 do\n"
                             "  RemoveCyclicMessage(AddCyclicMessage('m', {0, 0}, {0, 0, 0}, 1, 1))\n"
                             "end\n"
                             "for i = 1, 1024 do AddCyclicMessage(s, {0, 0}, {0, 0, 0}, 1, 1000) end\n"
                             "for k = 1, 4 do RemoveTarget(AddTarget(0, t)) end\n"
                             "RemoveTarget(12345)\n"
                             "for i = 1, 4096 do AddSpecialTarget(a, 1) end\n"
                             "for i = 1, 5000 do RemoveSpecialTarget(a, 1) AddSpecialTarget(a, 1) end\n"
                             "for k = 1, 2 do AddTarget(0, t) end\nfor i = 1, 5536 do AddTarget(1, i, 1) end\n");
  EXPECT_EQ(mission.GetCyclicMessages().size(), 1024u);
  EXPECT_EQ(mission.GetSpecialTargets().size(), 4096u);
  EXPECT_EQ(mission.GetTargetGroups().size(), 5538u);
}

// Cyclic messages of period 0 are shown again every frame, and a script may
// show messages in a loop: the HUD keeps a bounded number of them.
TEST_F(mission_holdings_test, WhatThePlayerSeesOfMessagesIsBounded)
{
  Start("for i = 1, 1000 do Message('loop', {0, 0}, {0, 0, 0}, 1000) end\n");
  EXPECT_LE(level->GetHud()->GetMessages().size(), 128u);
  EXPECT_EQ(level->GetHud()->GetMessages().back().text, "loop");

  Start("for i = 1, 20 do AddCyclicMessage('again', {0, 0}, {0, 0, 0}, 1000, 0) end\n");
  RunUntil(1.0f);
  EXPECT_LE(level->GetHud()->GetMessages().size(), 128u);
  EXPECT_EQ(level->GetHud()->GetMessages().back().text, "again");
}

} // namespace
