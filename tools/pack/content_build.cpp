// The content build: manifest reading, source expansion, bundle and archive writing, the two
// "version.xml" documents and "abcode.txt". See content_build.h for the invariants and
// docs/content.md for the manifest.
#include "tools/pack/content_build.h"

#include <fnmatch.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>

#include "engine/bundle/bundle_format.h"
#include "engine/bundle/bundle_writer.h"
#include "engine/core/md5.h"
#include "host/boot/pack_archive.h"
#include "host/resources/hot_res_naming.h"
#include "tools/pack/nav_bake.h"

namespace lt::pack {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Appended when the source given to BuildContent is a folder, so a folder and the path of the
// manifest inside it lead to the same build.
constexpr const char* kManifestName = "content.json";
// Always the manifest's name in the server folder, and its name in the packaged folder unless
// "manifestStored" renames it there. It is also the marker by which Replace recognises an earlier
// server output.
constexpr const char* kVersionFile = "version.xml";
constexpr const char* kAbcodeFile = "abcode.txt";

// One source selection of a bundle, as read and type-checked but not yet matched against the disk.
// Resolver turns it into one or more Source entries, and those keep a pointer back to it for error
// messages and bake settings.
struct FileRule {
  std::string where;  // "bundles[0] (lua).files[1]" for messages
  std::string path;   // pattern, ${VAR} not yet substituted
  // A fixed entry name, used exactly as given: root, prefix and stripExtension have no effect when
  // it is set, and the path must then match exactly one file.
  std::optional<std::string> name;
  std::optional<std::string> root;
  std::string prefix;
  bool stripExtension = false;
  std::optional<AssetKind> kind;
  // Bake each matched source (a mesh or a NavigationMesh file) into a navigation mesh entry.
  std::optional<NavMeshBuildSettings> navmesh;
};

// One bundle as the manifest describes it. A zip above 0 makes the build write a compressed copy
// next to the plain bundle and add its MD5 to the entry. The variable stored renames the packaged
// copy only; the server folder keeps the bundle's own name.
struct BundlePlan {
  std::string where;
  std::string name;
  std::string type;
  int32_t ver = 1, pack = 0, zip = 0, lday = 0;
  std::optional<std::string> stored;
  bool packaged = true;
  std::vector<FileRule> files;
};

// The whole manifest after checking. An unset optional means the attribute is left out of the
// written documents rather than written with a default. Resolved, Source and Written hold pointers
// into bundles, so that vector must not change once BuildContent has started to collect them.
struct ContentPlan {
  int32_t ver = 1;
  std::optional<std::string> appName, appUrl;
  int32_t appVer = 1;
  std::optional<int64_t> needspace, needram;
  std::optional<double> downshowsize;
  std::optional<std::string> versionurl;
  std::optional<std::string> manifestStored;
  std::vector<BundlePlan> bundles;
};

// A file name that goes into an output directory and into "abcode.txt".
bool IsSafeFileName(const std::string& n, std::string* why) {
  // The comma operator stores the reason and then yields false, so each test is a single return.
  // On success the variable why is left untouched.
  if (n.empty()) return *why = "is empty", false;
  if (n.size() > 255) return *why = "is longer than 255 bytes", false;
  if (n == "." || n == "..") return *why = "is '" + n + "'", false;
  // The loop variable is unsigned so that UTF-8 bytes pass. As a signed char, 0xC3 would be -61
  // and would count as a control character below 0x20.
  for (unsigned char c : n) {
    if (c < 0x20 || c == 0x7f) return *why = "holds a control character", false;
    if (c == '/' || c == '\\') return *why = "holds a path separator", false;
    // The comma separates the two names on a line of "abcode.txt", which has no quoting, so a name
    // holding one could not be read back.
    if (c == ',') return *why = "holds a ','", false;
  }
  return true;
}

// Text that goes into an attribute: no control characters.
bool IsPlainText(const std::string& s) {
  return std::none_of(s.begin(), s.end(), [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    return c < 0x20 || c == 0x7f;
  });
}

// Reads the manifest strictly: every member known, every value of its type and range.
class ManifestReader {
 public:
  explicit ManifestReader(std::string file) : file_(std::move(file)) {}

