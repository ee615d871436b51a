#include "menu/menu_message.h"

#include <cstdio>
#include <utility>

#include "foundation/bound_text.h"

namespace {

menu_message_handler_t& Handler()
{
  static menu_message_handler_t handler;
  return handler;
}

} // namespace

menu_message_handler_t SetMenuMessageHandler(menu_message_handler_t _handler)
{
  return std::exchange(Handler(), std::move(_handler));
}

void ShowMenuMessage(const char* _text)
{
  const char* text = _text != nullptr ? _text : "";
  if (Handler())
    Handler()(text);
  else
    std::fprintf(stderr, "%s\n", TellableText(text).c_str());
}
