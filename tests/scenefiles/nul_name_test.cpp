// A NUL byte inside a name that a data file gives for another file: every
// reader refuses it by the rule a script's names follow, telling the name
// with "\x00" and the data file (and line) that gave it, and opens nothing
// under the name cut at the NUL or joined across it.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "foundation/file_error.h"
#include "foundation/ifs_file.h"
#include "foundation/ofs_file.h"
#include "scene/geom_object.h"
#include "scene/scene.h"
#include "scene/texture_def.h"
#include "scenefiles/lightwave_readers.h"
#include "scenefiles/lua_scene_support.h"
#include "scenefiles/max_scene_readers.h"
#include "scenefiles/object_document.h"
#include "scenefiles/scene_document.h"
#include "document_fixtures.h"
#include "lwo_builder.h"
#include "support/file_bytes.h"
#include "support/memory_access.h"
#include "support/recording_renderer.h"

namespace {

using namespace std::string_literals;

// Little-endian chunks of 3D Studio files.
std::string U16(uint16 _value)
{
  return std::string{char(_value & 0xFF), char(_value >> 8)};
}
std::string ThreeDsChunk(uint16 _id, const std::string& _body)
{
  return U16(_id) + velmora_test::U32(uint32(_body.size() + 6)) + _body;
}

// A small object every row may point at under the name cut at the NUL or
// joined across it, so a reader that took either would load it.
std::string SmallLwob()
{
  using namespace lwo_bytes;
  return Form("LWOB", Chunk("SRFS", S0("a")) + Points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}) +
                          Chunk("POLS", U2(3) + U2(0) + U2(1) + U2(2) + U2(1)));
}

// An LWOB object of one textured surface, its texture named by the sub-chunk.
std::string LwobWithImage(const std::string& _tag, const std::string& _name)
{
  using namespace lwo_bytes;
  return Form("LWOB", Chunk("SRFS", S0("a")) + Points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}) +
                          Chunk("POLS", U2(3) + U2(0) + U2(1) + U2(2) + U2(1)) +
                          Chunk("SURF", S0("a") + Sub("CTEX", S0("Planar Image Map")) + Sub(_tag, S0(_name))));
}

std::string Lwo2WithClip(const std::string& _clip)
{
  using namespace lwo_bytes;
  return Form("LWO2", Layer(0, "l") + Points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}) + _clip);
}

std::string ThreeDsWithMap(const std::string& _name)
{
  const std::string material =
      ThreeDsChunk(0xAFFF, ThreeDsChunk(0xA000, "m\0"s) + ThreeDsChunk(0xA200, ThreeDsChunk(0xA300, _name + '\0')));
  return ThreeDsChunk(0x4D4D, ThreeDsChunk(0x0002, velmora_test::U32(3)) +
                                  ThreeDsChunk(0x3D3D, ThreeDsChunk(0x3D3E, velmora_test::U32(3)) + material));
}

std::string AseWithBitmap(const std::string& _name)
{
  return "*3DSMAX_ASCIIEXPORT\t200\n*MATERIAL_LIST {\n *MATERIAL_COUNT 1\n *MATERIAL 0 {\n"
         "  *MATERIAL_NAME \"m\"\n  *MAP_DIFFUSE {\n   *MAP_CLASS \"Bitmap\"\n   *BITMAP \"" +
         _name + "\"\n  }\n }\n}\n";
}

// The writers cannot write a NUL inside a name: each name is written with
// a '|', which becomes the NUL afterwards.
std::string WithNul(std::string _bytes)
{
  if (const size_t at = _bytes.find('|'); at != std::string::npos)
    _bytes[at] = '\0';
  return _bytes;
}

// A texture definition as the engine's model files hold it.
std::string TextureDefinition(const std::string& _marked_name)
{
  texture_def_c definition("x", false, false);
  definition.image_path = _marked_name.c_str();
  ofs_file_c file;
  definition.Write(file);
  return WithNul(velmora_test::Bytes(file));
}

