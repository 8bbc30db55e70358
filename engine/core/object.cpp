/*
 * Numbers objects as they are created and destroys them, at once or through the installed hook.
 */
#include "engine/core/object.h"

namespace lt {

namespace {
int g_next_instance_id = 1;
void (*g_defer)(Object*) = nullptr;
}  // namespace

void SetDeferredDestroyHook(void (*hook)(Object*)) { g_defer = hook; }

Object::Object() : instance_id_(g_next_instance_id++) {}
Object::~Object() = default;

void DestroyImmediate(Object* obj) {
  if (!obj || !obj->alive_) return;
  Handle<Object> keep(obj);  // the teardown may drop the last owner's handle
  // Cleared before the callback, so a nested DestroyImmediate on this object returns at the guard
  // above.
  obj->alive_ = false;
  obj->OnObjectDestroyed();
}

void Destroy(Object* obj) {
  if (!obj || !obj->alive()) return;
  if (g_defer)
    g_defer(obj);
  else
    DestroyImmediate(obj);
}

}  // namespace lt
