// Template decoding, resolution against the type registry, and the build of clone trees.
#include "engine/assets/template.h"

#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

#include "engine/assets/json_reader.h"
#include "engine/core/log.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"

namespace lt {

// ---- asset slots ----

namespace {
// The map is made on the first call, so slots can be added from static initialisers in whatever
// order they run. The slots are held by unique_ptr so that their addresses survive growth of the
// vector: FindAssetSlot and AllSlots hand out raw pointers to them.
std::map<const TypeInfo*, std::vector<std::unique_ptr<AssetSlot>>>& Slots() {
  static std::map<const TypeInfo*, std::vector<std::unique_ptr<AssetSlot>>> slots;
  return slots;
}
}  // namespace

void AddAssetSlot(const TypeInfo* componentType, AssetSlot slot) {
  auto& list = Slots()[componentType];
  // Only the slots of this very type are compared. A derived type may declare a slot with the name
  // of a base's slot, and FindAssetSlot then finds the derived one first.
  for (const auto& s : list)
    if (s->field == slot.field) throw std::logic_error("asset slot declared twice: " + slot.field);
  list.push_back(std::make_unique<AssetSlot>(std::move(slot)));
}

const AssetSlot* FindAssetSlot(const TypeInfo* componentType, std::string_view field) {
  // Climbs from the type itself to its bases, so the nearest declaration of a field wins.
  for (const TypeInfo* t = componentType; t; t = t->base) {
    auto it = Slots().find(t);
    if (it == Slots().end()) continue;
    for (const auto& s : it->second)
      if (s->field == field) return s.get();
  }
  return nullptr;
}

namespace {

// Collects the slots of the type and its bases, base first: for C derived from B derived from A
// the order is A, B, C. A slot redeclared in a derived type is listed twice, and the derived one
// comes later, so its value is set last.
std::vector<const AssetSlot*> AllSlots(const TypeInfo* type) {
  std::vector<const TypeInfo*> chain;
  for (const TypeInfo* t = type; t; t = t->base) chain.insert(chain.begin(), t);
  std::vector<const AssetSlot*> out;
  for (const TypeInfo* t : chain) {
    auto it = Slots().find(t);
    if (it != Slots().end())
      for (const auto& s : it->second) out.push_back(s.get());
  }
  return out;
}

// Same order as AllSlots. The result points into the `fields` of the type infos, so it holds only
// as long as those lists are left unchanged.
std::vector<const FieldInfo*> AllFields(const TypeInfo* type) {
  std::vector<const TypeInfo*> chain;
  for (const TypeInfo* t = type; t; t = t->base) chain.insert(chain.begin(), t);
  std::vector<const FieldInfo*> out;
  for (const TypeInfo* t : chain)
    for (const FieldInfo& f : t->fields) out.push_back(&f);
  return out;
}

// ---- decoding ----

TemplateValue ReadValue(const detail::JsonReader& r, const std::string& field, const nlohmann::json& v) {
  // The integer test has to come before the general number test, because is_number() is true for
  // integers too and would turn each of them into a Float.
  TemplateValue out;
  if (v.is_boolean()) {
    out.kind = TemplateValue::Kind::Bool;
    out.b = v.get<bool>();
  } else if (v.is_number_integer()) {
    if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
      r.Fail(field, "integer out of range");
    out.kind = TemplateValue::Kind::Int;
    out.i = v.get<int64_t>();
    // Kept as a double as well, so that Convert can serve a Float field from `d` whether the file
    // said 3 or 3.0.
    out.d = static_cast<double>(out.i);
  } else if (v.is_number()) {
    out.kind = TemplateValue::Kind::Float;
    out.d = v.get<double>();
    if (!std::isfinite(out.d)) r.Fail(field, "expects a finite number");
  } else if (v.is_string()) {
    out.kind = TemplateValue::Kind::String;
    out.s = v.get<std::string>();
  } else if (v.is_array() && v.size() >= 2 && v.size() <= 4) {
    out.kind = TemplateValue::Kind::Numbers;
    for (const nlohmann::json& e : v) {
      if (!e.is_number() || !std::isfinite(e.get<double>())) r.Fail(field, "expects an array of 2 to 4 numbers");
      out.numbers.push_back(e.get<double>());
    }
  } else {
    r.Fail(field, std::string("a field value is a boolean, number, string or array of 2 to 4 numbers, not ") +
                      detail::JsonKindName(v));
  }
  return out;
}

// Counts the objects of one whole document. It is passed by reference through the recursion, and
// DecodeScene shares one among its roots, so the limit applies to their sum.
struct DecodeState {
  size_t nodes = 0;
};

// Reads one object and, by recursion, its children. The caller passes depth 1 for a root. Both
// limits are tested before anything else is read, which bounds the recursion here and later in
// Resolve, which recurses over the same nodes.
TemplateNode ReadNode(const detail::JsonReader& r, int depth, DecodeState& st) {
  if (depth > kMaxTemplateDepth) r.Fail("", "objects nested deeper than " + std::to_string(kMaxTemplateDepth));
  if (++st.nodes > kMaxTemplateNodes) r.Fail("", "more than " + std::to_string(kMaxTemplateNodes) + " objects");
  r.OnlyKeys({"name", "tag", "layer", "active", "transform", "components", "children"});
  TemplateNode n;
  n.name = r.String("name");
  n.tag = r.String("tag", "Untagged");
  int64_t layer = r.Integer("layer", 0);
  // Tested while still 64 bits wide: narrowing first could turn 4294967296 into layer 0.
  if (layer < 0 || layer > 31) r.Fail("layer", "out of range 0..31");
  n.layer = static_cast<int>(layer);
  n.active = r.Bool("active", true);
  if (r.Has("transform")) {
    detail::JsonReader t = r.Object("transform");
    t.OnlyKeys({"position", "rotation", "euler", "scale"});
    // Numbers writes three floats starting at x, so this relies on x, y and z lying next to each
    // other in that order. A member that is absent leaves the value TemplateNode starts with.
    if (t.Has("position")) t.Numbers("position", &n.position.x, 3);
    if (t.Has("scale")) t.Numbers("scale", &n.scale.x, 3);
    if (t.Has("rotation") && t.Has("euler")) t.Fail("", "give either \"rotation\" or \"euler\", not both");
    if (t.Has("rotation")) {
      float q[4];
      t.Numbers("rotation", q, 4);
      Quaternion rot(q[0], q[1], q[2], q[3]);
      // normalized() needs a length to divide by. Any other length is accepted and scaled, so [0,
      // 0, 0, 2] becomes [0, 0, 0, 1].
      if (std::sqrt(Quaternion::Dot(rot, rot)) < 1e-6f) t.Fail("rotation", "a zero quaternion is no rotation");
      n.rotation = rot.normalized();
    }
    if (t.Has("euler")) {
      Vector3 e;
      t.Numbers("euler", &e.x, 3);
      n.rotation = Quaternion::Euler(e);
    }
  }
  const nlohmann::json& comps = r.Array("components");
  for (size_t i = 0; i < comps.size(); ++i) {
    detail::JsonReader c = r.Element(comps, "components", i);
    c.OnlyKeys({"type", "fields", "assets"});
    TemplateComponent tc;
    tc.type = c.String("type");
    if (c.Has("fields")) {
      detail::JsonReader f = c.Object("fields");
      // The reader `f` goes along so that a bad value is reported with its full path, such as
      // "root.components[0].fields.speed".
      for (auto it = f.value().begin(); it != f.value().end(); ++it)
        tc.fields.emplace_back(it.key(), ReadValue(f, it.key(), it.value()));
    }
    if (c.Has("assets")) {
      detail::JsonReader a = c.Object("assets");
      for (auto it = a.value().begin(); it != a.value().end(); ++it)
        tc.assets.emplace_back(it.key(), a.String(it.key().c_str()));
    }
    n.components.push_back(std::move(tc));
  }
  const nlohmann::json& kids = r.Array("children");
  // The children are read one level deeper but add to the same count in `st`.
  for (size_t i = 0; i < kids.size(); ++i)
    n.children.push_back(ReadNode(r.Element(kids, "children", i), depth + 1, st));
  return n;
}

}  // namespace

Handle<Template> Template::Decode(std::string_view json, std::string name) {
  nlohmann::json doc = detail::ParseJson(json, name);
  // The reader takes its own copy of `name`, and `name` is moved into the template only after the
  // last read. `doc` must stay alive until then, since the readers refer into it.
  detail::JsonReader root(doc, name, "");
  root.OnlyKeys({"root"});
  DecodeState st;
  Handle<Template> t = MakeObject<Template>();
  t->roots_.push_back(ReadNode(root.Object("root"), 1, st));
  t->set_name(std::move(name));
  return t;
}

Handle<Template> Template::DecodeScene(std::string_view json, std::string name) {
  nlohmann::json doc = detail::ParseJson(json, name);
  detail::JsonReader root(doc, name, "");
  root.OnlyKeys({"roots"});
  // Array() treats a missing member as empty, so without this test a file lacking "roots" would
  // load as an empty scene. An explicit empty array is accepted.
  if (!root.Has("roots")) root.Fail("roots", "missing");
  DecodeState st;
  Handle<Template> t = MakeObject<Template>();
  t->is_scene_ = true;
  const nlohmann::json& roots = root.Array("roots");
  for (size_t i = 0; i < roots.size(); ++i) t->roots_.push_back(ReadNode(root.Element(roots, "roots", i), 1, st));
  t->set_name(std::move(name));
  return t;
}

// Takes the last part of the asset name without its final extension: "levels/intro.v2.json" gives
// "intro.v2". The folders go first, so a dot in a folder name does no harm, and a leading dot is
// kept, so ".test" stays ".test".
std::string Template::sceneName() const {
  std::string n = name();
  size_t slash = n.find_last_of('/');
  if (slash != std::string::npos) n.erase(0, slash + 1);
  size_t dot = n.find_last_of('.');
  if (dot != std::string::npos && dot > 0) n.erase(dot);
  return n;
}

// ---- resolution ----

namespace {

struct PlanNode;

// Where a reference field points inside the tree being built: the node's object (kGameObject),
// its Transform (kTransform) or its component at that index of the node's components. A null
// node is the tree's root (whose plan may still move when the tree is handed back).
struct RefTarget {
  // Both are negative so that they cannot clash with a component index; SetReferences takes 0 and
  // above as an index.
  static constexpr int kGameObject = -1, kTransform = -2;
  const PlanNode* node = nullptr;
  int component = kGameObject;
};

// What one component will be given. Fill creates it and sets `fields` and `assets` at once, while
// `refs` wait for SetReferences, because their targets may not be built yet. By the time a plan is
// built `paths` is empty.
struct PlanComponent {
  const TypeInfo* type = nullptr;
  std::vector<std::pair<const FieldInfo*, FieldValue>> fields;
  std::vector<std::pair<const AssetSlot*, Handle<Asset>>> assets;
  // References into the tree, set once every object of it exists.
  std::vector<std::pair<const FieldInfo*, RefTarget>> refs;
  // Template references by path from the root, until Link turns them into refs.
  std::vector<std::pair<const FieldInfo*, std::string>> paths;
};

// A node of the tree to build. A clone of a live hierarchy can be as deep as the hierarchy
// (a chain of 100 000 objects), so the tree is filled, built and freed without recursion, and
// a cloned node keeps a pointer to its parent instead of its whole path (which would make the
// paths of a chain quadratic in memory): PathOf builds the path for an error message.
struct PlanNode {
  std::string name, tag, path;  // path: set by template resolution (shallow); else see parent
  // Set only by FromLive. It stays valid because the child vectors are sized once and the root
  // plan is not moved after it is filled.
  const PlanNode* parent = nullptr;
  int layer = 0;
  bool active = true;
  Vector3 position, scale;
  Quaternion rotation;
  std::vector<PlanComponent> components;
  std::vector<PlanNode> children;

