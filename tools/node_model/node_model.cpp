#include "tools/node_model/node_model.h"

#include <cstdint>
#include <stdexcept>
#include <string>

#include "foundation/ofs_file.h"
#include "scene/aggregate.h"
#include "scene/null_object.h"

namespace {

std::string Bytes(const ofs_file_c& _file)
{
  return std::string(reinterpret_cast<const char*>(_file.GetData()), _file.GetSize());
}

std::string GroupBytes(size_t _children)
{
  aggregate_c group("nodes", nullptr);
  for (size_t k = 0; k < _children; ++k)
    group.AddObject(new null_object_c("node"));
  ofs_file_c file;
  group.Write(file);
  return Bytes(file);
}

void PutWord(std::string& _bytes, size_t _at, uint32 _value)
{
  for (int k = 0; k < 4; ++k)
    _bytes[_at + size_t(k)] = char((_value >> (8 * k)) & 0xFF);
}

} // namespace

void WriteNodeModel(std::ostream& _out, size_t _count)
{
  // The group of one node and of two: the second node's chunk is what each
  // node adds (tag, version and the body's length word come first).
  const std::string one = GroupBytes(1);
  const std::string two = GroupBytes(2);
  const size_t header = 12;
  const size_t node_bytes = two.size() - one.size();
  // Past the length word, the group of one node begins the group of two,
  // and a node keeps the chunks 4-aligned.
  if (one.size() < header || two.size() <= one.size() || node_bytes % 4 != 0 ||
      one.compare(header, std::string::npos, two, header, one.size() - header) != 0)
    throw std::logic_error("a group's nodes are not written one after the other");
  const std::string node = two.substr(one.size());
  const size_t body = one.size() - header - node_bytes + _count * node_bytes;
  if (body > UINT32_MAX)
    throw std::length_error("too many nodes for one file");
  std::string head = one.substr(0, one.size() - node_bytes);
  PutWord(head, header - 4, uint32(body));
  _out.write(head.data(), std::streamsize(head.size()));
  for (size_t k = 0; k < _count; ++k)
    _out.write(node.data(), std::streamsize(node.size()));
}
