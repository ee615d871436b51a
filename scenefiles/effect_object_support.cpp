#include "scenefiles/effect_object_support.h"

#include <memory>
#include <stdexcept>

#include "scene/entity.h"

bool DrivesField(const parameter_object_c& _object, int _index, const float* _field)
{
  return _index >= 0 && static_cast<size_t>(_index) < _object.envelopes.size() &&
         _object.envelopes[static_cast<size_t>(_index)]->target == _field;
}

void BindEnvelopesTo(const parameter_object_c& _object, size_t _first, entity_c& _target,
                     std::initializer_list<float*> _fields)
{
  size_t index = _first;
  for (float* field : _fields) {
    if (index >= _object.envelopes.size())
      return;
    if (field != nullptr) {
      std::unique_ptr<channel_controller_c> copy(_object.envelopes[index]->Clone());
      try {
        _target.AddController(copy.get(), *field);
        copy.release();
      } catch (const std::invalid_argument&) {
        // The scene library animates only the fields of its channel tables
        // (an emitter's ranges are none): such a field stays as the
        // visual's own settings leave it.
      }
    }
    ++index;
  }
}