  PlanNode() = default;
  // Moving a node hands over the buffer of `children`, so the addresses of its descendants do not
  // change; only the node's own address does. The pointers in RefTarget depend on this.
  PlanNode(PlanNode&&) noexcept = default;
  PlanNode& operator=(PlanNode&&) noexcept = default;
  ~PlanNode() {
    // The default destructor would nest one call per level.
    std::vector<PlanNode> doomed = std::move(children);
    while (!doomed.empty()) {
      // Each node gives its children to the list before it dies, so its own destructor finds none
      // and returns at once. The stack depth therefore does not grow with the depth of the tree.
      PlanNode n = std::move(doomed.back());
      doomed.pop_back();
      for (PlanNode& c : n.children) doomed.push_back(std::move(c));
      n.children.clear();
    }
  }
};

// Gives the path of a node for messages. A node resolved from a template has it stored; for a
// cloned node the names are gathered by climbing the parents, stopping early at an ancestor with a
// stored path.
std::string PathOf(const PlanNode& n) {
  if (!n.path.empty() || !n.parent) return n.path.empty() ? n.name : n.path;
  std::vector<const std::string*> names;
  for (const PlanNode* p = &n; p; p = p->parent) {
    if (!p->path.empty()) {
      names.push_back(&p->path);
      break;
    }
    names.push_back(&p->name);
  }
  std::string out;
  // The names were gathered from the node upwards, so they are joined from the back: Hand, Arm,
  // Body gives "Body/Arm/Hand". The test `i-- > 0` lets the unsigned index count down to 0 without
  // wrapping.
  for (size_t i = names.size(); i-- > 0;) {
    out += *names[i];
    if (i > 0) out += '/';
  }
  return out;
}

// Holds references, so both strings must outlive it. That is why callers keep a computed path in a
// named variable.
struct Where {
  const std::string& asset;
  const std::string& path;
  [[noreturn]] void Fail(const std::string& what) const {
    detail::ThrowAsset(asset, "object \"" + path + "\": " + what);
  }
};

const char* KindName(FieldKind k) {
  switch (k) {
    case FieldKind::Bool:
      return "a boolean";
    case FieldKind::Int:
      return "an integer";
    case FieldKind::Float:
      return "a number";
    case FieldKind::String:
      return "a string";
    case FieldKind::Vector2:
      return "a Vector2 [x, y]";
    case FieldKind::Vector3:
      return "a Vector3 [x, y, z]";
    case FieldKind::Color:
      return "a Color [r, g, b] or [r, g, b, a]";
    case FieldKind::Vector4:
      return "a Vector4 [x, y, z, w]";
    case FieldKind::Quaternion:
      return "a Quaternion [x, y, z, w]";
    case FieldKind::Reference:
      return "the path of an object in the template";
  }
  return "a value";
}

// The wording completes "expects ..., got ...". A Float reaches the message for an integer field
// when it has a fraction, such as 2.5; Convert accepts 2.0 there.
const char* ValueName(const TemplateValue& v) {
  switch (v.kind) {
    case TemplateValue::Kind::Bool:
      return "a boolean";
    case TemplateValue::Kind::Int:
      return "an integer";
    case TemplateValue::Kind::Float:
      return "a number with a fraction";
    case TemplateValue::Kind::String:
      return "a string";
    case TemplateValue::Kind::Numbers:
      return v.numbers.size() == 2 ? "2 numbers" : v.numbers.size() == 3 ? "3 numbers" : "4 numbers";
  }
  return "a value";
}

// The value as the field's kind, or nothing when it is of another kind.
std::optional<FieldValue> Convert(const TemplateValue& v, FieldKind k) {
  using K = TemplateValue::Kind;
  const auto& n = v.numbers;
  switch (k) {
    case FieldKind::Bool:
      if (v.kind == K::Bool) return FieldValue(v.b);
      break;
    case FieldKind::Int:
      if (v.kind == K::Int) return FieldValue(v.i);
      // A whole number written as 3.0 or 1e3 is parsed as floating point but is still accepted for
      // an integer field, while 2.5 is not. The bound lies just under 2^53, about 9.007e15, below
      // which a double holds whole numbers exactly and the cast cannot overflow.
      if (v.kind == K::Float && v.d == std::floor(v.d) && std::fabs(v.d) < 9e15)
        return FieldValue(static_cast<int64_t>(v.d));
      break;
    case FieldKind::Float:
      if (v.kind == K::Int || v.kind == K::Float) return FieldValue(v.d);
      break;
    case FieldKind::String:
      if (v.kind == K::String) return FieldValue(v.s);
      break;
    case FieldKind::Vector2:
      if (v.kind == K::Numbers && n.size() == 2)
        return FieldValue(Vector2(static_cast<float>(n[0]), static_cast<float>(n[1])));
      break;
    case FieldKind::Vector3:
      if (v.kind == K::Numbers && n.size() == 3)
        return FieldValue(Vector3(static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2])));
      break;
    case FieldKind::Color:
      // Three numbers are enough for a colour, which then gets alpha 1.
      if (v.kind == K::Numbers && n.size() >= 3)
        return FieldValue(Color(static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2]),
                                n.size() == 4 ? static_cast<float>(n[3]) : 1.0f));
      break;
    case FieldKind::Vector4:
      if (v.kind == K::Numbers && n.size() == 4)
        return FieldValue(Vector4(static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2]),
                                  static_cast<float>(n[3])));
      break;
    case FieldKind::Quaternion:
      // The four numbers are taken as they stand. Unlike the "rotation" of a transform they are
      // not normalised here.
      if (v.kind == K::Numbers && n.size() == 4)
        return FieldValue(Quaternion(static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2]),
                                     static_cast<float>(n[3])));
      break;
    case FieldKind::Reference:
      break;  // resolved against the template's objects (see References)
  }
  return std::nullopt;
}

