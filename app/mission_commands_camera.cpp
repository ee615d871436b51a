// The commands that steer the game camera and play one-shot effects and
// sounds at objects.

#include "app/mission_commands.h"

#include "app/mission_footprint.h"
#include "app/state_game.h"
#include "foundation/matrix.h"
#include "scene/null_object.h"
#include "world/anim_params.h"
#include "world/effect.h"
#include "world/effects_manager.h"
#include "world/game_camera.h"
#include "world/game_object.h"
#include "world/sound_params.h"

namespace {

// The three components go over unchanged and in order, so the angles stay in whatever unit
// GetAnglesArgument returns.
euler_c ToEuler(const vector3_c& _angles)
{
  return euler_c(_angles.x, _angles.y, _angles.z);
}

} // namespace

int CommandCameraTarget(lua_State* _state, mission_c& _mission)
{
  // An id that names no object leaves the present camera target in place.
  if (game_object_c* object = _mission.GetGameObject(GetIntArgument(_state, 1)))
    _mission.GetLevel()->SetCameraTarget(object);
  return 0;
}

int CommandCameraRotate(lua_State* _state, mission_c& _mission)
{
  // Both sets of angles are read before the camera is asked for, so they are checked even in a
  // level without one; the third argument is read only when there is a camera.
  const euler_c from = ToEuler(mission_c::GetAnglesArgument(_state, 1));
  const euler_c to = ToEuler(mission_c::GetAnglesArgument(_state, 2));
  if (game_camera_c* camera = _mission.GetLevel()->GetGameCamera())
    camera->Rotate(from, to, GetNumberArgument(_state, 3));
  return 0;
}

int CommandCameraMove(lua_State* _state, mission_c& _mission)
{
  const vector3_c from = mission_c::GetVectorArgument(_state, 1);
  const vector3_c to = mission_c::GetVectorArgument(_state, 2);
  if (game_camera_c* camera = _mission.GetLevel()->GetGameCamera())
    camera->Move(from, to, GetNumberArgument(_state, 3));
  return 0;
}

int CommandCameraReset(lua_State* _state, mission_c& _mission)
{
  // Read before the camera is touched: a bad argument must not leave it half reset.
  const vector3_c offset = mission_c::GetVectorArgument(_state, 1);
  game_camera_c* camera = _mission.GetLevel()->GetGameCamera();
  if (camera == nullptr)
    return 0;
  // The rotation and offset are written after both stops, so the values set here are the ones that
  // remain, whatever the stops leave behind.
  camera->snap = true;
  camera->StopRotation();
  camera->StopMove();
  camera->rotation = euler_c(0.0f, 0.0f, 0.0f);
  camera->offset = offset;
  return 0;
}

int CommandFreeCam(lua_State* _state, mission_c& _mission)
{
  // C++ fixes no order for evaluating these arguments, so with two bad ones either may be reported
  // first. The three numbers are read even when the flag is off.
  _mission.GetLevel()->SetFreeCam(GetFlagArgument(_state, 1), GetNumberArgument(_state, 2),
                                  GetNumberArgument(_state, 3), GetNumberArgument(_state, 4));
  return 0;
}

// At the object's point of that name, turned like the point on the model;
// at the model's origin without such a point. An object without a model
// plays nothing.
int CommandPlayFX(lua_State* _state, mission_c& _mission)
{
  // The object is tested for null only after the other arguments are read, so a bad argument shows
  // up even when the object is already gone.
  game_object_c* object = _mission.GetGameObject(GetIntArgument(_state, 1));
  const char* point_name = GetStringArgument(_state, 2);
  anim_params_c params;
  params.file = GetFileNameArgument(_state, 3);
  params.time = GetNumberArgument(_state, 4);
  params.camera_shock_duration = 0.0f;
  params.high_priority = true;
  if (object == nullptr)
    return 0;
  const null_object_c* model = object->GetModel();
  if (model == nullptr)
    return 0;
  const attachment_point_t* point = object->FindNull(point_name);
  const matrix34_c& world = model->GetWorldTransformation();
  // The point is stored in the model's space and the world matrix carries it out: a point at (0,
  // 0, 2) on an unturned, unscaled model at (10, 0, 0) gives (10, 0, 2).
  const vector3_c position = point != nullptr ? point->position * world : world.GetTranslation();
  matrix33_c rotation;
  rotation.SetRotation(point != nullptr ? point->rotation : euler_c(0.0f, 0.0f, 0.0f));
  // The point's own turn comes first and the model's second, matching the vector-times-matrix
  // order above; swapping them would turn the point about the wrong axes. Without a point the
  // first factor is the identity, leaving just the model's rotation.
  rotation *= model->GetWorldRotation();
  effects_manager_c* effects = _mission.GetLevel()->GetEffectsManager();
  if (effects == nullptr)
    return 0;
  // The script sets the lifetime: the effect is charged until it ends.
  const command_footprint_c footprint(_state, _mission);
  // The footprint above has to be alive during this call, since the share handed to the effect is
  // asked for here. The result may be null, so the orientation is set only on an effect that was
  // made.
  effect_c* effect = effects->PlayEffect(params, position, vector3_c(0.0f, 0.0f, 0.0f), _mission.GetFootprintShare());
  if (effect != nullptr)
    effect->SetOrientation(euler_c(rotation));
  return 0;
}

int CommandPlay3DSound(lua_State* _state, mission_c& _mission)
{
  game_object_c* object = _mission.GetGameObject(GetIntArgument(_state, 1));
  sound_params_with_file_c params;
  params.file = GetFileNameArgument(_state, 2);
  params.nominal_dist = GetNumberArgument(_state, 3);
  params.cut_dist = GetNumberArgument(_state, 4);
  params.volume = GetNumberArgument(_state, 5);
  params.doppler_coef = 1.0f;
  params.priority = 0.5f;
  params.pitch = 1.0f;
  params.symmetrical_cut = true;
  // Only the object's position at this moment is passed, not the object, so the sound has no means
  // of following it when it moves later.
  if (object != nullptr)
    _mission.GetLevel()->PlaySound(params, object->GetPosition(), vector3_c(0.0f, 0.0f, 0.0f));
  return 0;
}
