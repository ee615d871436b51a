#pragma once

// Plays of a mission one after another in the running program, as the
// benchmarks that run the whole game make them: starting the mission again,
// and adding up the level time of the plays.

#include "app/application.h"

// Starts the mission again, from the level as from any other state. The
// level is left first: switching to the state the program is in already
// does nothing, and the play would go on instead of starting over.
inline void RestartMission(application_c& _application, const char* _mission)
{
  if (_application.GetCurrentState() != nullptr)
    _application.SwitchState(0, nullptr);
  _application.SwitchState(MakeClassId("level"), _mission);
}

// The level time of a run of plays: each play's clock starts at zero and the
// run's time is the sum of the plays'.
class play_tally_c {
public:
  // The frames from now on are a new play's.
  void StartPlay()
  {
    earlier += current;
    last_end = current;
    current = 0.0;
    fresh = plays++ > 0;
  }

  // The level clock at the end of a frame of the current play. False, and
  // nothing counted, when the clock went on from where the last play ended:
  // the level was not started again, and its time would count twice.
  bool Frame(double _level_time)
  {
    if (fresh && _level_time >= last_end)
      return false;
    fresh = false;
    current = _level_time;
    return true;
  }

  int Plays() const { return plays; }
  double PlayTime() const { return current; }
  double Total() const { return earlier + current; }

private:
  int plays = 0;
  double earlier = 0.0, current = 0.0, last_end = 0.0;
  // No frame of the current play yet, and an earlier play to compare with.
  bool fresh = false;
};
