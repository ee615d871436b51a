/*
 * Resolves a scene's file name by cutting the scene folder back to the last folder that matches
 * the name's first one, then joining the two.
 */
#include "scenefiles/content_path.h"

#include <string>

path_c ResolveContentPath(const string_c& _name, const path_c& _scene_folder)
{
  const path_c name(_name);
  const std::string text = name.GetStdString();
  const size_t first_end = text.find('\\');
  std::string base = _scene_folder.GetStdString();
  if (first_end != std::string::npos && first_end > 0 && text[0] != '.' && text.find(':') == std::string::npos) {
    const string_c first(text.substr(0, first_end));
    size_t found = std::string::npos;
    size_t start = 0;
    // For "c:\data\hud\" and "data\hud\a.png", found is 3 and base becomes "c:\". Empty components
    // are skipped.
    for (size_t end = base.find_first_of("\\:"); end != std::string::npos; end = base.find_first_of("\\:", start)) {
      if (end > start && string_c(base.substr(start, end - start)) == first)
        found = start;
      start = end + 1;
    }
    if (found != std::string::npos)
      base.resize(found);
  }
  path_c full(base);
  if (full.GetLength() == 0 || !CombinePath(name, full))
    return name;
  return full;
}
