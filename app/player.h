#pragma once

// The career progress: the highest unlocked mission and the mission being
// played, both 0-based. Only the progress is stored, as the registry value
// "current player" under the product's key.
class player_c {
public:
  // The career holds at most this many missions, numbered from 0.
  static constexpr int max_missions = 20;

  // Reads the progress; when it is not stored, progress 0 is written at once.
  void Load();
  // Failures are ignored.
  void Save() const;
  // The mission being played was won: the next one unlocks and the progress
  // is saved; winning the last mission asks for the outro. Replaying an
  // earlier mission changes nothing.
  void MissionCompleted();
  // Back to the first mission; the caller saves.
  void ResetProgress() { progress = 0; }

  int progress = 0;
  int mission = 0;
};
