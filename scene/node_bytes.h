#pragma once

#include <cstddef>

class null_object_c;

// What a scene node and everything under it cost in memory, in bytes, as
// far as the node shows it: its own record, the vertices and indices of
// every mesh of every geometry object, terrain patch, forest, water and
// emitter (a copy the renderer keeps of each, the largest part of a model),
// and the children of groups and terrain patches. An estimate of
// the right size, not an exact count: meant to weigh a model against
// another and against a bound, so that a copy of a 1 MB model weighs about
// 1 MB however it was made. Null weighs nothing.
size_t EstimateNodeBytes(const null_object_c* _node);
