// Meshes made from scripts and from the JSON form: the checks on triangles (a whole number of
// triangles, indices naming existing vertices, the offending index named), bounds that follow
// the vertices, and mesh filters whose own mesh is a copy of the shared one.
#include <gtest/gtest.h>

#include <string>

#include "engine/assets/asset.h"
#include "engine/render/mesh.h"
#include "tests/engine/render/render_fixture.h"

namespace lt::test {
namespace {

using MeshScriptTest = RenderScriptTest;

TEST_F(MeshScriptTest, NewChecksTrianglesAndNamesTheBadIndex) {
  // "quad" is a Lua global on purpose: the later script chunks in this test all build their meshes
  // from it.
  Run(R"(
    quad = { Vector3.New(0, 0, 0), Vector3.New(2, 0, 0), Vector3.New(2, 0, 4), Vector3.New(0, 0, 4) }
  )");
  // Vertex indices count from 0, so 4 vertices allow 0 to 3. The position named in the message
  // counts from 1, as Lua does: in {0, 1, 2, 0, 2, 4} the sixth entry is the bad one, hence
  // "triangle index 6 is 4".
  struct Case {
    const char* what;
    const char* triangles;
    const char* error;  // part of the message; empty: accepted
  } cases[] = {
      {"two triangles", "{0, 1, 2, 0, 2, 3}", ""},
      {"no triangles", "{}", ""},
      {"not a multiple of 3", "{0, 1, 2, 0}", "4 indices, not a multiple of 3"},
      {"an index past the last vertex", "{0, 1, 2, 0, 2, 4}", "triangle index 6 is 4, outside the 4 vertices"},
      {"a negative index", "{0, -1, 2}", "triangle index 2 is -1"},
      {"not numbers", "{'a', 1, 2}", "element [1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string err = ErrorOf(std::string("Mesh.New(quad, ") + c.triangles + ")");
    // An empty expectation means that the call must succeed. It needs its own branch, because
    // searching for an empty text would match any error at all.
    if (*c.error == 0) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_NE(err.find(c.error), std::string::npos) << err;
      // The message must also name the function that was called, so that a script's author can
      // find the faulty call.
      EXPECT_NE(err.find("Mesh.New"), std::string::npos) << err;
    }
  }
  // The same checks guard a mesh that exists already; a refused change leaves it as it was.
  EXPECT_EQ(Eval<std::string>(R"(
    local m = Mesh.New(quad, {0, 1, 2})
    local ok1 = pcall(function() m.triangles = {0, 1, 7} end)
    local ok2 = pcall(function() m.vertices = { Vector3.New(0, 0, 0) } end)
    result = string.format("%s %s %d %d", tostring(ok1), tostring(ok2), m.vertexCount, #m.triangles)
  )"),
            "false false 4 3");
}

TEST_F(MeshScriptTest, BoundsFollowTheVertices) {
  // The vertices span x -1 to 3, y -1 to 1 and z 2 to 6, so the centre is (1, 0, 4), the size (4,
  // 2, 4) and the extents half of that. New vertices move max.x to 2 without any extra call. The
  // last box spans 2 to 4 and the other 4 to 6: they only touch at 4, and that counts as
  // intersecting.
  EXPECT_EQ(Eval<std::string>(R"(
    local m = Mesh.New({ Vector3.New(-1, 0, 2), Vector3.New(3, 1, 2), Vector3.New(1, -1, 6) }, {0, 1, 2})
    local b = m.bounds
    local s = string.format("%g,%g,%g %g,%g,%g %g,%g,%g", b.center.x, b.center.y, b.center.z,
      b.size.x, b.size.y, b.size.z, b.extents.x, b.extents.y, b.extents.z)
    s = s .. " " .. tostring(b:Contains(Vector3.New(0, 0, 3))) .. " " .. tostring(b:Contains(Vector3.New(0, 2, 3)))
    m.vertices = { Vector3.New(0, 0, 0), Vector3.New(1, 1, 1), Vector3.New(2, 2, 2) }
    s = s .. " " .. tostring(m.bounds.max.x)
    local other = Bounds.New(Vector3.New(5, 5, 5), Vector3.New(2, 2, 2))
    s = s .. " " .. tostring(m.bounds:Intersects(other)) .. " " .. tostring(other:Intersects(Bounds.New(Vector3.New(3, 3, 3), Vector3.New(2, 2, 2))))
    result = s
  )"),
            "1,0,4 4,2,4 2,1,2 true false 2 false true");
}

TEST_F(MeshScriptTest, AFilterCopiesTheSharedMeshBeforeItIsChanged) {
  // Reading a.mesh already makes the copy, so the new vertices go to the copy and not to the
  // shared mesh. Filter b still ends at x 1 while a reaches 5. The copy also takes the place of
  // a's shared mesh, which is why the last comparison is false.
  EXPECT_EQ(Eval<std::string>(R"(
    local shared = Mesh.New({ Vector3.New(0, 0, 0), Vector3.New(1, 0, 0), Vector3.New(0, 1, 0) }, {0, 1, 2})
    local a = GameObject.New("a"):AddComponent("MeshFilter")
    local b = GameObject.New("b"):AddComponent("MeshFilter")
    a.sharedMesh = shared
    b.sharedMesh = shared
    local same = a.sharedMesh == b.sharedMesh
    a.mesh.vertices = { Vector3.New(0, 0, 0), Vector3.New(5, 0, 0), Vector3.New(0, 1, 0) }
    result = string.format("%s %g %g %s", tostring(same), a.mesh.bounds.max.x, b.sharedMesh.bounds.max.x,
      tostring(a.sharedMesh == shared))
  )"),
            "true 5 1 false");
}

TEST(MeshDecode, TheJsonFormAndItsFaults) {
  // The arrays are flat: nine numbers make three vertices, and six uv numbers make three pairs.
  Handle<Mesh> m = Mesh::Decode(R"({"vertices": [0,0,0, 1,0,0, 0,0,1], "triangles": [0,1,2],
                                    "normals": [0,1,0, 0,1,0, 0,1,0], "uv": [0,0, 1,0, 0,1]})",
                                "model_rock/rock.mesh");
  EXPECT_EQ(m->vertexCount(), 3);
  EXPECT_EQ(m->triangleCount(), 1);
  EXPECT_EQ(m->normals().size(), 3u);
  EXPECT_EQ(m->uv()[2], Vector2(0, 1));
  // Bounds come from the decoded vertices; the largest x and z are 1, and y is 0 throughout.
  EXPECT_EQ(m->bounds().max(), Vector3(1, 0, 1));
  EXPECT_EQ(m->name(), "model_rock/rock.mesh");