std::string ReferenceKindName(const FieldInfo& f) {
  const TypeInfo* t = f.ref.type ? f.ref.type() : nullptr;
  if (t && Asset::StaticType && t->IsA(Asset::StaticType)) return "the name of a " + t->name;
  return "the path of an object in the template (a " +
         (f.ref.type_name ? f.ref.type_name() : std::string("GameObject")) + ")";
}

// Turns the template references of the tree under `root` (paths from the root: "" for the root
// itself, "Body/Hand" below it, the first child of each name) into targets inside the tree: the
// object, its Transform, or its first component of the referred type.
void Link(PlanNode& root, const std::string& asset);

// Finds the type of a component or throws, so the result is never null. Transform and types
// derived from it are refused because the object's own Transform is filled from the node, and a
// type without a factory is refused before any object is made.
const TypeInfo* CreatableType(const Where& w, const std::string& typeName) {
  const TypeInfo* type = TypeRegistry::Get().Find(typeName);
  if (!type) w.Fail("component \"" + typeName + "\": no component type of that name is registered");
  if (Transform::StaticType && type->IsA(Transform::StaticType))
    w.Fail("component \"" + typeName + "\": the Transform is given by the object's \"transform\" member");
  if (!type->factory)
    w.Fail("component \"" + typeName + "\": the type cannot be created (abstract or not a component)");
  return type;
}

