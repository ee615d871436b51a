/*
 * Shows load errors in an error box, the missing-file text passing through ShowLoadMessage so that
 * both look alike, and writes a record's object into its own chunk.
 */
#include "scenefiles/map_record_loading.h"

void ShowMissingFileMessage(const file_error_c& _error, bool _line_feed)
{
  std::string text = "Engine nie mógł znaleźć pliku \"";
  text += _error.path.GetData();
  text += "\".";
  if (_line_feed)
    text += '\n';
  ShowLoadMessage(text.c_str());
}

void ShowLoadMessage(const char* _text)
{
  ShowMessageBox("", _text, message_box_kind_e::error);
}

void WriteEmbeddedRecordObject(CChunkSaver& _saver, const null_object_c* _object)
{
  _saver.BeginChunk("obje");
  WriteEmbeddedObject(_saver, _object);
  _saver.EndChunk();
}
