#pragma once

#include <string>

#include "foundation/ofs_file.h"
#include "scene/calculator.h"
#include "scene/null_object.h"
#include "support/file_bytes.h"

namespace velmora_test {

// The bytes of a model file: a node whose position's x is driven by the
// expression of the time.
inline std::string ModelFile(const char* _expression)
{
  null_object_c model("model");
  auto* calculator = new calculator_c("calc");
  calculator->SetFunction(_expression);
  model.AddController(calculator, model.position.x);
  ofs_file_c file;
  model.Write(file);
  return Bytes(file);
}

} // namespace velmora_test