// Turns a decoded node and its children into a plan by looking up types, fields and assets. It
// creates no scene objects, so a misspelt name is found while the world is still untouched.
PlanNode Resolve(const TemplateNode& n, const std::string& asset, const std::string& parentPath,
                 const AssetResolver& resolver) {
  PlanNode p;
  p.name = n.name;
  p.tag = n.tag;
  // The path for messages starts with the root's name, as in "Player/Body/Hand". The paths in
  // reference fields leave it out: Link looks up the same object as "Body/Hand".
  p.path = parentPath.empty() ? n.name : parentPath + "/" + n.name;
  p.layer = n.layer;
  p.active = n.active;
  p.position = n.position;
  p.rotation = n.rotation;
  p.scale = n.scale;
  Where w{asset, p.path};
  for (const TemplateComponent& tc : n.components) {
    PlanComponent pc;
    pc.type = CreatableType(w, tc.type);
    for (const auto& [field, value] : tc.fields) {
      const FieldInfo* f = pc.type->FindField(field);
      std::string where = "component \"" + tc.type + "\" field \"" + field + "\": ";
      if (!f) {
        w.Fail(where +
               (FindAssetSlot(pc.type, field) ? "an asset slot belongs under \"assets\"" : "no such serialised field"));
      }
      if (f->kind == FieldKind::Reference) {
        if (value.kind != TemplateValue::Kind::String)
          w.Fail(where + "expects " + ReferenceKindName(*f) + ", got " + ValueName(value));
        const TypeInfo* refType = f->ref.type ? f->ref.type() : nullptr;
        // The two sorts of reference part here. An asset is fetched through the resolver now and
        // becomes a plain field value. An object of the template is kept as a path, because the
        // rest of the tree has not been planned yet.
        if (refType && Asset::StaticType && refType->IsA(Asset::StaticType)) {
          if (!resolver) w.Fail(where + "refers to \"" + value.s + "\" but no asset source was given");
          Handle<Asset> a = resolver(value.s, refType);
          if (!a) w.Fail(where + "no " + refType->name + " named \"" + value.s + "\"");
          // A reference type that offers no `accepts` test is treated as refusing the asset.
          if (!f->ref.accepts || !f->ref.accepts(a.raw()))
            w.Fail(where + "\"" + value.s + "\" is not a " + refType->name);
          pc.fields.emplace_back(f, ObjectRef{Handle<Object>(a.raw())});
        } else {
          pc.paths.emplace_back(f, value.s);
        }
        continue;
      }
      std::optional<FieldValue> v = Convert(value, f->kind);
      if (!v) w.Fail(where + "expects " + KindName(f->kind) + ", got " + ValueName(value));
      pc.fields.emplace_back(f, std::move(*v));
    }
    for (const auto& [field, assetName] : tc.assets) {
      const AssetSlot* slot = FindAssetSlot(pc.type, field);
      std::string where = "component \"" + tc.type + "\" asset \"" + field + "\": ";
      if (!slot) w.Fail(where + "no such asset slot");
      if (!resolver) w.Fail(where + "refers to \"" + assetName + "\" but no asset source was given");
      Handle<Asset> a = resolver(assetName, slot->assetType);
      if (!a) w.Fail(where + "no " + slot->assetType->name + " named \"" + assetName + "\"");
      // The resolver comes from outside, so the type of what it returned is checked before the
      // slot's setter gets it.
      if (!a->type_info() || !a->type_info()->IsA(slot->assetType))
        w.Fail(where + "\"" + assetName + "\" is not a " + slot->assetType->name);
      pc.assets.emplace_back(slot, std::move(a));
    }
    p.components.push_back(std::move(pc));
  }
  for (const TemplateNode& c : n.children) p.children.push_back(Resolve(c, asset, p.path, resolver));
  if (parentPath.empty()) Link(p, asset);  // the whole tree is in place (only the root moves on)
  return p;
}

