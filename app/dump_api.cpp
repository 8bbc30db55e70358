/*
 * Reads back what a script runtime has registered and renders it as a plain listing or as markdown
 * pages. DescribeLiveApi supplies the descriptions that both renderers take, so ApiListing and
 * ApiPages work on plain data and need no Lua state. WriteApiDocs ties the page side together: it
 * parses the notes kept in the target folder, builds the pages in memory, removes stale ones and
 * then replaces those whose text changed. kBackLink joins building and clean-up, being written
 * into each class page and looked for before a page is deleted.
 */
#include "app/dump_api.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "bind/lua_state.h"
#include "host/script/lua_manager.h"

namespace lt::app {
namespace {

namespace fs = std::filesystem;

// On every class page; what marks a page as one this generator wrote.
constexpr const char* kBackLink = "[All classes](README.md)";

std::string Access(const bind::ApiProperty& p) {
  if (p.readable && p.writable) return "read/write";
  return p.readable ? "read-only" : "write-only";
}

std::string EnumValues(const bind::ApiEnum& e) {
  std::string s;
  for (const auto& [name, value] : e.values) {
    if (!s.empty()) s += ", ";
    std::ostringstream v;
    v << value;
    s += name + " = " + v.str();
  }
  return s;
}

// The order of the tests decides: an enum-only entry is reported as such whatever its other fields
// hold, and _G is recognised before the instances flag is looked at.
std::string Kind(const bind::ApiClass& c) {
  if (c.enum_only) return "enum";
  if (c.name == "_G") return "globals";
  return c.instances ? "class" : "table";
}

// A file that cannot be opened reads as empty text, the same as an empty file. WriteApiDocs relies
// on this for a folder without notes and for pages not written yet.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return {};
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// A markdown table cell or inline code must not break on '|'.
std::string Cell(std::string s) {
  // The step of 2 passes the backslash and the bar just written, so `a|b` becomes `a\|b` and the
  // same bar is not found again.
  for (size_t i = 0; (i = s.find('|', i)) != std::string::npos; i += 2) s.replace(i, 1, "\\|");
  return s;
}

}  // namespace

std::vector<bind::ApiClass> DescribeLiveApi() {
  // Declared outside the inner block, which ends the plain state before the real runtime is
  // created; only the names are carried over.
  std::set<std::string> bare;
  {
    LuaState plain;  // what every state has before the host registers anything
    bare = bind::GlobalNames(plain.L());
  }
  LuaManager& m = LuaManager::Instance();
  m.Create();
  std::vector<bind::ApiClass> api = bind::DescribeRegistry(m.LuaState_()->L(), bare);
  m.Destroy();
  return api;
}

std::string ApiListing(const std::vector<bind::ApiClass>& api) {
  std::ostringstream o;
  for (const bind::ApiClass& c : api) {
    o << Kind(c) << ' ' << c.name;
    if (!c.base.empty()) o << " : " << c.base;
    o << '\n';
    auto functions = [&](const char* what, const std::vector<bind::ApiFunction>& fs) {
      for (const auto& f : fs)
        for (const auto& sig : f.overloads) o << "  " << what << ' ' << f.name << sig << '\n';
    };
    auto properties = [&](const char* field, const char* property, const std::vector<bind::ApiProperty>& ps) {
      for (const auto& p : ps)
        o << "  " << (p.field ? field : property) << ' ' << p.name << ": " << p.kind << " (" << Access(p) << ")\n";
    };
    functions(c.name == "_G" ? "function" : "static", c.statics);
    properties("static field", "static property", c.static_properties);
    for (const auto& [k, v] : c.constants) o << "  constant " << k << " = " << v << '\n';
    // An enum-only entry's values are listed directly under its heading line. That branch takes
    // enums.front(), so such an entry must hold at least one enum.
    if (!c.enum_only)
      for (const auto& e : c.enums) o << "  enum " << e.name << ": " << EnumValues(e) << '\n';
    else
      for (const auto& [name, value] : c.enums.front().values) {
        std::ostringstream v;
        v << value;
        o << "  " << name << " = " << v.str() << '\n';
      }
    functions("method", c.methods);
    properties("field", "property", c.properties);
    functions("operator", c.operators);
  }
  return o.str();
}

std::map<std::string, ApiNote> ParseApiNotes(const std::string& text) {
  std::map<std::string, ApiNote> notes;
  std::istringstream in(text);
  std::string line, current, body;
  bool inCode = false;
  // Stores the section gathered so far: blank lines around it are trimmed, the first line left
  // becomes the purpose and the rest the body. Before the first heading it does nothing, which
  // drops text standing above the sections. A name that occurs twice keeps its last section.
  auto flush = [&] {
    if (current.empty()) return;
    std::string t = Trim(body);
    ApiNote n;
    const size_t nl = t.find('\n');
    n.purpose = Trim(t.substr(0, nl));
    n.body = nl == std::string::npos ? std::string() : Trim(t.substr(nl + 1));
    notes[current] = n;
  };
  while (std::getline(in, line)) {
    // A fence line flips the state before the heading test, so a `## ` line inside a code example
    // stays part of the body. A fence left unclosed would swallow the headings after it.
    if (line.rfind("```", 0) == 0) inCode = !inCode;
    if (!inCode && line.rfind("## ", 0) == 0) {
      flush();
      current = Trim(line.substr(3));
      body.clear();
      continue;
    }
    if (!current.empty()) body += line + "\n";
  }
  flush();
  return notes;
}

std::map<std::string, std::string> ApiPages(const std::vector<bind::ApiClass>& api,
                                            const std::map<std::string, ApiNote>& notes) {
  std::map<std::string, std::string> pages;
  std::map<std::string, bool> known;
  for (const auto& c : api) known[c.name] = true;
  // Names outside the described set, such as a base class that is not registered, stay plain text
  // so that no link leads to a missing page.
  auto link = [&](const std::string& name) { return known.count(name) ? "[" + name + "](" + name + ".md)" : name; };
  auto purposeOf = [&](const std::string& name) -> std::string {
    auto n = notes.find(name);
    return n != notes.end() && !n->second.purpose.empty() ? n->second.purpose : "";
  };

  std::ostringstream index;
  index << "# Script API reference\n\n"
        << "Generated from the live registrations by `scripts/gen-api-docs` (`lanthorn --api-docs docs/api`);\n"
        << "edit `_notes.md` for the purpose lines and examples, never the generated pages.\n"
        << "`lanthorn --dump-api` prints the same as a plain listing.\n\n"
        << "Conventions: statics with a dot (`Helper.GetStringLength(s)`), instance methods with a colon\n"
        << "(`obj:SetActive(true)`), properties and fields with a dot (`obj.name`). Argument kinds:\n"
        << "`integer`, `number`, `boolean`, `string`, `function`, `table`, `any`, a class name, `T?`\n"
        << "(may be nil or left out), `T[]` (an array table from 1). Several lines under one name are\n"
        << "its overloads, chosen by argument count and kinds.\n\n"
        << "| Name | Kind | Purpose |\n|---|---|---|\n";
  for (const auto& c : api)
    index << "| " << link(c.name) << " | " << Kind(c) << " | " << Cell(purposeOf(c.name)) << " |\n";
  pages["README.md"] = index.str();

  for (const auto& c : api) {
    std::ostringstream p;
    const bool globals = c.name == "_G";
    p << "# " << (globals ? "Global functions" : c.name) << "\n\n";
    const std::string purpose = purposeOf(c.name);
    p << (purpose.empty() ? "(No description yet: add a `## " + c.name + "` section to `_notes.md`.)" : purpose)
      << "\n\n";
    p << "Kind: " << Kind(c);
    if (!c.base.empty()) p << "; base class: " << link(c.base);
    // WriteApiDocs recognises its own pages by this link; a page without it would not be removed
    // once its class is gone.
    p << ". " << kBackLink << "\n\n";
    auto n = notes.find(c.name);
    if (n != notes.end() && !n->second.body.empty()) p << n->second.body << "\n\n";
    const std::string prefix = globals ? "" : c.name + ".";
    auto functions = [&](const char* title, const std::vector<bind::ApiFunction>& fs, const std::string& pre) {
      if (fs.empty()) return;
      p << "## " << title << "\n\n";
      for (const auto& f : fs)
        for (const auto& sig : f.overloads) p << "- `" << pre << f.name << sig << "`\n";
      p << '\n';
    };
    // Called twice for each list, once per value of `fields`; the first scan keeps a heading from
    // appearing with nothing under it.
    auto properties = [&](const char* title, const std::vector<bind::ApiProperty>& ps, bool fields,
                          const std::string& pre) {
      bool any = false;
      for (const auto& q : ps) any = any || q.field == fields;
      if (!any) return;
      p << "## " << title << "\n\n";
      for (const auto& q : ps)
        if (q.field == fields) p << "- `" << pre << q.name << "`: " << q.kind << " (" << Access(q) << ")\n";
      p << '\n';
    };
    functions(globals ? "Functions" : "Static functions", c.statics, prefix);
    properties("Static properties", c.static_properties, false, prefix);
    properties("Static fields", c.static_properties, true, prefix);
    if (!c.constants.empty()) {
      p << "## Constants\n\n";
      for (const auto& [k, v] : c.constants) p << "- `" << prefix << k << "` = " << v << "\n";
      p << '\n';
    }
    if (!c.enums.empty()) {
      p << "## Enumeration" << (c.enums.size() > 1 ? "s" : "") << "\n\n";
      for (const auto& e : c.enums) {
        // An enum held by class `A` shows as `A.Mode`, the way a script reaches it, while an
        // enum-only entry goes by its bare name.
        p << "`" << (c.enum_only ? e.name : prefix + e.name) << "`:\n\n| Name | Value |\n|---|---|\n";
        for (const auto& [name, value] : e.values) {
          std::ostringstream v;
          v << value;
          p << "| `" << name << "` | " << v.str() << " |\n";
        }
        p << '\n';
      }
    }
    functions("Methods", c.methods, "obj:");
    properties("Properties", c.properties, false, "obj.");
    properties("Fields", c.properties, true, "obj.");
    functions("Operators", c.operators, "");
    // Sections end in a blank line, so the text ends in two or more newlines here; the loop leaves
    // one.
    std::string text = p.str();
    while (text.size() > 1 && text[text.size() - 1] == '\n' && text[text.size() - 2] == '\n') text.pop_back();
    pages[c.name + ".md"] = text;
  }
  return pages;
}

std::vector<std::string> WriteApiDocs(const std::string& dir, const std::vector<bind::ApiClass>& api) {
  const fs::path folder(dir);
  fs::create_directories(folder);
  const auto notes = ParseApiNotes(ReadFile(folder / "_notes.md"));
  const auto pages = ApiPages(api, notes);
  std::vector<std::string> warnings;
  // A note for an unknown class is reported but does not stop the writing; its text appears on no
  // page.
  for (const auto& [name, note] : notes) {
    bool found = false;
    for (const auto& c : api) found = found || c.name == name;
    if (!found) warnings.push_back("_notes.md: \"" + name + "\" is not a registered class");
  }
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // Only pages this generator wrote are removed (a folder given by mistake keeps its files).
    if (entry.path().extension() == ".md" && name != "_notes.md" && !pages.count(name) &&
        ReadFile(entry.path()).find(kBackLink) != std::string::npos)
      fs::remove(entry.path());
  }
  for (const auto& [name, text] : pages) {
    const fs::path target = folder / name;
    // An unchanged page is left untouched, timestamp included. The existence test is needed
    // because a missing file also reads as empty text.
    if (ReadFile(target) == text && fs::exists(target)) continue;
    // The new text goes to a file beside the target, so the old page stays in place while it is
    // written. The inner block closes the stream, and so flushes it, before the rename.
    const fs::path aside = folder / (name + ".tmp");
    {
      std::ofstream out(aside, std::ios::binary | std::ios::trunc);
      out << text;
      if (!out) throw std::runtime_error("cannot write " + aside.string());
    }
    fs::rename(aside, target);
  }
  return warnings;
}

}  // namespace lt::app
