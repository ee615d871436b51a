#pragma once

// Installs the LightWave readers in the scene library: LWO2 files as
// layered models, LWOB files as single models and as materials, scenes of
// text versions 3 and 1, lights from version-3 scenes and envelope files.
// Called once by the program at start-up (an explicit call, so that a static
// library does not drop it).
void RegisterLightWaveReaders();
