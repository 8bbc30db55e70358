// The API description read back from a state's registrations: kinds, overloads, fields
// against accessors, access, constants, enumerations and the fixed order, on a small class set
// registered here (the real run's set is checked through lanthorn --dump-api).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/dump_api.h"
#include "bind/class_builder.h"
#include "bind/lua_state.h"
#include "bind/registry_dump.h"

namespace lt {
namespace {

// Registers two small classes and an enumeration in a fresh Lua state, then compares the
// description read back from that state with what was registered. Describe first collects the
// global names of an untouched state, so that the standard libraries can be told apart from the
// classes under test, and Find picks one class out of the result. The same description then goes
// through the text listing and the page writer, so those later checks rest on the registration at
// the top of the test. A second test feeds the notes parser alone and needs no Lua state.
struct Gadget {
  int count = 0;
  std::string label;
  static inline double speed = 1;
  int Count() const { return count; }
  void SetSecret(std::string) {}
};
// Inherits Gadget's members without registering them again, and its one method brings an optional
// parameter and a vector result, which the description writes as "integer?" and "string[]".
struct Widget : Gadget {
  std::vector<std::string> Names(std::optional<int>) const { return {}; }
};

// A plain Lua C function has no C++ parameter types to read, which is why its description is only
// "(...)".
int RawThing(lua_State*) { return 0; }

// The untouched state is closed before the description is read; the set holds its own strings, so
// it outlives that state.
std::vector<bind::ApiClass> Describe(LuaState& st) {
  std::set<std::string> bare;
  {
    LuaState plain;
    bare = bind::GlobalNames(plain.L());
  }
  return bind::DescribeRegistry(st.L(), bare);
}

// Returns a pointer into `api`, valid only while that vector lives unchanged, or null when no
// class has the name.
const bind::ApiClass* Find(const std::vector<bind::ApiClass>& api, const std::string& name) {
  for (const auto& c : api)
    if (c.name == name) return &c;
  return nullptr;
}

TEST(RegistryDumpTest, DescribesWhatWasRegistered) {
  LuaState st;
  lua_State* L = st.L();
  // The two New entries share a name to form overloads, and Mode lists its values out of order,
  // with two names on the value 1, so that sorting has something to do.
  bind::Class<Gadget>(L, "Gadget")
      .Static("New", [] { return Gadget{}; })
      .Static("New",
              [](int n) {
                Gadget g;
                g.count = n;
                return g;
              })
      .RawStatic("Raw", RawThing)
      .StaticField("speed", &Gadget::speed)
      .Constant("LIMIT", 8)
      .Constant("TITLE", "box")
      .Enum("Mode", {{"Mode_B", 2}, {"Mode_A", 1}, {"Mode_C", 1}})
      .Method("Count", &Gadget::Count)
      .Field("count", &Gadget::count)
      .ReadOnlyField("label", &Gadget::label)
      .Property("secret", [](const Gadget&) { return std::string(); })
      .Property(
          "total", [](const Gadget& g) { return g.count; }, [](Gadget& g, int v) { g.count = v; })
      .Meta("__eq", [](const Gadget& a, const Gadget& b) { return a.count == b.count; });
  bind::Class<Widget, Gadget>(L, "Widget").Method("Names", &Widget::Names);
  bind::Enum(L, "eKind", {{"eKind_Two", 2}, {"eKind_One", 1}});

  const auto api = Describe(st);
  ASSERT_EQ(api.size(), 3u) << "only what was registered, nothing of the standard libraries";
  // In character codes 'W' (87) is below 'e' (101), so plain order by name puts eKind last.
  EXPECT_EQ(api[0].name, "Gadget");  // by name
  EXPECT_EQ(api[1].name, "Widget");
  EXPECT_EQ(api[2].name, "eKind");

  const bind::ApiClass& g = *Find(api, "Gadget");
  // Three registrations give two entries, because both forms of New are gathered under one name.
  ASSERT_EQ(g.statics.size(), 2u);
  EXPECT_EQ(g.statics[0].name, "New");
  EXPECT_EQ(g.statics[0].overloads, (std::vector<std::string>{"() -> Gadget", "(integer) -> Gadget"}))
      << "overloads in the order they were added";
  EXPECT_EQ(g.statics[1].overloads, (std::vector<std::string>{"(...)"})) << "a raw function takes anything";
  ASSERT_EQ(g.static_properties.size(), 1u);
  EXPECT_TRUE(g.static_properties[0].field);
  EXPECT_EQ(g.static_properties[0].kind, "number");
  // Values are given as Lua source text: the number stands bare while the string keeps its quotes.
  EXPECT_EQ(g.constants, (std::vector<std::pair<std::string, std::string>>{{"LIMIT", "8"}, {"TITLE", "\"box\""}}));
  ASSERT_EQ(g.enums.size(), 1u);
  // Mode_A and Mode_C tie on 1 and fall back to their names; Mode_B with 2 follows, although it
  // was registered first.
  EXPECT_EQ(g.enums[0].values,
            (std::vector<std::pair<std::string, double>>{{"Mode_A", 1}, {"Mode_C", 1}, {"Mode_B", 2}}))
      << "by value, then name";
  ASSERT_EQ(g.methods.size(), 1u);
  EXPECT_EQ(g.methods[0].overloads, (std::vector<std::string>{"() -> integer"}));
  ASSERT_EQ(g.properties.size(), 4u);
  struct Want {
    const char* name;
    const char* kind;
    bool readable, writable, field;
  };
  // `field` tells a bound data member from accessor functions: label and secret are both read-only
  // strings and differ only in that flag.
  const Want wants[] = {{"count", "integer", true, true, true},
                        {"label", "string", true, false, true},
                        {"secret", "string", true, false, false},
                        {"total", "integer", true, true, false}};
  for (size_t i = 0; i < 4; ++i) {
    const auto& p = g.properties[i];
    EXPECT_EQ(p.name, wants[i].name);
    EXPECT_EQ(p.kind, wants[i].kind) << p.name;
    EXPECT_EQ(p.readable, wants[i].readable) << p.name;
    EXPECT_EQ(p.writable, wants[i].writable) << p.name;
    EXPECT_EQ(p.field, wants[i].field) << p.name;
  }
  ASSERT_EQ(g.operators.size(), 1u);
  EXPECT_EQ(g.operators[0].name, "__eq");
  EXPECT_EQ(g.operators[0].overloads, (std::vector<std::string>{"(Gadget, Gadget) -> boolean"}));

  const bind::ApiClass& w = *Find(api, "Widget");
  EXPECT_EQ(w.base, "Gadget");
  ASSERT_EQ(w.methods.size(), 1u) << "a derived class lists its own members; the base's are on the base";
  EXPECT_EQ(w.methods[0].overloads, (std::vector<std::string>{"(integer?) -> string[]"}));

  const bind::ApiClass& e = *Find(api, "eKind");
  EXPECT_TRUE(e.enum_only);

  const std::string listing = app::ApiListing(api);
  // The expected text spans several lines, so it also fixes their order and indentation, and shows
  // each overload on its own line.
  EXPECT_NE(
      listing.find("class Gadget\n  static New() -> Gadget\n  static New(integer) -> Gadget\n  static Raw(...)\n"),
      std::string::npos)
      << listing;
  EXPECT_NE(listing.find("  field label: string (read-only)\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("enum eKind\n  eKind_One = 1\n  eKind_Two = 2\n"), std::string::npos) << listing;

  // Only Gadget has notes, so Widget's page has to fall back to the placeholder text.
  const auto pages =
      app::ApiPages(api, app::ParseApiNotes("## Gadget\nA box of parts.\n\n```lua\nlocal g = Gadget.New()\n```\n"));
  // The checks below use at(), which throws for a missing page, so a missing one must end the test
  // here.
  ASSERT_TRUE(pages.count("README.md") && pages.count("Gadget.md") && pages.count("Widget.md") &&
              pages.count("eKind.md"));
  EXPECT_NE(pages.at("README.md").find("| [Gadget](Gadget.md) | class | A box of parts. |"), std::string::npos);
  EXPECT_NE(pages.at("Gadget.md").find("A box of parts.\n"), std::string::npos);
  EXPECT_NE(pages.at("Gadget.md").find("```lua\nlocal g = Gadget.New()\n```"), std::string::npos);
  EXPECT_NE(pages.at("Widget.md").find("base class: [Gadget](Gadget.md)"), std::string::npos);
  EXPECT_NE(pages.at("Widget.md").find("No description yet"), std::string::npos);
}

TEST(RegistryDumpTest, NotesSectionsAndHeadingsInsideExamples) {
  // Text before the first "##" heading is dropped. The first paragraph of a section becomes its
  // purpose and the rest its body. If the "##" line inside the code fence were taken for a
  // heading, there would be three sections instead of two.
  const auto notes = app::ParseApiNotes(
      "# Title\nignored\n## A\nPurpose of A.\n\n```lua\n## not a heading inside code\n```\n## B\n\nPurpose of B.\n");
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes.at("A").purpose, "Purpose of A.");
  EXPECT_EQ(notes.at("A").body, "```lua\n## not a heading inside code\n```");
  EXPECT_EQ(notes.at("B").purpose, "Purpose of B.");
  EXPECT_EQ(notes.at("B").body, "");
}

}  // namespace
}  // namespace lt
