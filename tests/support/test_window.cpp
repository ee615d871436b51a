#include "support/test_window.h"

namespace velmora_test {

namespace {

window_result_t DefaultProc(window_t _window, uint _message, uintptr_t _wparam, intptr_t _lparam)
{
  return DefWindowProc(_window, _message, _wparam, _lparam);
}

} // namespace

test_window_c::test_window_c(const char* _class_name, int _width, int _height, bool _opengl)
    : class_name(_class_name)
{
  if (!RegisterWindowClass({class_name, DefaultProc}))
    return;
  window_create_t create;
  create.class_name = class_name;
  create.width = _width;
  create.height = _height;
  create.opengl = _opengl;
  window = CreateWindow(create);
}

test_window_c::~test_window_c()
{
  DestroyWindow(window);
  window_message_t message;
  while (PeekMessage(message)) {
  }
  UnregisterWindowClass(class_name);
}

} // namespace velmora_test
