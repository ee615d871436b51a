// A caster's stencil shadow on the caster itself, drawn by the scene library
// on OpenGL as a plane's is in the game: the visible model, and a hidden
// model of the same shape at the same place that casts the shadow. The faces
// the sun lights must stay lit at every angle, not be striped with shadow
// where the volume's cap lying on them wins the depth test.

#include <gtest/gtest.h>

#include <string>

#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/primitive_set.h"
#include "scene/scene.h"
#include "gl_renderer_fixture.h"

namespace {

// A flat box like a wing, half-sides 3 by 0.15 by 1, without texture
// coordinates.
geometry_def_c Wing(const char* _name)
{
  return velmora_test::Box(_name, vector3_c(3.0f, 0.15f, 1.0f), false);
}

class D3dShadowSelf : public velmora_test::gl_renderer_test_c {
protected:
  uint32 Flags() const override { return render_config_stencil_buffer; }
};

// The sun stands high; the camera looks down on the wing's lit top from
// behind and above, as the game's camera follows the player's plane, while
// the wing banks and turns through angles at which the cap's depth and the
// face's were seen to disagree. Drawn with the shadow and without it, the
// lit top must come out the same.
TEST_F(D3dShadowSelf, LitFacesOfTheCasterStayLit)
{
  struct pose_t {
    float heading, pitch, bank;
  };
  const pose_t poses[] = {{0.0f, 0.0f, 0.0f}, {0.3f, 0.05f, 0.2f}, {-0.5f, -0.1f, -0.35f}, {0.6f, 0.1f, 0.3f}};
  for (const pose_t& pose : poses) {
    SCOPED_TRACE("heading " + std::to_string(pose.heading) + " bank " + std::to_string(pose.bank));
    image_c frames[2];
    for (int shadowed = 0; shadowed < 2; ++shadowed) {
      scene_c scene("Flight", renderer.get());
      scene.SetFlags(scene_depth_test | scene_shadows);
      scene.ambient_color = vector3_c(0.2f, 0.2f, 0.2f);
      light_c* sun = scene.CreateLight("Sun");
      sun->SetType(light_distant);
      sun->SetColor(vector3_c(1.0f, 1.0f, 1.0f));
      sun->rotation = euler_c(0.4f, 1.3f, 0.0f);
      sun->SetFlags(light_produce_shadows);
      sun->SetShadowColor(vector3_c(0.0f, 0.0f, 0.0f));
      sun->SetShadowIntensity(0.8f);
      camera_c* camera = scene.CreateCamera("Eye");
      scene.SetCurrentCamera(camera);
      camera->position = vector3_c(0.0f, 3.5f, -6.0f);
      camera->rotation = euler_c(0.0f, 0.5f, 0.0f);
      camera->SetFieldOfView(1.2f);

      auto* wing = new geom_object_c("Wing", renderer.get());
      mesh_c* mesh = wing->AddMesh(new mesh_c("Wing", Wing("Wing"), renderer.get()));
      material_c* material = wing->AddMaterial(new material_c("Wing", renderer.get()));
      material->SetFlags(material_lighting | material_smoothing);
      material->color = vector3_c(0.35f, 0.45f, 0.6f);
      material->diffusion = 0.9f;
      mesh->SetMaterial(0, material);
      wing->rotation = euler_c(pose.heading, pose.pitch, pose.bank);
      scene.AddObject(wing);

      auto* caster = new geom_object_c("Wing Shadow", renderer.get());
      caster->AddMesh(new mesh_c("Wing Shadow", Wing("Wing Shadow"), renderer.get()));
      caster->rotation = wing->rotation;
      caster->SetVisibility(false, false);
      caster->shadow_depth = 100.0f;
      if (shadowed)
        caster->SetFlags(object_shadow_casting);
      scene.AddObject(caster);

      DrawFrame(scene);
      renderer->CaptureFrame(frames[shadowed]);
      ASSERT_EQ(frames[shadowed].GetWidth(), size);
    }
    // The faces turned to the sun are the bright ones (the background is
    // black, the faces turned away take the ambient light alone); the
    // shadowed frame may darken none of their pixels by more than rounding.
    int lit_pixels = 0, darkened = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const uint8* plain = Pixel(frames[0], x, y);
        const uint8* shadowed = Pixel(frames[1], x, y);
        if (int(plain[0]) + plain[1] + plain[2] < 150)
          continue;
        ++lit_pixels;
        const int drop = int(plain[0]) + plain[1] + plain[2] - (int(shadowed[0]) + shadowed[1] + shadowed[2]);
        darkened += drop > 12 ? 1 : 0;
      }
    EXPECT_GT(lit_pixels, size * size / 40);
    EXPECT_EQ(darkened, 0);
  }
}

} // namespace
