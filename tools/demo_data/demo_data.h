#pragma once

#include <string>

class scene_document_c;
class terrain_c;

// The generators of the demo data tree; each writes its files below the
// data folder it is given (which must exist with its sub-folders).
namespace demo {

void MakeModels(const std::string& _data);
// After MakeModels: the turret is put together from its models.
void MakeTurret(const std::string& _data);
// After MakeModels: explosions, impacts, muzzle flashes, the rocket with its
// trail and the sun's flare.
void MakeEffects(const std::string& _data);
// The props in 3D Studio's formats, the lamp and the watchtower's object
// document; after MakeTurret (both install the LightWave readers).
void MakeMaxModels(const std::string& _data);
// Places those props in the valley's scene document (MakeScenery), on the
// saved ground.
void AddValleyProps(scene_document_c& _document, terrain_c& _ground);
// After MakeModels: the bomber, torpedo battery, torpedo, meteor, cloud and
// shore cannon, and the routes of the bomber and the robots.
void MakeActors(const std::string& _data);
// The ground base's radio mast: an LWOB model in a version-1 LightWave
// scene (after MakeTurret, which installs the LightWave readers).
void MakeRadioMast(const std::string& _data);
void MakeTextures(const std::string& _data);
// After MakeTextures: the sky faces again as JPEG and PSD files.
void MakeSkyCopies(const std::string& _data);
void MakeSounds(const std::string& _data);
void MakeMusic(const std::string& _data);
// The lines the missions' Talk plays, as Ogg Vorbis streams.
void MakeTalk(const std::string& _data);
void MakeTerrain(const std::string& _data);
void MakeFrontEnd(const std::string& _data);
void MakeHud(const std::string& _data);
// After MakeTerrain, and last: the woods sample the saved ground, and their
// random seeds come from the global generator.
void MakeScenery(const std::string& _data);

// The lake in the valley's hollow, east of the base: the hollow's centre
// and the water's surface. The hollow is back at the valley floor's height
// demo_lake_radius from its centre.
constexpr float demo_lake_x = 600.0f;
constexpr float demo_lake_z = -150.0f;
constexpr float demo_lake_radius = 320.0f;
constexpr float demo_water_level = -2.0f;

// The height of the demo ground at a point, so that missions and the
// generators place things on it.
float DemoGroundHeight(float _x, float _z);

} // namespace demo