  // Builds the plan from top to bottom and throws BuildError at the first problem, so a returned
  // plan is complete. Each object goes through Object before its members are read, which turns a
  // misspelt member into an error instead of a silent default.
  ContentPlan Read(const std::string& text) {
    json doc;
    try {
      doc = json::parse(text);
    } catch (const json::parse_error& e) {
      // nlohmann counts bytes from 1; messages here give 0-based offsets.
      throw BuildError("'" + file_ + "': not valid JSON at byte offset " + std::to_string(e.byte ? e.byte - 1 : 0) +
                       ": " + std::string(Reason(e.what())));
    }
    ContentPlan plan;
    Object(doc, "the document",
           {"ver", "app", "needspace", "needram", "downshowsize", "versionurl", "manifestStored", "bundles"});
    plan.ver = Int(doc, "ver", "", 1, INT32_MIN, INT32_MAX);
    if (doc.contains("app")) {
      const json& app = doc["app"];
      Object(app, "app", {"name", "ver", "url"});
      if (app.contains("name")) plan.appName = Text(app, "name", "app.");
      plan.appVer = Int(app, "ver", "app.", 1, INT32_MIN, INT32_MAX);
      if (app.contains("url")) plan.appUrl = Text(app, "url", "app.");
    }
    if (doc.contains("needspace")) plan.needspace = Int(doc, "needspace", "", 0, INT64_MIN, INT64_MAX);
    if (doc.contains("needram")) plan.needram = Int(doc, "needram", "", 0, INT64_MIN, INT64_MAX);
    if (doc.contains("downshowsize")) {
      if (!doc["downshowsize"].is_number() || !(doc["downshowsize"].get<double>() > 0))
        Fail("downshowsize", "expects a number greater than 0");
      plan.downshowsize = doc["downshowsize"].get<double>();
    }
    if (doc.contains("versionurl")) plan.versionurl = Text(doc, "versionurl", "");
    if (doc.contains("manifestStored")) {
      plan.manifestStored = Text(doc, "manifestStored", "");
      SafeName(*plan.manifestStored, "manifestStored");
    }
    if (!doc.contains("bundles") || !doc["bundles"].is_array()) Fail("bundles", "expects an array of bundles");
    const json& bundles = doc["bundles"];
    for (size_t i = 0; i < bundles.size(); ++i) plan.bundles.push_back(Bundle(bundles[i], i));
    return plan;
  }

