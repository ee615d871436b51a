#pragma once

#include <exception>
#include <new>
#include <string>

#include "foundation/file_error.h"
#include "platform/message_box.h"
#include "scenefiles/chunk_saver.h"
#include "scenefiles/embedded_object.h"

class renderer_c;

// What the forest and water records share: the embedded scene-library
// object, whose load errors are shown (never thrown), and the message texts.

// "Engine nie mógł znaleźć pliku \"<path>\"." with or without a line feed,
// in a box without caption.
void ShowMissingFileMessage(const file_error_c& _error, bool _line_feed);
// The text as it stands, in a box without caption.
void ShowLoadMessage(const char* _text);

// Loading, inside the record's chunk: the "obje" chunk's object read by the
// reader (forest_c::Read, water_c::Read), or null when the chunk is absent,
// the reader refuses it or its read fails; a failure is shown, a file error
// with the missing-file text, anything else with _failure_text.
template <typename object_t, typename reader_t>
object_t* ReadEmbeddedRecordObject(CChunkSaver& _saver, renderer_c* _renderer, reader_t _reader,
                                   const char* _failure_text)
{
  object_t* object = nullptr;
  _saver.BeginChunk("obje");
  try {
    ifs_file_c block;
    if (ReadEmbeddedBlock(_saver, block))
      object = _reader(block, _renderer);
  } catch (const file_error_c& error) {
    ShowMissingFileMessage(error, true);
  } catch (const std::bad_alloc&) {
    // Out of memory (the ceiling passed) ends the load, not the record.
    throw;
  } catch (const std::exception&) {
    ShowLoadMessage(_failure_text);
  }
  _saver.EndChunk();
  return object;
}

// Saving, inside the record's chunk: the object in an "obje" chunk.
void WriteEmbeddedRecordObject(CChunkSaver& _saver, const null_object_c* _object);
