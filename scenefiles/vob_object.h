#pragma once

#include "foundation/string.h"
#include "scenefiles/parameter_object.h"

// A model file placed in the scene (type 6, "VOB"): loading loads the model
// as the visual, placed like the object.
//
// Records: those of the base, then "fnam" (the file).
class vob_object_c : public parameter_object_c {
public:
  std::unique_ptr<parameter_object_c> Clone() override;
  int GetType() const override { return parameter_object_vob; }
  const char* GetTypeName() const override { return "VOB"; }
  // A model that cannot be read fails the loading with the scene library's
  // file_error_c.
  void Serialize(CChunkSaver& _saver, renderer_c* _renderer) override;
  // "Filename".
  void ExchangeParameters(parameter_list_t& _list, bool _apply) override;

  string_c file;
};
