/*
 * Keeps two replaceable handlers, one for messages and one for warnings, and sends each text to
 * its own or, while that is empty, to the standard error stream.
 */
#include "menu/menu_message.h"

#include <cstdio>
#include <utility>

#include "foundation/bound_text.h"

namespace {

menu_message_handler_t& Handler()
{
  // Built at the first call, so a handler can be installed even during the construction of
  // globals.
  static menu_message_handler_t handler;
  return handler;
}

menu_message_handler_t& WarningHandler()
{
  static menu_message_handler_t handler;
  return handler;
}

void Tell(const menu_message_handler_t& _handler, const char* _text)
{
  // A handler is never given null: a null text reaches it as an empty one.
  const char* text = _text != nullptr ? _text : "";
  if (_handler)
    _handler(text);
  else
    std::fprintf(stderr, "%s\n", TellableText(text).c_str());
}

} // namespace

menu_message_handler_t SetMenuMessageHandler(menu_message_handler_t _handler)
{
  return std::exchange(Handler(), std::move(_handler));
}

void ShowMenuMessage(const char* _text)
{
  Tell(Handler(), _text);
}

menu_message_handler_t SetMenuWarningHandler(menu_message_handler_t _handler)
{
  return std::exchange(WarningHandler(), std::move(_handler));
}

void TellMenuWarning(const char* _text)
{
  Tell(WarningHandler(), _text);
}