void Link(PlanNode& root, const std::string& asset) {
  // An explicit stack of nodes still to visit. The order does not matter here, since the plans are
  // all in place and a path may lead to any part of the tree.
  std::vector<PlanNode*> todo{&root};
  while (!todo.empty()) {
    PlanNode* n = todo.back();
    todo.pop_back();
    for (PlanComponent& pc : n->components) {
      for (const auto& [f, path] : pc.paths) {
        Where w{asset, n->path};
        const std::string where = "component \"" + pc.type->name + "\" field \"" + f->name + "\": ";
        const PlanNode* target = &root;
        // Takes the path apart at the slashes. For "Body/Hand" the first part ends at 4 and the
        // next starts at 5; the second ends at 9, which sets start to 10 and stops the loop. An
        // empty path skips the loop and leaves the root as the target.
        for (size_t start = 0; !path.empty() && start <= path.size();) {
          size_t slash = path.find('/', start);
          if (slash == std::string::npos) slash = path.size();
          const std::string part = path.substr(start, slash - start);
          const PlanNode* next = nullptr;
          // Takes the first match and does not go back. If two children are called "Arm" and only
          // the second has a "Hand", "Arm/Hand" is not found.
          for (const PlanNode& c : target->children)
            if (c.name == part) {
              next = &c;
              break;
            }
          if (!next) w.Fail(where + "no object \"" + path + "\" in the template");
          target = next;
          start = slash + 1;
        }
        // The root is stored as null because its plan is still moved when Resolve returns, and a
        // pointer to it would be left dangling.
        RefTarget t{target == &root ? nullptr : target, RefTarget::kGameObject};
        const TypeInfo* refType = f->ref.type ? f->ref.type() : nullptr;
        // Asks whether a Transform can serve as the field's type, so a field of a base type such
        // as Component also gets the Transform, ahead of the listed components.
        if (refType && Transform::StaticType && Transform::StaticType->IsA(refType)) {
          t.component = RefTarget::kTransform;
        } else if (refType) {
          // The component count serves as the mark for "not found", since valid indices lie below
          // it. The loop ends at the first component that fits.
          const int none = static_cast<int>(target->components.size());
          t.component = none;
          for (int i = 0; i < none && t.component == none; ++i)
            if (target->components[static_cast<size_t>(i)].type->IsA(refType)) t.component = i;
          if (t.component == none) w.Fail(where + "object \"" + path + "\" has no " + refType->name);
        } else if (f->ref.type_name && f->ref.type_name() != "GameObject") {
          // The field has no type info to search by, so only a plain GameObject reference can be
          // met; `t` already points at the object itself.
          w.Fail(where + "a " + f->ref.type_name() + " cannot be named in a template");
        }
        pc.refs.emplace_back(f, t);
      }
      pc.paths.clear();
    }
    for (PlanNode& c : n->children) todo.push_back(&c);
  }
}