std::string SceneDocument(const std::string& _marked_template)
{
  scene_document_c document;
  document.templates.push_back(std::make_unique<object_document_c>());
  document.templates[0]->path = _marked_template;
  return WithNul(velmora_test::SaveWith([&](CChunkSaver& _saver) { document.Serialize(_saver, nullptr); }));
}

std::string ObjectDocument(const std::string& _marked_layer_file)
{
  object_document_c document;
  auto layer = std::make_unique<object_layer_c>();
  layer->file = _marked_layer_file;
  document.layers.push_back(std::move(layer));
  return WithNul(velmora_test::SaveWith([&](CChunkSaver& _saver) { document.Read(_saver, nullptr); }));
}

// How a row reads its data file, as the game does.
void LoadScene(const char* _path, renderer_c* _renderer)
{
  delete scene_c::Load(_path, _renderer);
}
void LoadModel(const char* _path, renderer_c* _renderer)
{
  delete geom_object_c::Load(_path, _renderer, 0);
}
void LoadSceneDocument(const char* _path, renderer_c* _renderer)
{
  scene_document_c document;
  document.Load(_path, _renderer);
}
void LoadObjectDocument(const char* _path, renderer_c* _renderer)
{
  object_document_c document;
  document.Load(_path, _renderer);
}
void ReadTextureDefinition(const char* _path, renderer_c*)
{
  ifs_file_c file(_path);
  texture_def_c definition;
  definition.Read(file);
}
void ReadImageList(const char* _path, renderer_c*)
{
  lua_scene::ReadListFile(_path);
}

class NulInDataFileName : public ::testing::Test {
protected:
  ~NulInDataFileName() noexcept override {}
  void SetUp() override
  {
    RegisterLightWaveReaders();
    RegisterMaxSceneReaders();
  }

  velmora_test::memory_reader_c files;
  velmora_test::recording_renderer_c renderer;
};

