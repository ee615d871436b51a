#pragma once

class CChunkSaver;
class ifs_file_c;
class null_object_c;

// Scene-library objects embedded in a document chunk ("gObj", "obje"): zero
// gap bytes up to a file offset that is a multiple of 4, a 4-byte length,
// then the object's own chunk as its Write makes it (alignment inside it
// counts from its own start).

// Saving, inside the open chunk: the object's block (an empty one for null).
void WriteEmbeddedObject(CChunkSaver& _saver, const null_object_c* _object);
// Loading, inside the open chunk: the block as a view of the file's bytes
// with the file's path; false, the view untouched, when the chunk is absent
// or the block does not fit inside it.
bool ReadEmbeddedBlock(CChunkSaver& _saver, ifs_file_c& _block);
