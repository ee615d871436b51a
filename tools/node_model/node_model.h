#pragma once

#include <cstddef>
#include <ostream>

// A model in the engine's own format: a group of _count empty nodes, the
// file about 150 bytes a node, the model several times that in memory once
// read. Written node after node: the model itself is never held whole.
void WriteNodeModel(std::ostream& _out, size_t _count);
