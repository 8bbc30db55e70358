// Object templates and scenes (our JSON form): decoded (the first input byte chooses a
// template or a scene), then instantiated or loaded into a world with the engine's own
// component and widget types and destroyed again.
#include <memory>

#include "engine/assets/asset.h"
#include "engine/assets/template.h"
#include "engine/scene/game_object.h"
#include "engine/scene/world.h"
#include "engine/ui/widgets.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::unique_ptr<lt::World> world = [] {
    lt::fuzz::QuietLog();
    lt::RegisterAssetTypes();
    lt::RegisterUITypes();
    return std::make_unique<lt::World>();
  }();
  if (size < 1) return 0;
  const std::string_view json = lt::fuzz::Bytes(data + 1, size - 1);
  try {
    if (data[0] & 1) {
      lt::Handle<lt::Template> scene = lt::Template::DecodeScene(json, "fuzz.scene");
      for (lt::Handle<lt::GameObject>& go : lt::LoadSceneOrThrow(*scene))
        if (go) lt::DestroyImmediate(go.get());
      return 0;
    }
    lt::Handle<lt::Template> tpl = lt::Template::Decode(json, "fuzz.tpl");
    lt::Handle<lt::GameObject> go = lt::Instantiate(*tpl);
    if (go) lt::DestroyImmediate(go.get());
  } catch (const lt::AssetError&) {
  }
  return 0;
}
