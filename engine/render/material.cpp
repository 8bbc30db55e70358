/*
 * Looks shaders up by name in a registry built on first use, and stores material properties in
 * maps keyed by property name. A material takes its shader from the caller or, when decoded from
 * JSON, from that registry. Getters fall back to defaults for names never set, and the render
 * queue falls back to the shader's. Decoding mostly goes through the ordinary setters, but checks
 * and stores the render queue itself.
 */
#include "engine/render/material.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/assets/json_reader.h"
#include "engine/core/settings.h"

namespace lt {

// The built-in names: the usual engine shaders the content and the host name.
namespace {
constexpr const char* kBuiltInShaders[] = {
    "Standard",
    "Diffuse",
    "Specular",
    "Bumped Diffuse",
    "VertexLit",
    "Legacy Shaders/Diffuse",
    "Legacy Shaders/Transparent/Diffuse",
    "Mobile/Diffuse",
    "Mobile/Unlit (Supports Lightmap)",
    "Mobile/Particles/Additive",
    "Mobile/Particles/Alpha Blended",
    "Unlit/Color",
    "Unlit/Texture",
    "Unlit/Transparent",
    "Unlit/Transparent Cutout",
    "Transparent/Diffuse",
    "Transparent/VertexLit",
    "Transparent/Cutout/Diffuse",
    "Particles/Additive",
    "Particles/Alpha Blended",
    "Particles/Standard Unlit",
    "Sprites/Default",
    "UI/Default",
    "Skybox/6 Sided",
    "Projector/Light",
    "Projector/Multiply",
    "Hidden/Vignetting",
    "Hidden/SeparableBlur",
    "Hidden/ChromaticAberration",
};

std::vector<std::string> SplitNames(const std::string& list) {
  std::vector<std::string> out;
  size_t start = 0;
  // An empty list or a trailing comma gives one last empty piece, which is dropped like any blank
  // one: "A, ,B," yields A and B. At the end comma becomes the list size, so start passes it and
  // the loop ends.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    std::string n = list.substr(start, comma - start);
    size_t a = n.find_first_not_of(" \t"), b = n.find_last_not_of(" \t");
    if (a != std::string::npos) out.push_back(n.substr(a, b - a + 1));
    start = comma + 1;
  }
  return out;
}

// Matching is case-sensitive and by substring, so "Mobile/Particles/Alpha Blended" counts through
// "Alpha" although it lacks the leading "Particles/".
bool IsTransparentName(const std::string& n) {
  return n.rfind("Transparent/", 0) == 0 || n.rfind("Particles/", 0) == 0 ||
         n.find("Transparent") != std::string::npos || n.find("Additive") != std::string::npos ||
         n.find("Alpha") != std::string::npos;
}
}  // namespace

// Shared by every lookup. The vector holds the handles and keeps the order of adding; the map
// holds raw pointers to the same objects, so an entry must never outlive its handle.
struct ShaderRegistry {
  std::vector<Handle<Shader>> shaders;
  std::map<std::string, Shader*> byName;
  void Add(const std::string& name) {
    // The first add of a name wins, so a built-in repeated in the settings keeps its one object.
    if (byName.count(name)) return;
    Handle<Shader> s = MakeObject<Shader>();
    s->set_name(name);
    s->render_queue_ = IsTransparentName(name) ? 3000 : 2000;
    // The pointer is read before the move below gives the handle away.
    byName[name] = s.get();
    shaders.push_back(std::move(s));
  }
  static std::unique_ptr<ShaderRegistry>& Slot() {
    static std::unique_ptr<ShaderRegistry> r;
    return r;
  }
  static ShaderRegistry& Get() {
    std::unique_ptr<ShaderRegistry>& r = Slot();
    // The settings are read only here, so a later change to them shows up only after
    // ResetRegistry.
    if (!r) {
      r = std::make_unique<ShaderRegistry>();
      for (const char* n : kBuiltInShaders) r->Add(n);
      for (const std::string& n : SplitNames(Settings::GetString("shaders", ""))) r->Add(n);
      for (const std::string& n : SplitNames(Settings::GetString("unsupported_shaders", ""))) {
        // Adding first makes the name exist, so the lookup below cannot insert a null pointer. A
        // built-in listed here keeps its object and is only marked; Find still returns it.
        r->Add(n);
        r->byName[n]->supported_ = false;
      }
    }
    return *r;
  }
};

