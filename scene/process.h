#pragma once

#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "scene/name.h"

class renderer_c;
class scene_c;

// A named process that a scene runs besides its nodes: the scene calls
// Advance from its advance pass and Prepare from its prepare pass. An
// extension point; no kind of process is stored in files.
class process_c : public name_c {
public:
  explicit process_c(const char* _name) : name_c(_name) {}
  process_c(const process_c& _other) = default;
  process_c& operator=(const process_c& _other) = default;
  virtual ~process_c() = default;

  virtual process_c* Clone() const = 0;
  virtual void Save(const char* _path) const = 0;
  virtual void Write(ofs_file_c& _file) const = 0;
  virtual void SetRenderer(renderer_c* /*_renderer*/) {}
  virtual void Advance(float /*_time*/) {}
  virtual void Prepare(scene_c* _scene) = 0;

  // No process kind is known to the reader: always null, nothing consumed.
  static process_c* Read(ifs_file_c& _file);
  // Always raises file_error_c cause 11 "Unknown file format".
  static process_c* Load(const char* _path);

protected:
  // The name part of a process chunk: a block holding the name.
  void WriteNamePart(ofs_file_c& _file) const;
  void ReadNamePart(ifs_file_c& _file);
};
