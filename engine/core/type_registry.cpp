/*
 * Keeps one process-wide table of type descriptions and converts field values to the C++ types
 * that fields store. Registration puts a TypeInfo in the table under its name and links it to its
 * base. Field searches and reference clearing walk that base link, so a derived type lists only
 * its own fields. The setters built by TypeBuilder go through the FieldAs functions, which return
 * a converted value or throw by way of Wrong.
 */
#include "engine/core/type_registry.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace lt {

// The search starts at the most derived type, so a field declared there hides a base field of the
// same name.
const FieldInfo* TypeInfo::FindField(const std::string& field) const {
  for (const TypeInfo* t = this; t; t = t->base)
    for (const FieldInfo& f : t->fields)
      if (f.name == field) return &f;
  return nullptr;
}

TypeRegistry& TypeRegistry::Get() {
  static TypeRegistry registry;
  return registry;
}

TypeInfo& TypeRegistry::Add(std::string name, const TypeInfo* base) {
  // The name is copied in as the key rather than moved, because the error message and the move
  // below still need it.
  auto [it, inserted] = types_.try_emplace(name, nullptr);
  if (!inserted) throw std::logic_error("type registered twice: " + name);
  // Each TypeInfo is allocated on its own, so its address holds while the map grows; base links
  // and StaticType rely on that.
  it->second = std::make_unique<TypeInfo>();
  it->second->name = std::move(name);
  it->second->base = base;
  return *it->second;
}

const TypeInfo* TypeRegistry::Find(const std::string& name) const {
  auto it = types_.find(name);
  return it == types_.end() ? nullptr : it->second.get();
}

// The order is by name, not by registration, so a derived type can come before its base.
std::vector<const TypeInfo*> TypeRegistry::All() const {
  std::vector<const TypeInfo*> out;
  for (auto& [n, t] : types_) out.push_back(t.get());
  return out;
}

namespace {
[[noreturn]] void Wrong(const std::string& field, const char* want) {
  throw std::invalid_argument("field '" + field + "' expects " + want);
}
}  // namespace

bool FieldAsBool(const FieldValue& v, const std::string& field) {
  if (auto* b = std::get_if<bool>(&v)) return *b;
  Wrong(field, "a boolean");
}
// A double is cut toward zero, so 2.9 gives 2 and -2.9 gives -2. A bool is refused, since the
// variant is matched by its exact alternative.
int64_t FieldAsInt(const FieldValue& v, const std::string& field) {
  if (auto* i = std::get_if<int64_t>(&v)) return *i;
  if (auto* d = std::get_if<double>(&v)) return static_cast<int64_t>(*d);
  Wrong(field, "an integer");
}
double FieldAsFloat(const FieldValue& v, const std::string& field) {
  if (auto* d = std::get_if<double>(&v)) return *d;
  if (auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
  Wrong(field, "a number");
}
std::string FieldAsString(const FieldValue& v, const std::string& field) {
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  Wrong(field, "a string");
}
Vector2 FieldAsVector2(const FieldValue& v, const std::string& field) {
  if (auto* x = std::get_if<Vector2>(&v)) return *x;
  Wrong(field, "a Vector2");
}
Vector3 FieldAsVector3(const FieldValue& v, const std::string& field) {
  if (auto* x = std::get_if<Vector3>(&v)) return *x;
  Wrong(field, "a Vector3");
}
Color FieldAsColor(const FieldValue& v, const std::string& field) {
  if (auto* x = std::get_if<Color>(&v)) return *x;
  Wrong(field, "a Color");
}
Vector4 FieldAsVector4(const FieldValue& v, const std::string& field) {
  if (auto* x = std::get_if<Vector4>(&v)) return *x;
  Wrong(field, "a Vector4");
}
Quaternion FieldAsQuaternion(const FieldValue& v, const std::string& field) {
  if (auto* x = std::get_if<Quaternion>(&v)) return *x;
  Wrong(field, "a Quaternion");
}
Object* FieldAsObject(const FieldValue& v, const std::string& field, const ReferenceInfo& ref) {
  const std::string want = "a " + (ref.type_name ? ref.type_name() : std::string("object"));
  // None can arrive as an empty variant or as an ObjectRef holding null; both give null, and the
  // second skips the accepts test below.
  if (std::holds_alternative<std::monostate>(v)) return nullptr;
  auto* r = std::get_if<ObjectRef>(&v);
  if (!r) Wrong(field, want.c_str());
  Object* o = r->object.raw();
  if (o && ref.accepts && !ref.accepts(o)) Wrong(field, want.c_str());
  return o;
}

void ClearReferenceFields(Object& o) {
  for (const TypeInfo* t = o.type_info(); t; t = t->base)
    for (const FieldInfo& f : t->fields) {
      if (f.kind != FieldKind::Reference || !f.set) continue;
      try {
        // Going through the setter means a Property's own accessor runs, so its side effects
        // happen here too.
        f.set(o, ObjectRef{});
      } catch (const std::exception&) {
        // An accessor that refuses to be emptied keeps its value; nothing else depends on it.
      }
    }
}

std::string ShortTypeName(const std::type_info& t) {
  int status = 0;
  // __cxa_demangle returns a malloc'd buffer, hence std::free as the deleter. If it fails, the
  // mangled name is used instead.
  std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(t.name(), nullptr, nullptr, &status), std::free);
  std::string n = status == 0 && d ? d.get() : t.name();
  size_t colon = n.rfind("::");
  // For "lt::GameObject" the last "::" is at index 2, so the result starts at index 4.
  return colon == std::string::npos ? n : n.substr(colon + 2);
}

}  // namespace lt