TEST_F(NulInDataFileName, EveryReaderRefusesTheNameAndTellsTheFileThatGaveIt)
{
  const struct {
    const char* route;
    const char* data_file;
    std::string bytes;
    void (*load)(const char*, renderer_c*);
    const char* told;
    const char* message;
    // The files the name cut at the NUL or joined across it would find.
    std::map<std::string, std::string> others = {};
  } rows[] = {
      {"LWS object layer", "scenes\\a.lws", "LWSC\n3\n\nLoadObjectLayer 1 lamp.lwo\0.missing\n"s, LoadScene,
       "lamp.lwo\\x00.missing", "scenes\\a.lws:4: Invalid path",
       {{"scenes\\lamp.lwo", SmallLwob()}, {"scenes\\lamp.lwo.missing", SmallLwob()}}},
      {"LWS object layer, NUL first and last, in a CR LF file", "scenes\\a.lws",
       "LWSC\r\n3\r\n\r\nLoadObjectLayer 1 \0lamp.lwo\0\r\n"s, LoadScene, "\\x00lamp.lwo\\x00",
       "scenes\\a.lws:4: Invalid path", {{"scenes\\lamp.lwo", SmallLwob()}}},
      {"LWS null object naming a file", "scenes\\a.lws", "LWSC\n3\n\nAddNullObject <lamp.lwo\0\0.x>\n"s, LoadScene,
       "<lamp.lwo\\x00\\x00.x>", "scenes\\a.lws:4: Invalid path", {{"scenes\\lamp.lwo.x", SmallLwob()}}},
      {"LWS background clip", "scenes\\a.lws", "LWSC\n3\n\nBGImage { Clip {\n Still \"sky.png\0.x\" } }\n"s, LoadScene,
       "sky.png\\x00.x", "scenes\\a.lws:5: Invalid path"},
      {"LWS version 1 object", "scenes\\a.lws", "LWSC\n1\n\nLoadObject Objects/lamp.lwo\0.missing\n"s, LoadScene,
       "Objects\\lamp.lwo\\x00.missing", "scenes\\a.lws:4: Invalid path",
       {{"scenes\\lamp.lwo.missing", SmallLwob()}}},
      {"LWS object comment naming an image", "scenes\\a.lws",
       "LWSC\n3\n\nAddNullObject [water]W\n// geography_map(\"map.png\0.x\")\n"s, LoadScene,
       "geography_map(\"map.png\\x00.x\")", "scenes\\a.lws:5: Invalid path",
       {{"scenes\\map.png.x", "x"}}},
      {"LWOB texture image", "objects\\a.lwo", LwobWithImage("TIMG", "Images:wood.tga\0.missing"s), LoadModel,
       "Images:wood.tga\\x00.missing", "objects\\a.lwo: Invalid path"},
      {"LWOB reflection image", "objects\\a.lwo", LwobWithImage("RIMG", "sky.tga\0x"s), LoadModel, "sky.tga\\x00x",
       "objects\\a.lwo: Invalid path"},
      {"LWO2 still clip", "objects\\a.lwo", Lwo2WithClip(lwo_bytes::StillClip(1, "Images:wood.tga\0.x"s)), LoadModel,
       "Images:wood.tga\\x00.x", "objects\\a.lwo: Invalid path"},
      // The prefix and the suffix each end with a NUL: both are told as the
      // file holds them (pad bytes and all).
      {"LWO2 image sequence prefix", "objects\\a.lwo",
       Lwo2WithClip(lwo_bytes::SequenceClip(1, 3, 1, 3, "Images:wo\0od"s, ".tga")), LoadModel,
       "Images:wo\\x00od\\x00\\x00.tga", "objects\\a.lwo: Invalid path"},
      {"LWO2 image sequence suffix", "objects\\a.lwo",
       Lwo2WithClip(lwo_bytes::SequenceClip(1, 3, 1, 3, "Images:wood", ".t\0ga"s)), LoadModel,
       "Images:wood\\x00.t\\x00ga", "objects\\a.lwo: Invalid path"},
      {"3DS map", "scenes\\a.3ds", ThreeDsWithMap("wood.png\0.x"s), LoadScene, "wood.png\\x00.x",
       "scenes\\a.3ds: Invalid path"},
      {"ASE bitmap", "scenes\\a.ase", AseWithBitmap("C:\\maps\\wood.png\0.x"s), LoadScene,
       "C:\\maps\\wood.png\\x00.x", "scenes\\a.ase:8: Invalid path"},
      {"scene document template", "levels\\bay.scn", SceneDocument("models\\hut.op|.x"), LoadSceneDocument,
       "models\\hut.op\\x00.x", "levels\\bay.scn: Invalid path", {{"models\\hut.op", ObjectDocument("lamp.lwo")}}},
      {"object document layer", "models\\hut.op", ObjectDocument("lamp.lwo|.x"), LoadObjectDocument,
       "lamp.lwo\\x00.x", "models\\hut.op: Invalid path", {{"models\\lamp.lwo", SmallLwob()}}},
      {"model file texture", "models\\tex.bin", TextureDefinition("sky.png|.x"), ReadTextureDefinition,
       "sky.png\\x00.x", "models\\tex.bin: Invalid path"},
      {"Lua scene list file", "effects\\smoke.txt", "smoke1.png\n  smoke2.png\0.x \n"s, ReadImageList,
       "smoke2.png\\x00.x", "effects\\smoke.txt:2: Invalid path"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.route);
    files.files = row.others;
    files.files[row.data_file] = row.bytes;
    files.calls.clear();
    try {
      row.load(row.data_file, &renderer);
      ADD_FAILURE() << "the name was taken";
    } catch (const file_error_c& error) {
      EXPECT_EQ(error.GetCause(), file_error_c::cause_invalid_path);
      EXPECT_EQ(error.path.GetStdString(), row.told);
      EXPECT_STREQ(error.what(), row.message);
    } catch (const std::exception& error) {
      ADD_FAILURE() << error.what();
    }
    // Nothing but the data file itself was opened.
    for (const std::string& call : files.calls)
      EXPECT_NE(call.find(row.data_file), std::string::npos) << call;
  }
}

} // namespace
