#pragma once

#include "foundation/euler.h"
#include "foundation/ifs_file.h"
#include "foundation/matrix.h"
#include "foundation/ofs_file.h"
#include "foundation/vector.h"

// The optional source of an entity's whole world transformation. An
// extension point: no kind of controller is stored in files, and every path
// that would create one yields none.
class motion_controller_c {
public:
  virtual ~motion_controller_c() = default;

  virtual motion_controller_c* Clone() const = 0;
  virtual void Save(const char* _path) const = 0;
  virtual void Write(ofs_file_c& _file) const = 0;
  // Receive the entity's members when the controller is attached.
  virtual void AttachPosition(vector3_c& /*_position*/) {}
  virtual void AttachRotation(euler_c& /*_rotation*/) {}
  virtual void AttachScale(vector3_c& /*_scale*/) {}
  virtual void Animate(float /*_local_time*/) {}
  // Fills the world transformation and tells whether it carries no scaling
  // and whether it scales equally on all axes.
  virtual void CalculateTransformation(matrix34_c& _world, bool& _unit_scale, bool& _uniform_scale) = 0;

  // No controller kind is known to the reader: always null, nothing consumed.
  static motion_controller_c* Read(ifs_file_c& _file);
  // Always raises file_error_c cause 11 "Unknown file format".
  static motion_controller_c* Load(const char* _path);
};
