#pragma once

// Installs the LightWave readers in the scene library: LWO2 files as
// layered models, LWOB files as single models and as materials, scenes of
// text versions 3 and 1, lights from version-3 scenes and envelope files,
// and the runner of the objects' surface comments (the Lua scene binding).
// Called once by the program at start-up (an explicit call, so that a static
// library does not drop it).
void RegisterLightWaveReaders();
