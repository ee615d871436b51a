#pragma once

class game_object_c;

// What an event tells its receiver; the receiving class decides what each
// code does. The names are those the game's texts use.
enum game_event_e {
  ENEMY_DETECTED = 0,
  ENEMY_LOST = 1,
  GOOD_SHOOTING_POSITION = 2,
  NEED_SOME_ORDERS = 3,
  TIME = 4,
  GOOD_BOMBING_POSITION = 5,
  STOP_SHOOTING = 6,
  POL1_TURN_OFF = 7,
};

// An event delivered to game_object_c::OnEvent, by the mission's "SendEvent"
// and "TurnOff" or by the scheduler's timed events.
struct game_event_t {
  int code = 0; // a game_event_e
  float value = 0.0f;
  game_object_c* sender = nullptr; // may be null
};
