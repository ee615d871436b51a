#pragma once

#include <map>
#include <vector>

#include "foundation/string.h"
#include "world/class_id.h"
#include "world/game_object.h"
#include "world/orientation_frame.h"

class walk_path_c;

// A part of a big plane: the running id the manager gave it, its id's four
// characters and the object (the manager's).
struct big_plane_part_t {
  int object_id = 0;
  string_c id_text;
  game_object_c* object = nullptr;
};

// A large aircraft assembled from other game objects, as a rule buildings
// with turrets whose models carry their own offsets. Its parameter text
// lists the parts; they are created with it, stand at its position and
// orientation, and make up its shield, energy and destruction. It has no
// model and takes no hits itself. It flies along a walk path of the level
// at its speed and stops when it is destroyed or its 'engi' part is.
class big_plane_c : public game_object_c {
public:
  // What an "add_subobject" key asked for.
  struct record_t {
    class_id_t class_id = 0;
    class_id_t param_id = 0;
    class_id_t part_id = 0;
  };
  // Parts ordered by their ids.
  using parts_t = std::map<class_id_t, big_plane_part_t>;

  big_plane_c() = default;
  // The parts stay with the manager.
  ~big_plane_c() override = default;

  void Update(float _time) override;
  // Reads the parameter text until it has named a part; a scale above 0
  // builds the parts once and places the plane and them.
  void Initialize(const creation_params_t& _params) override;
  // The plane and every part.
  void SetPosition(const vector3_c& _position) override;
  void SetOrientation(const euler_c& _orientation) override;
  void ReadParameter(script_loader_c& _reader, const string_c& _keyword) override;

  // Not owned; null leaves the plane where it is.
  void SetPath(walk_path_c* _path) { path = _path; }
  walk_path_c* GetPath() const { return path; }
  const parts_t& GetSubObjects() const { return parts; }
  const std::vector<record_t>& GetRecords() const { return records; }
  // The walk path's place at u (0 … 1), or the plane's own position
  // without a path.
  vector3_c GetPathPosition(float _u) const;
  float GetSpeed() const { return path_speed; }
  float GetPathTime() const { return path_time; }

  // The next id of a part named without one, shared by every big plane of
  // the run: "0001" … "0008", "0010", … (a digit never becomes '9').
  static string_c TakeNextPartId();
  // Back to "0001"; for tests.
  static void ResetPartIds();

private:
  void BuildParts(const creation_params_t& _params);
  bool IsStopped() const;

  float last_update_time = 0.0f;
  std::vector<record_t> records;
  parts_t parts;
  walk_path_c* path = nullptr;
  float path_speed = 0.5f;
  orientation_frame_c frame;
  bool first_update = true;
  float path_time = 0.0f;
  // The 'engi' part was destroyed and has left the table since.
  bool engine_lost = false;
};
