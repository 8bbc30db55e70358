// The script API of the boot object: the state that loaders and screens read (late unpacking,
// the hand-over) and its tips.
#include "bind/class_builder.h"
#include "host/boot/bootstrap.h"
#include "host/boot/register_boot.h"

namespace lt {

void BindBootstrap(lua_State* L) {
  bind::Class<Bootstrap, Behaviour>(L, "Bootstrap")
      .Property("loading_over", [](const Bootstrap& b) { return b.loading_over; })
      .Property("isLateZipping", [](const Bootstrap& b) { return b.isLateZipping; })
      .Method("GetCurUnZipFileOrder", &Bootstrap::GetCurUnZipFileOrder)
      .Method("GetUnZipFileOrderSize", &Bootstrap::GetUnZipFileOrderSize)
      .Method("SkipLateUnzipFile", &Bootstrap::SkipLateUnzipFile)
      .Method("Tips", &Bootstrap::Tips);
}

}  // namespace lt