 private:
  // Marked noreturn because callers rely on it: they use the checked value straight after the
  // test, with no else branch. The location is a path into the document, such as "bundles[0]
  // (lua).files[1].path".
  [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
    throw BuildError("'" + file_ + "': " + where + ": " + what);
  }
  static std::string_view Reason(std::string_view what) {
    // nlohmann's text starts "[json.exception.parse_error.101] parse error at line 1, ...: ".
    auto p = what.find("] ");
    return p == std::string_view::npos ? what : what.substr(p + 2);
  }
  // Fails unless the value is an object whose keys are all in the allowed list. Missing keys are
  // not reported here; the callers decide which are required. Members of the top level are named
  // without a prefix, so the message says "ver" and not "the document.ver".
  void Object(const json& v, const std::string& where, std::initializer_list<const char*> allowed) const {
    if (!v.is_object()) Fail(where, "expects an object");
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return it.key() == a; }))
        Fail(where == "the document" ? it.key() : where + "." + it.key(), "unknown member");
    }
  }
  // Returns the default without a range check when the key is absent. A number written with a
  // fraction or exponent, such as 1.0, is a float to the parser and is refused even if its value
  // is whole.
  int64_t Int(const json& o, const char* key, const std::string& where, int64_t def, int64_t lo, int64_t hi) const {
    if (!o.contains(key)) return def;
    const json& v = o[key];
    if (!v.is_number_integer()) Fail(where + key, "expects an integer");
    int64_t n;
    // The parser stores non-negative integers as unsigned. Without this test 9223372036854775808
    // would turn negative in the cast, and could then pass a range that starts at INT64_MIN.
    if (v.is_number_unsigned()) {
      if (v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) Fail(where + key, "is out of range");
      n = static_cast<int64_t>(v.get<uint64_t>());
    } else {
      n = v.get<int64_t>();
    }
    if (n < lo || n > hi)
      Fail(where + key, "expects an integer from " + std::to_string(lo) + " to " + std::to_string(hi));
    return n;
  }
  std::string Text(const json& o, const char* key, const std::string& where) const {
    const json& v = o[key];
    if (!v.is_string()) Fail(where + key, "expects a string");
    std::string s = v.get<std::string>();
    if (!IsPlainText(s)) Fail(where + key, "holds a control character");
    return s;
  }
  bool Bool(const json& o, const char* key, const std::string& where, bool def) const {
    if (!o.contains(key)) return def;
    if (!o[key].is_boolean()) Fail(where + key, "expects true or false");
    return o[key].get<bool>();
  }
  void SafeName(const std::string& n, const std::string& where) const {
    std::string why;
    if (!IsSafeFileName(n, &why)) Fail(where, "the name '" + n + "' " + why);
  }

  // Reads the name before anything else so that later messages can show it: the location starts as
  // "bundles[0]" and becomes "bundles[0] (lua)" once the name is known to be usable. That is why
  // the check for unknown members comes after the name checks.
  BundlePlan Bundle(const json& b, size_t i) const {
    BundlePlan s;
    s.where = "bundles[" + std::to_string(i) + "]";
    if (!b.is_object()) Fail(s.where, "expects an object");
    if (!b.contains("name")) Fail(s.where, "a bundle needs a \"name\"");
    s.name = Text(b, "name", s.where + ".");
    SafeName(s.name, s.where + ".name");
    if (s.name == kVersionFile || s.name == kAbcodeFile)
      Fail(s.where + ".name", "'" + s.name + "' is the name of a manifest file");
    // The host refuses these in a manifest; the packer refuses to write them.
    if (auto why = res::CatalogueNameProblem(s.name))
      Fail(s.where + ".name", "the name '" + s.name + "' cannot be used: " + *why);
    s.where += " (" + s.name + ")";
    Object(b, s.where, {"name", "type", "ver", "pack", "zip", "late", "lday", "stored", "packaged", "files"});
    const std::string w = s.where + ".";
    // The catalogue's "type": by default the bundle's family, the name up to its first '_'.
    s.type = b.contains("type") ? Text(b, "type", w) : s.name.substr(0, s.name.find('_'));
    if (s.type == "channel") Fail(w + "type", "\"channel\" is the application's own entry, not a bundle type");
    s.ver = static_cast<int32_t>(Int(b, "ver", w, 1, INT32_MIN, INT32_MAX));
    s.pack = static_cast<int32_t>(Int(b, "pack", w, 0, 0, INT32_MAX));
    s.zip = static_cast<int32_t>(Int(b, "zip", w, 0, 0, INT32_MAX));
    // Another spelling of zip for values from 2 up: "late": 3 is stored as zip 3. Because both set
    // the same field, giving both is refused rather than letting one win. The default passed to
    // Int is not reached, since the key is known to be present.
    if (b.contains("late")) {
      if (b.contains("zip")) Fail(w + "late", "give either \"zip\" or \"late\", not both");
      s.zip = static_cast<int32_t>(Int(b, "late", w, 2, 2, INT32_MAX));
    }
    s.lday = static_cast<int32_t>(Int(b, "lday", w, 0, 0, INT32_MAX));
    if (b.contains("stored")) {
      s.stored = Text(b, "stored", w);
      SafeName(*s.stored, w + "stored");
    }
    // Only base content counts as installed (the host ignores packaged copies of other packs).
    s.packaged = Bool(b, "packaged", w, s.pack == 0);
    if (!b.contains("files") || !b["files"].is_array() || b["files"].empty())
      Fail(w + "files", "expects a non-empty array of file rules");
    const json& files = b["files"];
    for (size_t j = 0; j < files.size(); ++j) s.files.push_back(Rule(files[j], w + "files[" + std::to_string(j) + "]"));
    return s;
  }

  // `true` for the default bake settings, or an object naming some of them.
  NavMeshBuildSettings NavSettings(const json& n, const std::string& where) const {
    NavMeshBuildSettings s;
    if (n.is_boolean() && n.get<bool>()) return s;
    if (!n.is_object()) Fail(where, "expects true or an object of bake settings");
    Object(n, where, {"cellSize", "cellHeight", "agentRadius", "agentHeight", "agentClimb", "agentSlope"});
    const std::pair<const char*, float*> rows[] = {{"cellSize", &s.cellSize},       {"cellHeight", &s.cellHeight},
                                                   {"agentRadius", &s.agentRadius}, {"agentHeight", &s.agentHeight},
                                                   {"agentClimb", &s.agentClimb},   {"agentSlope", &s.agentSlope}};
    for (const auto& [key, field] : rows) {
      if (!n.contains(key)) continue;
      if (!n[key].is_number()) Fail(where + "." + key, "expects a number");
      *field = n[key].get<float>();
    }
    return s;
  }

  // A plain string is short for an object holding only "path". Nothing is looked up on disk here,
  // so a path that matches no file is reported later by Resolver.
  FileRule Rule(const json& f, const std::string& where) const {
    FileRule r;
    r.where = where;
    if (f.is_string()) {
      r.path = f.get<std::string>();
    } else {
      Object(f, where, {"path", "name", "root", "prefix", "stripExtension", "kind", "navmesh"});
      if (!f.contains("path")) Fail(where, "a file rule needs a \"path\"");
      r.path = Text(f, "path", where + ".");
      if (f.contains("name")) r.name = Text(f, "name", where + ".");
      if (f.contains("root")) r.root = Text(f, "root", where + ".");
      if (f.contains("prefix")) r.prefix = Text(f, "prefix", where + ".");
      r.stripExtension = Bool(f, "stripExtension", where + ".", false);
      if (f.contains("kind")) {
        std::string k = Text(f, "kind", where + ".");
        r.kind = AssetKindFromName(k);
        if (!r.kind) Fail(where + ".kind", "unknown asset kind '" + k + "'");
      }
      if (f.contains("navmesh")) r.navmesh = NavSettings(f["navmesh"], where + ".navmesh");
    }
    if (r.path.empty()) Fail(where, "the path is empty");
    return r;
  }

  std::string file_;
};

