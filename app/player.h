#pragma once

// The career progress: the highest unlocked mission and the mission being
// played, both 0-based. Only the progress is stored, as the registry value
// "current player" under the product's key.
class player_c {
public:
  // The career holds at most this many missions, numbered from 0.
  static constexpr int max_missions = 20;
  static constexpr const char* progress_value = "current player";

  // Reads the progress; when it is not stored, progress 0 is written at once.
  void Load();
  // One write of the store; false when it did not reach the disk (the store
  // tells why and keeps the progress, to write it with the next change).
  bool Save() const;
  // The mission being played was won: the next one unlocks, and the outro
  // is asked for when it was the last. It is saved when the level is left
  // (or the game ends), outside the mission script that won it, whose time
  // the disk must not take. Replaying an earlier mission changes nothing.
  void MissionCompleted();
  // Back to the first mission; the caller saves.
  void ResetProgress() { progress = 0; }

  int progress = 0;
  int mission = 0;
};
