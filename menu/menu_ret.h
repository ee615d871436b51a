#pragma once

#include "foundation/string.h"

// The value record a menu exchanges with its controls. Each control kind
// fills the members that carry its value and leaves the rest as reset.
class menu_ret_c {
public:
  void Reset() {
    flag = false;
    value = 0.0f;
    index = 0;
    text.Clear();
  }

  bool flag = false;
  float value = 0.0f;
  int index = 0;
  string_c text;
};
