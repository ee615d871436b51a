#pragma once

// Installs the scene readers of 3D Studio's formats in the scene library:
// ASE text exports of 3ds Max and binary 3DS files, tried after the
// LightWave scene readers. Called once by the program at start-up (an
// explicit call, so that a static library does not drop it).
void RegisterMaxSceneReaders();
