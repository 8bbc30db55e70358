/*
 * Writes the object tree as JSON and can put it into a file. WriteSceneJson walks each root depth
 * first with an explicit stack of frames: ObjectHead opens an object and popping its frame closes
 * it, so the nesting of the output follows the stack. Field values come from the getters in the
 * type information, with Str, Num and Vec doing the formatting. The signal handler only raises a
 * flag, which TakeSceneDumpRequest reads and clears, so the dump itself is left to whoever polls
 * for it.
 */
#include "app/dump_scene.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <vector>

#include <unistd.h>

#include "engine/core/time.h"
#include "engine/core/type_registry.h"
#include "engine/math/matrix.h"
#include "engine/scene/component.h"
#include "engine/scene/game_object.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"

namespace lt::app {
namespace {

// The handler can interrupt the program at nearly any point, so it does nothing but set this flag,
// whose type is one a signal handler may portably write.
volatile std::sig_atomic_t g_dump_requested = 0;
void OnDumpSignal(int) { g_dump_requested = 1; }

// The length of the UTF-8 sequence starting at s[i], or 0 when it is not a valid one.
size_t Utf8Length(const std::string& s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  size_t n;
  uint32_t cp;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0)
    n = 2, cp = c & 0x1F;
  else if ((c & 0xF0) == 0xE0)
    n = 3, cp = c & 0x0F;
  else if ((c & 0xF8) == 0xF0)
    n = 4, cp = c & 0x07;
  else
    return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
  static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  // kMin is indexed by length. C3 A9 gives (3 << 6) | 0x29 = 0xE9, which is at least 0x80 and
  // passes as two bytes; C0 80 gives 0, which one byte could hold, and is refused.
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

void Str(std::ostream& o, const std::string& s) {
  o << '"';
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      o << '\\' << s[i++];
    } else if (c == '\n') {
      o << "\\n", ++i;
    } else if (c == '\t') {
      o << "\\t", ++i;
    } else if (c == '\r') {
      o << "\\r", ++i;
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      o << buf, ++i;
    } else if (size_t n = Utf8Length(s, i)) {
      o.write(s.data() + i, static_cast<std::streamsize>(n));
      i += n;
    } else {
      // Only one byte is consumed, so decoding can pick up again at the next: ED A0 80, an encoded
      // surrogate, gives three replacement characters.
      o << "\\ufffd", ++i;
    }
  }
  o << '"';
}

// Nine significant digits are enough to read a float back exactly, and 17 a double; 17 on a float
// would only add noise, such as 0.10000000149011612 for 0.1f.
void Num(std::ostream& o, double v, bool single) {
  if (!std::isfinite(v)) {
    o << "null";
    return;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, single ? "%.9g" : "%.17g", v);
  o << buf;
}

void Vec(std::ostream& o, std::initializer_list<float> v) {
  o << '[';
  bool first = true;
  for (float f : v) {
    if (!first) o << ", ";
    first = false;
    Num(o, f, true);
  }
  o << ']';
}

// A type added to FieldValue needs a branch here: without one the code still compiles but writes
// nothing after the field's name.
void Value(std::ostream& o, const FieldValue& v) {
  std::visit(
      [&o](const auto& x) {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, std::monostate>)
          o << "null";
        else if constexpr (std::is_same_v<X, bool>)
          o << (x ? "true" : "false");
        else if constexpr (std::is_same_v<X, int64_t>)
          o << x;
        else if constexpr (std::is_same_v<X, double>)
          Num(o, x, false);
        else if constexpr (std::is_same_v<X, std::string>)
          Str(o, x);
        else if constexpr (std::is_same_v<X, Vector2>)
          Vec(o, {x.x, x.y});
        else if constexpr (std::is_same_v<X, Vector3>)
          Vec(o, {x.x, x.y, x.z});
        else if constexpr (std::is_same_v<X, Color>)
          Vec(o, {x.r, x.g, x.b, x.a});
        else if constexpr (std::is_same_v<X, Vector4>)
          Vec(o, {x.x, x.y, x.z, x.w});
        else if constexpr (std::is_same_v<X, Quaternion>)
          Vec(o, {x.x, x.y, x.z, x.w});
        else if constexpr (std::is_same_v<X, ObjectRef>) {
          // A reference shows the name of the object it points to.
          if (const Object* r = x.object.get())
            Str(o, r->name());
          else
            o << "null";
        }
      },
      v);
}

// The type's fields, the base's first, as scripts see them on the component.
void Fields(std::ostream& o, const Component& c, const TypeInfo* type) {
  std::vector<const TypeInfo*> chain;
  for (const TypeInfo* t = type; t; t = t->base) chain.push_back(t);
  o << '{';
  bool first = true;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    for (const FieldInfo& f : (*it)->fields) {
      if (!f.get) continue;
      if (!first) o << ", ";
      first = false;
      Str(o, f.name);
      o << ": ";
      try {
        // The getter finishes before Value writes anything, so if it throws, the null lands
        // exactly where the value would have been.
        Value(o, f.get(c));
      } catch (const std::exception&) {
        o << "null";  // a getter that cannot answer for this object
      }
    }
  }
  o << '}';
}