// An empty file sets the fail bit on ss and not on the input stream, so it comes back as an empty
// string and is then refused by the JSON parser.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw BuildError("cannot read the manifest '" + p.string() + "': " + std::strerror(errno));
  std::stringstream ss;
  ss << in.rdbuf();
  if (in.bad()) throw BuildError("cannot read the manifest '" + p.string() + "': read error");
  return ss.str();
}

// Glob expansion: '*', '?' and '[...]' within one path component (a leading '.' is matched
// only by a '.'), "**" for any number of folders. Results sorted, without repeats.
bool HasWildcard(const std::string& s) { return s.find_first_of("*?[") != std::string::npos; }

// Directory iteration has no fixed order, hence the sort. A path that is not a folder, or cannot
// be opened, gives an empty list instead of an error, so Expand can walk into dead branches
// without testing first.
std::vector<fs::path> SortedChildren(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) out.push_back(it->path());
  std::sort(out.begin(), out.end());
  return out;
}

// Walks the pattern one component at a time: at is the path matched so far, and i is the next
// component to match. Literal components are joined without a test, since the check for a regular
// file at the end drops whatever does not exist.
void Expand(const fs::path& at, const std::vector<std::string>& parts, size_t i, std::set<fs::path>& out) {
  std::error_code ec;
  if (i == parts.size()) {
    if (fs::is_regular_file(at, ec)) out.insert(at.lexically_normal());
    return;
  }
  const std::string& part = parts[i];
  if (part == "**") {
    Expand(at, parts, i + 1, out);
    for (const auto& child : SortedChildren(at))
      if (fs::is_directory(child, ec) && child.filename().string()[0] != '.') Expand(child, parts, i, out);
  } else if (HasWildcard(part)) {
    for (const auto& child : SortedChildren(at))
      if (::fnmatch(part.c_str(), child.filename().c_str(), FNM_PERIOD) == 0) Expand(child, parts, i + 1, out);
  } else {
    Expand(at / part, parts, i + 1, out);
  }
}

// One entry of a bundle, tied to the file it comes from. The rule pointer refers into the
// ContentPlan and is valid only while that plan lives unchanged.
struct Source {
  std::string name;
  AssetKind kind;
  fs::path file;
  const FileRule* rule = nullptr;
};

struct Resolved {
  const BundlePlan* plan;
  std::vector<Source> sources;  // sorted by entry name
};

// Turns the file rules of a bundle into a sorted list of named sources. The vars map is held by
// reference and must outlive the resolver.
class Resolver {
 public:
  Resolver(std::string manifest, fs::path base, const std::map<std::string, std::string>& vars)
      : manifest_(std::move(manifest)), base_(std::move(base)), vars_(vars) {}

  // Entry names must be unique across all rules of the bundle, so two overlapping patterns that
  // give one file the same name are an error, while the same file under two different names is
  // allowed. Sorting by name makes the entry order independent of the order of the rules.
  Resolved Resolve(const BundlePlan& b) const {
    Resolved r{&b, {}};
    std::map<std::string, fs::path> seen;
    for (const auto& rule : b.files) {
      std::vector<std::pair<fs::path, std::string>> named = Names(rule);
      for (auto& [file, name] : named) {
        std::string why;
        if (!bundle_format::IsValidName(name, &why)) Fail(rule.where, "the entry name '" + name + "' " + why);
        auto [it, fresh] = seen.emplace(name, file);
        if (!fresh)
          Fail(rule.where,
               "duplicate entry name '" + name + "' from '" + file.string() + "' and '" + it->second.string() + "'");
        // The bake setting wins over an explicit "kind", and the file name decides only when
        // neither is given.
        AssetKind kind = rule.navmesh ? AssetKind::NavMesh
                         : rule.kind  ? *rule.kind
                                      : AssetKindForPath(file.filename().string());
        r.sources.push_back({name, kind, file, &rule});
      }
    }
    std::sort(r.sources.begin(), r.sources.end(), [](const Source& a, const Source& c) { return a.name < c.name; });
    return r;
  }

