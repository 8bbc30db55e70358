// engine/bundle for scripts: an opened resource bundle, as AssetBundle.
#include <string>
#include <vector>

#include "bind/class_builder.h"
#include "bind/engine_bind.h"
#include "engine/bundle/bundle.h"

namespace lt::bind {

// Object must be bound in this state first, or opening the class throws.
void BindBundle(lua_State* L) {
  Class<Bundle, Object>(L, "AssetBundle")
      .Method("Contains", [](const Bundle& b, const std::string& name) { return b.Contains(name); })
      .Method("GetAllAssetNames", [](const Bundle& b) {
        // The names are copied in entry order, so changing the returned list leaves the bundle
        // untouched; no entries give an empty list.
        std::vector<std::string> names;
        for (const BundleEntry& e : b.entries()) names.push_back(e.name);
        return names;
      });
}

}  // namespace lt::bind
