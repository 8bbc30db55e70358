// The render types, registered in base-before-derived order.
#include "engine/render/render_types.h"

#include "engine/assets/template.h"

namespace lt {

namespace {
template <class C, class A>
void Slot(const char* field, A* (C::*get)() const, void (C::*set)(Handle<A>)) {
  AddAssetSlot(C::StaticType, {field, A::StaticType,
                               [get](const Component& c) { return Handle<Asset>((static_cast<const C&>(c).*get)()); },
                               [set](Component& c, Handle<Asset> a) {
                                 (static_cast<C&>(c).*set)(Handle<A>(static_cast<A*>(a.get())));
                               }});
}
}  // namespace

void RegisterRenderTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterAssetTypes();
  TypeBuilder<Mesh>("Mesh", Asset::StaticType);
  TypeBuilder<MeshFilter>("MeshFilter", Component::StaticType).Factory();
  Slot("sharedMesh", &MeshFilter::sharedMesh, &MeshFilter::set_sharedMesh);
}

}  // namespace lt