 private:
  [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
    throw BuildError("'" + manifest_ + "': " + where + ": " + what);
  }

  // Replaces each ${VAR} in a single pass. Inserted values are not scanned again, so a value that
  // itself contains "${X}" stays as it is. A '$' without a following '{' is copied unchanged.
  std::string Substitute(const std::string& s, const std::string& where) const {
    std::string out;
    for (size_t i = 0; i < s.size();) {
      if (s.compare(i, 2, "${") == 0) {
        size_t end = s.find('}', i);
        if (end == std::string::npos) Fail(where, "unclosed '${' in '" + s + "'");
        std::string key = s.substr(i + 2, end - i - 2);
        auto it = vars_.find(key);
        if (it == vars_.end()) Fail(where, "'${" + key + "}' is not set (lanthorn-pack build --var " + key + "=...)");
        out += it->second;
        i = end + 1;
      } else {
        out += s[i++];
      }
    }
    return out;
  }

  fs::path Absolute(const std::string& p) const {
    fs::path path(p);
    return (path.is_absolute() ? path : base_ / path).lexically_normal();
  }

  // Pairs each matched file with its entry name. Variables are replaced before the wildcard test,
  // so a '*' inside a variable's value works as a wildcard. Relative paths start at the manifest's
  // folder, not at the current directory.
  std::vector<std::pair<fs::path, std::string>> Names(const FileRule& rule) const {
    const fs::path pattern = Absolute(Substitute(rule.path, rule.where + ".path"));
    std::set<fs::path> files;
    std::vector<std::string> parts;
    for (const auto& c : pattern.relative_path()) parts.push_back(c.string());
    if (!HasWildcard(pattern.string())) {
      std::error_code ec;
      if (!fs::is_regular_file(pattern, ec))
        throw BuildError("cannot read source file '" + pattern.string() + "' (" + manifest_ + ": " + rule.where +
                         "): " + (fs::exists(pattern, ec) ? "not a regular file" : "no such file"));
      files.insert(pattern);
    } else {
      Expand(pattern.root_path(), parts, 0, files);
      if (files.empty()) Fail(rule.where, "'" + pattern.string() + "' matches no file");
    }
    // A wildcard is fine together with "name" as long as it matches just one file; it is the
    // number of matches that counts, not the form of the path.
    if (rule.name && files.size() != 1)
      Fail(rule.where, "\"name\" needs a path that names one file; '" + pattern.string() + "' matches " +
                           std::to_string(files.size()));
    std::optional<fs::path> root;
    if (rule.root) root = Absolute(Substitute(*rule.root, rule.where + ".root"));
    std::vector<std::pair<fs::path, std::string>> out;
    for (const auto& f : files) {
      std::string name;
      if (rule.name) {
        name = *rule.name;
      } else {
        if (root) {
          // With root /src/lua, the file /src/lua/ui/menu.lua becomes "ui/menu.lua". The file
          // /src/img/a.png would become "../img/a.png", and the leading ".." shows that it lies
          // outside the root.
          fs::path rel = f.lexically_relative(*root);
          if (rel.empty() || *rel.begin() == "..")
            Fail(rule.where, "source file '" + f.string() + "' is not inside the root '" + root->string() + "'");
          name = rel.generic_string();
        } else {
          name = f.filename().string();
        }
        if (rule.stripExtension) {
          // The slash is compared so that a dot in a folder name is not taken for an extension:
          // "ui/menu.lua" becomes "ui/menu", but "v1.2/readme" stays whole because its last dot
          // comes before the slash.
          size_t slash = name.rfind('/');
          size_t dot = name.rfind('.');
          if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) name.resize(dot);
        }
        name = rule.prefix + name;
      }
      out.emplace_back(f, name);
    }
    return out;
  }

  std::string manifest_;
  fs::path base_;
  const std::map<std::string, std::string>& vars_;
};

// Escapes for attribute values in double quotes, so an apostrophe can stay. Going character by
// character means the '&' of an inserted entity is not escaped a second time.
std::string XmlEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Collects attributes in the order they are added. Each one starts with a space, so the text can
// follow an element name directly.
struct Attrs {
  std::string text;
  Attrs& Add(const char* key, const std::string& value) {
    text += std::string(" ") + key + "=\"" + XmlEscape(value) + "\"";
    return *this;
  }
  Attrs& Add(const char* key, int64_t value) { return Add(key, std::to_string(value)); }
};