Shader* Shader::Find(const std::string& name) {
  ShaderRegistry& r = ShaderRegistry::Get();
  auto it = r.byName.find(name);
  return it == r.byName.end() ? nullptr : it->second;
}

std::vector<std::string> Shader::KnownNames() {
  std::vector<std::string> out;
  for (const Handle<Shader>& s : ShaderRegistry::Get().shaders) out.push_back(s->name());
  return out;
}

void Shader::ResetRegistry() { ShaderRegistry::Slot().reset(); }

Handle<Material> Material::Create(Shader* shader, std::string name) {
  Handle<Material> m = MakeObject<Material>();
  m->set_name(std::move(name));
  m->shader_ = shader;
  return m;
}

Handle<Material> Material::Copy(const Material& source) {
  Handle<Material> m = Create(source.shader(), source.name());
  m->CopyPropertiesFromMaterial(source);
  return m;
}

// Shader and name are not copied; Copy passes them to Create first.
void Material::CopyPropertiesFromMaterial(const Material& o) {
  if (&o == this) return;
  vectors_ = o.vectors_;
  floats_ = o.floats_;
  matrices_ = o.matrices_;
  textures_ = o.textures_;
  texture_st_ = o.texture_st_;
  keywords_ = o.keywords_;
  render_queue_ = o.render_queue_;
}

Color Material::GetColor(const std::string& name) const {
  auto it = vectors_.find(name);
  // An unset main colour reads white, the neutral tint; other names read transparent black.
  // GetVector gives the same numbers because both read one map.
  if (it == vectors_.end()) return name == kMainColor ? Color::white() : Color(0, 0, 0, 0);
  return {it->second.x, it->second.y, it->second.z, it->second.w};
}

Vector4 Material::GetVector(const std::string& name) const {
  auto it = vectors_.find(name);
  if (it == vectors_.end()) return name == kMainColor ? Vector4(1, 1, 1, 1) : Vector4();
  return it->second;
}

float Material::GetFloat(const std::string& name) const {
  auto it = floats_.find(name);
  return it == floats_.end() ? 0.0f : it->second;
}

// Setting null still leaves an entry: GetTexture returns nullptr, yet HasProperty reports true.
void Material::SetTexture(const std::string& name, Texture2D* t) { textures_[name] = t; }

Texture2D* Material::GetTexture(const std::string& name) const {
  auto it = textures_.find(name);
  return it == textures_.end() ? nullptr : it->second.get();
}

Vector2 Material::GetTextureOffset(const std::string& name) const {
  auto it = texture_st_.find(name);
  return it == texture_st_.end() ? Vector2(0, 0) : it->second.offset;
}

Vector2 Material::GetTextureScale(const std::string& name) const {
  auto it = texture_st_.find(name);
  return it == texture_st_.end() ? Vector2(1, 1) : it->second.scale;
}

bool Material::HasProperty(const std::string& name) const {
  if (vectors_.count(name) || floats_.count(name) || matrices_.count(name) || textures_.count(name) ||
      texture_st_.count(name))
    return true;
  // With no stored value, a shader outside "Hidden/" is taken to have the main colour and main
  // texture, and nothing else.
  Shader* s = shader();
  if (!s || s->name().rfind("Hidden/", 0) == 0) return false;
  return name == kMainColor || name == kMainTexture;
}

int Material::renderQueue() const {
  // Zero is a real override; a negative value defers to the shader. With -1, "Unlit/Transparent"
  // gives 3000; with no shader the answer is 2000.
  if (render_queue_ >= 0) return render_queue_;
  Shader* s = shader();
  return s ? s->renderQueue() : 2000;
}

// Out-of-range values are pulled in, so -7 becomes -1 and removes the override. Decode rejects
// them instead.
void Material::set_renderQueue(int q) { render_queue_ = std::clamp(q, -1, 5000); }

void Material::EnableKeyword(const std::string& k) {
  if (!IsKeywordEnabled(k)) keywords_.push_back(k);
}

void Material::DisableKeyword(const std::string& k) {
  keywords_.erase(std::remove(keywords_.begin(), keywords_.end(), k), keywords_.end());
}

