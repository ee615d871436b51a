#pragma once

#include "foundation/path.h"
#include "foundation/string.h"

// The full path of a file that a scene file names. Scenes name files from
// the content folder, which holds the scene's own folder: a name whose
// first folder is a folder of the scene's own path (a scene under
// data\hud naming "data\hud\fade.png") starts where that folder does, the
// innermost one when it recurs, rather than being joined to the scene's
// folder a second time. Other relative names resolve in the scene's folder;
// absolute names, names starting with a dot and names of a scene without a
// folder are taken as they stand.
path_c ResolveContentPath(const string_c& _name, const path_c& _scene_folder);