// Uses to_chars because it ignores the locale and gives the shortest text that reads back as the
// same value: 0.5 gives "0.5" and 10.0 gives "10".
std::string FormatDouble(double v) {
  std::array<char, 64> buf{};
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  return std::string(buf.data(), res.ptr);
}

// Facts about a finished bundle. The size and md5 describe the plain bundle even when the packaged
// copy is the compressed one; md5zip stays empty when zip is 0.
struct Written {
  const BundlePlan* plan;
  int32_t size;
  std::string md5, md5zip;
};

std::string FileEntry(const Written& w) {
  Attrs a;
  a.Add("type", w.plan->type)
      .Add("name", w.plan->name)
      .Add("ver", w.plan->ver)
      .Add("pack", w.plan->pack)
      .Add("zip", w.plan->zip);
  a.Add("md5", w.md5);
  if (w.plan->zip > 0) a.Add("md5zip", w.md5zip);
  a.Add("size", w.size);
  if (w.plan->lday > 0) a.Add("lday", w.plan->lday);
  return "  <file" + a.text + "/>\n";
}

constexpr const char* kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the last buffered bytes, so the stream is tested only afterwards; a full disk
  // may not show before that.
  out.close();
  if (!out) throw BuildError("cannot write '" + p.string() + "'");
}

// The staging folder beside `dir`, empty.
fs::path Stage(const fs::path& dir) {
  fs::path stage = dir;
  stage += ".part";
  std::error_code ec;
  fs::remove_all(stage, ec);
  fs::create_directories(stage, ec);
  if (ec) throw BuildError("cannot create the folder '" + stage.string() + "': " + ec.message());
  return stage;
}

// Moves the finished `stage` into the place of `dir`. An existing `dir` is replaced only when
// it is empty or an earlier output of ours (it holds `marker`), never some other folder.
void Replace(const fs::path& stage, const fs::path& dir, const char* marker) {
  std::error_code ec;
  if (fs::exists(dir, ec)) {
    if (!fs::is_directory(dir, ec)) throw BuildError("the output '" + dir.string() + "' exists and is not a folder");
    if (!fs::is_empty(dir, ec) && !fs::exists(dir / marker, ec))
      throw BuildError("the output folder '" + dir.string() + "' is not empty and holds no " + marker +
                       " of an earlier build; refusing to replace it");
    // A rename does not replace a folder that has content, so the earlier output is first moved to
    // ".old" and deleted only after the new one is in place.
    fs::path old = dir;
    old += ".old";
    fs::remove_all(old, ec);
    fs::rename(dir, old, ec);
    if (ec) throw BuildError("cannot move the earlier output '" + dir.string() + "' aside: " + ec.message());
    fs::rename(stage, dir, ec);
    if (ec) {
      // A separate error code for the way back, so that the message below still gives the reason
      // why the move failed.
      std::error_code back;
      fs::rename(old, dir, back);
      throw BuildError("cannot move the output into '" + dir.string() + "': " + ec.message());
    }
    fs::remove_all(old, ec);
  } else {
    if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
    fs::rename(stage, dir, ec);
    if (ec) throw BuildError("cannot move the output into '" + dir.string() + "': " + ec.message());
  }
}

fs::path OutputDir(const std::string& d) {
  fs::path p = fs::absolute(fs::path(d)).lexically_normal();
  // For "/x/out/" the path has no file name, and its parent is "/x/out". With the slash kept,
  // Stage would append ".part" inside the folder instead of beside it, and comparing the two
  // output folders could miss a match.
  if (!p.has_filename()) p = p.parent_path();  // a trailing '/'
  return p;
}

}  // namespace

std::string FileMd5(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BuildError("cannot read '" + path + "': " + std::strerror(errno));
  std::optional<Md5Hasher> md5;
  try {
    md5.emplace();
  } catch (const std::exception&) {
    throw BuildError("MD5 is not available");
  }
  std::vector<char> buf(1 << 16);
  // The last read usually ends short and sets the fail bit but still delivers bytes, so they are
  // hashed before the stream is tested again. A file of 70000 bytes takes one read of 65536 and
  // one of 4464.
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    if (in.gcount() > 0) md5->Update(buf.data(), static_cast<size_t>(in.gcount()));
  }
  if (in.bad()) throw BuildError("cannot read '" + path + "' to the end");
  try {
    return md5->FinalHex();
  } catch (const std::exception&) {
    throw BuildError("cannot read '" + path + "' to the end");
  }
}

