/*
 * Turns an object document not yet cached into a cached clone of its visual.
 */
#include "world/object_document_cache.h"

#include <strings.h>

#include <cstring>
#include <memory>

#include "foundation/file_error.h"
#include "scene/null_object.h"
#include "scenefiles/object_document.h"
#include "world/resource_cache.h"

void CacheObjectDocument(resource_cache_c& _cache, const char* _name, renderer_c* _renderer, const char* _message)
{
  const size_t length = _name != nullptr ? std::strlen(_name) : 0;
  // Null counts as length 0, so the length test keeps the suffix pointer from starting before the
  // text.
  if (length < 3 || strcasecmp(_name + length - 3, ".op") != 0 || _cache.FindResource(_name) != nullptr)
    return;
  object_document_c document;
  const null_object_c* visual = document.Load(_name, _renderer);
  if (visual == nullptr)
    throw file_error_c(_name, file_error_c::cause_does_not_exist, _message);
  // The document owns its visual and goes; the cache keeps a copy.
  std::unique_ptr<null_object_c> copy(visual->Clone());
  _cache.AddResource(_name, copy.get());
  // Released last: if AddResource throws, the copy is still deleted here.
  copy.release();
}
