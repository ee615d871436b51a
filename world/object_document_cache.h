#pragma once

class renderer_c;
class resource_cache_c;

// The model loaders of buildings and the user cannon take editor object
// documents (".op", case ignored) as models: before such a name is asked of
// the cache the first time, the document is loaded and a copy of its visual
// cached under the name. Other names, and names cached already, are left to
// the cache. A document without a visual raises file_error_c cause 2 with
// the path (_message, when given, instead of the cause's text); the
// document reader's errors propagate.
void CacheObjectDocument(resource_cache_c& _cache, const char* _name, renderer_c* _renderer,
                         const char* _message = nullptr);