// Checks everything it can before touching the disk: manifest, options, name clashes and source
// files. Then it writes both outputs into staging folders and swaps them in at the end, so an
// error while bundles are being written leaves the earlier outputs in place.
BuildSummary BuildContent(const BuildOptions& o) {
  std::error_code ec;
  fs::path manifest = fs::absolute(fs::path(o.source)).lexically_normal();
  if (fs::is_directory(manifest, ec)) manifest /= kManifestName;
  const std::string mname = manifest.string();
  ContentPlan plan = ManifestReader(mname).Read(ReadText(manifest));

  // The limit matches urlKeys further down, which is indexed by the position of the address.
  if (o.baseUrls.size() > 3)
    throw BuildError("at most three --base-url addresses are used (url, url2, url3); " +
                     std::to_string(o.baseUrls.size()) + " given");
  for (const auto& u : o.baseUrls)
    if (u.empty() || !IsPlainText(u))
      throw BuildError("bad --base-url '" + u + "': empty or holding control characters");
  // Options given by the caller override the manifest. They did not pass through ManifestReader,
  // so the name is checked again here.
  if (o.packageName) plan.appName = o.packageName;
  if (o.appVersion) plan.appVer = *o.appVersion;
  if (o.appUrl) plan.appUrl = o.appUrl;
  if (plan.appName && (plan.appName->empty() || !IsPlainText(*plan.appName)))
    throw BuildError("bad package name '" + *plan.appName + "'");

  const fs::path packagedDir = OutputDir(o.packagedDir), serverDir = OutputDir(o.serverDir);
  if (packagedDir == serverDir)
    throw BuildError("the packaged and the server folder are both '" + packagedDir.string() + "'");

  // Bundles in name order; every output name once per folder.
  std::vector<const BundlePlan*> order;
  for (const auto& b : plan.bundles) order.push_back(&b);
  std::sort(order.begin(), order.end(), [](const BundlePlan* a, const BundlePlan* b) { return a->name < b->name; });
  std::map<std::string, std::string> serverNames = {{kVersionFile, "the remote manifest"}};
  const std::string storedManifest = plan.manifestStored.value_or(kVersionFile);
  // Must come before the map below is filled: with two equal keys the initializer would silently
  // keep only one of them.
  if (storedManifest == kAbcodeFile)
    throw BuildError("'" + mname + "': manifestStored: '" + storedManifest + "' is the unpack-name table's own name");
  std::map<std::string, std::string> packagedNames = {{kAbcodeFile, "the unpack-name table"},
                                                      {storedManifest, "the packaged manifest"}};
  auto claim = [&](std::map<std::string, std::string>& names, const std::string& file, const std::string& who,
                   const char* folder) {
    auto [it, fresh] = names.emplace(file, who);
    if (!fresh)
      throw BuildError("'" + mname + "': " + who + " and " + it->second + " both write '" + file + "' in the " +
                       folder + " folder");
  };
  for (const BundlePlan* b : order) {
    claim(serverNames, b->name, b->where, "server");
    // A zipped bundle takes two names on the server. A bundle "ui" with zip 1 therefore clashes
    // with another bundle that is itself named "ui.zip".
    if (b->zip > 0) claim(serverNames, b->name + ".zip", b->where, "server");
    if (b->packaged)
      claim(packagedNames, b->stored.value_or(b->zip > 0 ? b->name + ".zip" : b->name), b->where, "packaged");
  }

  Resolver resolver(mname, manifest.parent_path(), o.vars);
  std::vector<Resolved> resolved;
  for (const BundlePlan* b : order) resolved.push_back(resolver.Resolve(*b));

  const fs::path packagedStage = Stage(packagedDir);
  fs::path serverStage;
  BuildSummary summary;
  try {
    // Created inside the try block so that a failure here still removes the packaged staging
    // folder. The path is empty in that case, which is what the handlers test for.
    serverStage = Stage(serverDir);
    std::vector<Written> written;
    std::string abcode;
    // Each line of the table is "expected name,stored name", and only renamed files get one. The
    // manifest's own line comes first, ahead of the sorted bundle lines.
    if (storedManifest != kVersionFile) abcode += std::string(kVersionFile) + "," + storedManifest + "\n";
    std::vector<std::pair<std::string, std::string>> abLines;
    size_t done = 0;
    for (const Resolved& r : resolved) {
      const BundlePlan& b = *r.plan;
      // Reports the number of bundles finished before this one, so the first call passes 0. The
      // last call, after the manifests are written, passes the full count and an empty name.
      if (o.progress) o.progress(done++, resolved.size(), b.name);
      BundleWriter writer;
      for (const auto& s : r.sources) {
        if (s.rule && s.rule->navmesh) {
          try {
            writer.AddBytes(s.name, s.kind, BakeNavMeshSource(s.file, *s.rule->navmesh));
          } catch (const BuildError& e) {
            throw BuildError(std::string(e.what()) + " (" + mname + ": " + s.rule->where + ")");
          }
        } else {
          writer.AddFile(s.name, s.kind, s.file.string());
        }
      }
      const fs::path bundlePath = serverStage / b.name;
      try {
        writer.Write(bundlePath.string());
      } catch (const BundleError& e) {
        // The writer names the source file that failed; the manifest says which rule led there.
        throw BuildError(std::string(e.what()) + " (" + mname + ": " + b.where + ")");
      }
      const uintmax_t size = fs::file_size(bundlePath, ec);
      // The size goes into a signed 32-bit field, so the cast below depends on this limit of
      // 2147483647 bytes.
      if (ec || size > static_cast<uintmax_t>(INT32_MAX))
        throw BuildError("'" + mname + "': " + b.where +
                         ": the bundle is larger than 2 GiB, more than \"size\" can say");
      Written w{&b, static_cast<int32_t>(size), FileMd5(bundlePath.string()), {}};
      fs::path packagedSource = bundlePath;
      std::string packagedName = b.name;
      // The server folder keeps both forms, while the packaged folder gets only the compressed
      // one. For "ui" with stored "f01", the server has ui and ui.zip, the packaged folder has
      // f01, and the table gets the line "ui.zip,f01".
      if (b.zip > 0) {
        const fs::path zipPath = serverStage / (b.name + ".zip");
        CompressFileLZMA(bundlePath.string(), zipPath.string());
        w.md5zip = FileMd5(zipPath.string());
        packagedSource = zipPath;
        packagedName += ".zip";
      }
      if (b.packaged) {
        const std::string stored = b.stored.value_or(packagedName);
        if (stored != packagedName) abLines.emplace_back(packagedName, stored);
        fs::copy_file(packagedSource, packagedStage / stored, ec);
        if (ec) throw BuildError("cannot write '" + (packagedStage / stored).string() + "': " + ec.message());
      }
      summary.entries += r.sources.size();
      written.push_back(std::move(w));
    }
    summary.bundles = written.size();
    std::sort(abLines.begin(), abLines.end());
    for (const auto& [from, to] : abLines) abcode += from + "," + to + "\n";

    // The remote manifest: root settings, the application's entry, every file.
    Attrs root;
    if (plan.versionurl) root.Add("versionurl", *plan.versionurl);
    static const char* urlKeys[] = {"url", "url2", "url3"};
    for (size_t i = 0; i < o.baseUrls.size(); ++i) root.Add(urlKeys[i], o.baseUrls[i]);
    if (plan.downshowsize) root.Add("downshowsize", FormatDouble(*plan.downshowsize));
    if (plan.needspace) root.Add("needspace", *plan.needspace);
    if (plan.needram) root.Add("needram", *plan.needram);
    root.Add("ver", plan.ver);
    std::string remote = std::string(kXmlDeclaration) + "<root" + root.text + ">\n";
    // The packaged manifest carries only the version on its root; addresses, space needs and the
    // rest go into the remote one alone.
    std::string packaged = std::string(kXmlDeclaration) + "<root" + Attrs().Add("ver", plan.ver).text + ">\n";
    if (plan.appName) {
      Attrs app;
      app.Add("type", "channel").Add("name", *plan.appName).Add("ver", plan.appVer);
      // Written before the address is added to the same attributes, so only the remote entry
      // carries "url".
      packaged += "  <file" + app.text + "/>\n";
      if (plan.appUrl) app.Add("url", *plan.appUrl);
      remote += "  <file" + app.text + "/>\n";
    }
    for (const Written& w : written) {
      remote += FileEntry(w);
      if (w.plan->packaged) packaged += FileEntry(w);
    }
    remote += "</root>\n";
    packaged += "</root>\n";
    WriteFile(packagedStage / kAbcodeFile, abcode);
    WriteFile(packagedStage / storedManifest, packaged);
    WriteFile(serverStage / kVersionFile, remote);
    if (o.progress) o.progress(done, resolved.size(), "");
    Replace(packagedStage, packagedDir, kAbcodeFile);
    Replace(serverStage, serverDir, kVersionFile);
  } catch (const PackArchiveError& e) {
    fs::remove_all(packagedStage, ec);
    if (!serverStage.empty()) fs::remove_all(serverStage, ec);
    throw BuildError(e.what());
  } catch (...) {
    fs::remove_all(packagedStage, ec);
    if (!serverStage.empty()) fs::remove_all(serverStage, ec);
    throw;
  }
  return summary;
}

}  // namespace lt::pack
