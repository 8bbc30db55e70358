// Object: the root of every engine object (scene objects, components, assets).
//
// Lifetime has two separate facts:
//   * alive  - false once Destroy has taken effect; never becomes true again.
//   * memory - intrusively reference counted by Handle<T>; freed when the last handle goes.
// A Handle that outlives the object's destruction therefore stays a valid pointer but reads
// as false, so "the object no longer exists" is one test everywhere, including for objects
// that Lua still holds. Reference counts are touched only on the frame thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace lt {

struct TypeInfo;

class Object {
 public:
  Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object();

  const std::string& name() const { return name_; }
  void set_name(std::string n) { name_ = std::move(n); }
  int instance_id() const { return instance_id_; }
  bool alive() const { return alive_; }

  // The registered type of this object (type registry); nullptr for unregistered types.
  virtual const TypeInfo* type_info() const { return nullptr; }

  void retain() { ++refs_; }
  void release() {
    if (--refs_ == 0) delete this;
  }
  int ref_count() const { return refs_; }

 protected:
  // Marks the object dead. Subclasses override to tear down what they own, then call this.
  virtual void OnObjectDestroyed() {}
  friend void DestroyImmediate(Object* obj);
  friend class World;

 private:
  std::string name_;
  int instance_id_;
  int refs_ = 0;
  bool alive_ = true;
};

// Destroys at once: the object reads as dead from here on.
void DestroyImmediate(Object* obj);
// Destroys at the end of the current frame (the world's end-of-frame step); at once when no
// world is running.
void Destroy(Object* obj);
// Installed by the World: where Destroy queues objects.
void SetDeferredDestroyHook(void (*hook)(Object*));

template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(T* p) : p_(p) {  // NOLINT: implicit by design, like a smart pointer
    if (p_) p_->retain();
  }
  Handle(const Handle& o) : Handle(o.p_) {}
  Handle(Handle&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U>
  Handle(const Handle<U>& o) : Handle(static_cast<T*>(o.raw())) {}
  ~Handle() {
    if (p_) p_->release();
  }
  Handle& operator=(Handle o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }

  // False when empty or when the object has been destroyed.
  explicit operator bool() const { return p_ && p_->alive(); }
  // The live object or nullptr.
  T* get() const { return (p_ && p_->alive()) ? p_ : nullptr; }
  // The pointer even when destroyed (for identity and for reading a dead object's name).
  T* raw() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  bool operator==(const Handle& o) const { return p_ == o.p_; }
  bool operator==(const T* o) const { return p_ == o; }
  void reset() { *this = Handle(); }

 private:
  T* p_ = nullptr;
};

template <class T, class... Args>
Handle<T> MakeObject(Args&&... args) {
  return Handle<T>(new T(std::forward<Args>(args)...));
}

}  // namespace lt
