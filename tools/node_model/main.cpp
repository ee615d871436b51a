// make_node_model <file> <count>: writes a model of that many empty nodes.

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tools/node_model/node_model.h"

int main(int _argc, char** _argv)
{
  if (_argc != 3) {
    std::fprintf(stderr, "usage: make_node_model <file> <count>\n");
    return 2;
  }
  std::ofstream out(_argv[1], std::ios::binary);
  WriteNodeModel(out, std::strtoull(_argv[2], nullptr, 10));
  out.close();
  return out ? 0 : 1;
}
