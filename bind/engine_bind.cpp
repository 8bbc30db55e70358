// The registration table of the engine's script classes: one row per engine folder, bases
// before the folders that derive from them. Adding an engine folder's bindings means adding
// its `Bind<Folder>` to engine_bind.h and one row here.
#include "bind/engine_bind.h"

namespace lt::bind {

namespace {
using BindFn = void (*)(lua_State*);
constexpr BindFn kEngineBindings[] = {
    BindMath,   BindCore,   BindIo,      BindScene, BindWeb,   BindBundle, BindUi,    BindAssets, BindGui,
    BindCamera, BindRender, BindPhysics, BindPool,  BindAudio, BindInput,  BindStats, BindNav,
};
}  // namespace

void RegisterEngine(lua_State* L) {
  for (BindFn bind : kEngineBindings) bind(L);
}

}  // namespace lt::bind
