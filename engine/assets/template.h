// Templates and scenes: a serialised GameObject tree (our JSON form, docs/assets.md) and the
// instantiation of it as a live clone tree.
//
// A template has one root; a scene has any number of roots in the same node form. Decoding
// checks the structure (member names and kinds, transform values, depth and size caps) and
// keeps component field values as written; whether a component type exists and what kind each
// field has is checked when the template is instantiated, against the type registry of that
// moment, because templates may be loaded before every component type is registered.
//
// Instantiation runs in two steps so that nothing half-built is ever left behind:
//   1. resolve: every node's component types, every field against its registered kind, every
//      asset reference through the caller's resolver. Any fault throws AssetError naming the
//      template, the object path ("Root/Body/Hand") and the component and field; no object
//      has been created yet.
//   2. build: the tree is created with its root inactive (so no handler runs while it is
//      incomplete), parented, and then given its own active flag. Awake and OnEnable therefore
//      run once the whole tree exists, depth first in child order, components in template
//      order; Start follows on the next frame, as for any component added during a frame. A
//      field setter that still refuses a value destroys the partial tree before the error
//      leaves.
// Instances keep the template's object names.
//
// Reference fields (a Handle<T> field of the type declaration): a template names another object
// of the same tree by its path from the root ("" the root, "Body/Hand"), giving the object, its
// Transform or its first component of the referred type, or an asset by name through the
// resolver. They are set once every object of the tree exists, before Awake. A clone points
// each reference into the cloned tree at the copy and keeps references to objects outside it.
//
// Asset references: a component type may declare asset slots (AddAssetSlot), fields that hold
// an asset rather than a value; a template names the asset and the caller's AssetResolver
// supplies it (for example from the same bundle).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"
#include "engine/scene/game_object.h"

namespace lt {

class Transform;

// An asset-valued field of a component type.
struct AssetSlot {
  std::string field;
  const TypeInfo* assetType = nullptr;  // what the slot accepts (or a base of it)
  std::function<Handle<Asset>(const Component&)> get;
  std::function<void(Component&, Handle<Asset>)> set;
};
// Declares a slot; throws std::logic_error when the type already has one of that name.
void AddAssetSlot(const TypeInfo* componentType, AssetSlot slot);
// Own or inherited slot by name, or nullptr.
const AssetSlot* FindAssetSlot(const TypeInfo* componentType, std::string_view field);

// Finds an asset a template refers to: the asset of `type` (or derived) named `name`, or none.
using AssetResolver = std::function<Handle<Asset>(const std::string& name, const TypeInfo* type)>;

// A field value as written in the template; given its kind when instantiated.
struct TemplateValue {
  enum class Kind { Bool, Int, Float, String, Numbers } kind = Kind::Bool;
  bool b = false;
  int64_t i = 0;
  double d = 0;
  std::string s;
  std::vector<double> numbers;
};

struct TemplateComponent {
  std::string type;
  std::vector<std::pair<std::string, TemplateValue>> fields;  // in file order
  std::vector<std::pair<std::string, std::string>> assets;    // slot -> asset name
};

struct TemplateNode {
  std::string name;
  std::string tag = "Untagged";
  int layer = 0;
  bool active = true;
  Vector3 position;
  Quaternion rotation;
  Vector3 scale = Vector3::one();
  std::vector<TemplateComponent> components;
  std::vector<TemplateNode> children;
};

inline constexpr int kMaxTemplateDepth = 128;
inline constexpr size_t kMaxTemplateNodes = 100000;

class Template : public Asset {
  LT_OBJECT(Template)
 public:
  // A template ("root": one node). Throws AssetError naming `name` and the field at fault.
  static Handle<Template> Decode(std::string_view json, std::string name);
  // A scene ("roots": a list of nodes).
  static Handle<Template> DecodeScene(std::string_view json, std::string name);

  bool isScene() const { return is_scene_; }
  // Where the template's asset slots are looked up when the caller gives no resolver (a
  // template read from a bundle names the assets of that bundle); empty by default.
  const AssetResolver& assetSource() const { return asset_source_; }
  void set_assetSource(AssetResolver r) { asset_source_ = std::move(r); }
  const std::vector<TemplateNode>& roots() const { return roots_; }
  const TemplateNode& root() const { return roots_.front(); }  // templates always have one
  // The scene's name: the asset name without folders and extension ("maps/Town.scene" -> "Town").
  std::string sceneName() const;

 private:
  bool is_scene_ = false;
  std::vector<TemplateNode> roots_;
  AssetResolver asset_source_;
};

// Builds a clone of the template's root under `parent` (a root of the current scene when
// nullptr), keeping the template's local placement. Throws AssetError (nothing is left).
// Without `assets`, asset slots are resolved through the template's assetSource().
Handle<GameObject> InstantiateOrThrow(const Template& tpl, Transform* parent = nullptr,
                                      const AssetResolver& assets = {});
// The same, writing the error to the engine log and answering none.
Handle<GameObject> Instantiate(const Template& tpl, Transform* parent = nullptr, const AssetResolver& assets = {});

// Clones a live object and its subtree: names, tags, layers, active flags, local placement,
// every registered component with its serialised fields and asset slots. A component that the
// registry cannot create (unregistered, abstract) makes it throw AssetError before anything
// is built.
Handle<GameObject> CloneOrThrow(GameObject* original, Transform* parent = nullptr);
Handle<GameObject> Instantiate(GameObject* original, Transform* parent = nullptr);

// Loads a scene into the current World: resolves every root first (a bad scene leaves the
// running one untouched), then World::ReplaceScene(sceneName()) and builds the roots in order.
std::vector<Handle<GameObject>> LoadSceneOrThrow(const Template& scene, const AssetResolver& assets = {});
bool LoadScene(const Template& scene, const AssetResolver& assets = {});

}  // namespace lt