  // Positions in these messages count from 0, unlike in the script errors: "triangles[2]" is the
  // third entry. Normals must match the vertices in number, so two normals for one vertex are
  // refused. Unknown keys are errors as well.
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"vertices": [0,0,0, 1,0], "triangles": []})", "\"vertices\": has 5 numbers, not a multiple of 3"},
      {R"({"vertices": [0,0,0, 1,0,0, 0,0,1], "triangles": [0,1,3]})",
       "\"triangles[2]\": is 3, outside the 3 vertices"},
      {R"({"vertices": [0,0,0, 1,0,0, 0,0,1], "triangles": [0,1]})", "not a multiple of 3"},
      {R"({"vertices": [0,0,0, 1,0,0, 0,0,1], "triangles": [0,1.5,2]})", "\"triangles[1]\": expects an integer"},
      {R"({"vertices": [0,0,0], "triangles": [], "normals": [0,1,0, 0,1,0]})", "2 normals for 1 vertices"},
      {R"({"vertices": [0,0,"x"], "triangles": []})", "\"vertices[2]\": expects a number"},
      {R"({"vertices": [], "triangles": [], "colour": []})", "colour"},
      {R"({"vertices": [0,0,)", "malformed JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      // Only AssetError is caught below, so any other exception type for bad input fails the test
      // too.
      Mesh::Decode(c.json, "bad.mesh");
      ADD_FAILURE() << "accepted";
    } catch (const AssetError& e) {
      std::string what = e.what();
      // The message must start with the file's name, because rfind at position 0 matches nowhere
      // else.
      EXPECT_EQ(what.rfind("bad.mesh", 0), 0u) << what;
      EXPECT_NE(what.find(c.error), std::string::npos) << what;
    }
  }
}

}  // namespace
}  // namespace lt::test
