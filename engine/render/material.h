// Shaders and materials: the data a renderer carries, kept headless (nothing is drawn).
//
// Shader: found by name in a process-wide registry of known shaders (Shader::Find). The
// registry holds a built-in list of the usual names, plus the names of the `shaders` setting
// (comma-separated); an unknown name gives null. The names of the `unsupported_shaders`
// setting are known but report isSupported false, so fallbacks can be exercised. A shader's
// render queue is 3000 (transparent) for names under "Transparent/", "Particles/" or with
// "Transparent" / "Additive" / "Alpha" in them, 2000 (geometry) otherwise.
//
// Material: a shader plus named properties. Colours and vectors share one store (as on the
// usual engines: SetColor("_X") is read back by GetVector("_X")), floats and ints share one
// (ints are kept as floats), textures another with an offset and scale per texture name.
// The main colour is "_Color" (white until set), the main texture "_MainTex". renderQueue is
// -1 until set ("take the shader's": the getter then gives the shader's queue) and is kept
// within -1..5000. Keywords are kept in the order they were first enabled.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/assets/texture.h"
#include "engine/math/color.h"
#include "engine/math/matrix.h"
#include "engine/math/vector.h"

namespace lt {

class Shader : public Asset {
  LT_OBJECT(Shader)
 public:
  // The known shader of that name, or null. Names are compared exactly.
  static Shader* Find(const std::string& name);
  // Every known name, in registry order (for messages and docs).
  static std::vector<std::string> KnownNames();
  // Forgets the registry so that the settings are read again (tests).
  static void ResetRegistry();

  bool isSupported() const { return supported_; }
  int renderQueue() const { return render_queue_; }

 private:
  friend struct ShaderRegistry;
  bool supported_ = true;
  int render_queue_ = 2000;
};

class Material : public Asset {
  LT_OBJECT(Material)
 public:
  static constexpr const char* kMainColor = "_Color";
  static constexpr const char* kMainTexture = "_MainTex";

  // With a shader (null is allowed: a material without a shader keeps its properties).
  static Handle<Material> Create(Shader* shader, std::string name = "New Material");
  // A copy of `source` (name, shader, every property, queue and keywords).
  static Handle<Material> Copy(const Material& source);
  // The JSON form (docs/assets.md); throws AssetError naming `name` and the member at fault.
  static Handle<Material> Decode(std::string_view json, std::string name);

  Shader* shader() const { return shader_.get(); }
  void set_shader(Shader* s) { shader_ = s; }

  Color color() const { return GetColor(kMainColor); }
  void set_color(Color c) { SetColor(kMainColor, c); }
  void SetColor(const std::string& name, Color c) { vectors_[name] = {c.r, c.g, c.b, c.a}; }
  Color GetColor(const std::string& name) const;
  void SetVector(const std::string& name, Vector4 v) { vectors_[name] = v; }
  Vector4 GetVector(const std::string& name) const;
  void SetFloat(const std::string& name, float v) { floats_[name] = v; }
  float GetFloat(const std::string& name) const;
  void SetInt(const std::string& name, int v) { floats_[name] = static_cast<float>(v); }
  int GetInt(const std::string& name) const { return static_cast<int>(GetFloat(name)); }
  // Matrices have a store of their own; an unset one reads as the identity.
  void SetMatrix(const std::string& name, const Matrix4x4& m) { matrices_[name] = m; }
  Matrix4x4 GetMatrix(const std::string& name) const {
    auto it = matrices_.find(name);
    return it == matrices_.end() ? Matrix4x4::identity() : it->second;
  }
  void SetTexture(const std::string& name, Texture2D* t);
  Texture2D* GetTexture(const std::string& name) const;
  void SetTextureOffset(const std::string& name, Vector2 o) { texture_st_[name].offset = o; }
  Vector2 GetTextureOffset(const std::string& name) const;
  void SetTextureScale(const std::string& name, Vector2 s) { texture_st_[name].scale = s; }
  Vector2 GetTextureScale(const std::string& name) const;
  // Set on this material, or one of the properties every known shader has ("_Color",
  // "_MainTex") while it has a shader other than a "Hidden/" one.
  bool HasProperty(const std::string& name) const;

  Texture2D* mainTexture() const { return GetTexture(kMainTexture); }
  void set_mainTexture(Texture2D* t) { SetTexture(kMainTexture, t); }
  Vector2 mainTextureOffset() const { return GetTextureOffset(kMainTexture); }
  void set_mainTextureOffset(Vector2 o) { SetTextureOffset(kMainTexture, o); }
  Vector2 mainTextureScale() const { return GetTextureScale(kMainTexture); }
  void set_mainTextureScale(Vector2 s) { SetTextureScale(kMainTexture, s); }

  int renderQueue() const;
  void set_renderQueue(int q);
  int rawRenderQueue() const { return render_queue_; }

  void EnableKeyword(const std::string& k);
  void DisableKeyword(const std::string& k);
  bool IsKeywordEnabled(const std::string& k) const;
  const std::vector<std::string>& shaderKeywords() const { return keywords_; }
  void set_shaderKeywords(std::vector<std::string> k);

  void CopyPropertiesFromMaterial(const Material& other);

 private:
  struct TextureST {
    Vector2 offset{0, 0};
    Vector2 scale{1, 1};
  };
  Handle<Shader> shader_;
  std::map<std::string, Vector4> vectors_;
  std::map<std::string, float> floats_;
  std::map<std::string, Matrix4x4> matrices_;
  std::map<std::string, Handle<Texture2D>> textures_;
  std::map<std::string, TextureST> texture_st_;
  std::vector<std::string> keywords_;
  int render_queue_ = -1;
};

}  // namespace lt
