#pragma once

// Installs the LightWave object readers in the scene library: LWO2 files as
// layered models, LWOB files as single models and as materials, and the
// runner of their surface comments (the Lua scene binding). Called once
// by the program at start-up (an explicit call, so that a static library
// does not drop it).
void RegisterLightWaveReaders();
