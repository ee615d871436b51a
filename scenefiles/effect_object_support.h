#pragma once

#include <cstddef>
#include <initializer_list>

#include "scenefiles/parameter_object.h"

class entity_c;

// What the four effect objects share about their extra envelopes, which
// follow the nine placement envelopes.

inline constexpr size_t effect_first_extra_envelope = 9;

// Whether envelope _index drives the field.
bool DrivesField(const parameter_object_c& _object, int _index, const float* _field);
// Adds copies of the envelopes from _first on, in order, as controllers of
// the fields of the target; a null field, or one that is not among the
// target's animation channels, takes none.
void BindEnvelopesTo(const parameter_object_c& _object, size_t _first, entity_c& _target,
                     std::initializer_list<float*> _fields);