void Components(std::ostream& o, const GameObject& go) {
  o << "\"components\": [";
  bool first = true;
  for (const auto& h : go.components()) {
    const Component* c = h.get();
    if (!c) continue;
    if (!first) o << ", ";
    first = false;
    const TypeInfo* type = c->type_info();
    o << "{\"type\": ";
    Str(o, type ? type->name : std::string("(unregistered)"));
    o << ", \"fields\": ";
    if (type)
      Fields(o, *c, type);
    else
      o << "{}";
    o << '}';
  }
  o << ']';
}

// One open object on the walk; `next` lets the walk resume among its children once a child's
// subtree has been written.
struct Frame {
  Transform* t;
  Matrix4x4 world;  // this object's local-to-world matrix
  bool active;      // active in hierarchy
  size_t next = 0;  // next child to visit
};

// Leaves the JSON open inside the children array; WriteSceneJson writes the closing `]}` when the
// object's frame is popped. The position needs only the parent's matrix, as an object's own
// rotation and scale do not move its origin: local (1, 0, 0) under an unrotated, unscaled parent
// at (10, 0, 0) gives (11, 0, 0).
void ObjectHead(std::ostream& o, GameObject& go, const Matrix4x4& parentWorld, bool active) {
  Transform* t = go.transform();
  o << "{\"name\": ";
  Str(o, go.name());
  o << ", \"id\": " << go.instance_id() << ", \"tag\": ";
  Str(o, go.tag());
  o << ", \"layer\": " << go.layer() << ", \"activeSelf\": " << (go.activeSelf() ? "true" : "false")
    << ", \"activeInHierarchy\": " << (active ? "true" : "false") << ", \"position\": ";
  const Vector3 p = t ? parentWorld.MultiplyPoint3x4(t->localPosition()) : Vector3{};
  Vec(o, {p.x, p.y, p.z});
  o << ", ";
  Components(o, go);
  o << ", \"children\": [";
}

}  // namespace

void WriteSceneJson(std::ostream& o) {
  o << "{\"frame\": " << (World::Exists() ? Time::frameCount() : 0) << ", \"scene\": ";
  Str(o, World::Exists() ? World::Current().sceneName() : std::string());
  o << ", \"objects\": [";
  if (World::Exists()) {
    std::vector<Frame> stack;
    bool firstRoot = true;
    for (const auto& root : World::Current().roots()) {
      GameObject* go = root.get();
      if (!go || !go->transform()) continue;
      if (!firstRoot) o << ", ";
      firstRoot = false;
      Transform* t = go->transform();
      const Matrix4x4 identity = Matrix4x4::identity();
      ObjectHead(o, *go, identity, go->activeSelf());
      stack.push_back({t, Matrix4x4::TRS(t->localPosition(), t->localRotation(), t->localScale()), go->activeSelf()});
      while (!stack.empty()) {
        Frame& f = stack.back();
        const auto& kids = f.t->children();
        // Skip children that are gone (destroyed at the end of this frame but still listed).
        while (f.next < kids.size() && (!kids[f.next] || !kids[f.next]->gameObject() || !kids[f.next]->alive()))
          ++f.next;
        if (f.next >= kids.size()) {
          o << "]}";
          stack.pop_back();
          continue;
        }
        Transform* c = kids[f.next];
        if (f.next > 0) o << ", ";
        ++f.next;
        GameObject* cg = c->gameObject();
        const bool active = f.active && cg->activeSelf();
        // The matrix and the object's head both need f, so they come before the push, which may
        // reallocate the vector.
        const Matrix4x4 world = f.world * Matrix4x4::TRS(c->localPosition(), c->localRotation(), c->localScale());
        ObjectHead(o, *cg, f.world, active);
        stack.push_back({c, world, active});  // f is not used after this point
      }
    }
  }
  o << "]}\n";
}

bool DumpSceneToFile(const std::string& path, std::string& error) {
  // The process id keeps two processes that dump to the same path from sharing a temporary file,
  // and staying in the same folder lets the rename replace the target in one step.
  const std::string aside = path + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(aside, std::ios::binary | std::ios::trunc);
    if (!out) {
      error = "cannot write " + aside;
      return false;
    }
    WriteSceneJson(out);
    // Pushes out the buffered bytes now, so that a full disk shows in the test below and not in
    // the destructor, which reports nothing.
    out.flush();
    if (!out) {
      error = "cannot write " + aside;
      std::remove(aside.c_str());
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(aside, path, ec);
  if (ec) {
    error = "cannot replace " + path + ": " + ec.message();
    std::remove(aside.c_str());
    return false;
  }
  return true;
}

void InstallSceneDumpSignal() {
  struct sigaction sa {};
  sa.sa_handler = OnDumpSignal;
  sigemptyset(&sa.sa_mask);
  // Many system calls interrupted by the signal are then resumed instead of failing with EINTR.
  sa.sa_flags = SA_RESTART;
  sigaction(SIGUSR1, &sa, nullptr);
}

bool TakeSceneDumpRequest() {
  if (!g_dump_requested) return false;
  // Cleared before the caller dumps, so a signal that comes during the dump asks for another;
  // several before this call count as one.
  g_dump_requested = 0;
  return true;
}

}  // namespace lt::app
