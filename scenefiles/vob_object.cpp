/*
 * Copies, saves and edits a scene object shown by a model file. The model itself is not exchanged
 * here, only its file name after the base's records, so loading has to rebuild the visual from
 * that name.
 */
#include "scenefiles/vob_object.h"

#include "scene/null_object.h"
#include "scenefiles/chunk_saver.h"

std::unique_ptr<parameter_object_c> vob_object_c::Clone()
{
  auto copy = std::make_unique<vob_object_c>();
  copy->name = name;
  copy->file = file;
  if (visual != nullptr) {
    // The visual's placement wins over the object's own fields, which are used only when there is
    // no visual.
    copy->position = visual->position;
    copy->rotation = visual->rotation;
    copy->scale = visual->scale;
    copy->SetOwnedVisual(visual->Clone());
  } else {
    copy->position = position;
    copy->rotation = rotation;
    copy->scale = scale;
  }
  CopyParameterList(parameters, copy->parameters);
  return copy;
}

void vob_object_c::Serialize(CChunkSaver& _saver, renderer_c* _renderer)
{
  parameter_object_c::Serialize(_saver, _renderer);
  _saver.ExchangeFileName("fnam", file);
  if (_saver.GetMode() != CChunkSaver::mode_load)
    return;
  SetOwnedVisual(null_object_c::Load(file.GetData(), _renderer, 0));
  PushPlacementToVisual(true);
  ApplyParameters();
}

void vob_object_c::ExchangeParameters(parameter_list_t& _list, bool _apply)
{
  if (!_apply)
    ClearParameterList(_list);
  ExchangeFileParameter(_list, "Filename", file, _apply);
  if (_apply)
    ApplyParameters();
}
