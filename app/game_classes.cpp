/*
 * Walks a constant table of class names, generation kinds and create functions once, handing each
 * row to the object factory in table order.
 */
#include "app/game_classes.h"

#include "world/class_id.h"
#include "world/object_factory.h"

namespace {

struct game_class_t {
  // Only the id that MakeClassId derives from this text reaches the factory.
  const char* name;
  generation_e kind;
  create_function_t create;
};

// The actors' create functions join their rows as the classes are built.
const game_class_t game_classes[] = {
    {"bigp", generation_never, nullptr},      {"buil_ding", generation_never, nullptr},
    {"bullet", generation_never, nullptr},    {"plbu", generation_never, nullptr},
    {"prbu", generation_never, nullptr},      {"clou_d", generation_always, nullptr},
    {"aiplane", generation_never, nullptr},   {"usrplane", generation_never, nullptr},
    {"lsrg", generation_never, nullptr},      {"mete_or", generation_always, nullptr},
    {"plgu", generation_never, nullptr},      {"robo_t", generation_never, nullptr},
    {"rckt", generation_never, nullptr},      {"rlau", generation_never, nullptr},
    {"trpd", generation_never, nullptr},      {"tlau", generation_never, nullptr},
    {"usrc", generation_never, nullptr},
};

} // namespace

void RegisterGameObjectClasses()
{
  // The static's initialiser runs the loop on the first call, and later calls skip it; if a
  // registration throws, the next call starts again at the first row.
  static const bool registered = [] {
    object_factory_c& factory = object_factory_c::GetInstance();
    // Array order is registration order: a row inserted before "bullet" would move it from index 2
    // to 3.
    for (const game_class_t& game_class : game_classes)
      factory.RegisterClass(MakeClassId(game_class.name), {0, game_class.create, game_class.kind});
    return true;
  }();
  (void)registered;
}