bool Material::IsKeywordEnabled(const std::string& k) const {
  return std::find(keywords_.begin(), keywords_.end(), k) != keywords_.end();
}

void Material::set_shaderKeywords(std::vector<std::string> k) {
  keywords_.clear();
  // Going through EnableKeyword drops repeats: A, B, A becomes A, B.
  for (std::string& s : k) EnableKeyword(s);
}

Handle<Material> Material::Decode(std::string_view json, std::string name) {
  nlohmann::json doc = detail::ParseJson(json, name);
  detail::JsonReader root(doc, name, "");
  root.OnlyKeys({"shader", "color", "renderQueue", "colors", "vectors", "floats", "keywords", "mainTextureOffset",
                 "mainTextureScale"});
  // Leaving the key out gives a material without a shader; naming an unknown one is an error.
  Shader* shader = nullptr;
  if (root.Has("shader")) {
    std::string s = root.String("shader");
    shader = Shader::Find(s);
    if (!shader) root.Fail("shader", "no known shader named \"" + s + "\" (the `shaders` setting adds names)");
  }
  Handle<Material> m = Create(shader, name);
  auto numbers = [&](const detail::JsonReader& r, const char* key, size_t minN, size_t maxN, const std::string& where) {
    const nlohmann::json& a = r.value()[key];
    // The callers index the result without checking its size, so minN must cover each index they
    // read unguarded. The fourth colour component is optional and is tested by size.
    if (!a.is_array() || a.size() < minN || a.size() > maxN)
      r.Fail(where,
             "expects " + std::to_string(minN) + (minN == maxN ? "" : " to " + std::to_string(maxN)) + " numbers");
    std::vector<float> out;
    for (size_t i = 0; i < a.size(); ++i) {
      if (!a[i].is_number() || !std::isfinite(a[i].get<double>())) r.Fail(where, "expects finite numbers");
      out.push_back(static_cast<float>(a[i].get<double>()));
    }
    return out;
  };
  if (root.Has("color")) {
    std::vector<float> c = numbers(root, "color", 3, 4, "color");
    m->set_color({c[0], c[1], c[2], c.size() > 3 ? c[3] : 1.0f});
  }
  if (root.Has("renderQueue")) {
    int64_t q = root.Integer("renderQueue", -1);
    if (q < -1 || q > 5000) root.Fail("renderQueue", "must be -1 to 5000");
    m->render_queue_ = static_cast<int>(q);
  }
  auto table = [&](const char* key, auto&& each) {
    if (!root.Has(key)) return;
    detail::JsonReader t = root.Object(key);
    for (auto it = t.value().begin(); it != t.value().end(); ++it) each(t, it.key());
  };
  table("colors", [&](const detail::JsonReader& t, const std::string& k) {
    std::vector<float> c = numbers(t, k.c_str(), 3, 4, k);
    m->SetColor(k, {c[0], c[1], c[2], c.size() > 3 ? c[3] : 1.0f});
  });
  // Runs after the colours, so a name given in both sections ends with the vector's numbers.
  table("vectors", [&](const detail::JsonReader& t, const std::string& k) {
    std::vector<float> v = numbers(t, k.c_str(), 4, 4, k);
    m->SetVector(k, {v[0], v[1], v[2], v[3]});
  });
  table("floats", [&](const detail::JsonReader& t, const std::string& k) {
    double d = t.Number(k.c_str());
    m->SetFloat(k, static_cast<float>(d));
  });
  const nlohmann::json& kw = root.Array("keywords");
  for (size_t i = 0; i < kw.size(); ++i) {
    if (!kw[i].is_string()) root.Fail("keywords[" + std::to_string(i) + "]", "expects a string");
    m->EnableKeyword(kw[i].get<std::string>());
  }
  if (root.Has("mainTextureOffset")) {
    std::vector<float> v = numbers(root, "mainTextureOffset", 2, 2, "mainTextureOffset");
    m->set_mainTextureOffset({v[0], v[1]});
  }
  if (root.Has("mainTextureScale")) {
    std::vector<float> v = numbers(root, "mainTextureScale", 2, 2, "mainTextureScale");
    m->set_mainTextureScale({v[0], v[1]});
  }
  return m;
}

}  // namespace lt
