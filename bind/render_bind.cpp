// Script bindings of the render folder: Bounds, Mesh, MeshFilter, and the renderers, materials,
// shaders, particle systems, trails and curve animations beside them. Serialised fields of the
// components come from their type declarations; only methods and properties are bound here.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bind/class_builder.h"
#include "bind/engine_bind.h"
#include "engine/core/number_format.h"
#include "engine/math/bounds.h"
#include "engine/math/matrix.h"
#include "engine/render/gradient.h"
#include "engine/render/graphics.h"
#include "engine/render/render_types.h"

namespace lt::bind {

namespace {
// Shared by both halves of the Bounds text, so center and extents keep one format.
std::string Text(Vector3 v) {
  return "(" + FormatFixed(v.x, 2) + ", " + FormatFixed(v.y, 2) + ", " + FormatFixed(v.z, 2) + ")";
}

// Script tables count from 1: a bad index is named the way the script wrote it.
void CheckScriptTriangles(const std::vector<int>& t, size_t vertexCount) {
  // An empty answer means the triangles are accepted; otherwise it is the text of the error. The
  // final 1 is the base used for script tables.
  std::string why = Mesh::CheckTriangles(t, vertexCount, 1);
  if (!why.empty()) throw std::invalid_argument(why);
}

void BindMesh(lua_State* L) {
  // Only center and extents are plain stored values here; size, min and max go through methods.
  // Setting min passes the current max along to SetMinMax, and setting max passes the current min,
  // so the opposite corner is kept. With corners (0,0,0) and (2,2,2), assigning min = (1,1,1)
  // calls SetMinMax((1,1,1), (2,2,2)).
  Class<Bounds>(L, "Bounds")
      .Constructor<>()
      .Constructor<Vector3, Vector3>()
      .Property(
          "center", [](const Bounds& b) { return b.center; }, [](Bounds& b, Vector3 v) { b.center = v; })
      .Property(
          "extents", [](const Bounds& b) { return b.extents; }, [](Bounds& b, Vector3 v) { b.extents = v; })
      .Property("size", &Bounds::size, &Bounds::set_size)
      .Property("min", &Bounds::min, [](Bounds& b, Vector3 v) { b.SetMinMax(v, b.max()); })
      .Property("max", &Bounds::max, [](Bounds& b, Vector3 v) { b.SetMinMax(b.min(), v); })
      .Method("Contains", &Bounds::Contains)
      .Method("Intersects", &Bounds::Intersects)
      .Method("SetMinMax", &Bounds::SetMinMax)
      .Method("ClosestPoint", &Bounds::ClosestPoint)
      .Method("Expand", &Bounds::Expand)
      .Method("Encapsulate", [](Bounds& b, Vector3 p) { b.Encapsulate(p); })
      .Method("Encapsulate", [](Bounds& b, const Bounds& o) { b.Encapsulate(o); })
      .Meta("__eq", [](const Bounds& a, const Bounds& b) { return a == b; })
      .Meta("__tostring",
            [](const Bounds& b) { return "Center: " + Text(b.center) + ", Extents: " + Text(b.extents); });

  Class<Mesh, Asset>(L, "Mesh")
      .Static("New", [] { return Mesh::Create(); })
      .Static("New",
              [](std::vector<Vector3> vertices, std::vector<int> triangles) {
                // The check has to come before the moves: it needs the size of vertices and the
                // contents of triangles, and after std::move neither can be relied on. A failed
                // check throws before any mesh is created.
                CheckScriptTriangles(triangles, vertices.size());
                return Mesh::Create(std::move(vertices), std::move(triangles));
              })
      .Property("vertices", &Mesh::vertices, [](Mesh& m, std::vector<Vector3> v) { m.set_vertices(std::move(v)); })
      .Property("triangles", &Mesh::triangles,
                [](Mesh& m, std::vector<int> t) {
                  // The indices are checked against the vertices the mesh holds now, so a script
                  // that replaces both has to assign vertices first. If a mesh grows from 3 to 4
                  // vertices, triangles that use the fourth would otherwise be judged against a
                  // count of 3. When the check throws, the old triangles stay in place.
                  CheckScriptTriangles(t, m.vertices().size());
                  m.set_triangles(std::move(t));
                })
      .Property("normals", &Mesh::normals, [](Mesh& m, std::vector<Vector3> n) { m.set_normals(std::move(n)); })
      .Property("uv", &Mesh::uv, [](Mesh& m, std::vector<Vector2> uv) { m.set_uv(std::move(uv)); })
      .Property("vertexCount", &Mesh::vertexCount)
      .Property("triangleCount", &Mesh::triangleCount)
      .Property("bounds", &Mesh::bounds, &Mesh::set_bounds)
      .Method("SetVertices", [](Mesh& m, std::vector<Vector3> v) { m.set_vertices(std::move(v)); })
      .Method("SetTriangles",
              [](Mesh& m, std::vector<int> t, std::optional<int> submesh) {
                // An omitted or nil submesh counts as 0, so SetTriangles(t) and SetTriangles(t, 0)
                // do the same. Any other number throws before the triangles are checked or stored.
                if (submesh.value_or(0) != 0) throw std::invalid_argument("only submesh 0 exists");
                CheckScriptTriangles(t, m.vertices().size());
                m.set_triangles(std::move(t));
              })
      .Method("GetTriangles", [](const Mesh& m, std::optional<int>) { return m.triangles(); })
      .Method("RecalculateBounds", &Mesh::RecalculateBounds)
      .Method("RecalculateNormals", &Mesh::RecalculateNormals)
      .Method("Clear", [](Mesh& m, std::optional<bool>) { m.Clear(); });

  // The mesh getter takes the filter by non-const reference, so reading mesh is not promised to
  // leave the component unchanged. sharedMesh has its own pair of accessors, and the two
  // properties should not be merged.
  Class<MeshFilter, Component>(L, "MeshFilter")
      .Property("sharedMesh", &MeshFilter::sharedMesh, &MeshFilter::set_sharedMesh)
      .Property(
          "mesh", [](MeshFilter& f) { return f.mesh(); }, &MeshFilter::set_mesh);
}

void BindMaterials(lua_State* L) {
  Class<Shader, Asset>(L, "Shader")
      .Static("Find", [](const std::string& name) { return Shader::Find(name); })
      .Property("isSupported", &Shader::isSupported)
      .Property("renderQueue", &Shader::renderQueue);

  // New is overloaded on its argument: a Shader goes to Create, an existing Material to Copy. Most
  // of the rest is bound directly by member pointer, so scripts see exactly the C++ parameter
  // lists. Changing a signature in Material therefore changes the script API with no edit here,
  // and a C++ default argument would not carry over, because a member pointer does not hold it.
  Class<Material, Asset>(L, "Material")
      .Static("New", [](Shader* s) { return Material::Create(s); })
      .Static("New", [](const Material& source) { return Material::Copy(source); })
      .Property("shader", &Material::shader, &Material::set_shader)
      .Property("color", &Material::color, &Material::set_color)
      .Property("mainTexture", &Material::mainTexture, &Material::set_mainTexture)
      .Property("mainTextureOffset", &Material::mainTextureOffset, &Material::set_mainTextureOffset)
      .Property("mainTextureScale", &Material::mainTextureScale, &Material::set_mainTextureScale)
      .Property("renderQueue", &Material::renderQueue, &Material::set_renderQueue)
      .Property("shaderKeywords", &Material::shaderKeywords, &Material::set_shaderKeywords)
      .Method("SetColor", &Material::SetColor)
      .Method("GetColor", &Material::GetColor)
      .Method("SetVector", &Material::SetVector)
      .Method("GetVector", &Material::GetVector)
      .Method("SetFloat", &Material::SetFloat)
      .Method("GetFloat", &Material::GetFloat)
      .Method("SetInt", &Material::SetInt)
      .Method("GetInt", &Material::GetInt)
      .Method("SetMatrix", &Material::SetMatrix)
      .Method("GetMatrix", &Material::GetMatrix)
      .Method("SetTexture", &Material::SetTexture)
      .Method("GetTexture", &Material::GetTexture)
      .Method("SetTextureOffset", &Material::SetTextureOffset)
      .Method("GetTextureOffset", &Material::GetTextureOffset)
      .Method("SetTextureScale", &Material::SetTextureScale)
      .Method("GetTextureScale", &Material::GetTextureScale)
      .Method("HasProperty", &Material::HasProperty)
      .Method("EnableKeyword", &Material::EnableKeyword)
      .Method("DisableKeyword", &Material::DisableKeyword)
      .Method("IsKeywordEnabled", &Material::IsKeywordEnabled)
      .Method("CopyPropertiesFromMaterial", &Material::CopyPropertiesFromMaterial);
}

// Renderer comes first because the four classes after it name it as their base. The material and
// materials getters take a non-const Renderer, unlike the bounds getter, so reading them is not
// promised to leave the renderer unchanged.
void BindRenderers(lua_State* L) {
  // enabled, sortingLayerName and sortingOrder are serialised fields (from the declaration).
  Class<Renderer, Component>(L, "Renderer")
      .Property("sharedMaterial", &Renderer::sharedMaterial, &Renderer::set_sharedMaterial)
      .Property("sharedMaterials", &Renderer::sharedMaterials, &Renderer::set_sharedMaterials)
      .Property(
          "material", [](Renderer& r) { return r.material(); }, &Renderer::set_material)
      .Property(
          "materials", [](Renderer& r) { return r.materials(); }, &Renderer::set_materials)
      .Property("bounds", [](const Renderer& r) { return r.bounds(); })
      .Property("isVisible", &Renderer::isVisible);
  // No members of its own: the binding gives scripts the class name and the link to Renderer,
  // through which the material properties are reached.
  Class<MeshRenderer, Renderer>(L, "MeshRenderer");
  Class<SkinnedMeshRenderer, Renderer>(L, "SkinnedMeshRenderer")
      .Property("sharedMesh", &SkinnedMeshRenderer::sharedMesh, &SkinnedMeshRenderer::set_sharedMesh)
      .Property("bones", &SkinnedMeshRenderer::bones, &SkinnedMeshRenderer::set_bones)
      .Property("rootBone", &SkinnedMeshRenderer::rootBone, &SkinnedMeshRenderer::set_rootBone);
  // Bound for its name and its Renderer base only, like MeshRenderer.
  Class<ParticleSystemRenderer, Renderer>(L, "ParticleSystemRenderer");
  Class<TrailRenderer, Renderer>(L, "TrailRenderer")
      .Property("widthMultiplier", &TrailRenderer::widthMultiplier, &TrailRenderer::set_widthMultiplier)
      .Method("Clear", &TrailRenderer::Clear);
}

// A script can keep a module value, as in local m = ps.main, for longer than the particle system
// exists. Each module accessor goes through this test, so a stale one raises an error instead of
// following a dead handle.
ParticleSystem& Live(const Handle<ParticleSystem>& h) {
  if (!h) throw std::runtime_error("the particle system no longer exists");
  return *h;
}

void BindParticles(lua_State* L) {
  // The numbers in these tables are written by hand, not derived from the C++ enums. They have to
  // agree with the enums that the properties and methods below take, or a script that names one
  // value would select another.
  Enum(L, "ParticleSystemScalingMode", {{"Hierarchy", 0}, {"Local", 1}, {"Shape", 2}});
  Enum(L, "ParticleSystemShapeType",
       {{"Sphere", 0},
        {"SphereShell", 1},
        {"Hemisphere", 2},
        {"HemisphereShell", 3},
        {"Cone", 4},
        {"Box", 5},
        {"Mesh", 6},
        {"ConeShell", 7},
        {"ConeVolume", 8},
        {"ConeVolumeShell", 9},
        {"Circle", 10},
        {"CircleEdge", 11},
        {"SingleSidedEdge", 12},
        {"MeshRenderer", 13},
        {"SkinnedMeshRenderer", 14},
        {"BoxShell", 15},
        {"BoxEdge", 16},
        {"Donut", 17},
        {"Rectangle", 18},
        {"Sprite", 19},
        {"SpriteRenderer", 20}});
  // The clearing variant is 0, yet it is not what Stop uses when the argument is left out; see the
  // default there.
  Enum(L, "ParticleSystemStopBehavior", {{"StopEmittingAndClear", 0}, {"StopEmitting", 1}});

  using MM = ParticleMainModule;
  // The module object holds no settings, just a handle to its system. Each read and write goes
  // through Live to the ParticleSystem itself, so a change takes effect without assigning the
  // module back, and two module values from one system see each other's writes. The Multiplier
  // names share a field with the plain ones: after startSize = 3 and startSizeMultiplier = 2, both
  // read 2, not 6. The same holds for startDelay and startLifetime.
  Class<MM>(L, "ParticleSystemMainModule")
      .Property(
          "duration", [](const MM& m) { return Live(m.ps).duration; }, [](MM& m, float v) { Live(m.ps).duration = v; })
      .Property(
          "loop", [](const MM& m) { return Live(m.ps).loop; }, [](MM& m, bool v) { Live(m.ps).loop = v; })
      .Property(
          "startDelay", [](const MM& m) { return Live(m.ps).startDelay; },
          [](MM& m, float v) { Live(m.ps).startDelay = v; })
      .Property(
          "startDelayMultiplier", [](const MM& m) { return Live(m.ps).startDelay; },
          [](MM& m, float v) { Live(m.ps).startDelay = v; })
      .Property(
          "startLifetime", [](const MM& m) { return Live(m.ps).startLifetime; },
          [](MM& m, float v) { Live(m.ps).startLifetime = v; })
      .Property(
          "startLifetimeMultiplier", [](const MM& m) { return Live(m.ps).startLifetime; },
          [](MM& m, float v) { Live(m.ps).startLifetime = v; })
      .Property(
          "startSize", [](const MM& m) { return Live(m.ps).startSize; },
          [](MM& m, float v) { Live(m.ps).startSize = v; })
      .Property(
          "startSizeMultiplier", [](const MM& m) { return Live(m.ps).startSize; },
          [](MM& m, float v) { Live(m.ps).startSize = v; })
      .Property(
          "simulationSpeed", [](const MM& m) { return Live(m.ps).simulationSpeed; },
          [](MM& m, float v) { Live(m.ps).simulationSpeed = v; })
      .Property(
          "scalingMode", [](const MM& m) { return Live(m.ps).scalingMode; },
          [](MM& m, ParticleSystemScalingMode v) { Live(m.ps).scalingMode = v; })
      .Property(
          "playOnAwake", [](const MM& m) { return Live(m.ps).playOnAwake; },
          [](MM& m, bool v) { Live(m.ps).playOnAwake = v; });

  using SM = ParticleShapeModule;
  // Works like the main module, as a handle whose accessors reach into the system. scale and box
  // are two names for the one field shapeScale, so writing either changes what both return.
  Class<SM>(L, "ParticleSystemShapeModule")
      .Property(
          "enabled", [](const SM& m) { return Live(m.ps).shapeEnabled; },
          [](SM& m, bool v) { Live(m.ps).shapeEnabled = v; })
      .Property(
          "shapeType", [](const SM& m) { return Live(m.ps).shapeType; },
          [](SM& m, ParticleSystemShapeType v) { Live(m.ps).shapeType = v; })
      .Property(
          "scale", [](const SM& m) { return Live(m.ps).shapeScale; },
          [](SM& m, Vector3 v) { Live(m.ps).shapeScale = v; })
      .Property(
          "box", [](const SM& m) { return Live(m.ps).shapeScale; },
          [](SM& m, Vector3 v) { Live(m.ps).shapeScale = v; });

  // The main and shape values are also serialised fields (startSize, shapeScale, ...).
  Class<ParticleSystem, Component>(L, "ParticleSystem")
      .Property("main", [](ParticleSystem& p) { return MM{&p}; })
      .Property("shape", [](ParticleSystem& p) { return SM{&p}; })
      .Property("isPlaying", &ParticleSystem::isPlaying)
      .Property("isPaused", &ParticleSystem::isPaused)
      .Property("isStopped", &ParticleSystem::isStopped)
      .Property("isEmitting", &ParticleSystem::isEmitting)
      .Property("time", &ParticleSystem::time, &ParticleSystem::set_time)
      .Method("Play", [](ParticleSystem& p, std::optional<bool> c) { p.Play(c.value_or(true)); })
      .Method("Pause", [](ParticleSystem& p, std::optional<bool> c) { p.Pause(c.value_or(true)); })
      .Method("Stop",
              [](ParticleSystem& p, std::optional<bool> c, std::optional<ParticleSystemStopBehavior> b) {
                // Each argument falls back on its own, so p:Stop(nil, b) keeps true for the first
                // and uses b for the second. The fallback behaviour is StopEmitting, value 1, and
                // not the zero value StopEmittingAndClear, so it has to be spelled out rather than
                // left to a default-constructed enum.
                p.Stop(c.value_or(true), b.value_or(ParticleSystemStopBehavior::StopEmitting));
              })
      .Method("Clear", [](ParticleSystem& p, std::optional<bool> c) { p.Clear(c.value_or(true)); })
      .Method("IsAlive", [](const ParticleSystem& p, std::optional<bool> c) { return p.IsAlive(c.value_or(true)); });

  // Scripts can move time but not value or isPlaying, which are bound without setters.
  Class<CurveAnimation, Behaviour>(L, "CurveAnimation")
      .Property("time", &CurveAnimation::time, &CurveAnimation::set_time)
      .Property("value", &CurveAnimation::value)
      .Property("isPlaying", &CurveAnimation::isPlaying)
      .Method("ResetToBeginning", &CurveAnimation::ResetToBeginning);
}

// Matrices for the values materials hold: read by element (m00..m33, row then column), by row
// or column, and applied to points and directions.
void BindMatrix(lua_State* L) {
  // The position of a name in this table has to match its digits, because the loop below uses the
  // same pair of indices for the name and for the element: kNames[2][3] is "m23" and reaches
  // m.m[2][3].
  static const char* const kNames[4][4] = {{"m00", "m01", "m02", "m03"},
                                           {"m10", "m11", "m12", "m13"},
                                           {"m20", "m21", "m22", "m23"},
                                           {"m30", "m31", "m32", "m33"}};
  // The builder is kept in a variable so that the loop at the end can go on adding properties to
  // the same class.
  auto c = Class<Matrix4x4>(L, "Matrix4x4");
  c.Constructor<>()
      .StaticProperty("identity", [] { return Matrix4x4::identity(); })
      .Static("TRS", &Matrix4x4::TRS)
      .Method("GetRow",
              [](const Matrix4x4& m, int r) {
                // Rows count from 0, like the digits in the element names and unlike script
                // tables. The range is tested before GetRow is called, so GetRow(4) from a script
                // raises "row 4 is outside 0..3".
                if (r < 0 || r > 3) throw std::invalid_argument("row " + std::to_string(r) + " is outside 0..3");
                return m.GetRow(r);
              })
      .Method("GetColumn",
              [](const Matrix4x4& m, int col) {
                // The same 0..3 rule as for rows, tested before the matrix is read.
                if (col < 0 || col > 3)
                  throw std::invalid_argument("column " + std::to_string(col) + " is outside 0..3");
                return m.GetColumn(col);
              })
      .Method("MultiplyPoint", &Matrix4x4::MultiplyPoint)
      .Method("MultiplyVector", &Matrix4x4::MultiplyVector)
      .Meta("__mul", [](const Matrix4x4& a, const Matrix4x4& b) { return a * b; });
  // Adds the sixteen element properties, m00 to m33. The lambdas capture r and col by value
  // because they are called long after the loop variables are gone; capturing by reference would
  // leave them dangling.
  for (int r = 0; r < 4; ++r) {
    for (int col = 0; col < 4; ++col) {
      c.Property(
          kNames[r][col], [r, col](const Matrix4x4& m) { return m.m[r][col]; },
          [r, col](Matrix4x4& m, float v) { m.m[r][col] = v; });
    }
  }
}

// Gradients (live objects) and their keys (values), the recorded mesh draws and the skybox.
void BindGraphics(lua_State* L) {
  Enum(L, "GradientMode", {{"Blend", 0}, {"Fixed", 1}});
  Class<GradientColorKey>(L, "GradientColorKey")
      .Constructor<>()
      .Static("New",
              [](Color c, float t) {
                // The braces fill the members in order, colour and then time.
                return GradientColorKey{c, t};
              })
      .Property(
          "color", [](const GradientColorKey& k) { return k.color; }, [](GradientColorKey& k, Color c) { k.color = c; })
      .Property(
          "time", [](const GradientColorKey& k) { return k.time; }, [](GradientColorKey& k, float t) { k.time = t; });
  Class<GradientAlphaKey>(L, "GradientAlphaKey")
      .Constructor<>()
      .Static("New",
              [](float a, float t) {
                // Both members are filled from floats, so swapping a and t would still compile;
                // the order has to stay alpha, then time.
                return GradientAlphaKey{a, t};
              })
      .Property(
          "alpha", [](const GradientAlphaKey& k) { return k.alpha; }, [](GradientAlphaKey& k, float a) { k.alpha = a; })
      .Property(
          "time", [](const GradientAlphaKey& k) { return k.time; }, [](GradientAlphaKey& k, float t) { k.time = t; });
  Class<Gradient, Asset>(L, "Gradient")
      .Static("New", [] { return Gradient::Create(); })
      .Property("colorKeys", &Gradient::colorKeys, &Gradient::set_colorKeys)
      .Property("alphaKeys", &Gradient::alphaKeys, &Gradient::set_alphaKeys)
      .Property("mode", &Gradient::mode, &Gradient::set_mode)
      .Method("SetKeys", &Gradient::SetKeys)
      .Method("Evaluate", &Gradient::Evaluate);

  // Scripts can only read a recorded draw: no constructor and no setter is bound. The mesh and
  // material getters pass on the raw pointer from .get(), so what the script receives is the
  // object itself, not a copy made for the record.
  Class<DrawMeshCall>(L, "DrawMeshCall")
      .Property("mesh", [](const DrawMeshCall& d) { return d.mesh.get(); })
      .Property("position", [](const DrawMeshCall& d) { return d.position; })
      .Property("rotation", [](const DrawMeshCall& d) { return d.rotation; })
      .Property("material", [](const DrawMeshCall& d) { return d.material.get(); })
      .Property("layer", [](const DrawMeshCall& d) { return d.layer; })
      .Property("frame", [](const DrawMeshCall& d) { return d.frame; });
  // drawCount is cast to double, the number type of Lua, which holds whole numbers exactly up to
  // 2^53. It is bound apart from recordedDraws, so a script can read the count without fetching
  // the list of draws.
  Namespace(L, "Graphics")
      .Static("DrawMesh",
              [](Mesh* mesh, Vector3 position, Quaternion rotation, Material* material, std::optional<int> layer) {
                // An omitted layer is recorded as 0.
                Graphics::DrawMesh(mesh, position, rotation, material, layer.value_or(0));
              })
      .StaticProperty("recordedDraws", &Graphics::recordedDraws)
      .StaticProperty("drawCount", [] { return static_cast<double>(Graphics::drawCount()); })
      .Static("ClearRecordedDraws", &Graphics::ClearRecordedDraws);
  // Both accessors are static, so the skybox belongs to the engine rather than to a Lua state:
  // what one script assigns is what the C++ side reads.
  Namespace(L, "RenderSettings").StaticProperty("skybox", &RenderSettings::skybox, [](Material* m) {
    RenderSettings::set_skybox(m);
  });
}
}  // namespace

// The engine types are registered before any class is bound, because the serialised fields of the
// components come from those declarations and not from the bindings here. Component and Behaviour
// are used as bases but are not bound in this function, so the scene classes have to be on the
// state already. Within the groups, a base also comes before its derived classes, as with
// Renderer.
void BindRender(lua_State* L) {
  RegisterRenderTypes();
  RegisterGradientType();
  BindMatrix(L);
  BindGraphics(L);
  BindMesh(L);
  BindMaterials(L);
  BindRenderers(L);
  BindParticles(L);
}

}  // namespace lt::bind