// Fills `root` from the live object `original` and everything under it (live children, in
// child order), depth first with an explicit stack.
void FromLive(GameObject* original, PlanNode& root) {
  const std::string origin = "Instantiate";
  // Every object of the cloned tree, for the references that point inside it.
  std::unordered_map<const Object*, RefTarget> inside;
  // Remembers each filled node for the second pass below, which can run only when `inside` knows
  // the whole tree.
  std::vector<PlanNode*> filled;
  std::vector<std::pair<GameObject*, PlanNode*>> todo{{original, &root}};
  while (!todo.empty()) {
    auto [g, pp] = todo.back();
    todo.pop_back();
    PlanNode& p = *pp;
    // Follows the rule of RefTarget that null stands for the root.
    const PlanNode* self = &p == &root ? nullptr : &p;
    filled.push_back(&p);
    inside[g] = RefTarget{self, RefTarget::kGameObject};
    p.name = g->name();
    p.tag = g->tag();
    p.layer = g->layer();
    p.active = g->activeSelf();
    Transform* t = g->transform();
    p.position = t->localPosition();
    p.rotation = t->localRotation();
    p.scale = t->localScale();
    inside[t] = RefTarget{self, RefTarget::kTransform};
    for (const Handle<Component>& h : g->components()) {
      Component* c = h.get();
      // The Transform is left out of the component list: its values were copied above, and Fill
      // writes them to the new object's own Transform.
      if (!c || c == t) continue;
      const TypeInfo* type = c->type_info();
      if (!type || !type->factory) {
        std::string path = PathOf(p);
        Where{origin, path}.Fail("a component of an unregistered or abstract type cannot be cloned");
      }
      PlanComponent pc;
      pc.type = type;
      // Reference fields are read here like the others. Whether they point into the tree is
      // settled in the second pass, as the target may not have been visited yet.
      for (const FieldInfo* f : AllFields(type)) pc.fields.emplace_back(f, f->get(*c));
      for (const AssetSlot* s : AllSlots(type)) pc.assets.emplace_back(s, s->get(*c));
      // Must come before the push_back below: the present size is the index this component is
      // about to get.
      inside[c] = RefTarget{self, static_cast<int>(p.components.size())};
      p.components.push_back(std::move(pc));
    }
    std::vector<GameObject*> live;
    for (Transform* child : t->children())
      if (child->gameObject() && child->gameObject()->alive()) live.push_back(child->gameObject());
    p.children.resize(live.size());  // sized once: the pointers taken below stay valid
    // Pushed from last to first, so that child 0 is popped next and the tree is walked in child
    // order.
    for (size_t i = live.size(); i-- > 0;) {
      p.children[i].parent = &p;
      todo.emplace_back(live[i], &p.children[i]);
    }
  }
  // A reference to an object of the cloned tree points to its copy; one to an object outside
  // it keeps pointing there.
  for (PlanNode* p : filled)
    for (PlanComponent& pc : p->components) {
      auto& fields = pc.fields;
      for (size_t i = 0; i < fields.size();) {
        const auto* r = std::get_if<ObjectRef>(&fields[i].second);
        // Values that are not references, and null references, take the end() branch and stay
        // plain fields.
        auto it = r && r->object.raw() ? inside.find(r->object.raw()) : inside.end();
        if (it == inside.end()) {
          ++i;
          continue;
        }
        pc.refs.emplace_back(fields[i].first, it->second);
        // The index is not advanced after an erase, because the next field has moved into this
        // place. With [a, ref, b] the reference at 1 goes and b is looked at next, again at 1.
        fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
}

// ---- building ----

// Fills `go` from `n` under `parent` (which is inactive in the hierarchy, or null for the
// root, which is made inactive by the caller); the root's active flag is applied by the caller.
// What Build made of each node and component, for the references set once the tree exists.
struct Built {
  // The keys are addresses inside the plan, so the plan must not be changed or moved between Fill
  // and SetReferences.
  std::unordered_map<const PlanNode*, GameObject*> objects;            // the root under nullptr
  std::vector<std::pair<Component*, const PlanComponent*>> referring;  // components with refs
  std::unordered_map<const PlanComponent*, Component*> components;
};

void Fill(const PlanNode& n, GameObject* go, Transform* parent, const std::string& asset, Built& built) {
  if (parent) {
    // Parent first, then the active flag. The tree's root is inactive, so an active child does not
    // become active in the hierarchy while its components are still being filled; the other way
    // round it would be active as a root for a moment.
    go->transform()->SetParent(parent, false);
    go->SetActive(n.active);
  }
  go->set_tag(n.tag);
  go->set_layer(n.layer);
  Transform* t = go->transform();
  t->set_localPosition(n.position);
  t->set_localRotation(n.rotation);
  t->set_localScale(n.scale);
  for (const PlanComponent& pc : n.components) {
    Component* c = go->AddComponent(pc.type);
    if (!c)
      detail::ThrowAsset(asset, "object \"" + PathOf(n) + "\": component \"" + pc.type->name + "\" could not be added");
    built.components[&pc] = c;
    // Only components with references are listed, so SetReferences need not search the whole tree.
    if (!pc.refs.empty()) built.referring.emplace_back(c, &pc);
    for (const auto& [f, v] : pc.fields) {
      try {
        // Setters may throw. The fault is thrown again with the object, component and field in
        // front, since the setter's own message need not name them.
        f->set(*c, v);
      } catch (const std::exception& e) {
        detail::ThrowAsset(asset, "object \"" + PathOf(n) + "\": component \"" + pc.type->name + "\" field \"" +
                                      f->name + "\": " + e.what());
      }
    }
    for (const auto& [slot, a] : pc.assets) slot->set(*c, a);
  }
  // The root goes in under null so that a RefTarget to the root finds it.
  built.objects[parent ? &n : nullptr] = go;
}

// Points every reference field of the built tree at the object built for its target.
void SetReferences(const PlanNode& root, const Built& built, const std::string& asset) {
  for (const auto& [c, pc] : built.referring)
    for (const auto& [f, target] : pc->refs) {
      auto go = built.objects.find(target.node);
      // A target that was not built gives null here, and the field is then set to a null
      // reference.
      Object* obj = go == built.objects.end() ? nullptr : go->second;
      if (obj && target.component == RefTarget::kTransform) {
        obj = go->second->transform();
      } else if (obj && target.component >= 0) {
        // The component index counts within the plan's list, so the plan node is needed to reach
        // the component; a null node means `root`.
        const PlanNode& node = target.node ? *target.node : root;
        auto it = built.components.find(&node.components[static_cast<size_t>(target.component)]);
        obj = it == built.components.end() ? nullptr : it->second;
      }
      try {
        f->set(*c, ObjectRef{Handle<Object>(obj)});
      } catch (const std::exception& e) {
        GameObject* owner = c->gameObject();
        detail::ThrowAsset(asset, "object \"" + (owner ? owner->name() : std::string()) + "\": component \"" +
                                      pc->type->name + "\" field \"" + f->name + "\": " + e.what());
      }
    }
}

// Builds the tree of `root` as a new inactive root object, depth first in child order (each
// object is filled before its children are made) with an explicit stack. On a fault the
// objects built so far are destroyed and the fault goes on.
Handle<GameObject> Build(const PlanNode& root, const std::string& asset) {
  Handle<GameObject> top = GameObject::Create(root.name);
  top->SetActive(false);
  // Names the object being worked on, so that the catch block can reach a child that was created
  // but not yet attached to its parent.
  Handle<GameObject> current = top;
  Built built;
  try {
    std::vector<std::pair<const PlanNode*, Transform*>> todo{{&root, nullptr}};
    while (!todo.empty()) {
      auto [n, parent] = todo.back();
      todo.pop_back();
      if (parent) {
        current = GameObject::Create(n->name);
        current->SetActive(false);
      }
      Fill(*n, current.get(), parent, asset, built);
      Transform* t = current->transform();
      // In reverse, so that the first child is popped first and child order is kept.
      for (size_t i = n->children.size(); i-- > 0;) todo.emplace_back(&n->children[i], t);
    }
    // From here on destroying `top` takes the whole tree with it, so a fault in SetReferences must
    // not single out the last child.
    current = top;  // every object is parented now
    SetReferences(root, built, asset);
  } catch (...) {
    if (current.raw() != top.raw()) DestroyImmediate(current.raw());  // maybe not parented yet
    DestroyImmediate(top.get());
    throw;
  }
  return top;
}

// A null parent is allowed and means a root object. Callers check before planning, so that a dead
// parent is reported before anything is built.
void CheckParent(Transform* parent, const std::string& asset) {
  if (parent && (!parent->alive() || !parent->gameObject() || !parent->gameObject()->alive()))
    detail::ThrowAsset(asset, "the parent object has been destroyed");
}

// Builds a resolved root, parents it and gives it its active flag; on a fault destroys what
// was built.
Handle<GameObject> Place(const PlanNode& plan, Transform* parent, const std::string& asset) {
  Handle<GameObject> root = Build(plan, asset);  // cleans up after itself
  try {
    // Attached while still inactive. Build has cleaned up its own faults by now, so the catch
    // block deals only with a failure to set the parent.
    if (parent) root->transform()->SetParent(parent, false);
  } catch (...) {
    DestroyImmediate(root.get());
    throw;
  }
  // Comes last, so the components first become active when fields, references and parent are in
  // place.
  root->SetActive(plan.active);
  return root;
}

}  // namespace

Handle<GameObject> InstantiateOrThrow(const Template& tpl, Transform* parent, const AssetResolver& assets) {
  CheckParent(parent, tpl.name());
  if (tpl.roots().empty()) detail::ThrowAsset(tpl.name(), "the template has no objects");
  // A scene with exactly one root may be instantiated like an ordinary template.
  if (tpl.isScene() && tpl.roots().size() != 1)
    detail::ThrowAsset(tpl.name(), "a scene of several roots is loaded with LoadScene, not instantiated");
  // The caller's resolver takes precedence, and the template's own source is used when none was
  // given. Resolve finishes the whole plan before Place creates the first object.
  PlanNode plan = Resolve(tpl.root(), tpl.name(), "", assets ? assets : tpl.assetSource());
  return Place(plan, parent, tpl.name());
}

// The form that does not throw for a std::exception: it logs the message and returns a null
// handle, which callers have to test.
Handle<GameObject> Instantiate(const Template& tpl, Transform* parent, const AssetResolver& assets) {
  try {
    return InstantiateOrThrow(tpl, parent, assets);
  } catch (const std::exception& e) {
    Debug::LogError(std::string("Instantiate: ") + e.what());
    return nullptr;
  }
}

Handle<GameObject> CloneOrThrow(GameObject* original, Transform* parent) {
  if (!original || !original->alive()) detail::ThrowAsset("Instantiate", "the original object has been destroyed");
  CheckParent(parent, "Instantiate");
  PlanNode plan;
  // The original is read in full before the first copy is made. A parent inside the original's own
  // tree is therefore harmless: the new objects are not part of what is being copied.
  FromLive(original, plan);
  return Place(plan, parent, "Instantiate");
}

Handle<GameObject> Instantiate(GameObject* original, Transform* parent) {
  try {
    return CloneOrThrow(original, parent);
  } catch (const std::exception& e) {
    // No prefix is added as in the template overload, because the clone functions already pass
    // "Instantiate" as the asset name of their faults.
    Debug::LogError(e.what());
    return nullptr;
  }
}

std::vector<Handle<GameObject>> LoadSceneOrThrow(const Template& scene, const AssetResolver& assets) {
  std::vector<PlanNode> plans;
  // The roots are all planned before the world is touched, so an unknown type or missing asset
  // leaves the present scene as it was. Each root is linked by itself, so a reference path cannot
  // reach into another root.
  for (const TemplateNode& r : scene.roots())
    plans.push_back(Resolve(r, scene.name(), "", assets ? assets : scene.assetSource()));
  World& world = World::Current();
  // Scene-loaded listeners hear of the new scene once its objects exist.
  world.ReplaceScene(scene.sceneName(), false);
  std::vector<Handle<GameObject>> built;
  try {
    for (const PlanNode& p : plans) built.push_back(Build(p, scene.name()));
  } catch (...) {
    // Build has destroyed the root that failed; this removes those finished before it. The old
    // scene has already been replaced, so listeners are still told of the new one before the fault
    // goes on.
    for (Handle<GameObject>& g : built) DestroyImmediate(g.raw());
    world.NotifySceneLoaded();
    throw;
  }
  // Roots are switched on only after the last one is built, so whatever runs on activation finds
  // the objects of the other roots in existence. Listeners are told after that.
  for (size_t i = 0; i < built.size(); ++i) built[i]->SetActive(plans[i].active);
  world.NotifySceneLoaded();
  return built;
}

// A false result does not say which scene is current. After a fault in resolving, the old scene is
// still there; after a fault in building, the new one has taken its place without the objects of
// its file.
bool LoadScene(const Template& scene, const AssetResolver& assets) {
  try {
    LoadSceneOrThrow(scene, assets);
    return true;
  } catch (const std::exception& e) {
    Debug::LogError(std::string("LoadScene: ") + e.what());
    return false;
  }
}

}  // namespace lt
