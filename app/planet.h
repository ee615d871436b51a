#pragma once

class aggregate_c;
class geom_object_c;
class null_object_c;
class renderer_c;
class scene_document_c;

// A model file of the level: a name ending in ".op" (either case) is an
// editor parameter-object file whose model is cloned (file_error_c cause 2
// when it has none); any other name is a scene-node file. The loaders'
// file_error_c propagate.
null_object_c* LoadModelFile(const char* _file, renderer_c* _renderer);

// Reads the editor scene document that the mission adds to its planet. A
// file that cannot be opened fails as a missing file does for every other
// command that reads one (file_error_c with its cause, "File does not
// exist" when it is not there), not with the document reader's own words.
void LoadPlanetAddition(scene_document_c& _document, const char* _file, renderer_c* _renderer);

// The geometry cut into _count × _count tiles over its box in x and z, as
// geometry objects "Tile <column>x<row>" of a new group named like it. A
// triangle goes into every tile that holds one of its vertices (borders
// included); tiles without triangles are left out. Each tile's mesh gets
// the visibility range when it is positive, else 0, and copies of the
// source's materials.
aggregate_c* SplitIntoTiles(const geom_object_c& _geometry, int _count, float _visibility_range,
                            renderer_c* _renderer);

// Every terrain patch among the node and, through groups, their members
// builds its ray trees now, while the level loads, rather than when the
// first rays of play reach it.
void PrepareGroundRayTests(null_object_c& _ground);
